#include "KTableFile.h"

#include "KFileHelpers.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KParse.h"
#include "CellParsers.h"
#include "KTableFileImage.h"
#include "KWorkTeam.h"
#include "TableLoadBatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Texts from this length on are cut into cells on the work team.
constexpr int32_t kCutOnTeamFrom = 256 << 10;
// Parts of a text per thread: enough that all stay busy to the end.
constexpr int32_t kPartsPerThread = 4;

// The separators and the CRs among the 64 bytes from block on, as bits,
// found at once: a table's cells are mostly a few bytes long, and a search
// per cell cost more than the cell. Reads nothing at or past end.
struct BlockStops {
    static constexpr int64_t kBlock = 64;
    uint64_t separators { 0 };
    uint64_t returns { 0 };

    BlockStops(const char* block, const char* end, char separator)
    {
#if defined(__SSE2__)
        if (end - block >= kBlock) {
            const __m128i separatorBytes = _mm_set1_epi8(separator);
            const __m128i returnBytes = _mm_set1_epi8('\r');
            for (int32_t i = 0; i < 4; ++i) {
                __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
                separators |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, separatorBytes)))) << (16 * i);
                returns |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, returnBytes)))) << (16 * i);
            }
            return;
        }
#endif
        int64_t count = std::min(end - block, kBlock);
        for (int64_t i = 0; i < count; ++i) {
            separators |= uint64_t(block[i] == separator) << i;
            returns |= uint64_t(block[i] == '\r') << i;
        }
    }
};

// Whether two bytes from at on are a CR LF pair; at[1] may be the text's
// final NUL.
bool IsBreak(const char* at) { return at[0] == '\r' && at[1] == '\n'; }

// The CR of the line's CR LF pair, or end.
char* LineEnd(char* at, char* end)
{
    while ((at = static_cast<char*>(memchr(at, '\r', size_t(end - at)))) != nullptr) {
        if (at + 1 < end && at[1] == '\n')
            return at;
        ++at;
    }
    return end;
}

// Calls take(field) for each field of the line [start, end). A separator at
// the very end of the line adds no field. Each field is NUL-terminated in
// place.
template <typename Take>
void CutFields(char* start, char* end, char separator, Take take)
{
    for (char* cursor = start; cursor < end;) {
        char* fieldEnd = static_cast<char*>(memchr(cursor, separator, size_t(end - cursor)));
        if (!fieldEnd)
            fieldEnd = end;
        *fieldEnd = '\0';
        take(cursor);
        cursor = fieldEnd + 1;
    }
}

// A run of whole lines of the rows, cut on one thread; its cells are known
// once every run before it is counted, or when it has cells of its own.
struct TextPart {
    char* begin;
    char* end;
    int32_t rows;
    int32_t* cells;
};

// Cuts the rows' text into cells, in parts that start behind a CR LF pair:
// first each part's lines are counted, then each part fills its rows' cells.
struct RowCutter {
    char* base;                // cell offsets count from here
    TextPart* parts;
    int32_t columns;
    int32_t emptyCell;         // the text's final NUL
    char separator;

    RowCutter(char* base, TextPart* parts, char separator) : base(base), parts(parts), separator(separator) { }

    // Lines that hold something: empty lines make no row.
    static void Count(void* context, int32_t, int32_t from, int32_t to)
    {
        auto& cutter = *static_cast<RowCutter*>(context);
        for (int32_t index = from; index < to; ++index) {
            TextPart& part = cutter.parts[index];
            part.rows = CountRows(part.begin, part.end);
        }
    }

    // The line ends of 64 bytes at once, as bits: a search per line cost more
    // than the line in a table of short rows. A line end is an LF behind a
    // CR that lies in the part; the line is empty when the line end before
    // it is two bytes back (or, for the first line, the part starts with
    // its CR).
    static int32_t CountRows(const char* begin, const char* end)
    {
        int64_t breaks = 0;
        int64_t empty = 0;
        uint64_t returnBefore = 0;               // a CR as the byte before the block
        uint64_t breaksBefore = uint64_t(1) << 63;   // as if a line ended just before the part
        const char* lineStart = begin;
        for (const char* block = begin; block < end; block += BlockStops::kBlock) {
            BlockStops stops(block, end, '\n');
            uint64_t ends = stops.separators & (stops.returns << 1 | returnBefore);
            breaks += __builtin_popcountll(ends);
            empty += __builtin_popcountll(ends & (ends << 2 | breaksBefore >> 62));
            if (ends)
                lineStart = block + (63 - __builtin_clzll(ends)) + 1;
            returnBefore = stops.returns >> 63;
            breaksBefore = ends;
        }
        return int32_t(breaks - empty + (lineStart < end));
    }

