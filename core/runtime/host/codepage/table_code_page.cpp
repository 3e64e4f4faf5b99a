// Table code pages: the fixed list, the build-once tables and the table
// decoder and encoder (GB 18030 adds its four-byte rule in gb18030.cpp).

#include "core/runtime/host/codepage/detail/table_code_page.h"

#include "core/runtime/host/codepage/detail/codecs.h"
#include "core/runtime/host/codepage/detail/platform_decoder.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace ov::cp {
namespace {

// Converts between table code pages and UTF-16 with one table per page, built when
// GetCodePageTable is first asked for it. BuildTable loads a generated table or probes ICU,
// applies the corrections, and derives the encode side last from the finished decode side.
// DecodeTable and EncodeTable then only read the table, which threads share and which does not
// change once published. SlotOf gives one index into both List and g_aSlot, so the two run in
// parallel.
constexpr CCodePageEntry List[] = {
    {932, true, 0x30FB},   {936, true, 0x3F},     {949, true, 0x3F},     {950, true, 0x3F},
    {1250, false, 0x3F},   {1251, false, 0x3F},   {1252, false, 0x3F},   {1253, false, 0x3F},
    {1254, false, 0x3F},   {1255, false, 0x3F},   {1256, false, 0x3F},   {1257, false, 0x3F},
    {1258, false, 0x3F},   {28591, false, 0x3F},  {28592, false, 0x3F},  {28593, false, 0x3F},
    {28594, false, 0x3F},  {28595, false, 0x3F},  {28596, false, 0x3F},  {28597, false, 0x3F},
    {28598, false, 0x3F},  {28599, false, 0x3F},  {28603, false, 0x3F},  {28605, false, 0x3F},
    {10000, false, 0x3F},  {10001, true, 0x30FB}, {10002, true, 0x3F},   {10003, true, 0x3F},
    {10008, true, 0x3F},   {54936, true, 0x3F},
    // Single-byte pages named by the charset list, from ICU's tables
    {874, false, 0x3F},    {866, false, 0x3F},    {855, false, 0x3F},    {20866, false, 0x3F},
    {21866, false, 0x3F},  {10007, false, 0x3F},  {20127, false, 0x3F},  {38598, false, 0x3F},
};
constexpr int SlotCount = sizeof List / sizeof List[0];

// Both members are empty until the first request settles the page: either pTable is set or bAbsent
// becomes true. The mutex is per slot, so building one page does not hold up another.
struct CSlot {
    std::atomic<const CCodePageTable*> pTable{nullptr};
    std::atomic<bool> bAbsent{false};
    std::mutex mutex;
};
CSlot g_aSlot[SlotCount];

// Frees the published tables when the process exits.
struct CFreeTablesAtExit {
    ~CFreeTablesAtExit()
    {
        for (CSlot& slot : g_aSlot)
            delete slot.pTable.exchange(nullptr);
    }
};

int SlotOf(uint32_t codePage)
{
    for (int i = 0; i < SlotCount; ++i)
        if (List[i].nCodePage == codePage)
            return i;
    return -1;
}

void SetLeadRange(CCodePageTable& t, int first, int last)
{
    for (int b = first; b <= last; ++b)
        t.m_abLead[b] = true;
}

// Lead bytes that are fixed rather than probed.
void ApplyFixedLeadBytes(CCodePageTable& t, uint32_t codePage)
{
    // Other pages keep the leads found by probing or loading. For these five the found leads are
    // cleared first, so a byte outside the ranges is no lead even if the source has pairs under
    // it, and a byte inside is one even if none of its pairs maps.
    if (codePage != 932 && codePage != 10001 && codePage != 950 && codePage != 10002
        && codePage != 10003)
        return;
    for (bool& lead : t.m_abLead)
        lead = false;
    if (codePage == 932 || codePage == 10001) {
        SetLeadRange(t, 0x81, 0x9F);
        SetLeadRange(t, 0xE0, 0xFC);
    } else if (codePage == 950) {
        SetLeadRange(t, 0x81, 0xFE);
    } else if (codePage == 10002) {
        SetLeadRange(t, 0x81, 0xFC);
    } else {
        SetLeadRange(t, 0xA1, 0xAC);
        SetLeadRange(t, 0xB0, 0xC8);
        SetLeadRange(t, 0xCA, 0xFD);
    }
}

void ProbeBytes(CCodePageTable& t, CPlatformDecoder& dec)
{
    char16_t out[4];
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        // Only a result of exactly one unit counts. A lone lead byte is incomplete input and
        // fails, so it gets -1 and is tried with trails below.
        t.m_aByte[b] = dec.Decode(&byte, 1, out, 4) == 1 ? out[0] : -1;
    }
    if (!t.m_pEntry->bDoubleByte)
        return;
    t.m_aPair.assign(65536, -1);
    for (int lead = 0x80; lead < 0x100; ++lead) {
        // A byte that maps alone is not probed as a lead: 0xB1 of 932 is a half-width katakana by
        // itself, so its trails are skipped.
        if (t.m_aByte[lead] >= 0)
            continue;
        // Trail 0 is left out, so probing never makes a pair of a lead byte and a NUL.
        for (int trail = 1; trail < 0x100; ++trail) {
            const uint8_t pair[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
            if (dec.Decode(pair, 2, out, 4) == 1) {
                t.m_aPair[lead * 256 + trail] = out[0];
                t.m_abLead[lead] = true;
            }
        }
    }
}

// Takes the values of a generated table the way probing takes the platform's:
// singles into m_aByte, pairs into m_aPair, and each lead of a pair as a lead byte.
void LoadGenerated(CCodePageTable& t, const CGeneratedTable& g)
{
    for (int32_t& v : t.m_aByte)
        v = -1;
    if (t.m_pEntry->bDoubleByte)
        t.m_aPair.assign(65536, -1);
    for (size_t r = 0; r < g.nRuns; ++r) {
        const CCodeRun& run = g.pRuns[r];
        for (uint32_t k = 0; k < run.nCount; ++k) {
            const uint32_t code = run.nFirstCode + k;
            const int32_t value = g.pValues[run.nFirstValue + k];
            if (code < 256) {
                t.m_aByte[code] = value;
            } else if (!t.m_aPair.empty()) {
                t.m_aPair[code] = value;
                t.m_abLead[code >> 8] = true;
            }
        }
    }
}

// Code and value rise together along a row: first code 0x8150, first value 0x3000 and count 3
// would set 0x8152 to 0x3002. A negative first value clears the whole run. With `fallback` set,
// only the tables for non-strict decoding are filled. Lead flags are not touched, so a pair added
// under a byte that is no lead is not read.
void ApplyDecodeRows(CCodePageTable& t, const CDecodeRow* rows, size_t count, bool fallback)
{
    const uint32_t codePage = t.m_pEntry->nCodePage;
    for (size_t r = 0; r < count; ++r) {
        const CDecodeRow& row = rows[r];
        if (row.nCodePage != codePage)
            continue;
        for (uint32_t k = 0; k < row.nCount; ++k) {
            const uint32_t code = row.nFirstCode + k;
            const int32_t value = row.nFirstValue < 0 ? -1 : row.nFirstValue + static_cast<int32_t>(k);
            if (fallback && code < 256)
                t.m_aByteFallback[code] = value;
            else if (fallback)
                t.m_mapPairFallback[static_cast<uint16_t>(code)] = value;
            else if (code < 256)
                t.m_aByte[code] = value;
            else if (!t.m_aPair.empty())
                t.m_aPair[code] = value;
        }
    }
}

// Some platform tables carry the stand-in a byte without a mapping decodes to
// when not strict as if it were the byte's mapping; strict decoding must
// refuse such a byte, so its value is dropped.
void DropFallbacksFromBytes(CCodePageTable& t, const CDecodeRow* rows, size_t count)
{
    for (size_t r = 0; r < count; ++r) {
        const CDecodeRow& row = rows[r];
        if (row.nCodePage != t.m_pEntry->nCodePage || row.nFirstValue < 0)
            continue;
        for (uint32_t k = 0; k < row.nCount; ++k) {
            const uint32_t code = row.nFirstCode + k;
            if (code < 256 && t.m_aByte[code] == row.nFirstValue + static_cast<int32_t>(k))
                t.m_aByte[code] = -1;
        }
    }
}

// True when strict decoding reads the code, alone, as the value.
bool DecodesTo(const CCodePageTable& t, int32_t code, int32_t value)
{
    // A lead byte is refused even if it maps alone, since the decoder would join it with the byte
    // that follows.
    if (code < 256)
        return !t.m_abLead[code] && t.m_aByte[code] == value;
    const int lead = code >> 8, trail = code & 0xFF;
    if (t.m_aPair.empty() || !t.m_abLead[lead] || trail == 0)
        return false;
    if (t.m_pEntry->nCodePage == 54936 && trail >= 0x30 && trail <= 0x39)
        return false; // read as the start of a four-byte code
    return t.m_aPair[code] == value;
}

// A negative code removes the mapping: -1 in the BMP array, no key in the map for values above
// U+FFFF.
void SetEncode(CCodePageTable& t, int32_t value, int32_t code)
{
    if (value < 0x10000) {
        t.m_aEncodeBmp[value] = code;
    } else if (code < 0) {
        t.m_mapEncodeSupp.erase(static_cast<uint32_t>(value));
    } else {
        t.m_mapEncodeSupp[static_cast<uint32_t>(value)] = static_cast<uint16_t>(code);
    }
}

// Later entries replace earlier ones: a single byte wins over pairs, a higher
// code over a lower one.
void FillEncode(CCodePageTable& t, const CEncodeRow* rows, size_t count)
{
    t.m_aEncodeBmp.assign(65536, -1);
    // If pairs 0x81E0 and 0x8790 decode to the same character, the rising loop leaves 0x8790 in
    // place unless an encode row below chooses another code.
    for (size_t code = 0; code < t.m_aPair.size(); ++code)
        if (t.m_aPair[code] >= 0)
            SetEncode(t, t.m_aPair[code], static_cast<int32_t>(code));
    for (int b = 0; b < 256; ++b)
        if (t.m_aByte[b] >= 0)
            SetEncode(t, t.m_aByte[b], b);
    for (size_t r = 0; r < count; ++r) {
        const CEncodeRow& row = rows[r];
        if (row.nCodePage != t.m_pEntry->nCodePage)
            continue;
        for (uint32_t k = 0; k < row.nCount; ++k)
            SetEncode(t, row.nFirstValue + static_cast<int32_t>(k),
                      row.nFirstCode < 0 ? -1 : row.nFirstCode + static_cast<int32_t>(k));
    }
    // A code that would not read back as its value (a single byte that is also a
    // lead byte, a pair under a byte that is none, a correction towards a code
    // the table maps otherwise) is never written: the value takes the default.
    for (int32_t value = 0; value < 0x10000; ++value) {
        const int32_t code = t.m_aEncodeBmp[value];
        if (code >= 0 && !DecodesTo(t, code, value))
            t.m_aEncodeBmp[value] = -1;
    }
    for (auto it = t.m_mapEncodeSupp.begin(); it != t.m_mapEncodeSupp.end();) {
        if (DecodesTo(t, it->second, static_cast<int32_t>(it->first)))
            ++it;
        else
            it = t.m_mapEncodeSupp.erase(it);
    }
}

std::unique_ptr<CCodePageTable> BuildTable(const CCodePageEntry& entry, bool& absent)
{
    const CGeneratedTable* generated = GeneratedCodePageTable(entry.nCodePage);
    CPlatformDecoder dec;
    // A generated table takes precedence, and ICU is then not opened at all. With neither source
    // the page is absent, which the caller remembers.
    absent = !generated && !dec.Open(entry.nCodePage);
    if (absent)
        return nullptr;
    auto t = std::make_unique<CCodePageTable>();
    t->m_pEntry = &entry;
    if (generated)
        LoadGenerated(*t, *generated);
    else
        ProbeBytes(*t, dec);
    ApplyFixedLeadBytes(*t, entry.nCodePage);
    const CCorrections& c = CodePageCorrections();
    ApplyDecodeRows(*t, c.pDecode, c.nDecode, false);
    for (int32_t& v : t->m_aByteFallback)
        v = entry.chDefault;
    ApplyDecodeRows(*t, c.pFallback, c.nFallback, true);
    DropFallbacksFromBytes(*t, c.pFallback, c.nFallback);
    FillEncode(*t, c.pEncode, c.nEncode);
    return t;
}

template <class TOut>
bool PutValue(TOut& out, int32_t value)
{
    return out.PutCodePoint(static_cast<uint32_t>(value));
}

int64_t DecodeTable(const CCodePageTable& t, const uint8_t* s, size_t n, char16_t* dst, size_t cap,
                    bool strict)
{
    COut<char16_t> out{dst, cap};
    const bool pairs = !t.m_aPair.empty();
    for (size_t i = 0; i < n;) {
        const uint8_t b = s[i];
        int32_t value;
        // A lead byte that ends the input has no trail and is handled as a single byte in the
        // other branch.
        if (t.m_abLead[b] && i + 1 < n && pairs) {
            const uint8_t trail = s[i + 1];
            const uint16_t code = static_cast<uint16_t>(b << 8 | trail);
            value = t.m_aPair[code];
            i += 2;
            if (value < 0 && strict)
                return ResultIllegal;
            if (value < 0 && trail != 0) {
                const auto it = t.m_mapPairFallback.find(code);
                value = it != t.m_mapPairFallback.end() && it->second >= 0 ? it->second
                                                                           : t.m_pEntry->chDefault;
            } else if (value < 0) {
                // With no pair mapped, non-strict 0x81 0x00 gives the fallback of 0x81; the index
                // then steps back from 2 to 1, so the NUL is not swallowed.
                value = t.m_aByteFallback[b];
                --i; // the NUL after the lead byte is decoded on its own
            }
        } else {
            value = t.m_aByte[b];
            ++i;
            if (value < 0 && strict)
                return ResultIllegal;
            if (value < 0)
                value = t.m_aByteFallback[b];
        }
        // A byte whose fallback is negative writes nothing and is skipped without an error.
        if (value >= 0 && !PutValue(out, value))
            return ResultRange;
    }
    return static_cast<int64_t>(out.n);
}

int64_t EncodeTable(const CCodePageTable& t, const char16_t* s, size_t n, uint8_t* dst, size_t cap,
                    bool* usedDefault)
{
    COut<uint8_t> out{dst, cap};
    for (size_t i = 0; i < n;) {
        uint32_t cp = s[i++];
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A valid pair becomes one code point: D840 DC0B gives 0x10000 + (0x40 << 10) + 0x0B =
            // 0x2000B. A lone surrogate is looked up as U+FFFD instead.
            if (cp <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i++] - 0xDC00);
            else
                cp = 0xFFFD;
        }
        int32_t code = t.Encode(cp);
        if (code < 0) {
            // The replacement is 0x3F for every page, also for those whose decoding default is
            // U+30FB. The flag is only ever set here, so the caller clears it beforehand.
            code = 0x3F;
            *usedDefault = true;
        }
        if (code < 256) {
            if (!out.Put(static_cast<uint8_t>(code)))
                return ResultRange;
        } else if (!out.Room(2)) {
            // Room for both bytes is checked before the first is written, so the output cannot end
            // in half a pair.
            return ResultRange;
        } else {
            out.Put(static_cast<uint8_t>(code >> 8));
            out.Put(static_cast<uint8_t>(code & 0xFF));
        }
    }
    return static_cast<int64_t>(out.n);
}

} // namespace

