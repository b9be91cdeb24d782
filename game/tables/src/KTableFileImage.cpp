/*
 * Turns table text into an AES-enciphered file image and back. EncipherTableImage builds the
 * image: a pad count in byte 0, the text, then zeros up to a block boundary. For reading, Open
 * must succeed first; it opens the file, sizes the caller's buffer and prepares the keys.
 * Decipher, DecipherTo and DecipherAll then work on byte ranges, taking them from a view of the
 * file's pages if there is one and from positioned reads otherwise. DecipherAll splits the image
 * into parts for a work team, whose threads share one reader and report through atomics.
 */
#include "KTableFileImage.h"

#include "KAesCipher.h"
#include "KFileArchive.h"
#include "KFileHelpers.h"
#include "KMemory.h"
#include "KPlatform.h"
#include "KString.h"
#include "KWorkTeam.h"
#include "TableLoadBatch.h"
#include "TableFileKey.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr int32_t kBlockSize = 16;
// Each block is enciphered twice: one pass of one extra round.
constexpr int32_t kPasses = 1;
// Encrypt, Decrypt and kRuns must agree on both numbers; changing either one makes the files
// already written unreadable.
constexpr int32_t kExtra = 1;

} // namespace

// The pad makes count byte, text and zeros together a multiple of 16. With 20 bytes of text, 21 %
// 16 is 5, so pad is 11 and the image 32 bytes. With 15 bytes the pad is 0, and empty text still
// gives one block with a pad of 15.
KArray<uint8_t> EncipherTableImage(const uint8_t* plain, int32_t count)
{
    int32_t pad = (kBlockSize - (count + 1) % kBlockSize) % kBlockSize;
    KArray<uint8_t> image;
    image.Reserve(1 + count + pad);
    image.Resize(1 + count + pad);   // zero-filled, so the pad is zeros
    image[0] = uint8_t(pad);
    // With no text, plain may be null, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (count > 0)
        memcpy(image.Data() + 1, plain, size_t(count));

    KAesCipher cipher;
    cipher.SetKey(TableFileKey, kTableFileKeySize);
    cipher.Encrypt(image.Data(), image.Count(), kPasses, kExtra);
    return image;
}

namespace {

#if defined(__x86_64__)
// The image's deciphering with the processor's AES instructions: both runs
// of a block while it stays in a register, eight blocks in flight (sixteen,
// two per instruction, with the wide instructions), which keeps a core's AES
// units busy; the library makes a pass over memory per run. Any other
// processor uses KAesCipher.
class ImageDecipher {
public:
    ImageDecipher() : m_ready(Features().aes), m_wide(Features().wideAes)
    {
        // Without the instructions m_keys stays unset, so Ready must be asked before Decipher is
        // called.
        if (m_ready)
            ExpandKey(TableFileKey);
    }
    bool Ready() const { return m_ready; }

    // Deciphers length bytes of from into to, which may be from itself.
    void Decipher(const uint8_t* from, uint8_t* to, int32_t length) const
    {
        // The wide path does whole groups of sixteen blocks and the narrow one takes up from
        // there. For 592 bytes, which are 37 blocks, DecipherWide answers 32 and DecipherFrom does
        // the last five singly. It is const and writes only to the output, so threads can share
        // one instance on separate ranges.
        int32_t at = m_wide ? DecipherWide(from, to, length) : 0;
        DecipherFrom(from, to, length, at);
    }

private:
    // Comes to 1 * (1 + 1) = 2 complete AES decryptions per block, to match what KAesCipher is
    // asked for when enciphering.
    static constexpr int32_t kRuns = kPasses * (kExtra + 1);