    // One pass over each line: fields go to the row's cells up to the column
    // count, the rest of the line is passed over, missing cells are empty.
    static void Cut(void* context, int32_t, int32_t from, int32_t to)
    {
        auto& cutter = *static_cast<RowCutter*>(context);
        for (int32_t index = from; index < to; ++index)
            cutter.CutPart(cutter.parts[index]);
    }

    void CutPart(const TextPart& part)
    {
        // Locals: the bytes written through char pointers could otherwise
        // be the part's or this object's members as far as the compiler knows.
        char* const base = this->base;
        char* const end = part.end;
        const int32_t columns = this->columns;
        const char separator = this->separator;
        // The row's cells and how many of them are filled; the pointer moves
        // on only behind a whole row, so it never passes the array's end.
        int32_t* row = part.cells;
        int32_t filled = 0;
        char* line = part.begin;
        char* field = line;
        // A field ends at a separator.
        auto endField = [&](char* at) {
            if (filled < columns)
                row[filled++] = int32_t(field - base);
            *at = '\0';
            field = at + 1;
        };
        // The line ends at a CR LF pair or, the part's last, at its end.
        auto endLine = [&](char* at) {
            if (at == line) {
                // An empty line makes no row.
                line = field = at + 2;
                return;
            }
            if (field < at && filled < columns)
                row[filled++] = int32_t(field - base);
            if (at < end)
                *at = '\0';
            for (; filled < columns; ++filled)
                row[filled] = emptyCell;
            row += columns;
            filled = 0;
            line = field = at + 2;
        };
        for (char* block = part.begin; block < end; block += BlockStops::kBlock) {
            BlockStops stops(block, end, separator);
            // Most blocks lie inside a line: separators only.
            if (!stops.returns) {
                for (uint64_t bits = stops.separators; bits; bits &= bits - 1)
                    endField(block + __builtin_ctzll(bits));
                continue;
            }
            for (uint64_t bits = stops.separators | stops.returns; bits; bits &= bits - 1) {
                char* at = block + __builtin_ctzll(bits);
                if (*at != '\r')
                    endField(at);
                else if (IsBreak(at))
                    endLine(at);
                // A lone CR is an ordinary byte.
            }
        }
        // The part's last line may end at the text's final NUL instead of a
        // CR LF pair.
        if (line < end)
            endLine(end);
    }
};

} // namespace

KTableFile::KTableFile(const char* path, char separator, bool recordUsed)
    : recordUsed(recordUsed)
{
    loaded = Load(path, separator);
}

KTableFile::KTableFile(const char* path, char separator, bool recordUsed, KWorkTeam& team)
    : recordUsed(recordUsed), m_team(&team)
{
    loaded = Load(path, separator);
}

KTableFile::~KTableFile()
{
    // No helper may still cut a part when the parts go.
    FinishTeam();
}

