#include "KMemory.h"

#include "PlatFiles.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

// Small blocks, the most of what the engine allocates (names, strings,
// arrays, objects), come from stretches of their own size: a package of
// thousands of objects makes and frees several blocks for each, and the C
// library's heap spends more on sorting and merging the freed ones than a
// small load spends on anything else. Each size has its own stretch of one
// reserved address range, so a block's size is told from its address alone
// and no block carries a header. A bit for each 16 bytes of a stretch marks
// the blocks that start there and are free, and a bit for each 64 of those
// marks where any are. Threads claim 64 bits at a time and hand those blocks
// out in address order, so blocks freed all over are used again as closely
// packed as new ones. Freed blocks are kept for reuse, never given back to
// the system. Larger blocks, and all blocks when the range cannot be
// reserved or a sanitizer checks the heap, go to the C library.

namespace {

// Sanitizers check the C library's blocks only, and a leak check does not
// look into our range for the pointers it holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnSmallBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) \
    || __has_feature(leak_sanitizer)
constexpr bool kOwnSmallBlocks = false;
#else
constexpr bool kOwnSmallBlocks = true;
#endif
#else
constexpr bool kOwnSmallBlocks = true;
#endif

constexpr size_t kGrain = 16;
constexpr int32_t kGrainShift = 4;
constexpr int32_t kSizes = 32;                      // blocks of 16, 32, ... 512 bytes
constexpr size_t kMostSmall = kGrain * kSizes;
// Address space for each size: as much as the system lets us reserve.
constexpr int32_t kSpanShifts[] = { 31, 28, 25 };
// A word of free bits covers 64 grains: 1 KiB of a stretch; a group of 64
// words, 64 KiB.
constexpr int32_t kWordShift = kGrainShift + 6;
constexpr int32_t kGroupShift = kWordShift + 6;
constexpr size_t kPage = 4096;
// Up to this size the C library's heap keeps a freed block and hands it out
// again with its pages in place, up to this much of them; above it the
// library maps fresh pages for every block.
constexpr size_t kMostFromHeap = size_t(32) << 20;
constexpr size_t kKeptByHeap = size_t(1) << 30;
constexpr size_t kCommitStep = size_t(1) << 20;
// Words of new blocks a thread takes at once.
constexpr size_t kNewWords = 16;
// Blocks a thread keeps of what it freed last, for the next ones it makes.
constexpr int32_t kKeptFreed = 16;
// Freed blocks beyond those wait to be marked free, gathered by their word
// of free bits in this many places (a word's place is its number's low
// bits): blocks freed near each other, as a package's are when it closes,
// then cost one atomic for the word instead of one each. At most this many
// KiB of blocks wait.
constexpr int32_t kWaitingWords = 64;

constexpr int32_t SizeOf(size_t bytes)
{
    return int32_t((bytes - 1) / kGrain);
}

constexpr size_t BytesOf(int32_t size)
{
    return size_t(size + 1) * kGrain;
}

// What threads share of one size; words and groups are counted from the
// stretch's start.
struct SharedSize {
    // Taken to hand out new words and to start the look for freed blocks
    // again from the start.
    std::mutex lock;
    std::atomic<size_t> nextGroup { 0 };    // where the look for freed blocks goes on
    std::atomic<size_t> usedWords { 0 };    // words whose blocks have been handed out
    size_t endWord { 0 };                   // the stretch's end
    size_t committedWords { 0 };            // words whose blocks and bits can be used
    // A block was freed in a word that held no free block, which may lie
    // before nextGroup.
    std::atomic<bool> freedBehind { false };
};

struct SmallBlocks {
    SharedSize sizes[kSizes];
};

// Null when small blocks come from the C library too.
uint8_t* gSmallBase = nullptr;
// Words of free bits, and groups' bits of words that have some; both
// counted over all sizes.
std::atomic<uint64_t>* gFreeBits = nullptr;
std::atomic<uint64_t>* gFreeWords = nullptr;
int32_t gSpanShift = 0;
SmallBlocks* gSmall = nullptr;

void LockAllSizes()
{
    for (SharedSize& size : gSmall->sizes)
        size.lock.lock();
}

void UnlockAllSizes()
{
    for (SharedSize& size : gSmall->sizes)
        size.lock.unlock();
}

void* Reserve(size_t bytes)
{
    void* range = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return range == MAP_FAILED ? nullptr : range;
}

SmallBlocks* StartSmallBlocks()
{
    if (!kOwnSmallBlocks)
        return nullptr;
    // Reserved only: pages are made usable a step at a time as sizes need them.
    for (int32_t shift : kSpanShifts) {
        size_t blocks = size_t(kSizes) << shift;
        size_t bits = blocks >> (kWordShift - 3);
        size_t words = blocks >> (kGroupShift - 3);
        auto* range = static_cast<uint8_t*>(Reserve(blocks + bits + words));
        if (!range)
            continue;
        // Kept to the end of the process: blocks may be freed by static
        // destructors.
        auto* small = new SmallBlocks();
        for (SharedSize& size : small->sizes)
            size.endWord = (size_t(1) << shift) >> kWordShift;
        gSmall = small;
        gSpanShift = shift;
        gFreeBits = reinterpret_cast<std::atomic<uint64_t>*>(range + blocks);
        gFreeWords = reinterpret_cast<std::atomic<uint64_t>*>(range + blocks + bits);
        gSmallBase = range;
        // A child forked while another thread held a size's lock must find
        // it free.
        pthread_atfork(LockAllSizes, UnlockAllSizes, UnlockAllSizes);
        // The C library's heap now holds large blocks only, which it would
        // give back to the system as soon as they are freed, and fill page
        // by page again the next time: it keeps them instead.
        mallopt(M_MMAP_THRESHOLD, int(kMostFromHeap));
        mallopt(M_TRIM_THRESHOLD, int(kKeptByHeap));
        return small;
    }
    return nullptr;
}

bool SmallBlocksReady()
{
    static SmallBlocks* small = StartSmallBlocks();
    return small != nullptr;
}

// The size of one of our blocks; -1 for any other.
int32_t SizeOfBlock(const void* block)
{
    size_t offset = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(gSmallBase);
    if (!gSmallBase || offset >= size_t(kSizes) << gSpanShift)
        return -1;
    return int32_t(offset >> gSpanShift);
}

// The first word of a size's bits, counted over all sizes.
size_t FirstWordOf(int32_t size)
{
    return (size_t(size) << gSpanShift) >> kWordShift;
}

// Marks blocks free: the bits mask of word, counted over all sizes.
void MarkFree(int32_t size, size_t word, uint64_t mask)
{
    if (gFreeBits[word].fetch_or(mask, std::memory_order_release))
        return;
    gFreeWords[word >> 6].fetch_or(uint64_t(1) << (word & 63), std::memory_order_release);
    std::atomic<bool>& behind = gSmall->sizes[size].freedBehind;
    if (!behind.load(std::memory_order_relaxed))
        behind.store(true, std::memory_order_relaxed);
}

// The bits of the blocks of a size that start in a word of its stretch.
uint64_t StartsIn(int32_t size, size_t word)
{
    size_t grains = size_t(size) + 1;
    size_t first = word << 6;
    uint64_t mask = 0;
    for (size_t grain = (first + grains - 1) / grains * grains; grain < first + 64; grain += grains)
        mask |= uint64_t(1) << (grain - first);
    return mask;
}

bool MakeUsable(void* from, void* to)
{
    auto* start = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(from) / kPage * kPage);
    auto* end = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(to) + kPage - 1) / kPage * kPage);
    return end <= start || mprotect(start, size_t(end - start), PROT_READ | PROT_WRITE) == 0;
}