    // Two blocks per instruction where the processor has the wide AES
    // instructions, sixteen in flight; answers the blocks done.
    __attribute__((target("vaes,avx2,aes"))) int32_t DecipherWide(const uint8_t* from, uint8_t* to,
                                                                  int32_t length) const
    {
        __m256i keys[11];
        // Each 128-bit half of a wide register holds its own block, so both halves need the same
        // round key.
        for (int32_t i = 0; i < 11; ++i)
            keys[i] = _mm256_broadcastsi128_si256(m_keys[i]);
        auto* pairs = reinterpret_cast<const __m256i*>(from);
        auto* out = reinterpret_cast<__m256i*>(to);
        int32_t count = length / (2 * kBlockSize);
        int32_t at = 0;
        for (; at + 8 <= count; at += 8) {
            // All sixteen blocks are loaded before any is stored, which is what lets from and to
            // be the same buffer.
            __m256i b0 = _mm256_loadu_si256(pairs + at), b1 = _mm256_loadu_si256(pairs + at + 1);
            __m256i b2 = _mm256_loadu_si256(pairs + at + 2), b3 = _mm256_loadu_si256(pairs + at + 3);
            __m256i b4 = _mm256_loadu_si256(pairs + at + 4), b5 = _mm256_loadu_si256(pairs + at + 5);
            __m256i b6 = _mm256_loadu_si256(pairs + at + 6), b7 = _mm256_loadu_si256(pairs + at + 7);
            // The second run starts again at keys[0] on the first run's result, without a trip
            // through memory.
            for (int32_t run = 0; run < kRuns; ++run) {
                __m256i key = keys[0];
                b0 = _mm256_xor_si256(b0, key), b1 = _mm256_xor_si256(b1, key), b2 = _mm256_xor_si256(b2, key);
                b3 = _mm256_xor_si256(b3, key), b4 = _mm256_xor_si256(b4, key), b5 = _mm256_xor_si256(b5, key);
                b6 = _mm256_xor_si256(b6, key), b7 = _mm256_xor_si256(b7, key);
                for (int32_t round = 1; round < 10; ++round) {
                    key = keys[round];
                    b0 = _mm256_aesdec_epi128(b0, key), b1 = _mm256_aesdec_epi128(b1, key);
                    b2 = _mm256_aesdec_epi128(b2, key), b3 = _mm256_aesdec_epi128(b3, key);
                    b4 = _mm256_aesdec_epi128(b4, key), b5 = _mm256_aesdec_epi128(b5, key);
                    b6 = _mm256_aesdec_epi128(b6, key), b7 = _mm256_aesdec_epi128(b7, key);
                }
                key = keys[10];
                b0 = _mm256_aesdeclast_epi128(b0, key), b1 = _mm256_aesdeclast_epi128(b1, key);
                b2 = _mm256_aesdeclast_epi128(b2, key), b3 = _mm256_aesdeclast_epi128(b3, key);
                b4 = _mm256_aesdeclast_epi128(b4, key), b5 = _mm256_aesdeclast_epi128(b5, key);
                b6 = _mm256_aesdeclast_epi128(b6, key), b7 = _mm256_aesdeclast_epi128(b7, key);
            }
            _mm256_storeu_si256(out + at, b0), _mm256_storeu_si256(out + at + 1, b1);
            _mm256_storeu_si256(out + at + 2, b2), _mm256_storeu_si256(out + at + 3, b3);
            _mm256_storeu_si256(out + at + 4, b4), _mm256_storeu_si256(out + at + 5, b5);
            _mm256_storeu_si256(out + at + 6, b6), _mm256_storeu_si256(out + at + 7, b7);
        }
        // at counts pairs, while DecipherFrom counts single blocks.
        return at * 2;
    }