bool KTableFile::Load(const char* path, char separator)
{
    KString tbl = KString(path).Concat(".tbl");
    int32_t firstZero = 0;
    auto reader = std::make_unique<TableImageReader>();
    switch (reader->Open(tbl.Text(), text)) {
    case TableImageRead::Opened:
        tblPath = tbl;
        if (reader->Size() > reader->PartSize()) {
            if (std::optional<bool> cut = LoadInParts(reader, separator))
                return *cut;
        }
        reader->DecipherAll(firstZero);
        break;
    case TableImageRead::Refused:
        tblPath = tbl;
        text.Destroy();
        return false;
    case TableImageRead::Unreadable: {
        KArray<uint8_t> plain;
        if (!LoadFileBytes(KString(path).Concat(".csv").Text(), plain, false))
            return false;
        KArray<uint8_t> image = EncipherTableImage(plain.Data(), plain.Count());
        // The table that records its columns gets its ".tbl" from
        // SaveUsedColumns, holding only those columns.
        if (!recordUsed)
            (void)WriteFileReplacing(tbl.Text(), image);
        // What that image deciphers to: the pad count, the plain bytes, the
        // pad's zeros, and the zero behind the image.
        int32_t count = image.Count();
        int32_t pad = count - 1 - plain.Count();
        text.Empty();
        uint8_t* bytes = text.AddUninitialized(count + 1);
        bytes[0] = uint8_t(pad);
        if (plain.Count() > 0)
            memcpy(bytes + 1, plain.Data(), size_t(plain.Count()));
        memset(bytes + 1 + plain.Count(), 0, size_t(pad) + 1);
        firstZero = int32_t(static_cast<const uint8_t*>(memchr(bytes + 1, 0, size_t(count))) - bytes);
        break;
    }
    }
    tblPath = tbl;

    // The image, without the zero behind it.
    int32_t count = text.Count() - 1;
    if (count == 0 || text[0] > 15 || text[0] >= count) {
        RaiseTableFatal("fileTable is err......");
        text.Destroy();   // kept for a batch load: no rows
        return false;
    }

    // The plain text runs from byte 1 to the pad, and ends at its first NUL
    // as the text always has; a pad of 0 ends at the zero behind the image.
    return Parse(separator, std::min(firstZero, count - text[0]));
}

bool KTableFile::ReadHeader(char* at, char* end, char separator)
{
    columnNames.Empty();
    bool repeated = false;
    // Sized at once: the names list grows by three otherwise, over and over
    // for a wide header.
    columnNames.EnsureCapacity(int32_t(std::count(at, end, separator)) + 1);
    CutFields(at, end, separator, [&](const char* name) {
        if (repeated)
            return;
        int32_t known = columnIndex.Count();
        int32_t& index = columnIndex.FindOrAdd(name);
        if (columnIndex.Count() == known) {
            repeated = true;
            return;
        }
        index = columnNames.Count();
        columnNames.InsertOne(columnNames.Count())->AssignCStr(name);
    });
    return !repeated;
}

bool KTableFile::Parse(char separator, int32_t textEnd)
{
    char* base = reinterpret_cast<char*>(text.Data());
    char* end = base + textEnd;
    // A pad that is not zeros must not close a CR at the text's end into a
    // line end: the text ends here.
    *end = '\0';
    char* at = base + 1;
    while (at < end && IsBreak(at))
        at += 2;
    if (at >= end)
        return false;

    char* headerEnd = LineEnd(at, end);
    char* body = headerEnd < end ? headerEnd + 2 : end;
    if (!ReadHeader(at, headerEnd, separator))
        return false;

    // The rows' text in parts, each starting behind a CR LF pair.
    int32_t length = int32_t(end - body);
    KWorkTeam team(length >= kCutOnTeamFrom && !InTableBatchLoad() ? MachineThreads() : 1);
    int32_t partCount = team.Threads() > 1 ? team.Threads() * kPartsPerThread : 1;
    KArray<TextPart> parts;
    parts.Reserve(partCount);
    char* partStart = body;
    for (int32_t index = 1; index <= partCount && partStart < end; ++index) {
        char* partEnd = end;
        if (index < partCount) {
            char* near = std::max(body + int64_t(length) * index / partCount, partStart + 1);
            for (char* lf = near; lf < end && (lf = static_cast<char*>(memchr(lf, '\n', size_t(end - lf)))) != nullptr;
                 ++lf) {
                if (lf[-1] == '\r') {
                    partEnd = lf + 1;
                    break;
                }
            }
        }
        parts.Push(TextPart { partStart, partEnd, 0, nullptr });
        partStart = partEnd;
    }

    RowCutter cutter(base, parts.Data(), separator);
    team.Run(&RowCutter::Count, &cutter, parts.Count(), 1);
    int64_t rows = 0;
    for (TextPart& part : parts)
        rows += part.rows;
    int32_t columns = columnNames.Count();
    // Short rows under a very wide header could ask for more cells than an
    // array can count.
    if (rows * columns > INT32_MAX)
        return false;
    // Cells missing from short rows point at the text's final NUL.
    cellBlocks.Empty();
    int32_t* cells = cellBlocks.InsertOne(0)->AddUninitialized(int32_t(rows) * columns);
    rows = 0;
    for (TextPart& part : parts) {
        part.cells = cells + rows * columns;
        rows += part.rows;
    }
    cutter.columns = columns;
    cutter.emptyCell = textEnd;
    team.Run(&RowCutter::Cut, &cutter, parts.Count(), 1);
    cellColumns = columns;
    rowCount = int32_t(rows);
    rowCells.Empty();
    RowCells* row = rowCells.AddUninitialized(rowCount);
    for (int32_t index = 0; index < rowCount; ++index)
        row[index] = RowCells { base, cells + int64_t(index) * columns };
    return true;
}

