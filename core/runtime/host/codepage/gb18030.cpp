// GB 18030 (54936): the one- and two-byte codes of its table code page plus
// the four-byte codes, BMP ones through a table and supplementary ones by
// arithmetic.

#include "core/runtime/host/codepage/detail/codecs.h"
#include "core/runtime/host/codepage/detail/platform_decoder.h"
#include "core/runtime/host/codepage/detail/table_code_page.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace ov::cp {
namespace {

// Converts GB 18030 to and from UTF-16 in two layers: the code page table answers the one- and
// two-byte codes, and a linear index stands for each four-byte code. BMP indexes go through two
// arrays built at first use and shared by the threads, supplementary ones through an offset. Both
// converters fetch these arrays first and give ResultCodePage when they cannot be built. Output
// goes through COut, so a null destination only measures.
constexpr uint32_t BmpIndexCount = 39420;
// Index of U+10000, the bytes 90 30 81 30: (0x90 - 0x81) * 12600 = 189000.
constexpr uint32_t SupplementaryFirstIndex = 189000;

bool IsDigit(uint8_t b) { return b >= 0x30 && b <= 0x39; }
bool IsFourByteLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }

// Splits the index into mixed-radix digits of 10, 126 and 10 below the first byte. Index 39419
// gives 3, 1, 35, 9 and so 84 31 A4 39.
void IndexToBytes(uint32_t index, uint8_t out[4])
{
    out[0] = static_cast<uint8_t>(0x81 + index / 12600);
    out[1] = static_cast<uint8_t>(0x30 + (index / 1260) % 10);
    out[2] = static_cast<uint8_t>(0x81 + (index / 10) % 126);
    out[3] = static_cast<uint8_t>(0x30 + index % 10);
}

// Inverse of IndexToBytes. The caller checks the four byte ranges first, as the unsigned
// subtractions would wrap below them.
uint32_t BytesToIndex(const uint8_t* b)
{
    return (b[0] - 0x81u) * 12600 + (b[1] - 0x30u) * 1260 + (b[2] - 0x81u) * 10 + (b[3] - 0x30u);
}

// The reverse entry is left out when the table already encodes the character, so the shorter code
// wins. It holds index + 1 because 0 means none.
void SetReverse(CGb18030Table& g, const CCodePageTable& t, uint32_t index, uint32_t ch)
{
    g.m_aIndexToBmp[index] = static_cast<uint16_t>(ch);
    if (t.Encode(ch) < 0)
        g.m_aBmpToIndex[ch] = static_cast<uint16_t>(index + 1);
}

// The two-byte set is complete: the four-byte codes take the remaining BMP
// characters in order.
void FillByWalking(CGb18030Table& g, const CCodePageTable& t, const std::unordered_set<int32_t>& pairValues)
{
    uint32_t index = 0;
    for (uint32_t ch = 0x80; ch <= 0xFFFF && index < BmpIndexCount; ++ch) {
        if ((ch >= 0xD800 && ch <= 0xDFFF) || pairValues.count(static_cast<int32_t>(ch)))
            continue;
        SetReverse(g, t, index++, ch);
    }
}

void FillByDecoding(CGb18030Table& g, const CCodePageTable& t, CPlatformDecoder& dec)
{
    // An index that does not decode to exactly one non-surrogate unit keeps its 0 entry.
    for (uint32_t index = 0; index < BmpIndexCount; ++index) {
        uint8_t bytes[4];
        IndexToBytes(index, bytes);
        char16_t out[4];
        if (dec.Decode(bytes, 4, out, 4) == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF))
            SetReverse(g, t, index, out[0]);
    }
}

std::unique_ptr<CGb18030Table> BuildGb18030(const CCodePageTable& t)
{
    CPlatformDecoder dec;
    if (!dec.Open(54936))
        return nullptr;
    auto g = std::make_unique<CGb18030Table>();
    g->m_aIndexToBmp.assign(BmpIndexCount, 0);
    g->m_aBmpToIndex.assign(65536, 0);
    std::unordered_set<int32_t> pairValues;
    for (int32_t v : t.m_aPair)
        if (v >= 0x80 && v <= 0xFFFF)
            pairValues.insert(v);
    // Walking needs the counts to match exactly: 65,408 values from U+0080, less 2,048 surrogates
    // and 23,940 distinct pair values, leave 39,420, one for each index. With another count the
    // order would shift, so each code is decoded instead.
    if (pairValues.size() == 23940)
        FillByWalking(*g, t, pairValues);
    else
        FillByDecoding(*g, t, dec);
    return g;
}

std::atomic<const CGb18030Table*> g_pGb18030{nullptr};
// Remembers a failed build, so later calls return null without trying again.
std::atomic<bool> g_bGb18030Absent{false};
std::mutex g_Gb18030Mutex;

struct CFreeGb18030AtExit {
    ~CFreeGb18030AtExit() { delete g_pGb18030.exchange(nullptr); }
};