    // The blocks from number at on, eight in flight.
    __attribute__((target("aes,sse4.1"))) void DecipherFrom(const uint8_t* from, uint8_t* to, int32_t length,
                                                           int32_t at) const
    {
        const __m128i* keys = m_keys;
        auto* blocks = reinterpret_cast<const __m128i*>(from);
        auto* out = reinterpret_cast<__m128i*>(to);
        // The division drops a trailing partial block, which would be left undeciphered, so
        // callers pass multiples of 16.
        int32_t count = length / kBlockSize;
        // Written out: the eight blocks must stay in registers.
        for (; at + 8 <= count; at += 8) {
            __m128i b0 = _mm_loadu_si128(blocks + at), b1 = _mm_loadu_si128(blocks + at + 1);
            __m128i b2 = _mm_loadu_si128(blocks + at + 2), b3 = _mm_loadu_si128(blocks + at + 3);
            __m128i b4 = _mm_loadu_si128(blocks + at + 4), b5 = _mm_loadu_si128(blocks + at + 5);
            __m128i b6 = _mm_loadu_si128(blocks + at + 6), b7 = _mm_loadu_si128(blocks + at + 7);
            for (int32_t run = 0; run < kRuns; ++run) {
                __m128i key = keys[0];
                b0 = _mm_xor_si128(b0, key), b1 = _mm_xor_si128(b1, key), b2 = _mm_xor_si128(b2, key);
                b3 = _mm_xor_si128(b3, key), b4 = _mm_xor_si128(b4, key), b5 = _mm_xor_si128(b5, key);
                b6 = _mm_xor_si128(b6, key), b7 = _mm_xor_si128(b7, key);
                for (int32_t round = 1; round < 10; ++round) {
                    key = keys[round];
                    b0 = _mm_aesdec_si128(b0, key), b1 = _mm_aesdec_si128(b1, key), b2 = _mm_aesdec_si128(b2, key);
                    b3 = _mm_aesdec_si128(b3, key), b4 = _mm_aesdec_si128(b4, key), b5 = _mm_aesdec_si128(b5, key);
                    b6 = _mm_aesdec_si128(b6, key), b7 = _mm_aesdec_si128(b7, key);
                }
                key = keys[10];
                b0 = _mm_aesdeclast_si128(b0, key), b1 = _mm_aesdeclast_si128(b1, key);
                b2 = _mm_aesdeclast_si128(b2, key), b3 = _mm_aesdeclast_si128(b3, key);
                b4 = _mm_aesdeclast_si128(b4, key), b5 = _mm_aesdeclast_si128(b5, key);
                b6 = _mm_aesdeclast_si128(b6, key), b7 = _mm_aesdeclast_si128(b7, key);
            }
            _mm_storeu_si128(out + at, b0), _mm_storeu_si128(out + at + 1, b1);
            _mm_storeu_si128(out + at + 2, b2), _mm_storeu_si128(out + at + 3, b3);
            _mm_storeu_si128(out + at + 4, b4), _mm_storeu_si128(out + at + 5, b5);
            _mm_storeu_si128(out + at + 6, b6), _mm_storeu_si128(out + at + 7, b7);
        }
        // The up to seven blocks left over go one at a time through the same runs and rounds.
        for (; at < count; ++at) {
            __m128i block = _mm_loadu_si128(blocks + at);
            for (int32_t run = 0; run < kRuns; ++run) {
                block = _mm_xor_si128(block, keys[0]);
                for (int32_t round = 1; round < 10; ++round)
                    block = _mm_aesdec_si128(block, keys[round]);
                block = _mm_aesdeclast_si128(block, keys[10]);
            }
            _mm_storeu_si128(out + at, block);
        }
    }

    struct CpuFeatures {
        bool aes;
        bool wideAes;
    };
    // Asked once: under a hypervisor each cpuid traps, and cost a small
    // table more than deciphering it.
    static const CpuFeatures& Features()
    {
        // A function-local static is initialised once even if several threads get here together.
        // wideAes includes aes, so m_wide is never set without m_ready, and the keys are there
        // whenever DecipherWide runs.
        static const CpuFeatures features = [] {
            __builtin_cpu_init();
            bool aes = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
            return CpuFeatures { aes, aes && __builtin_cpu_supports("avx2") && HasWideAes() };
        }();
        return features;
    }