void (*gHelperBeginsTablePart)(int32_t part) = nullptr;

namespace {

// The CR LF pairs in a part, found from the part's bytes alone: a pair that
// spans two parts is left to the lines between parts.
// The first line's start behind a CR LF pair in [from, to), or null.
char* FirstLineStart(char* from, char* to)
{
    for (char* lf = from + 1; lf < to && (lf = static_cast<char*>(memchr(lf, '\n', size_t(to - lf)))) != nullptr;
         ++lf) {
        if (lf[-1] == '\r')
            return lf + 1;
    }
    return nullptr;
}

// The end of the last CR LF pair in [from, to), or from.
char* LastLineEnd(char* from, char* to)
{
    for (char* at = to; at - from >= 2;) {
        char* lf = static_cast<char*>(memrchr(from + 1, '\n', size_t(at - from - 1)));
        if (!lf)
            break;
        if (lf[-1] == '\r')
            return lf + 1;
        at = lf;
    }
    return from;
}

} // namespace

// A large table's image in parts, each deciphered and cut on one thread:
// the lines that lie in the part go to cells of the part's own; the lines
// across two parts, and a part without a line end, are cut afterwards.
// The loading thread does not wait for a helper that the machine keeps
// from its part: it does the part once more into bytes of its own, and
// the first to finish is kept.
struct KTableFile::PartsJob {
    // One doing of a part, in the image (the team's) or in bytes of its
    // own (the loading thread's, taking the part over).
    struct Cut {
        char* base { nullptr };      // the part's first byte; cells count from here
        KArray<uint8_t> own;         // the bytes of a part taken over, and a zero
        int32_t length { 0 };
        int32_t begin { -1 };        // its first line's start; -1 without one
        int32_t end { 0 };           // behind its last line
        int32_t stop { 0 };          // its text's end: the part's, the text's or its first NUL
        bool textEnds { false };     // the text ends in it, at stop
        bool failed { false };       // could not be read
        bool tooLarge { false };     // more cells than an array counts
        int32_t rows { 0 };
        KArray<int32_t> cells;
    };
    struct Part {
        std::atomic<bool> begun { false };
        std::atomic<Cut*> done { nullptr };
        Cut team;
        Cut taken;
    };

    std::unique_ptr<TableImageReader> reader;
    char* image { nullptr };
    int32_t size { 0 };
    int32_t partSize { kTableImagePart };
    int32_t partCount { 0 };
    int32_t body { 0 };         // the rows' start, behind the header
    int32_t textLimit { 0 };    // the text's end when no zero comes before
    int32_t columns { 0 };
    char separator { ',' };
    std::unique_ptr<Part[]> parts;
    // Whether the team's job still runs; its items from partCount on are
    // rows's.
    bool open { false };
    KWorkTeam::Work rows { nullptr };
    void* rowsContext { nullptr };
    // The lines between the parts' own, cut apart.
    KArray<uint8_t> between;
    // The shortest time a part took the loading thread, when it did one:
    // a longer one was held up by the machine.
    std::chrono::steady_clock::duration partTime { std::chrono::steady_clock::duration::max() };

    static void Do(void* context, int32_t thread, int32_t from, int32_t to)
    {
        auto& job = *static_cast<PartsJob*>(context);
        for (int32_t index = from; index < to; ++index) {
            if (index >= job.partCount) {
                job.rows(job.rowsContext, thread, index - job.partCount, index - job.partCount + 1);
                continue;
            }
            Part& part = job.parts[index];
            bool begun = false;
            if (!part.begun.compare_exchange_strong(begun, true, std::memory_order_acq_rel))
                continue;
            if (thread != 0 && gHelperBeginsTablePart)
                gHelperBeginsTablePart(index);
            auto start = std::chrono::steady_clock::now();
            job.CutInPlace(index);
            if (thread == 0)
                job.partTime = std::min(job.partTime, std::chrono::steady_clock::now() - start);
        }
    }