bool PutBytes(COut<uint8_t>& out, const uint8_t* bytes, size_t count)
{
    // Checks the whole sequence first, so a code is never cut at the end of the buffer.
    if (!out.Room(count))
        return false;
    for (size_t k = 0; k < count; ++k)
        out.Put(bytes[k]);
    return true;
}

} // namespace

const CGb18030Table* GetGb18030Table()
{
    if (const CGb18030Table* g = g_pGb18030.load(std::memory_order_acquire))
        return g;
    if (g_bGb18030Absent.load(std::memory_order_acquire))
        return nullptr;
    // Fetched before the lock is taken, so the mutex is not held while that table is built.
    const CCodePageTable* t = GetCodePageTable(54936);
    static CFreeGb18030AtExit freeAtExit;
    std::lock_guard<std::mutex> lock(g_Gb18030Mutex);
    // Another thread may have published the table while this one waited for the lock.
    if (const CGb18030Table* g = g_pGb18030.load(std::memory_order_acquire))
        return g;
    std::unique_ptr<CGb18030Table> built = t ? BuildGb18030(*t) : nullptr;
    if (!built) {
        g_bGb18030Absent.store(true, std::memory_order_release);
        return nullptr;
    }
    // The release store pairs with the acquire loads above, so a reader that sees the pointer sees
    // filled arrays. Ownership then passes to the global pointer.
    g_pGb18030.store(built.get(), std::memory_order_release);
    return built.release();
}

int64_t Gb18030ToUtf16(const CCodePageTable& t, const uint8_t* s, size_t n, char16_t* dst,
                       size_t cap, bool strict)
{
    const CGb18030Table* g = GetGb18030Table();
    if (!g)
        return ResultCodePage;
    COut<char16_t> out{dst, cap};
    for (size_t i = 0; i < n;) {
        const uint8_t b = s[i];
        int32_t value = -1;
        // The second byte decides the form: a digit 30-39 can only continue a four-byte code. A
        // pair without a mapping does not advance and falls through to the single-byte step.
        if (t.m_abLead[b] && i + 1 < n && !IsDigit(s[i + 1])) {
            value = t.m_aPair[b << 8 | s[i + 1]];
            i += value >= 0 ? 2 : 0;
        } else if (i + 3 < n && IsDigit(s[i + 1]) && IsFourByteLead(b) && IsFourByteLead(s[i + 2])
                   && IsDigit(s[i + 3])) {
            const uint32_t index = BytesToIndex(s + i);
            // Stays for a well-formed code that has no character, such as index 39420. Being
            // non-negative, it skips the single-byte step and its strict check.
            value = 0x3F;
            if (index < BmpIndexCount && g->m_aIndexToBmp[index])
                value = g->m_aIndexToBmp[index];
            else if (index >= SupplementaryFirstIndex && index - SupplementaryFirstIndex <= 0xFFFFF)
                value = static_cast<int32_t>(0x10000 + index - SupplementaryFirstIndex);
            i += 4;
        }
        // Only one byte is consumed here, so the byte after a broken sequence is read afresh.
        if (value < 0) { // the byte alone
            value = t.m_aByte[b];
            ++i;
            if (value < 0 && strict)
                return ResultIllegal;
            if (value < 0)
                value = t.m_aByteFallback[b];
        }
        if (!out.PutCodePoint(static_cast<uint32_t>(value)))
            return ResultRange;
    }
    return static_cast<int64_t>(out.n);
}

int64_t Utf16ToGb18030(const CCodePageTable& t, const char16_t* s, size_t n, uint8_t* dst,
                       size_t cap, bool* usedDefault)
{
    const CGb18030Table* g = GetGb18030Table();
    if (!g)
        return ResultCodePage;
    COut<uint8_t> out{dst, cap};
    for (size_t i = 0; i < n;) {
        uint32_t cp = s[i++];
        bool lone = false;
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. An unpaired unit is
            // consumed alone and becomes a question mark.
            if (cp <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i++] - 0xDC00);
            else
                lone = true;
        }
        const int32_t code = lone ? -1 : t.Encode(cp);
        uint8_t bytes[4];
        size_t count = 0;
        if (code >= 256) {
            bytes[0] = static_cast<uint8_t>(code >> 8);
            bytes[1] = static_cast<uint8_t>(code);
            count = 2;
        } else if (code >= 0) {
            bytes[0] = static_cast<uint8_t>(code);
            count = 1;
        } else if (!lone && cp >= 0x10000) {
            IndexToBytes(cp - 0x10000 + SupplementaryFirstIndex, bytes);
            count = 4;
        } else if (!lone && g->m_aBmpToIndex[cp]) {
            IndexToBytes(g->m_aBmpToIndex[cp] - 1u, bytes);
            count = 4;
        } else {
            // The flag is only ever set, not cleared, so the caller must initialise it.
            bytes[0] = 0x3F;
            count = 1;
            *usedDefault = true;
        }
        if (!PutBytes(out, bytes, count))
            return ResultRange;
    }
    return static_cast<int64_t>(out.n);
}

} // namespace ov::cp