// Makes the blocks and bits of the size's first words usable; false when
// the system refuses.
bool Commit(int32_t size, SharedSize& shared, size_t want)
{
    if (want <= shared.committedWords)
        return true;
    size_t words = std::min(std::max(want, shared.committedWords + (kCommitStep >> kWordShift)), shared.endWord);
    uint8_t* stretch = gSmallBase + (size_t(size) << gSpanShift);
    size_t first = FirstWordOf(size);
    size_t had = shared.committedWords;
    // Pages already usable are asked again at the edges; that is harmless.
    if (!MakeUsable(stretch + (had << kWordShift), stretch + (words << kWordShift))
        || !MakeUsable(gFreeBits + first + had, gFreeBits + first + words)
        || !MakeUsable(gFreeWords + ((first + had) >> 6), gFreeWords + ((first + words + 63) >> 6)))
        return false;
    shared.committedWords = words;
    return true;
}

// A thread's own share of each size: the word it hands blocks out of, the
// words it has yet to look at for freed blocks, new words, and the blocks
// it freed last. Plain data, so that it stays usable while the thread ends;
// the leaver below gives it back then. Words are counted over all sizes.
struct ThreadBlocks {
    size_t word[kSizes];
    uint64_t mask[kSizes];
    size_t group[kSizes];
    uint64_t groupMask[kSizes];
    size_t newWord[kSizes];
    size_t newEnd[kSizes];
    void* freed[kSizes][kKeptFreed];
    int32_t freedCount[kSizes];
    // Freed blocks waiting to be marked free: their bits in a word, none
    // when the mask is 0 (see PutSmall).
    size_t waitingWord[kWaitingWords];
    uint64_t waitingMask[kWaitingWords];
    bool joined;
    bool gone;
};