    void Publish(Part& part, Cut& cut)
    {
        Cut* none = nullptr;
        part.done.compare_exchange_strong(none, &cut, std::memory_order_acq_rel);
    }

    // The team's doing of a part, in the image.
    void CutInPlace(int32_t index)
    {
        Part& part = parts[index];
        int32_t first = index * partSize;
        CutPart(index, part.team, image + first, size - first);
        Publish(part, part.team);
    }

    // Deciphers part index into into and cuts its lines there; missing
    // cells point at the zero at emptyCell.
    void CutPart(int32_t index, Cut& cut, char* into, int32_t emptyCell)
    {
        int32_t first = index * partSize;
        int32_t last = std::min(first + partSize, size);
        cut.base = into;
        cut.length = last - first;
        if (!reader->DecipherTo(first, last, reinterpret_cast<uint8_t*>(into))) {
            cut.failed = true;
            return;
        }
        char* start = index == 0 ? into + body : into;
        char* stop = into + (std::min(last, textLimit) - first);
        // The text ends at its first NUL.
        if (char* zero = static_cast<char*>(memchr(start, 0, size_t(stop - start))))
            stop = zero;
        cut.stop = int32_t(stop - into);
        cut.textEnds = cut.stop < cut.length || index == partCount - 1;
        // As in a whole read, a pad that is not zeros closes no line.
        if (cut.textEnds)
            *stop = '\0';
        char* begin = index == 0 ? start : FirstLineStart(start, stop);
        if (!begin)
            return;
        char* end = cut.textEnds ? stop : LastLineEnd(begin, stop);
        cut.begin = int32_t(begin - into);
        cut.end = int32_t(end - into);
        cut.rows = RowCutter::CountRows(begin, end);
        if (int64_t(cut.rows) * columns > INT32_MAX) {
            cut.tooLarge = true;
            return;
        }
        TextPart text { begin, end, cut.rows, cut.cells.AddUninitialized(cut.rows * columns) };
        RowCutter cutter(into, &text, separator);
        cutter.columns = columns;
        cutter.emptyCell = emptyCell;
        cutter.CutPart(text);
    }

    // The part's cut once it is done: after waiting until until for the
    // one that began it, this thread's own.
    Cut& Await(int32_t index, std::chrono::steady_clock::time_point until)
    {
        Part& part = parts[index];
        auto done = [&] { return part.done.load(std::memory_order_acquire) != nullptr; };
        while (!SpinUntil(done)) {
            if (std::chrono::steady_clock::now() >= until)
                break;
        }
        if (done())
            return *part.done.load(std::memory_order_acquire);
        bool begun = false;
        if (part.begun.compare_exchange_strong(begun, true, std::memory_order_acq_rel)) {
            // Taken by a helper that has not begun it: done here, in place.
            CutInPlace(index);
        } else {
            Cut& taken = part.taken;
            int32_t length = std::min(partSize, size - index * partSize);
            uint8_t* bytes = taken.own.AddUninitialized(length + 1);
            bytes[length] = 0;   // the empty cell
            CutPart(index, taken, reinterpret_cast<char*>(bytes), length);
            Publish(part, taken);
        }
        return *part.done.load(std::memory_order_acquire);
    }
};