    // Not every compiler names this feature for __builtin_cpu_supports.
    static bool HasWideAes()
    {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // Leaf 7, subleaf 0 reports VAES in bit 9 of ecx. A processor without that leaf makes the
        // call answer 0, and ecx is not looked at. The bit doesn't tell whether the system saves
        // the wide registers; the avx2 test made before this call covers that.
        return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 9));
    }

    // The round constant is a template argument because the instruction takes it only as an
    // immediate.
    template <int kRoundConstant>
    __attribute__((target("aes,sse4.1"))) static __m128i NextRoundKey(__m128i key)
    {
        // 0xFF copies the top word of the assist result, the one made from the key's last word,
        // into all four places.
        __m128i word = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(key, kRoundConstant), 0xFF);
        // Three rounds of shift and xor leave running xors: words a, b, c, d become a, a^b, a^b^c,
        // a^b^c^d. Each new word thus includes the new word before it, as the schedule demands.
        key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
        key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
        key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
        return _mm_xor_si128(key, word);
    }

    // The AES-128 schedule, then the deciphering order with the inner
    // round keys mixed back.
    __attribute__((target("aes,sse4.1"))) void ExpandKey(const uint8_t* key)
    {
        static_assert(kTableFileKeySize == 16, "the schedule here is AES-128's");
        __m128i rounds[11];
        rounds[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
        rounds[1] = NextRoundKey<0x01>(rounds[0]);
        rounds[2] = NextRoundKey<0x02>(rounds[1]);
        rounds[3] = NextRoundKey<0x04>(rounds[2]);
        rounds[4] = NextRoundKey<0x08>(rounds[3]);
        rounds[5] = NextRoundKey<0x10>(rounds[4]);
        rounds[6] = NextRoundKey<0x20>(rounds[5]);
        rounds[7] = NextRoundKey<0x40>(rounds[6]);
        rounds[8] = NextRoundKey<0x80>(rounds[7]);
        rounds[9] = NextRoundKey<0x1B>(rounds[8]);
        rounds[10] = NextRoundKey<0x36>(rounds[9]);
        // Deciphering uses the round keys last to first. _mm_aesdec_si128 expects its keys passed
        // through the inverse MixColumns, so m_keys[1] is the converted rounds[9]; the first and
        // last keys are used plain.
        m_keys[0] = rounds[10];
        for (int32_t i = 1; i < 10; ++i)
            m_keys[i] = _mm_aesimc_si128(rounds[10 - i]);
        m_keys[10] = rounds[0];
    }

    __m128i m_keys[11];
    bool m_ready;
    bool m_wide;
};
#else
// Ready is false here, so State::Decipher takes the KAesCipher branch and the empty Decipher is
// not reached.
class ImageDecipher {
public:
    bool Ready() const { return false; }
    void Decipher(const uint8_t*, uint8_t*, int32_t) const { }
};
#endif

} // namespace

struct TableImageReader::State {
    // Members are destroyed in reverse order, so view goes before the file it came from.
    std::unique_ptr<KFileReader> file;
    // The file's cached pages, or empty: the parts are read.
    KPageBuffer view;
    ImageDecipher decipher;
    std::optional<KAesCipher> cipher;   // only without the processor's instructions

    // Deciphers length bytes of from into to, which may be from itself.
    void Decipher(const uint8_t* from, uint8_t* to, int32_t length)
    {
        if (decipher.Ready()) {
            decipher.Decipher(from, to, length);
            return;
        }
        // Decrypt works in place, so the bytes are moved first. The test also keeps memcpy from
        // being given the same buffer twice, which it does not allow.
        if (from != to)
            memcpy(to, from, size_t(length));
        cipher->Decrypt(to, length, kPasses, kExtra);
    }
};

// Open copies this into the reader, so a later change affects only files opened afterwards. It
// must be a positive multiple of 16: DecipherAll divides by it, and each part has to start on a
// block boundary.
int32_t gTableImagePart = kTableImagePart;

// Both are defined here, where State is a complete type, because destroying the owned State needs
// its full definition.
TableImageReader::TableImageReader() = default;
TableImageReader::~TableImageReader() = default;

// On Unreadable the caller's image is left as it was; on Refused it has been emptied. An empty
// file is Opened, with an image of just the closing zero.
TableImageRead TableImageReader::Open(const char* path, KArray<uint8_t>& image)
{
    std::unique_ptr<KFileReader> file(OpenFileReader(path, false, false));
    if (!file)
        return TableImageRead::Unreadable;
    int32_t size = file->TotalSize();
    // A length of 8 more than a block boundary would make the last block
    // reach past the buffer.
    image.Empty();
    if (size % kBlockSize != 0)
        return TableImageRead::Refused;
    m_state = std::make_unique<State>();
    m_state->file = std::move(file);
    // m_image points into the caller's array, so that array must not be resized or freed while the
    // reader is in use. The extra byte ends text that fills the file to its last byte.
    m_image = image.AddUninitialized(size + 1);
    m_image[size] = 0;
    m_size = size;
    m_part = gTableImagePart;
    if (!m_state->decipher.Ready()) {
        m_state->cipher.emplace();
        m_state->cipher->SetKey(TableFileKey, kTableFileKeySize);
    }
    // A file of several parts is deciphered straight from the system's
    // cached pages: reading it first copied every byte once more, which
    // cost about as much as deciphering it.
    if (size > m_part) {
        // A null view is no failure: view stays empty and DecipherTo reads the parts instead.
        if (void* view = m_state->file->ViewWholeFile())
            m_state->view.TakeFileView(view, size);
    }
    return TableImageRead::Opened;
}

// Puts the range at its own offset in the image. Threads may do this side by side as long as their
// ranges don't overlap.
bool TableImageReader::Decipher(int32_t from, int32_t to) const
{
    return DecipherTo(from, to, m_image + from);
}