thread_local ThreadBlocks tBlocks;

uint8_t* BlockAt(size_t word, int32_t bit)
{
    return gSmallBase + (((word << 6) + size_t(bit)) << kGrainShift);
}

size_t WordOf(const void* block)
{
    return size_t(static_cast<const uint8_t*>(block) - gSmallBase) >> kWordShift;
}

uint64_t BitOf(const void* block)
{
    return uint64_t(1) << ((size_t(static_cast<const uint8_t*>(block) - gSmallBase) >> kGrainShift) & 63);
}

// The size of a word of free bits, counted over all sizes.
int32_t SizeOfWord(size_t word)
{
    return int32_t((word << kWordShift) >> gSpanShift);
}

// Marks every waiting block free.
void MarkWaiting(ThreadBlocks& own)
{
    for (int32_t i = 0; i < kWaitingWords; ++i) {
        if (uint64_t mask = own.waitingMask[i]) {
            size_t word = own.waitingWord[i];
            own.waitingMask[i] = 0;
            MarkFree(SizeOfWord(word), word, mask);
        }
    }
}

struct Leaver {
    bool registered { false };
    ~Leaver()
    {
        ThreadBlocks& own = tBlocks;
        own.gone = true;
        for (int32_t size = 0; size < kSizes; ++size) {
            size_t first = FirstWordOf(size);
            if (own.mask[size])
                MarkFree(size, own.word[size], own.mask[size]);
            for (size_t word = own.newWord[size]; word < own.newEnd[size]; ++word)
                MarkFree(size, word, StartsIn(size, word - first));
            // Words not looked at yet are left for others to look at.
            if (own.groupMask[size]) {
                gFreeWords[own.group[size]].fetch_or(own.groupMask[size], std::memory_order_release);
                gSmall->sizes[size].freedBehind.store(true, std::memory_order_relaxed);
            }
            for (int32_t i = 0; i < own.freedCount[size]; ++i)
                MarkFree(size, WordOf(own.freed[size][i]), BitOf(own.freed[size][i]));
            own.mask[size] = 0;
            own.newWord[size] = own.newEnd[size];
            own.groupMask[size] = 0;
            own.freedCount[size] = 0;
        }
        MarkWaiting(own);
    }
};

thread_local Leaver tLeaver;

void Join(ThreadBlocks& own)
{
    own.joined = true;
    // Its destructor is registered with this first use.
    tLeaver.registered = true;
}