std::optional<bool> KTableFile::LoadInParts(std::unique_ptr<TableImageReader>& reader, char separator)
{
    char* base = reinterpret_cast<char*>(text.Data());
    int32_t size = reader->Size();
    int32_t partSize = reader->PartSize();
    // The header first, on this thread, deciphered a little at a time: its
    // column count is needed to cut any row. Anything unusual before the
    // rows (a NUL, no header line end, a bad pad count) is left to the
    // whole read.
    int32_t deciphered = 0;
    char* headerEnd = nullptr;
    char* at = base + 1;
    // A few steps a part at least, so that small test parts take several.
    const int32_t headerStep = std::min(4 << 10, std::max(16, partSize / 4 / 16 * 16));
    while (!headerEnd) {
        if (deciphered >= partSize)
            return std::nullopt;
        int32_t next = std::min(deciphered + headerStep, partSize);
        if (!reader->Decipher(deciphered, next))
            return std::nullopt;
        deciphered = next;
        if (memchr(base + 1, 0, size_t(deciphered - 1)))
            return std::nullopt;
        char* end = base + deciphered;
        // A pair is seen only with both its bytes in.
        while (at + 1 < end && IsBreak(at))
            at += 2;
        if (at + 1 >= end)
            continue;
        char* header = LineEnd(at, end);
        if (header + 1 < end)
            headerEnd = header;
    }
    if (text[0] > 15)
        return std::nullopt;
    if (!ReadHeader(at, headerEnd, separator))
        return false;

    m_parts = std::make_unique<PartsJob>();
    PartsJob& job = *m_parts;
    job.reader = std::move(reader);
    job.image = base;
    job.size = size;
    job.partSize = partSize;
    job.partCount = (size + partSize - 1) / partSize;
    job.body = int32_t(headerEnd + 2 - base);
    job.textLimit = size - text[0];
    job.columns = columnNames.Count();
    job.separator = separator;
    job.parts.reset(new PartsJob::Part[size_t(job.partCount)]);
    // The header's names are copied out: part 0 may decipher its bytes again.
    // A helper's part is waited for about twice as long as one took this
    // thread, then done here.
    auto until = std::chrono::steady_clock::now();
    if (m_team && m_team->Threads() > 1) {
        m_team->Start(&PartsJob::Do, &job, job.partCount, 1, job.partCount);
        job.open = true;
        m_team->DoOpen();
        // Without a part of its own, about what one takes on a quiet machine.
        constexpr std::chrono::steady_clock::duration kWithoutPart = std::chrono::microseconds(300);
        until = std::chrono::steady_clock::now() +
                2 * (job.partTime == std::chrono::steady_clock::duration::max() ? kWithoutPart : job.partTime);
    } else {
        KWorkTeam team(InTableBatchLoad() ? 1 : MachineThreads());
        team.Run(&PartsJob::Do, &job, job.partCount, 1);
    }

    // The parts up to the one the text ends in.
    KArray<PartsJob::Cut*> cuts;
    for (int32_t index = 0; index < job.partCount; ++index) {
        PartsJob::Cut& cut = job.Await(index, until);
        if (cut.failed) {
            FinishTeam();
            reader = std::move(m_parts->reader);
            m_parts.reset();
            columnNames.Empty();
            columnIndex.Clear();
            return std::nullopt;
        }
        cuts.Push(&cut);
        if (cut.textEnds)
            break;
    }
    int32_t columns = job.columns;
    int64_t rows = 0;
    for (PartsJob::Cut* cut : cuts) {
        if (cut->tooLarge)
            return false;
        rows += cut->rows;
    }

    // The lines between the parts' own, copied together with a zero behind
    // each: (offset, length) in `between`, before the part of the same number
    // or, the last, behind all.
    KArray<uint8_t>& between = m_parts->between;
    between.Push(0);   // the empty cell
    struct Lines {
        int32_t beforePart;
        int32_t from;
        int32_t to;
        int32_t rows;
    };
    KArray<Lines> lines;
    int32_t from = 1;
    auto append = [&](const char* bytes, int32_t count) {
        if (count > 0)
            between.InsertNExact(between.Count(), reinterpret_cast<const uint8_t*>(bytes), count);
    };
    auto close = [&](int32_t beforePart) {
        if (between.Count() > from) {
            lines.Push(Lines { beforePart, from, between.Count(), 0 });
            between.Push(0);
            from = between.Count();
        }
    };
    for (int32_t index = 0; index < cuts.Count(); ++index) {
        PartsJob::Cut& cut = *cuts[index];
        if (cut.begin < 0) {
            append(cut.base, cut.stop);
            continue;
        }
        if (index > 0)
            append(cut.base, cut.begin);
        close(index);
        append(cut.base + cut.end, cut.stop - cut.end);
    }
    close(cuts.Count());
    char* betweenBase = reinterpret_cast<char*>(between.Data());
    int64_t betweenRows = 0;
    for (Lines& run : lines) {
        run.rows = RowCutter::CountRows(betweenBase + run.from, betweenBase + run.to);
        betweenRows += run.rows;
    }
    rows += betweenRows;
    // Short rows under a very wide header could ask for more cells than an
    // array can count.
    if (rows * columns > INT32_MAX)
        return false;

    cellBlocks.Empty();
    int32_t* cells = cellBlocks.InsertOne(0)->AddUninitialized(int32_t(betweenRows) * columns);
    KArray<TextPart> betweenParts;
    for (const Lines& run : lines) {
        betweenParts.Push(TextPart { betweenBase + run.from, betweenBase + run.to, run.rows, cells });
        cells += int64_t(run.rows) * columns;
    }
    RowCutter lineCutter(betweenBase, betweenParts.Data(), separator);
    lineCutter.columns = columns;
    lineCutter.emptyCell = 0;
    for (const TextPart& part : betweenParts)
        lineCutter.CutPart(part);

    // The rows in the text's order.
    rowCells.Empty();
    RowCells* row = rowCells.AddUninitialized(int32_t(rows));
    auto take = [&](const char* from, const int32_t* cells, int32_t count) {
        for (int32_t index = 0; index < count; ++index)
            *row++ = RowCells { from, cells + int64_t(index) * columns };
    };
    int32_t next = 0;
    for (int32_t index = 0; index <= cuts.Count(); ++index) {
        for (; next < lines.Count() && lines[next].beforePart == index; ++next)
            take(betweenBase, betweenParts[next].cells, betweenParts[next].rows);
        if (index < cuts.Count())
            take(cuts[index]->base, cuts[index]->cells.Data(), cuts[index]->rows);
    }
    cellColumns = columns;
    rowCount = int32_t(rows);
    return true;
}