int32_t CCodePageTable::Encode(uint32_t cp) const
{
    if (cp < 0x10000)
        return m_aEncodeBmp[cp];
    const auto it = m_mapEncodeSupp.find(cp);
    return it == m_mapEncodeSupp.end() ? -1 : it->second;
}

const CCodePageEntry* TableCodePageList(int* count)
{
    *count = SlotCount;
    return List;
}

// Returns null for a page outside List or one without a source. Otherwise the slot owns the table
// until exit, so callers must not delete it. The first load takes no lock: its acquire pairs with
// the release store below, so a thread that sees the pointer also sees the filled table.
const CCodePageTable* GetCodePageTable(uint32_t codePage)
{
    const int index = SlotOf(codePage);
    if (index < 0)
        return nullptr;
    CSlot& slot = g_aSlot[index];
    if (const CCodePageTable* t = slot.pTable.load(std::memory_order_acquire))
        return t;
    if (slot.bAbsent.load(std::memory_order_acquire))
        return nullptr;
    static CFreeTablesAtExit freeAtExit;
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Another thread may have published the table while this one waited for the mutex; without
    // this second look it would be built again and the earlier pointer lost.
    if (const CCodePageTable* t = slot.pTable.load(std::memory_order_acquire))
        return t;
    bool absent = false;
    std::unique_ptr<CCodePageTable> built = BuildTable(List[index], absent);
    if (absent) {
        slot.bAbsent.store(true, std::memory_order_release);
        return nullptr;
    }
    // After the store the slot owns the table; release() only detaches the unique_ptr so that it
    // does not delete it.
    slot.pTable.store(built.get(), std::memory_order_release);
    return built.release();
}

int64_t TableToUtf16(uint32_t codePage, const uint8_t* src, size_t len, char16_t* dst, size_t cap,
                     bool strict)
{
    const CCodePageTable* t = GetCodePageTable(codePage);
    if (!t)
        return ResultCodePage;
    // GB 18030 also has four-byte codes, which DecodeTable, reading one or two bytes at a time,
    // cannot handle.
    if (codePage == 54936)
        return Gb18030ToUtf16(*t, src, len, dst, cap, strict);
    return DecodeTable(*t, src, len, dst, cap, strict);
}

int64_t Utf16ToTable(uint32_t codePage, const char16_t* src, size_t len, uint8_t* dst, size_t cap,
                     bool* usedDefault)
{
    const CCodePageTable* t = GetCodePageTable(codePage);
    if (!t)
        return ResultCodePage;
    if (codePage == 54936)
        return Utf16ToGb18030(*t, src, len, dst, cap, usedDefault);
    return EncodeTable(*t, src, len, dst, cap, usedDefault);
}

} // namespace ov::cp