// Gives the thread more of the size to look at or hand out: a group of
// words to look at, new words, or neither when the look starts again from
// the start. False when the stretch is full.
bool TakeMore(int32_t size, ThreadBlocks& own)
{
    SharedSize& shared = gSmall->sizes[size];
    size_t first = FirstWordOf(size);
    size_t used = shared.usedWords.load(std::memory_order_acquire);
    size_t group = shared.nextGroup.fetch_add(1, std::memory_order_relaxed);
    if (group << 6 < used) {
        own.group[size] = (first >> 6) + group;
        own.groupMask[size] = gFreeWords[own.group[size]].exchange(0, std::memory_order_acquire);
        return true;
    }
    std::lock_guard<std::mutex> hold(shared.lock);
    used = shared.usedWords.load(std::memory_order_relaxed);
    if (shared.nextGroup.load(std::memory_order_relaxed) << 6 < used)
        return true;    // started again meanwhile
    // Blocks freed behind the look: round again from the start.
    if (shared.freedBehind.exchange(false, std::memory_order_relaxed)) {
        shared.nextGroup.store(0, std::memory_order_relaxed);
        return true;
    }
    // The last new word's last block may end in the next word.
    size_t count = std::min(kNewWords, shared.endWord - std::min(used + 1, shared.endWord));
    if (count == 0 || !Commit(size, shared, used + count + 1))
        return false;
    own.newWord[size] = first + used;
    own.newEnd[size] = first + used + count;
    shared.usedWords.store(used + count, std::memory_order_release);
    // Nothing was freed in the words looked at; new ones have no free bits.
    shared.nextGroup.store((used + count + 63) >> 6, std::memory_order_relaxed);
    return true;
}

// A word of the size's blocks for the thread to hand out: freed ones, else
// new ones. False when none is left.
bool Refill(int32_t size, ThreadBlocks& own)
{
    for (;;) {
        while (uint64_t words = own.groupMask[size]) {
            own.groupMask[size] = words & (words - 1);
            size_t word = (own.group[size] << 6) + size_t(__builtin_ctzll(words));
            if (uint64_t free = gFreeBits[word].exchange(0, std::memory_order_acquire)) {
                own.word[size] = word;
                own.mask[size] = free;
                return true;
            }
        }
        if (own.newWord[size] < own.newEnd[size]) {
            size_t word = own.newWord[size]++;
            own.word[size] = word;
            own.mask[size] = StartsIn(size, word - FirstWordOf(size));
            return true;
        }
        if (!TakeMore(size, own))
            return false;
    }
}

void* TakeSmall(size_t bytes)
{
    int32_t size = SizeOf(bytes);
    ThreadBlocks& own = tBlocks;
    if (int32_t kept = own.freedCount[size]) {
        own.freedCount[size] = kept - 1;
        return own.freed[size][kept - 1];
    }
    uint64_t mask = own.mask[size];
    if (!mask) [[unlikely]] {
        // A thread that is ending would keep what it takes.
        if (own.gone)
            return std::malloc(bytes);
        if (!own.joined)
            Join(own);
        if (!Refill(size, own))
            return std::malloc(bytes);
        mask = own.mask[size];
    }
    int32_t bit = __builtin_ctzll(mask);
    own.mask[size] = mask & (mask - 1);
    return BlockAt(own.word[size], bit);
}

void PutSmall(void* block, int32_t size)
{
    ThreadBlocks& own = tBlocks;
    int32_t kept = own.freedCount[size];
    if (kept < kKeptFreed && !own.gone) [[likely]] {
        if (!own.joined) [[unlikely]]
            Join(own);
        own.freed[size][kept] = block;
        own.freedCount[size] = kept + 1;
        return;
    }
    if (own.gone) {
        MarkFree(size, WordOf(block), BitOf(block));
        return;
    }
    // The word's bits were mostly last written by another thread (the one
    // that took the blocks): fetched now, they are here by the time the
    // word's waiting blocks are marked, when another word takes its place.
    size_t word = WordOf(block);
    uint64_t bit = BitOf(block);
    size_t place = word & (kWaitingWords - 1);
    uint64_t waiting = own.waitingMask[place];
    if (waiting && own.waitingWord[place] == word) {
        own.waitingMask[place] = waiting | bit;
        return;
    }
    if (waiting)
        MarkFree(SizeOfWord(own.waitingWord[place]), own.waitingWord[place], waiting);
    KPrefetchForWrite(&gFreeBits[word]);
    own.waitingWord[place] = word;
    own.waitingMask[place] = bit;
}

} // namespace

void* KMalloc(size_t size, const char*, int)
{
    if (size - 1 < kMostSmall && SmallBlocksReady())
        return TakeSmall(size);
    return std::malloc(size);
}