bool KTableFile::StartOnTeam(KWorkTeam::Work work, void* context, int32_t count)
{
    if (!m_team || m_team->Threads() < 2)
        return false;
    if (m_parts && m_parts->open) {
        m_parts->rows = work;
        m_parts->rowsContext = context;
        int32_t total = m_parts->partCount + count;
        m_team->Grow(total);
        m_team->Open(total);
        return true;
    }
    m_team->Start(work, context, count, 1, count);
    return true;
}

void KTableFile::FinishTeam()
{
    if (!m_team)
        return;
    m_team->Finish();
    if (m_parts)
        m_parts->open = false;
}

int32_t KTableFile::FindColumn(const char* column)
{
    const int32_t* index = column ? columnIndex.Find(column) : nullptr;
    if (!index)
        return -1;
    if (recordUsed && usedColumns.IndexOf(column) < 0)
        usedColumns.Push(KString(column));
    return *index;
}

KString KTableFile::GetString(int32_t row, const char* column)
{
    return KString(GetText(row, column));
}

const char* KTableFile::GetText(int32_t row, const char* column) { return GetTextAt(row, FindColumn(column)); }
int32_t KTableFile::GetInt(int32_t row, const char* column) { return GetIntAt(row, FindColumn(column)); }
double KTableFile::GetFloat(int32_t row, const char* column) { return GetFloatAt(row, FindColumn(column)); }
bool KTableFile::GetBool(int32_t row, const char* column) { return GetBoolAt(row, FindColumn(column)); }
KName KTableFile::GetName(int32_t row, const char* column) { return GetNameAt(row, FindColumn(column)); }

KObject* KTableFile::GetObject(int32_t row, const char* column, KClass* cls)
{
    return GetObjectAt(row, FindColumn(column), cls);
}

int32_t KTableFile::GetIntAt(int32_t row, int32_t column) const { return CellToInt(GetTextAt(row, column)); }
double KTableFile::GetFloatAt(int32_t row, int32_t column) const { return TextToReal(GetTextAt(row, column)); }

bool KTableFile::GetBoolAt(int32_t row, int32_t column) const
{
    return CellIsTrue(GetTextAt(row, column));
}

KName KTableFile::GetNameAt(int32_t row, int32_t column) const
{
    const char* cell = GetTextAt(row, column);
    return *cell ? KName::FromText(cell) : KName();
}

KObject* KTableFile::GetObjectAt(int32_t row, int32_t column, KClass* cls) const
{
    const char* cell = GetTextAt(row, column);
    if (!*cell)
        return nullptr;
    KObject* object = FindObjectByPath(cell);
    if (!object || !object->IsA(cls ? cls : &KObject::StaticClass()))
        return nullptr;
    return object;
}