// from and to are file offsets on block boundaries, and bytes needs room for to - from. False
// means the positioned read failed and nothing was deciphered; with a view there is no read that
// could fail.
bool TableImageReader::DecipherTo(int32_t from, int32_t to, uint8_t* bytes) const
{
    State& state = *m_state;
    if (const uint8_t* view = state.view.Data()) {
        state.Decipher(view + from, bytes, to - from);
        return true;
    }
    if (!state.file->ReadAt(bytes, to - from, from))
        return false;
    state.Decipher(bytes, bytes, to - from);
    return true;
}

namespace {

// Shared by all threads of one DecipherAll. The braces there fill the members by position, so
// their order matters.
struct ImageParts {
    const TableImageReader& reader;
    int32_t partSize;
    uint8_t* image;
    int32_t size;
    std::atomic<bool> failed { false };
    std::atomic<int32_t> firstZero; // the size until a zero is seen

    static void Do(void* context, int32_t, int32_t from, int32_t to)
    {
        auto& parts = *static_cast<ImageParts*>(context);
        for (int32_t part = from; part < to; ++part) {
            // The last part may be short: 80 bytes in parts of 32 make three parts, the third at
            // offset 64 with min(32, 16) = 16 bytes.
            int32_t offset = part * parts.partSize;
            int32_t length = std::min(parts.partSize, parts.size - offset);
            if (!parts.reader.Decipher(offset, offset + length)) {
                // The rest of this range can be dropped, since one failure makes DecipherAll do
                // the whole image again.
                parts.failed.store(true, std::memory_order_relaxed);
                return;
            }
            // Byte 0 is the pad count, not text.
            int32_t text = offset == 0 ? 1 : 0;
            uint8_t* bytes = parts.image + offset;
            if (const void* zero = memchr(bytes + text, 0, size_t(length - text)))
                parts.NoteZero(int32_t(static_cast<const uint8_t*>(zero) - parts.image));
        }
    }
    // Keeps the lowest position whatever order the parts finish in. A failed exchange reloads
    // seen, so if 300 is offered against 500 and another thread stores 200 first, the loop ends
    // and 200 stays.
    void NoteZero(int32_t at)
    {
        int32_t seen = firstZero.load(std::memory_order_relaxed);
        while (at < seen && !firstZero.compare_exchange_weak(seen, at, std::memory_order_relaxed)) {
        }
    }
};

} // namespace

// firstZero gets the index of the first zero after byte 0, or the size if there is none, which is
// where Open put the closing zero. For 20 bytes of text without zeros it is 21, the first pad
// byte.
void TableImageReader::DecipherAll(int32_t& firstZero)
{
    int32_t size = m_size;
    uint8_t* bytes = m_image;
    ImageParts parts { *this, m_part, bytes, size, false, size };
    int32_t count = (size + m_part - 1) / m_part;
    if (count > 1) {
        // parts lives on this stack and is read right after Run, so this relies on Run returning
        // only when all parts are done.
        KWorkTeam team(InTableBatchLoad() ? 1 : MachineThreads());
        team.Run(&ImageParts::Do, &parts, count, 1);
    } else if (count == 1) {
        ImageParts::Do(&parts, 0, 0, 1);
    }
    if (parts.failed.load(std::memory_order_relaxed)) {
        // A file layer without positioned reads: read it in one go.
        State& state = *m_state;
        state.file->Seek(0);
        // Every byte must be read afresh: some parts may already be deciphered in place, and
        // deciphering them again would garble them.
        state.file->Serialize(bytes, size);
        parts.firstZero.store(size, std::memory_order_relaxed);
        state.Decipher(bytes, bytes, size);
        if (size > 1) {
            if (const void* zero = memchr(bytes + 1, 0, size_t(size - 1)))
                parts.firstZero.store(int32_t(static_cast<const uint8_t*>(zero) - bytes), std::memory_order_relaxed);
        }
    }
    firstZero = parts.firstZero.load(std::memory_order_relaxed);
}

// Writes the bytes as given, so enciphering them with EncipherTableImage is the caller's step.
bool WriteFileReplacing(const char* path, const KArray<uint8_t>& bytes)
{
    // SaveFileBytes writes aside and renames.
    return SaveFileBytes(path, bytes);
}