void* KRealloc(void* block, size_t size)
{
    int32_t had = block ? SizeOfBlock(block) : -1;
    if (had < 0)
        return block ? std::realloc(block, size) : KMalloc(size, nullptr, 0);
    if (size == 0) {
        // As the C library's realloc does.
        PutSmall(block, had);
        return nullptr;
    }
    if (size <= BytesOf(had))
        return block;
    void* moved = KMalloc(size, nullptr, 0);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, std::min(size, BytesOf(had)));
    PutSmall(block, had);
    return moved;
}

void KFree(void* block)
{
    if (!block)
        return;
    int32_t size = SizeOfBlock(block);
    if (size < 0) {
        std::free(block);
        return;
    }
    PutSmall(block, size);
}

// The C library's routines already fill and copy by whole words and finish
// with the odd bytes, which is all these need to do.
// A count of 0 touches nothing, so callers may pass the null block of an
// empty array with it (the C library's routines do not allow that).
void* KMemSet(void* start, int value, size_t count)
{
    if (count == 0)
        return start;
    return std::memset(start, value, count);
}

void* MemCopy(void* destination, const void* source, size_t count)
{
    if (count == 0)
        return destination;
    return std::memcpy(destination, source, count);
}

int KMemCmp(const void* first, const void* second, size_t count)
{
    if (count == 0)
        return 0;
    int result = std::memcmp(first, second, count);
    return (result > 0) - (result < 0);
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// A file view from this size on is released on the file thread: unmapping
// it waits on every processor that ran the process, and at 3 MB that took
// about 3 % of a load (measured); smaller ones cost less than the hand-over.
constexpr int32_t kReleaseViewLaterFrom = 1 << 20;

size_t MappedLength(size_t count)
{
    return (count + kHugePage - 1) & ~(kHugePage - 1);
}

// Fresh zeroed pages of the system for count bytes, asked to be huge ones;
// null when it refuses.
void* MapPages(size_t count)
{
    size_t length = MappedLength(count);
    void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return nullptr;
    // Advice only: without huge pages the block still works.
    madvise(pages, length, MADV_HUGEPAGE);
    return pages;
}

} // namespace

void* KAllocZeroed(size_t count)
{
    if (count > kMostFromHeap)
        return MapPages(count);
    void* block = K_MALLOC(count);
    if (block)
        std::memset(block, 0, count);
    return block;
}

void KFreeZeroed(void* block, size_t count)
{
    if (block && count > kMostFromHeap)
        munmap(block, MappedLength(count));
    else
        KFree(block);
}

KPageBuffer::KPageBuffer(KPageBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_count(std::exchange(other.m_count, 0))
    , m_mapped(std::exchange(other.m_mapped, 0))
    , m_view(std::exchange(other.m_view, false))
{
}

KPageBuffer& KPageBuffer::operator=(KPageBuffer&& other) noexcept
{
    if (this != &other) {
        Destroy();
        m_data = std::exchange(other.m_data, nullptr);
        m_count = std::exchange(other.m_count, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
        m_view = std::exchange(other.m_view, false);
    }
    return *this;
}

bool KPageBuffer::Allocate(int32_t count)
{
    Destroy();
    if (count <= 0)
        return true;
    if (size_t(count) <= kMostFromHeap) {
        m_data = static_cast<uint8_t*>(K_MALLOC(size_t(count)));
    } else if (void* pages = MapPages(size_t(count))) {
        m_data = static_cast<uint8_t*>(pages);
        m_mapped = MappedLength(size_t(count));
    }
    if (!m_data)
        return false;
    m_count = count;
    return true;
}

void KPageBuffer::TakeFileView(void* view, int32_t count)
{
    Destroy();
    m_data = static_cast<uint8_t*>(view);
    m_count = count;
    m_view = true;
}

void KPageBuffer::Destroy()
{
    if (m_view && m_count >= kReleaseViewLaterFrom)
        plat::FileWorkLater([view = m_data, count = m_count] { plat::ReleaseFileView(view, count); });
    else if (m_view)
        plat::ReleaseFileView(m_data, m_count);
    else if (m_mapped)
        munmap(m_data, m_mapped);
    else
        KFree(m_data);
    m_data = nullptr;
    m_count = 0;
    m_mapped = 0;
    m_view = false;
}
