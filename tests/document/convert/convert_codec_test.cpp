// Percent-encoding, Base64 and sorting the items of a span through the convert driver:
// the edge cases of each rule set as tables in code pages 65001, 1252 and 932 (mended rows
// marked), selections and cells that grow and shrink, the one-line step against the
// workers, parallel against serial, Base64 of every cell and back, a code page the
// converters cannot open refused before any line changes.

#include "core/document/convert/convert_frame.h"
#include "core/document/convert/convert_kinds.h"
#include "core/runtime/config/base64.h"
#include "core/runtime/config/mime_codec.h"
#include "core/runtime/host/percent_codec.h"
#include "core/runtime/memory/alloc_seam.h"
#include "core/runtime/memory/arena_internal.h"
#include "core/runtime/psort/sort_list.h"
#include "tests/document/convert/convert_doc.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/line_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace convert_test;

constexpr uint32_t DecodePercent = 0x10005, DecodePercentUtf8 = 0x10006, EncodePercent = 0x10007,
                   EncodePercentUtf8 = 0x10008, DecodeBase64 = 0x10009, DecodeBase64Utf8 = 0x1000A,
                   EncodeBase64Utf8 = 0x1000C, SortItems = 0x1000D;
// Bit 31 orders ascending.
constexpr uint32_t Sort = SortListByType | 0x80000000u, Unique = SortListRemoveDuplicates;
constexpr ov::HRESULT E_INVALIDARG_ = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_BAD_LENGTH = ov::HRESULT(0xA000000Bu);
constexpr ov::HRESULT E_ZERO_BYTE = ov::HRESULT(0xA000000Cu);

CSV Comma()
{
    return TestMode(u",", false, false, false);
}

/// The driver over a document of lines: a plain range of whole lines, a multi-selection
/// (one per line, bottom-first), or cells first..last of every line.
struct CRun {
    CRun(uint32_t i, std::u16string p = {}, uint32_t o = 0, uint32_t cp = 65001)
        : id(i), param(std::move(p)), options(o), codePage(cp)
    {
    }
    uint32_t id;
    std::u16string param;
    uint32_t options;
    uint32_t codePage;
};

ov::HRESULT ConvertDoc(CConvertDoc& d, const CRun& run, long& changed, std::vector<CSel>* sels = nullptr,
                       int32_t firstCell = -1, int32_t lastCell = -1)
{
    d.doc.m_nCodePage = run.codePage;
    const int64_t last = d.doc.GetLineCount() - 1;
    CPointU end{sels || firstCell >= 0 ? 0 : d.doc.GetLineLength(last, true), last};
    const CPointU first{firstCell, firstCell < 0 ? -1 : 0};
    const CPointU lastPoint{lastCell, lastCell < 0 ? -1 : last};
    return d.doc.DoConvert1(nullptr, {0, 0}, end, run.id, nullptr, nullptr, &changed, first, lastPoint, sels,
                            run.param.empty() ? nullptr : run.param.c_str(), run.options, u"en-US");
}

// Percent-encodes every line as UTF-8 with each of the document's heaps cut to room bytes past
// what its current block holds, no new pages to be had and no disk room for a temporary
// heap; the heaps and the platform as they were afterwards. The conversion's status.
ov::HRESULT PercentEncodeInRoom(CConvertDoc& d, int64_t room, long& changed)
{
    std::vector<char*> ends;
    for (CTextHeap* heap : d.doc.m_aHeaps) {
        ends.push_back(heap->m_pBlockEnd);
        if (heap->m_pBlock)
            heap->m_pBlockEnd = std::min(heap->m_pBlockEnd, heap->m_pBlock->m_pCur + room);
    }
    ov::detail::CArenaPlatform& platform = ov::detail::ArenaPlatform();
    platform.pfnAllocPages = [](uint64_t) -> void* { return nullptr; };
    platform.pfnGetFreeDiskSpace = [](const char16_t*, uint64_t& bytes) {
        bytes = 0;
        return true;
    };
    const ov::HRESULT status = ConvertDoc(d, {EncodePercentUtf8}, changed);
    ov::detail::ArenaPlatform() = ov::detail::DefaultArenaPlatform();
    for (size_t i = 0; i < ends.size(); ++i)
        d.doc.m_aHeaps[i]->m_pBlockEnd = ends[i];
    return status;
}

/// The fresh-block road of the conversion workers for the lifetime of the scope.
struct CFreshBlocks {
    explicit CFreshBlocks(bool fresh) : m_bBefore(g_bConvertFreshBlocksForTest.exchange(fresh)) {}
    ~CFreshBlocks() { g_bConvertFreshBlocksForTest.store(m_bBefore); }
    bool m_bBefore;
};

/// The cell list's road of Base64 of ASCII cells (else the one walk) for the lifetime of the
/// scope.
struct CCellListRoad {
    explicit CCellListRoad(bool list) : m_bBefore(g_bBase64CellListForTest.exchange(list)) {}
    ~CCellListRoad() { g_bBase64CellListForTest.store(m_bBefore); }
    bool m_bBefore;
};

// ---- Percent-encoding over whole lines and selections ------------------------------------

struct CLineCase {
    const char* name;
    CRun run;
    std::u16string line;
    ov::HRESULT result;
    std::u16string after;
};

void RunLineCases(const std::vector<CLineCase>& cases, std::initializer_list<EStore> stores)
{
    for (EStore store : stores) {
        for (const CLineCase& c : cases) {
            SCOPED_TRACE(std::string(StoreName(store)) + " " + c.name);
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, {c.line, u"z-z"}));
            long changed = 0;
            EXPECT_EQ(ConvertDoc(d, c.run, changed), c.result);
            EXPECT_EQ(d.doc.TextOf(0), c.after);
            EXPECT_EQ(d.doc.TextOf(1), u"z-z");
            EXPECT_EQ(changed, c.result == 0 ? 1 : 0);
        }
    }
}

TEST(ConvertPercent, WholeLinesInThreeCodePages)
{
    RunLineCases(
        {
            {"decode_space", {DecodePercentUtf8}, u"a%20b", 0, u"a b"},
            {"decode_run", {DecodePercentUtf8}, u"%C3%A9%21", 0, u"\u00e9!"},
            {"plus_stays", {DecodePercentUtf8}, u"a+b", 1, u"a+b"},
            {"zero_stays", {DecodePercentUtf8}, u"a%00b", 1, u"a%00b"},
            {"MENDED_invalid_run_kept", {DecodePercentUtf8}, u"x%E9y", 1, u"x%E9y"},
            {"MENDED_ff_kept", {DecodePercentUtf8}, u"a%ff", 1, u"a%ff"},
            {"decode_1252", {DecodePercent, {}, 0, 1252}, u"%E9%41", 0, u"\u00e9A"},
            {"decode_932", {DecodePercent, {}, 0, 932}, u"%82%A0", 0, u"\u3042"},
            {"decode_in_a_utf8_document_is_utf8", {DecodePercent, {}, 0, 65001}, u"%C3%A9", 0, u"\u00e9"},
            // A document in ISO-2022-JP (50220): a failing run keeps all its escapes; read
            // piece by piece its kanji would turn into ASCII.
            {"decode_iso2022jp", {DecodePercent, {}, 0, 50220}, u"%1B%24%42%30%6C%1B%28%42", 0, u"\u4E00"},
            {"MENDED_iso2022jp_failing_run_kept", {DecodePercent, {}, 0, 50220},
             u"%1B%24%42%30%6C%30%6C%30%6C%30%6C%ff", 1, u"%1B%24%42%30%6C%30%6C%30%6C%30%6C%ff"},
            {"encode_utf8", {EncodePercentUtf8}, u"a b/\u00e9", 0, u"a%20b%2f%c3%a9"},
            {"encode_unreserved", {EncodePercentUtf8}, u"A-z_0.9~", 1, u"A-z_0.9~"},
            {"encode_1252", {EncodePercent, {}, 0, 1252}, u"\u00e9\u3042", 0, u"%e9%3f"},
            {"encode_932", {EncodePercent, {}, 0, 932}, u"\u3042 ", 0, u"%82%a0%20"},
            {"encode_gb18030_four_bytes", {EncodePercent, {}, 0, 54936}, u"\u0080", 0, u"%81%30%81%30"},
        },
        {EStore::Memory, EStore::TempFile, EStore::Utf16Le, EStore::Utf16Be});
}

// A code page no converter opens is refused before any line changes, for every id that
// goes through bytes; a known code page writes "?" for what it cannot represent.
TEST(ConvertPercent, AnUnknownCodePageIsRefused)
{
    for (uint32_t id : {DecodePercent, EncodePercent, DecodeBase64, uint32_t(0x1000B)}) {
        SCOPED_TRACE(id);
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, {u"a b%41", u"c d"}));
        std::vector<CSel> sels{OneLineSel(1, 0, 3, 3), OneLineSel(0, 0, 6, 6)};
        long changed = 0;
        EXPECT_EQ(ConvertDoc(d, {id, {}, 0, 12345}, changed, id >= DecodeBase64 ? &sels : nullptr), E_INVALIDARG_);
        EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"a b%41", u"c d"}));
        EXPECT_EQ(changed, 0);
    }
}

// A selection inside its line grows and shrinks with its text; its caret follows its end.
TEST(ConvertPercent, SelectionsFollowTheirText)
{
    for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8}) {
        SCOPED_TRACE(StoreName(store));
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(store, {u"x%41%42y", u"keep", u"p \u00e9 q"}));
        std::vector<CSel> sels{OneLineSel(2, 2, 3, 3), OneLineSel(0, 1, 7, 1)};
        long changed = 0;
        EXPECT_EQ(ConvertDoc(d, {DecodePercentUtf8}, changed, &sels), 0);
        EXPECT_EQ(d.doc.TextOf(0), u"xABy");
        EXPECT_EQ(sels[1].m_nEndPos, 3);
        EXPECT_EQ(sels[1].m_nCaretPos, 1);
        EXPECT_EQ(changed, 1);  // the third line has nothing to decode
        changed = 0;
        EXPECT_EQ(ConvertDoc(d, {EncodePercentUtf8}, changed, &sels), 0);
        EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"xABy", u"keep", u"p %c3%a9 q"}));
        EXPECT_EQ(sels[0].m_nEndPos, 8);
        EXPECT_EQ(sels[0].m_nCaretPos, 8);
        EXPECT_EQ(changed, 1);
    }
}

// ---- Long lines of the widest characters --------------------------------------------------

/// Lines of growing length of a code page's widest characters, each with a plain unit
/// between (which gives the shift sequences of a stateful page the most work).
std::vector<std::u16string> WideLines(const std::u16string& wide)
{
    std::vector<std::u16string> lines;
    for (int length : {1, 50, 3, 400, 120, 900, 7}) {
        std::u16string line;
        for (int i = 0; i < length; ++i)
            line += wide + (i % 3 == 2 ? u"a" : u"");
        lines.push_back(line);
    }
    return lines;
}

// Percent-encoding lengthens every line, so each new line takes a new block of the line
// heaps. With the heaps' room running out part-way and no new block to be had (no pages,
// no disk), the run fails as out of memory on one and four workers: every line holds its
// old text or its new text marked changed (the view's rewrite puts them back from there).
// With memory back the same run converts every line. Alike with new lines written into the
// blocks of the lines replaced before them and with fresh blocks only.
TEST(ConvertPercent, LinesFindingNoRoomInTheLineHeapsKeepTheirOldTextOrTheirNewOne)
{
    std::vector<std::u16string> lines, expected;
    for (int y = 0; y < 300; ++y) {
        const std::u16string word(size_t(y % 7 + 1), char16_t(u'a' + y % 26));
        lines.push_back(word + u" b/\u00E9 " + word);
        expected.push_back(word + u"%20b%2f%c3%a9%20" + word);
    }
    for (int road = 0; road < 4; ++road) {
        const int workers = road % 2 == 0 ? 1 : 4;
        const CFreshBlocks blocks(road >= 2);
        SCOPED_TRACE("workers " + std::to_string(workers) + (road >= 2 ? " fresh blocks" : ""));
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, lines));
        d.doc.m_nConvertSlotsForTest = workers;
        d.doc.m_nConvertMinItemsForTest = 2;
        ASSERT_FALSE(d.doc.m_aHeaps.empty());
        long changed = 0;
        ov::HRESULT status = 0;
        // Room for about 60 of the new lines in each heap there is now.
        status = PercentEncodeInRoom(d, 60 * 80, changed);
        EXPECT_EQ(status, ov::HRESULT(0x8007000Eu));
        int64_t converted = 0;
        for (int64_t y = 0; y < d.doc.GetLineCount(); ++y) {
            const bool marked = (d.doc.RecordAt(y)->m_wFlags & LineFlag::Changed) != 0;
            const std::u16string text = d.doc.TextOf(y);
            ASSERT_TRUE(text == lines[size_t(y)] || (text == expected[size_t(y)] && marked)) << "line " << y;
            converted += text == expected[size_t(y)] ? 1 : 0;
        }
        EXPECT_GT(converted, 0);
        EXPECT_LT(converted, int64_t(lines.size()));
        EXPECT_TRUE(d.doc.VerifyAllValidPtr());
    }
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, lines));
    d.doc.m_nConvertSlotsForTest = 4;
    long changed = 0;
    ASSERT_EQ(ConvertDoc(d, {EncodePercentUtf8}, changed), 0);
    EXPECT_EQ(d.Lines(), expected);
}

// Percent-encoding and Base64 in code pages whose characters take two to eight bytes: every
// line converts (none fails for want of room), as the routines give it alone, on one
// worker and on many alike, and decoding gives the document back.
TEST(ConvertWide, LongLinesOfTheWidestCharactersOnAnyWorkerCount)
{
    struct CPage {
        uint32_t codePage;
        std::u16string wide;
    };
    const CPage pages[] = {{51932, u"\u4E00"}, {51932, u"\uFF71"}, {949, u"\uAC00"},  {936, u"\u4E00"},
                           {54936, u"\u0080"}, {50220, u"\u4E00"}, {50221, u"\uFF71"}, {52936, u"\u4E00"},
                           {65000, u"\u4E00"}, {65001, u"\u4E00"}};
    for (const CPage& page : pages) {
        const std::vector<std::u16string> lines = WideLines(page.wide);
        // What the per-text routine gives each line alone.
        std::vector<std::u16string> encoded;
        for (const std::u16string& line : lines) {
            std::vector<char16_t> out(size_t(ov::PercentEncodedBound(page.codePage, int64_t(line.size()))));
            int32_t length = 0;
            ASSERT_EQ(ov::UrlPercentEncodeCodePage(line.data(), line.data() + line.size(), page.codePage, out.data(),
                                                   int64_t(out.size()), &length),
                      1);
            encoded.emplace_back(out.data(), size_t(length));
        }
        for (uint32_t id : {EncodePercent, uint32_t(0x1000B)}) {
            std::optional<std::vector<std::u16string>> first;
            for (int workers : {1, 15}) {
                SCOPED_TRACE(std::to_string(page.codePage) + " id " + std::to_string(id) + " workers " +
                             std::to_string(workers));
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(EStore::Memory, lines));
                d.doc.m_nConvertSlotsForTest = workers;
                d.doc.m_nConvertMinItemsForTest = 2;
                std::vector<CSel> sels;
                for (int64_t y = d.doc.GetLineCount() - 1; y >= 0; --y) {
                    const int32_t n = d.doc.GetLineLength(y, true);
                    sels.push_back(OneLineSel(y, 0, n, n));
                }
                long changed = 0;
                ASSERT_EQ(ConvertDoc(d, {id, {}, 0, page.codePage}, changed, &sels), 0);
                EXPECT_EQ(changed, long(lines.size()));
                if (id == EncodePercent) {
                    EXPECT_EQ(d.Lines(), encoded);
                }
                if (!first)
                    first = d.Lines();
                EXPECT_EQ(d.Lines(), *first);
                // And back.
                for (size_t k = 0; k < sels.size(); ++k)
                    sels[k] = OneLineSel(sels[k].m_nStartLine, 0, sels[k].m_nEndPos, sels[k].m_nEndPos);
                changed = 0;
                EXPECT_EQ(ConvertDoc(d, {id == EncodePercent ? DecodePercent : DecodeBase64, {}, 0, page.codePage},
                                     changed, &sels),
                          0);
                EXPECT_EQ(d.Lines(), lines);
            }
        }
    }
}

// ---- Base64 of selections and cells ------------------------------------------------------

struct CCellCase {
    const char* name;
    uint32_t id;
    std::u16string line;
    int32_t first, last;  // -1: a selection of the whole line
    ov::HRESULT result;
    std::u16string after;
};

TEST(ConvertBase64, SelectionsAndCells)
{
    const CCellCase cases[] = {
        {"padded", DecodeBase64Utf8, u"SGVsbG8=", -1, -1, 0, u"Hello"},
        {"padding_missing", DecodeBase64Utf8, u"SGVsbG8", -1, -1, 0, u"Hello"},
        {"space_ignored", DecodeBase64Utf8, u"SGVs bG8=", -1, -1, 0, u"Hello"},
        {"one_over", DecodeBase64Utf8, u"SGVsbG8=A", -1, -1, E_BAD_LENGTH, u"SGVsbG8=A"},
        {"mime_word", DecodeBase64Utf8, u"Subject: =?UTF-8?B?w6k=?=", -1, -1, 0, u"Subject: \u00e9"},
        {"mime_word_lower_b", DecodeBase64Utf8, u"=?UTF-8?b?w6k=?=", -1, -1, 0, u"\u00e9"},
        {"zero_bytes", DecodeBase64Utf8, u"AAAA", -1, -1, E_ZERO_BYTE, u"AAAA"},
        {"nothing_to_decode", DecodeBase64Utf8, u"%%", -1, -1, 1, u"%%"},
        {"encode", EncodeBase64Utf8, u"Hello", -1, -1, 0, u"SGVsbG8="},
        {"encode_latin", EncodeBase64Utf8, u"\u00e9", -1, -1, 0, u"w6k="},
        {"encode_space", EncodeBase64Utf8, u" ", -1, -1, 0, u"IA=="},
        {"encode_lone_surrogate_as_replacement", EncodeBase64Utf8, std::u16string(1, char16_t(0xD800)), -1, -1, 0,
         u"77+9"},
        {"encode_pair", EncodeBase64Utf8, u"\U0001F600", -1, -1, 0, u"8J+YgA=="},
        {"encode_1252", 0x1000B, u"\u00e9", -1, -1, 0, u"6Q=="},
        {"cells_encoded_empty_stays", EncodeBase64Utf8, u"a,,b", 0, 1, 0, u"YQ==,,b"},
        {"cell_of_a_space_kept", DecodeBase64Utf8, u"YQ==, ", 0, 1, 0, u"a, "},
        {"cells_decoded", DecodeBase64Utf8, u"x,YWJj,YWI=", 1, 2, 0, u"x,abc,ab"},
        {"undecodable_cell_kept", DecodeBase64Utf8, u"x,%%,YWI=", 1, 2, 0, u"x,%%,ab"},
        {"only_cell_fails", DecodeBase64Utf8, u"x,YWJjZ", 1, 2, E_BAD_LENGTH, u"x,YWJjZ"},
        {"one_column", DecodeBase64Utf8, u"YWJj,YWJj", 1, 1, 0, u"YWJj,abc"},
        // Mended: a failing cell no longer throws away the cells decoded before it, nor
        // does the last cell decide.
        {"MENDED_mixed_cells_failing_last", DecodeBase64Utf8, u"YWJj,AAAA", 0, 1, 0, u"abc,AAAA"},
        {"MENDED_mixed_cells_failing_first", DecodeBase64Utf8, u"AAAA,YWJj,YWJjZ", 0, 2, 0, u"AAAA,abc,YWJjZ"},
        {"decode_1252_cells", DecodeBase64, u"6Q==,QQ==", 0, 1, 0, u"\u00e9,A"},
    };
    for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8, EStore::Utf16Le}) {
        for (const CCellCase& c : cases) {
            SCOPED_TRACE(std::string(StoreName(store)) + " " + c.name);
            if (store == EStore::Utf8 && std::string(c.name).find("lone") != std::string::npos)
                continue;  // a UTF-8 file holds no lone surrogate
            CModeScope modes;
            CConvertDoc d;
            // The range covers both lines; an empty line is never converted.
            ASSERT_TRUE(d.Fill(store, {c.line, u""}));
            d.doc.m_nCsvMode = modes.AddMode(Comma());
            long changed = 0;
            std::vector<CSel> sels{OneLineSel(0, 0, int32_t(c.line.size()), int32_t(c.line.size()))};
            const CRun run{c.id, {}, 0, c.id == DecodeBase64 || c.id == 0x1000B ? 1252u : 65001u};
            EXPECT_EQ(ConvertDoc(d, run, changed, c.first < 0 ? &sels : nullptr, c.first, c.last), c.result);
            EXPECT_EQ(d.doc.TextOf(0), c.after);
            EXPECT_EQ(d.doc.TextOf(1), u"");
            EXPECT_EQ(changed, c.result == 0 ? 1 : 0);
            if (c.first < 0 && c.result == 0) {
                // The selection covers the new text, its caret at its end.
                EXPECT_EQ(sels[0].m_nEndPos, int32_t(c.after.size()));
                EXPECT_EQ(sels[0].m_nCaretPos, int32_t(c.after.size()));
            }
        }
    }
}

// Selections in several lines: each converts, and a failing one among converted ones
// leaves no trace but its own text; a run of failures only is told.
TEST(ConvertBase64, MultiSelectionsAndTheRunsStatus)
{
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {u"xYWJj", u"AAAA", u"-YWJj-", u"x%%y"}));
    std::vector<CSel> sels{OneLineSel(3, 1, 3, 3), OneLineSel(2, 1, 5, 5), OneLineSel(1, 0, 4, 4),
                           OneLineSel(0, 1, 5, 1)};
    long changed = 0;
    EXPECT_EQ(ConvertDoc(d, {DecodeBase64Utf8}, changed, &sels), 0);
    EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"xabc", u"AAAA", u"-abc-", u"x%%y"}));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(sels[1].m_nEndPos, 4);
    EXPECT_EQ(sels[3].m_nEndPos, 4);
    EXPECT_EQ(sels[3].m_nCaretPos, 1);
    // Encoding "ab" inside "xaby": the selection then covers "YWI=".
    CConvertDoc e;
    ASSERT_TRUE(e.Fill(EStore::Memory, {u"xaby", u"a"}));
    std::vector<CSel> two{OneLineSel(1, 0, 1, 1), OneLineSel(0, 1, 3, 3)};
    changed = 0;
    EXPECT_EQ(ConvertDoc(e, {EncodeBase64Utf8}, changed, &two), 0);
    EXPECT_EQ(e.Lines(), (std::vector<std::u16string>{u"xYWI=y", u"YQ=="}));
    EXPECT_EQ(two[1].m_nEndPos, 5);
    EXPECT_EQ(two[0].m_nEndPos, 4);
    // Nothing decodes: the first failure (in the order the selections are taken) is told.
    CConvertDoc f;
    ASSERT_TRUE(f.Fill(EStore::Memory, {u"AAAA", u"YWJjZ"}));
    std::vector<CSel> bad{OneLineSel(1, 0, 5, 5), OneLineSel(0, 0, 4, 4)};
    changed = 0;
    EXPECT_EQ(ConvertDoc(f, {DecodeBase64Utf8}, changed, &bad), E_ZERO_BYTE);
    EXPECT_EQ(f.Lines(), (std::vector<std::u16string>{u"AAAA", u"YWJjZ"}));
}

// A selection far into a long line, and the cells of a long line, take the room of their
// Base64 text wherever they start (the room once left out the units before the span).
TEST(ConvertBase64, FarIntoALongLine)
{
    const std::u16string head(1000, u'x');
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {head + u"ab" + head}));
    std::vector<CSel> sels{OneLineSel(0, 1000, 1002, 1002)};
    long changed = 0;
    EXPECT_EQ(ConvertDoc(d, {EncodeBase64Utf8}, changed, &sels), 0);
    EXPECT_EQ(d.doc.TextOf(0), head + u"YWI=" + head);
    EXPECT_EQ(sels[0].m_nEndPos, 1004);
    CModeScope modes;
    CConvertDoc e;
    ASSERT_TRUE(e.Fill(EStore::Memory, {head + u"," + head + u"," + head}));
    e.doc.m_nCsvMode = modes.AddMode(Comma());
    changed = 0;
    EXPECT_EQ(ConvertDoc(e, {EncodeBase64Utf8}, changed, nullptr, 1, 2), 0);
    std::u16string encoded;
    for (int i = 0; i < 1000 / 3; ++i)
        encoded += u"eHh4";
    encoded += u"eA==";
    EXPECT_EQ(e.doc.TextOf(0), head + u"," + encoded + u"," + encoded);
    changed = 0;
    EXPECT_EQ(ConvertDoc(e, {DecodeBase64Utf8}, changed, nullptr, 1, 2), 0);
    EXPECT_EQ(e.doc.TextOf(0), head + u"," + head + u"," + head);
}

// The decoding of a text without encoded words takes its own one-pass way: it answers as
// the shared decoder does, on seeded texts of Base64 units, "=", blanks and other units,
// in UTF-8 and code page 1252.
TEST(ConvertBase64, TheOnePassDecodeAnswersAsTheSharedDecoder)
{
    std::mt19937 rng(21);
    const std::u16string pool = u"AQWxyz09+/====  -\u00e9A";
    for (uint32_t cp : {65001u, 1252u}) {
        ov::conv1::CConvertParams params;
        params.m_nCodePage = cp;
        for (int round = 0; round < 3000; ++round) {
            std::u16string text;
            for (unsigned k = 1 + rng() % 14; k > 0; --k)
                text += pool[rng() % pool.size()];
            SCOPED_TRACE(std::to_string(cp) + " " + std::string(text.begin(), text.end()));
            ov::conv1::CSpanBuf out;
            out.GetBuf(int64_t(text.size()) + 288);
            int32_t u = -1;
            const ov::HRESULT ours =
                ov::conv1::FromBase64Span(params, text.data(), int32_t(text.size()), 0, int32_t(text.size()), out, u);
            std::vector<char16_t> want(text.size() + 288);
            int64_t count = int64_t(text.size());
            const uint32_t shared = ::DecodeBase64(text.data(), text.data() + text.size(), want.data(),
                                                   int64_t(want.size()), cp, count, false);
            if (shared == 0) {
                ASSERT_EQ(ours, 1);
                EXPECT_EQ(std::u16string(out.m_p, size_t(u)), std::u16string(want.data(), size_t(count)));
            } else {
                EXPECT_EQ(ours, shared == 1 ? 0 : ov::HRESULT(shared));
            }
        }
    }
}

// Whole groups of the alphabet take the one-pass decoder's group road: seeded Base64 of
// seeded bytes (every padding, now and then a unit changed to "=", a blank or a unit
// outside the alphabet) answers as the shared decoder answers.
TEST(ConvertBase64, WholeGroupsAnswerAsTheSharedDecoder)
{
    std::mt19937 rng(30911);
    const std::u16string odd = u"= -\u00e9A";
    for (uint32_t cp : {65001u, 1252u}) {
        ov::conv1::CConvertParams params;
        params.m_nCodePage = cp;
        for (int round = 0; round < 3000; ++round) {
            std::vector<uint8_t> bytes(rng() % 16);
            for (uint8_t& b : bytes)
                b = uint8_t(rng() % 3 == 0 ? rng() % 256 : 'a' + rng() % 26);
            std::u16string text(size_t(Base64EncodedLength(int64_t(bytes.size()))), u'?');
            base64_encode(bytes.data(), int64_t(bytes.size()), text.data(), int64_t(text.size()));
            if (!text.empty() && rng() % 4 == 0)
                text[rng() % text.size()] = odd[rng() % odd.size()];
            if (text.empty())
                continue;
            SCOPED_TRACE(std::to_string(cp) + " " + std::string(text.begin(), text.end()));
            ov::conv1::CSpanBuf out;
            out.GetBuf(int64_t(text.size()) + 288);
            int32_t u = -1;
            const ov::HRESULT ours =
                ov::conv1::FromBase64Span(params, text.data(), int32_t(text.size()), 0, int32_t(text.size()), out, u);
            std::vector<char16_t> want(text.size() + 288);
            int64_t count = int64_t(text.size());
            const uint32_t shared = ::DecodeBase64(text.data(), text.data() + text.size(), want.data(),
                                                   int64_t(want.size()), cp, count, false);
            if (shared == 0) {
                ASSERT_EQ(ours, 1);
                EXPECT_EQ(std::u16string(out.m_p, size_t(u)), std::u16string(want.data(), size_t(count)));
            } else {
                EXPECT_EQ(ours, shared == 1 ? 0 : ov::HRESULT(shared));
            }
        }
    }
}

/// Seeded cells of comma-separated lines: letters, digits, blanks, marks, non-ASCII
/// letters and a pair, but no comma.
std::vector<std::u16string> SeededCsv(std::mt19937& rng, int lines, int columns)
{
    const std::u16string pool = u"abcXYZ019 -_.=?+/%\u00e9\u00fc\u3042\u4e00";
    std::vector<std::u16string> out;
    for (int y = 0; y < lines; ++y) {
        std::u16string line;
        for (int x = 0; x < columns; ++x) {
            if (x)
                line += u',';
            for (unsigned k = rng() % 7; k > 0; --k) {
                if (rng() % 23 == 0)
                    line += u"\U0001F600";
                else
                    line += pool[rng() % pool.size()];
            }
        }
        out.push_back(line);
    }
    return out;
}

// Base64 of every cell and back gives the document back, in every storage and on any
// number of workers, the same as one worker.
TEST(ConvertBase64, EveryCellAndBackGivesTheDocumentBack)
{
    std::mt19937 rng(3);
    const std::vector<std::u16string> lines = SeededCsv(rng, 300, 7);
    std::vector<std::u16string> serial;
    for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8, EStore::Utf16Le}) {
        for (int workers : {1, 3, 15}) {
            SCOPED_TRACE(std::string(StoreName(store)) + " workers " + std::to_string(workers));
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, lines));
            d.doc.m_nCsvMode = modes.AddMode(Comma());
            d.doc.m_nConvertSlotsForTest = workers;
            d.doc.m_nConvertMinItemsForTest = 2;
            d.doc.SetStagingBytesForTest(512);
            long changed = 0;
            ASSERT_EQ(ConvertDoc(d, {EncodeBase64Utf8}, changed, nullptr, 0, 6), 0);
            if (serial.empty())
                serial = d.Lines();
            else
                EXPECT_EQ(d.Lines(), serial);
            changed = 0;
            ASSERT_EQ(ConvertDoc(d, {DecodeBase64Utf8}, changed, nullptr, 0, 6), 0);
            EXPECT_EQ(d.Lines(), lines);
        }
    }
}

// Base64 of ASCII cells in UTF-8 reads a cell in place when it ends 16 units or more before
// the line's end and the rest from a copy: on seeded lines of 1 to 9 ASCII cells of 0 to 40
// units (so every cell length meets the line's end at every distance) and on lines where
// cell 0, 1, 2 or 3 of every length to 40 ends exactly 14 to 17 units before the line's end,
// cells 1 to 3 or every cell, in memory, in a temporary file, and read in place from UTF-8
// and from UTF-16 (the file's own mapped units), on one worker and on four, every cell in
// the range is the Base64 of its bytes and every other cell and separator is as it was.
TEST(ConvertBase64, AsciiCellsNearAndFarFromTheLinesEndAreEachTheirBase64)
{
    std::mt19937 rng(71233);
    std::vector<std::vector<std::string>> table;
    for (int y = 0; y < 400; ++y) {
        std::vector<std::string> cells(1 + rng() % 9);
        for (std::string& cell : cells)
            for (unsigned k = rng() % 41; k > 0; --k)
                cell += char(0x20 + rng() % 95);
        // No separator and no quote inside a cell: the cells are the text between commas.
        for (std::string& cell : cells) {
            std::replace(cell.begin(), cell.end(), ',', ';');
            std::replace(cell.begin(), cell.end(), '"', '\'');
        }
        table.push_back(cells);
    }
    // Cell k (0 to 3) of every length 0 to 40 ending exactly 14 to 17 units before the line's
    // end, the units after it a comma and cells of their own.
    for (int k = 0; k <= 3; ++k) {
        for (size_t distance = 14; distance <= 17; ++distance) {
            for (size_t length = 0; length <= 40; ++length) {
                std::vector<std::string> cells(static_cast<size_t>(k));
                for (std::string& cell : cells)
                    cell.assign(rng() % 6, char('a' + rng() % 26));
                cells.emplace_back(length, char('A' + rng() % 26));
                std::string rest;
                for (size_t i = 0; i + 1 < distance; ++i)
                    rest += rng() % 5 ? char('a' + rng() % 26) : ',';
                for (size_t from = 0;;) {
                    const size_t comma = rest.find(',', from);
                    cells.push_back(rest.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                    if (comma == std::string::npos)
                        break;
                    from = comma + 1;
                }
                table.push_back(cells);
            }
        }
    }
    const auto join = [](const std::vector<std::u16string>& cells) {
        std::u16string line;
        for (size_t c = 0; c < cells.size(); ++c)
            line += (c ? u"," : u"") + cells[c];
        return line;
    };
    for (const auto& [first, last] : {std::pair{1, 3}, std::pair{0, 8}}) {
        std::vector<std::u16string> lines, expected;
        for (const auto& cells : table) {
            std::vector<std::u16string> before, after;
            for (size_t c = 0; c < cells.size(); ++c) {
                before.emplace_back(cells[c].begin(), cells[c].end());
                std::u16string encoded(size_t(Base64EncodedLength(int64_t(cells[c].size()))), u'?');
                base64_encode(reinterpret_cast<const uint8_t*>(cells[c].data()), int64_t(cells[c].size()),
                              encoded.data(), int64_t(encoded.size()));
                after.push_back(int(c) >= first && int(c) <= last ? encoded : before.back());
            }
            lines.push_back(join(before));
            expected.push_back(join(after));
        }
        for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8, EStore::Utf16Le}) {
            for (int workers : {1, 4}) {
                SCOPED_TRACE(std::string(StoreName(store)) + " workers " + std::to_string(workers) + " cells " +
                             std::to_string(first) + "-" + std::to_string(last));
                CModeScope modes;
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(store, lines));
                d.doc.m_nCsvMode = modes.AddMode(Comma());
                d.doc.m_nConvertSlotsForTest = workers;
                d.doc.m_nConvertMinItemsForTest = 2;
                long changed = 0;
                ASSERT_EQ(ConvertDoc(d, {EncodeBase64Utf8}, changed, nullptr, first, last), 0);
                const std::vector<std::u16string> got = d.Lines();
                ASSERT_EQ(got.size(), expected.size());
                for (size_t y = 0; y < got.size(); ++y)
                    ASSERT_EQ(got[y], expected[y]) << "line " << y;
            }
        }
    }
}

// Cells in UTF-8 take two roads, whole groups of ASCII bytes straight into the new line and
// every other cell through the shared decoder: on seeded lines of both kinds of cell (ASCII
// bytes, one or two bytes, bytes 0, bytes of other letters, bytes that are no UTF-8, missing
// padding, a cut group, a unit changed, encoded words, empty cells), some lines alternating
// cells of one or two bytes with cells that fail, every cell comes out as the shared decoder
// decodes it alone, or unchanged where it fails, on one worker and on several, with a comma,
// a tab and a ten-unit separator between the cells and in quoted cells (quotes and a comma
// inside them belong to the cell).
TEST(ConvertBase64, CellsDecodeAsTheSharedDecoderDecodesEachCell)
{
    struct CCellMode {
        const char* name;
        const char16_t* separator;
        bool quoted;
    };
    const CCellMode cellModes[] = {
        {"comma", u",", false}, {"tab", u"\t", false}, {"ten units", u";;;;;;;;;;", false}, {"quoted", u",", true}};
    std::mt19937 rng(71233);
    const auto encode = [](const std::string& bytes) {
        std::u16string text(size_t(Base64EncodedLength(int64_t(bytes.size()))), u'?');
        base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), text.data(),
                      int64_t(text.size()));
        return text;
    };
    const auto cellOf = [&](int kind) {
        std::string bytes;
        for (unsigned k = kind == 8 ? 1 + rng() % 2 : 1 + rng() % 11; k > 0; --k)
            bytes += char(kind == 1 ? rng() % 128 : 1 + rng() % 127);
        if (kind == 2)
            bytes += "\xC3\xA9";
        if (kind == 3)
            bytes += char(0xFF);
        if (kind == 9)
            bytes[rng() % bytes.size()] = 0;
        std::u16string text = encode(bytes);
        if (kind == 4)
            text.resize(text.find(u'=') == std::u16string::npos ? text.size() - 1 : text.find(u'='));
        if (kind == 5)
            text[rng() % text.size()] = u"-A\u00e9="[rng() % 4];
        if (kind == 6)
            text = u"=?UTF-8?B?" + text + u"?=";
        if (kind == 7)
            text.clear();
        if (kind == 10)
            text += u'Q';  // one unit of a group: a length Base64 cannot have
        return text;
    };
    for (const CCellMode& cellMode : cellModes) {
        SCOPED_TRACE(cellMode.name);
        const std::u16string separator = cellMode.separator;
        std::vector<std::u16string> lines, expected;
        for (int y = 0; y < 400; ++y) {
            std::u16string line, want;
            const bool alternate = rng() % 3 == 0;
            for (int x = 0; x < 6; ++x) {
                const int kind = alternate ? (x % 2 ? 8 : int(9 + rng() % 2)) : rng() % 3 ? 0 : int(rng() % 11);
                std::u16string cell = cellOf(kind);
                // A quoted cell's text lies inside its quotes, which stay.
                const bool quoted = cellMode.quoted && rng() % 2;
                if (quoted && !cell.empty() && rng() % 2)
                    cell.insert(rng() % cell.size(), u",");
                std::vector<char16_t> out(cell.size() + 288);
                int64_t count = int64_t(cell.size());
                const bool decodes = !cell.empty() && ::DecodeBase64(cell.data(), cell.data() + cell.size(), out.data(),
                                                                     int64_t(out.size()), 65001, count, false) == 0;
                const std::u16string quote = quoted ? u"\"" : u"";
                std::u16string text = decodes ? std::u16string(out.data(), size_t(count)) : cell;
                // Written back quoted, as the mode writes a cell: a quote of the text doubled.
                for (size_t at = 0; quoted && decodes && (at = text.find(u'"', at)) != std::u16string::npos; at += 2)
                    text.insert(at, 1, u'"');
                line += (x ? separator : u"") + quote + cell + quote;
                want += (x ? separator : u"") + quote + text + quote;
            }
            lines.push_back(line);
            expected.push_back(want);
        }
        for (int workers : {1, 4}) {
            SCOPED_TRACE("workers " + std::to_string(workers));
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(EStore::Memory, lines));
            d.doc.m_nCsvMode = modes.AddMode(TestMode(cellMode.separator, cellMode.quoted, false, false));
            d.doc.m_nConvertSlotsForTest = workers;
            d.doc.m_nConvertMinItemsForTest = 2;
            long changed = 0;
            ASSERT_EQ(ConvertDoc(d, {DecodeBase64Utf8}, changed, nullptr, 0, 5), 0);
            const std::vector<std::u16string> got = d.Lines();
            ASSERT_EQ(got.size(), expected.size());
            for (size_t y = 0; y < got.size(); ++y)
                ASSERT_EQ(got[y], expected[y]) << "line " << y << ": " << std::string(lines[y].begin(), lines[y].end());
        }
    }
}

// Memory running out for the buffer a long line of Base64 of ASCII cells needs (allocations
// of its size fail), on each road: the line copy of the cell list and the new line of the one
// walk: short lines first, then longer ones whose buffer must grow, on one worker and on four.
// The run answers out of memory (0x8007000E); every line either is converted and marked
// changed or keeps its text (one worker converts the short lines and no long one); when only
// the walk's room fails, the cell list's road converts every line; with memory back the same
// run converts every line.
TEST(ConvertBase64, CellsFindingNoMemoryForTheLineCopyKeepTheirText)
{
    // A long line's copy is past the room the short lines' copy keeps.
    const std::string cell(400, 'q');
    std::u16string encoded(size_t(Base64EncodedLength(int64_t(cell.size()))), u'?');
    base64_encode(reinterpret_cast<const uint8_t*>(cell.data()), int64_t(cell.size()), encoded.data(),
                  int64_t(encoded.size()));
    std::vector<std::u16string> lines, expected;
    for (int y = 0; y < 300; ++y) {
        const bool longer = y >= 100;
        lines.push_back(longer ? std::u16string(cell.begin(), cell.end()) + u",xy" : u"abc,de,fghij");
        expected.push_back(longer ? encoded + u",eHk=" : u"YWJj,ZGU=,ZmdoaWo=");
    }
    // The buffers' sizes, with the 256 units every buffer keeps behind its room: the failing
    // sizes run from `failFrom` to just before `failBelow`.
    const uint64_t copyBytes = (lines[100].size() + 16 + 256) * sizeof(char16_t);
    const uint64_t walkBytes = (4 * lines[100].size() + 64 + 256) * sizeof(char16_t);
    struct CRoad {
        const char* name;
        bool cellList;
        uint64_t failFrom, failBelow;
        bool converts;  // the run still converts every line
    };
    const CRoad roads[] = {
        {"the line copy of the cell list", true, copyBytes, copyBytes + 1, false},
        // The walk's room alone failing: the cell list's road, which needs less, converts the line.
        {"the new line of the one walk alone", false, walkBytes, walkBytes + 1, true},
        {"the new line of the one walk and the cell list's buffers", false, copyBytes, walkBytes + 1, false}};
    for (const CRoad& road : roads) {
        for (int workers : {1, 4}) {
            SCOPED_TRACE(std::string(road.name) + " workers " + std::to_string(workers));
            const CCellListRoad roadScope(road.cellList);
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(EStore::Memory, lines));
            d.doc.m_nCsvMode = modes.AddMode(TestMode(u",", false, false, false));
            d.doc.m_nConvertSlotsForTest = workers;
            d.doc.m_nConvertMinItemsForTest = 2;
            long changed = 0;
            {
                ov::g_nAlignedAllocFailBelowForTest.store(road.failBelow);
                ov::g_nAlignedAllocFailFromForTest.store(road.failFrom);
                const ov::HRESULT status = ConvertDoc(d, {EncodeBase64Utf8}, changed, nullptr, 0, 5);
                ov::g_nAlignedAllocFailFromForTest.store(0);
                EXPECT_EQ(status, road.converts ? 0 : ov::HRESULT(0x8007000Eu));
            }
            if (road.converts) {
                EXPECT_EQ(changed, long(lines.size()));
                EXPECT_EQ(d.Lines(), expected);
                continue;
            }
            for (int64_t y = 0; y < d.doc.GetLineCount(); ++y) {
                const bool marked = (d.doc.RecordAt(y)->m_wFlags & LineFlag::Changed) != 0;
                const std::u16string text = d.doc.TextOf(y);
                ASSERT_TRUE(text == lines[size_t(y)] || (text == expected[size_t(y)] && marked)) << "line " << y;
            }
            // One worker stops at the first long line: the lines before it are converted.
            if (workers == 1) {
                EXPECT_EQ(d.doc.TextOf(99), expected[99]);
                EXPECT_EQ(d.doc.TextOf(100), lines[100]);
                EXPECT_EQ(d.doc.TextOf(299), lines[299]);
            }
        }
    }
    // With memory back the same run converts every line.
    CModeScope modes;
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, lines));
    d.doc.m_nCsvMode = modes.AddMode(TestMode(u",", false, false, false));
    long changed = 0;
    ASSERT_EQ(ConvertDoc(d, {EncodeBase64Utf8}, changed, nullptr, 0, 5), 0);
    EXPECT_EQ(d.Lines(), expected);
}

// The five modes the seeded Base64 cell tests run in: a one-unit separator with and without
// quotes, a tab, a two-unit separator and the escape kind.
struct CCellMode {
    const char* name;
    CSV mode;
};
std::vector<CCellMode> SeededCellModes()
{
    return {{"comma", TestMode(u",", false, false, false)},
            {"comma quoted", TestMode(u",", true, false, false)},
            {"tab", TestMode(u"\t", true, false, false)},
            {"two units", TestMode(u";;", false, false, false)},
            {"escape", TestMode(u",", true, false, true)}};
}

// Base64 of ASCII cells in UTF-8 splits and encodes a line in one walk, and declines lines
// with a quote before the range's end or a unit of 0x80 or above, which the cell list then
// converts; decoding takes the walk's split of the cells up to the range's last: on seeded
// lines of 1 to 12 cells of 0 to 20 units (quoted cells with separators
// inside, wide letters, a surrogate pair, runs of separators, a line of 70,000 units past the
// walk's longest), in five modes (comma, comma with quotes, tab, a two-unit separator, the
// escape kind), over four ranges of cells, on one worker and on four, in memory and read in
// place, the walk gives the status, the count of changed lines, every line's text and its
// change mark as the cell list gives them, after the encoding and after decoding its result.
TEST(ConvertBase64, TheWalkOfAsciiCellsEqualsTheCellListOnSeededLines)
{
    const std::vector<CCellMode> cellModes = SeededCellModes();
    std::mt19937 rng(40961);
    std::vector<std::u16string> lines;
    for (int y = 0; y < 240; ++y) {
        std::u16string line;
        const int cells = 1 + int(rng() % 12);
        for (int c = 0; c < cells; ++c) {
            if (c)
                line += rng() % 9 == 0 ? u";;" : rng() % 7 == 0 ? u"\t" : u",";
            std::u16string cell;
            for (unsigned k = rng() % 21; k > 0; --k)
                cell += char16_t(u'a' + rng() % 26);
            const unsigned r = rng() % 40;
            if (r == 0)
                cell += u"\u00e9";
            else if (r == 1)
                cell += u"\U0001F600";
            else if (r == 2 && !cell.empty())
                cell = u"\"" + cell.substr(0, cell.size() / 2) + u"," + cell.substr(cell.size() / 2) + u"\"";
            else if (r == 3)
                cell += u"\"";
            line += cell;
        }
        lines.push_back(line);
    }
    lines.push_back(std::u16string(70000, u'q') + u",ab,c");
    const std::pair<int32_t, int32_t> ranges[] = {{0, 6}, {1, 3}, {2, 2}, {0, 20}};
    for (const CCellMode& cellMode : cellModes) {
        for (const auto& [first, last] : ranges) {
            for (EStore store : {EStore::Memory, EStore::Utf8}) {
                for (int workers : {1, 4}) {
                    SCOPED_TRACE(std::string(cellMode.name) + " cells " + std::to_string(first) + "-" +
                                 std::to_string(last) + " " + StoreName(store) + " workers " + std::to_string(workers));
                    // Encoding, then decoding its result, on each road.
                    ov::HRESULT status[2][2] = {};
                    long changed[2][2] = {};
                    std::vector<std::u16string> texts[2][2];
                    std::vector<bool> marks[2][2];
                    for (int road = 0; road < 2; ++road) {
                        const CCellListRoad roadScope(road == 1);
                        CModeScope modes;
                        CConvertDoc d;
                        ASSERT_TRUE(d.Fill(store, lines));
                        d.doc.m_nCsvMode = modes.AddMode(cellMode.mode);
                        d.doc.m_nConvertSlotsForTest = workers;
                        d.doc.m_nConvertMinItemsForTest = 2;
                        for (int step = 0; step < 2; ++step) {
                            status[step][road] = ConvertDoc(d, {step == 0 ? EncodeBase64Utf8 : DecodeBase64Utf8},
                                                            changed[step][road], nullptr, first, last);
                            texts[step][road] = d.Lines();
                            for (int64_t y = 0; y < d.doc.GetLineCount(); ++y)
                                marks[step][road].push_back((d.doc.RecordAt(y)->m_wFlags & LineFlag::Changed) != 0);
                        }
                    }
                    for (int step = 0; step < 2; ++step) {
                        SCOPED_TRACE(step == 0 ? "encoding" : "decoding");
                        EXPECT_EQ(status[step][0], status[step][1]);
                        EXPECT_EQ(changed[step][0], changed[step][1]);
                        EXPECT_GT(changed[step][0], 0);
                        ASSERT_EQ(texts[step][0].size(), texts[step][1].size());
                        for (size_t y = 0; y < texts[step][0].size(); ++y)
                            ASSERT_EQ(texts[step][0][y], texts[step][1][y]) << "line " << y;
                        EXPECT_EQ(marks[step][0], marks[step][1]);
                    }
                }
            }
        }
    }
}

// Decoding cells of every family the decoders tell apart (Base64 of ASCII words of every
// padding, empty cells, groups cut short, zero bytes, bytes above 0x7F, MIME encoded words,
// blanks, units outside the alphabet, wide units, quoted cells) in five modes, over four
// ranges, in memory and read in place, on one worker and on four: the loop over whole groups
// of ASCII gives the status, the count of changed lines, every line's text and its change
// mark as the cell list gives them; failing cells keep their text.
TEST(ConvertBase64, DecodingSeededCellsOfEveryKindEqualsTheCellList)
{
    const std::vector<CCellMode> cellModes = SeededCellModes();
    const std::u16string odd[] = {u"AAAA",        u"YWJjZ", u"w6k=",     u"=?UTF-8?B?w6k=?=", u"YW Jj", u"\u00e9AAA",
                                  u"YQ",          u"YQ=",   u"%%%%",     u"\"YWJj\"",          u"YWJj\"", u"8J+YgA==",
                                  u"x =?UTF-8?b?YWI=?= y"};
    std::mt19937 rng(91873);
    std::vector<std::u16string> lines;
    for (int y = 0; y < 300; ++y) {
        std::u16string line;
        const int cells = 1 + int(rng() % 10);
        const bool failing = y % 3 == 0;
        for (int c = 0; c < cells; ++c) {
            if (c)
                line += rng() % 9 == 0 ? u";;" : rng() % 7 == 0 ? u"\t" : u",";
            if (failing && rng() % 4 == 0) {
                line += odd[rng() % std::size(odd)];
            } else if (rng() % 6 != 0) {
                std::string word;
                for (unsigned k = 1 + rng() % 30; k > 0; --k)
                    word += char(0x20 + rng() % 0x5F);
                std::u16string cell(size_t(Base64EncodedLength(int64_t(word.size()))), u'?');
                base64_encode(reinterpret_cast<const uint8_t*>(word.data()), int64_t(word.size()), cell.data(),
                              int64_t(cell.size()));
                line += cell;
            }
        }
        lines.push_back(line);
    }
    const std::pair<int32_t, int32_t> ranges[] = {{0, 6}, {1, 3}, {2, 2}, {0, 0x7FFFFFFF}};
    for (const CCellMode& cellMode : cellModes) {
        for (const auto& [first, last] : ranges) {
            for (EStore store : {EStore::Memory, EStore::Utf8}) {
                for (int workers : {1, 4}) {
                    SCOPED_TRACE(std::string(cellMode.name) + " cells " + std::to_string(first) + "-" +
                                 std::to_string(last) + " " + StoreName(store) + " workers " + std::to_string(workers));
                    ov::HRESULT status[2] = {};
                    long changed[2] = {};
                    std::vector<std::u16string> texts[2];
                    std::vector<bool> marks[2];
                    for (int road = 0; road < 2; ++road) {
                        const CCellListRoad roadScope(road == 1);
                        CModeScope modes;
                        CConvertDoc d;
                        ASSERT_TRUE(d.Fill(store, lines));
                        d.doc.m_nCsvMode = modes.AddMode(cellMode.mode);
                        d.doc.m_nConvertSlotsForTest = workers;
                        d.doc.m_nConvertMinItemsForTest = 2;
                        status[road] = ConvertDoc(d, {DecodeBase64Utf8}, changed[road], nullptr, first, last);
                        texts[road] = d.Lines();
                        for (int64_t y = 0; y < d.doc.GetLineCount(); ++y)
                            marks[road].push_back((d.doc.RecordAt(y)->m_wFlags & LineFlag::Changed) != 0);
                    }
                    EXPECT_EQ(status[0], status[1]);
                    EXPECT_EQ(changed[0], changed[1]);
                    EXPECT_GT(changed[0], 0);
                    ASSERT_EQ(texts[0].size(), texts[1].size());
                    for (size_t y = 0; y < texts[0].size(); ++y)
                        ASSERT_EQ(texts[0][y], texts[1][y]) << "line " << y;
                    EXPECT_EQ(marks[0], marks[1]);
                }
            }
        }
    }
}

// Cells of ASCII units in a code page whose bytes for them are not the units themselves: in
// UTF-7 a "+" is written "+-". Both roads (the one walk
// of ASCII cells and the cell list) give each cell's own bytes' Base64, in every store.
TEST(ConvertBase64, AsciiCellsInCodePagesOtherThanTheirUnitsAreTheirBytesBase64)
{
    struct CPageCase {
        const char* name;
        uint32_t codePage;
        std::u16string line;
        int32_t first, last;
        std::u16string after;
    };
    const CPageCase cases[] = {
        {"utf7_plus", 65000, u"a+b,c,+", 0, 2, u"YSstYg==,Yw==,Ky0="},
        {"utf7_plus_in_one_cell", 65000, u"x,1+2", 1, 1, u"x,MSstMg=="},
    };
    for (const CPageCase& c : cases) {
        for (EStore store : {EStore::Memory, EStore::Utf8}) {
            for (const bool cellList : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + " " + StoreName(store) + (cellList ? " cell list" : " walk"));
                const CCellListRoad roadScope(cellList);
                CModeScope modes;
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(store, {c.line, u""}));
                d.doc.m_nCsvMode = modes.AddMode(Comma());
                long changed = 0;
                EXPECT_EQ(ConvertDoc(d, CRun{0x1000B, {}, 0, c.codePage}, changed, nullptr, c.first, c.last), 0);
                EXPECT_EQ(d.doc.TextOf(0), c.after);
                EXPECT_EQ(changed, 1);
            }
        }
    }
}

// ---- Sorting the items of a span ---------------------------------------------------------

struct CSortCase {
    const char* name;
    std::u16string separator;
    uint32_t options;
    std::u16string line;
    std::u16string after;
};

TEST(ConvertSortItems, EdgeCases)
{
    const CSortCase cases[] = {
        {"sorted", u",", Sort, u"c,a,b", u"a,b,c"},
        {"already_in_order_is_still_written", u",", Sort, u"a,b,c", u"a,b,c"},
        {"repeats_dropped_in_order", u",", Unique, u"a,b,a,c,b", u"a,b,c"},
        {"empty_item_stays", u",", Unique, u"a,,b", u"a,,b"},
        {"no_separator_one_item", u",", Sort, u"abc", u"abc"},
        {"longer_separator", u", ", Sort, u"b, a", u"a, b"},
        {"overlapping_separator", u"aa", Sort, u"aaa", u"aaa"},
        {"separator_at_the_end", u",", Sort, u"b,a,", u",a,b"},
        {"sorted_and_unique", u";", Sort | Unique, u"b;a;b;c", u"a;b;c"},
        // Mended: the units after a NUL are a part of their item, never lost.
        {"MENDED_nul_inside", u",", Sort, std::u16string(u"c,b\0x,a", 7), std::u16string(u"a,b\0x,c", 7)},
        // A NUL orders as the control unit that stands for it, which the locale's collation
        // ignores at first: «a\0b» comes next to «ab», before it; they are no repeats.
        {"nul_orders_by_the_collation_as_a_control_unit", u";", Sort | Unique, std::u16string(u"b;a\0b;ab", 8),
         std::u16string(u"a\0b;ab;b", 8)},
    };
    for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf16Le}) {
        for (const CSortCase& c : cases) {
            SCOPED_TRACE(std::string(StoreName(store)) + " " + c.name);
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, {c.line, u"z"}));
            long changed = 0;
            EXPECT_EQ(ConvertDoc(d, {SortItems, c.separator, c.options}, changed), 0);
            EXPECT_EQ(d.doc.TextOf(0), c.after);
            EXPECT_EQ(d.doc.TextOf(1), u"z");
            EXPECT_EQ(changed, 2);  // every line with text is written back and counted
        }
    }
    // A span with a NUL and every other unit leaves no unit to stand for the NUL: it is
    // refused as a bad argument, nothing written (it used to fail an assertion); one unit
    // fewer and it sorts.
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "every unit" : "all but one");
        std::u16string span;
        for (uint32_t c = 0x10000; c-- > 0;)
            if (all || c != 0x41)
                span += char16_t(c);
        ov::conv1::CConvertParams params;
        params.SetParam(u",");
        params.m_nOptions = Sort;
        params.m_pszLocale = u"en-US";
        const int32_t n = int32_t(span.size());
        ov::conv1::CSpanBuf out;
        ov::conv1::EnsureSpanBuf(out, n + 288);
        int32_t u = -7;
        const ov::HRESULT r = ov::conv1::SortItemsSpan(params, span.data(), n, 0, n, out, u);
        EXPECT_EQ(r, all ? E_INVALIDARG_ : 1);
        EXPECT_EQ(u, all ? -7 : n);
    }
    // Without a separator the run is refused, nothing changed.
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {u"c,a"}));
    long changed = 0;
    EXPECT_EQ(ConvertDoc(d, {SortItems, {}, Sort}, changed), E_INVALIDARG_);
    EXPECT_EQ(d.doc.TextOf(0), u"c,a");
}

// Removing repeats from a selection moves its end left; a cell range sorts the span of its
// columns.
TEST(ConvertSortItems, SelectionsAndCells)
{
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {u"[a;b;a]", u"x,c;a,y"}));
    std::vector<CSel> sels{OneLineSel(0, 1, 6, 6)};
    long changed = 0;
    EXPECT_EQ(ConvertDoc(d, {SortItems, u";", Unique}, changed, &sels), 0);
    EXPECT_EQ(d.doc.TextOf(0), u"[a;b]");
    EXPECT_EQ(sels[0].m_nEndPos, 4);
    EXPECT_EQ(sels[0].m_nCaretPos, 4);
    CModeScope modes;
    d.doc.m_nCsvMode = modes.AddMode(Comma());
    CPointU end{0, 1};
    changed = 0;
    EXPECT_EQ(d.doc.DoConvert1(nullptr, {0, 1}, end, SortItems, nullptr, nullptr, &changed, {1, 1}, {1, 1}, nullptr,
                               u";", Sort, u"en-US"),
              0);
    EXPECT_EQ(d.doc.TextOf(1), u"x,a;c,y");
}

// ---- The one-line step, the workers, one worker and many ---------------------------------

/// Seeded lines for the three conversions: escapes valid and not, unreserved and other
/// units, items with repeats.
std::vector<std::u16string> SeededLines(std::mt19937& rng, int count)
{
    const std::u16string pool[] = {u"%41", u"%c3%a9", u"%E9", u"%", u"%zz", u"a", u"B", u"-", u" ", u",", u"\u00e9",
                                   u"\u3042", u"/", u"x", u"%00", u"\U0001F600"};
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        for (unsigned k = 1 + rng() % 12; k > 0; --k)
            line += pool[rng() % std::size(pool)];
        lines.push_back(line);
    }
    return lines;
}

TEST(ConvertCodecs, OneLineStepEqualsWorkersAndParallelEqualsSerial)
{
    std::mt19937 rng(9);
    const std::vector<std::u16string> lines = SeededLines(rng, 240);
    const CRun runs[] = {{DecodePercentUtf8}, {EncodePercentUtf8}, {EncodePercent, {}, 0, 932},
                         {DecodePercent, {}, 0, 1252}, {SortItems, u",", Sort | Unique}};
    for (const CRun& run : runs) {
        SCOPED_TRACE(run.id);
        // The reference: the one-line step over each line's part from unit 1 on.
        std::vector<std::u16string> reference;
        {
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(EStore::Memory, lines));
            for (int64_t y = 0; y < d.doc.GetLineCount(); ++y) {
                CPointU end{d.doc.GetLineLength(y, true), y};
                long changed = 0;
                d.doc.m_nCodePage = run.codePage;
                EXPECT_GE(d.doc.DoConvert1(nullptr, {1, y}, end, run.id, nullptr, nullptr, &changed, {0, -1},
                                           {0, -1}, nullptr, run.param.empty() ? nullptr : run.param.c_str(),
                                           run.options, u"en-US"),
                          0);
            }
            reference = d.Lines();
        }
        for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8}) {
            for (int workers : {1, 2, 15}) {
                SCOPED_TRACE(std::string(StoreName(store)) + " workers " + std::to_string(workers));
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(store, lines));
                d.doc.m_nConvertSlotsForTest = workers;
                d.doc.m_nConvertMinItemsForTest = 2;
                d.doc.SetStagingBytesForTest(256);
                std::vector<CSel> sels;
                for (int64_t y = d.doc.GetLineCount() - 1; y >= 0; --y) {
                    const int32_t n = d.doc.GetLineLength(y, true);
                    sels.push_back(OneLineSel(y, 1, n, n));
                }
                long changed = 0;
                EXPECT_GE(ConvertDoc(d, run, changed, &sels), 0);
                EXPECT_EQ(d.Lines(), reference);
                for (size_t k = 0; k < sels.size(); ++k)
                    EXPECT_EQ(sels[k].m_nEndPos, int32_t(reference[size_t(sels[k].m_nStartLine)].size()));
            }
        }
    }
}

// The first block of a heap added after a run: the old rule (four bytes for each unit the
// walk over every line counts, shared among the heaps) within a factor of two, never
// following the bytes earlier runs took from the heaps.
int64_t WalkRuleBytes(CTestDoc& doc, int64_t heaps)
{
    const int64_t walk = std::min<int64_t>(doc.GetAllStringLength(), 0x1FFFFFFF);
    return std::clamp<int64_t>(4 * walk / heaps, 0x80000, 0x1FFFFFFF);
}

void ExpectNewHeapNearTheWalkRule(CTestDoc& doc)
{
    const int64_t heaps = int64_t(doc.m_aHeaps.size()) + 1;
    const int64_t rule = WalkRuleBytes(doc, heaps);
    ASSERT_EQ(doc.EnsureHeap(heaps, 0), ov::S_OK);
    ASSERT_EQ(int64_t(doc.m_aHeaps.size()), heaps);
    const int64_t first = int64_t(doc.m_aHeaps.back()->m_nBlockSize);
    EXPECT_GE(first, std::max<int64_t>(rule / 2, 0x80000)) << "rule " << rule;
    EXPECT_LE(first, 2 * rule + int64_t(ov::ArenaBlockGranule)) << "rule " << rule;
}

// The pages the stores of a conversion made present ahead of a line heap's bump pointer go
// with their block: freeing the text keeps the rewound first block's mark (its pages are
// still there), and a first block replaced by a larger one has none, so the first store
// ahead in it asks for its pages from its own start.
TEST(ConvertCodecs, TheLineHeapsPagesAheadGoWithTheirBlock)
{
    static std::vector<char*> asked;
    asked.clear();
    struct CRestore {
        ~CRestore() { ov::detail::ArenaPlatform() = ov::detail::DefaultArenaPlatform(); }
    } restore;
    ov::detail::CArenaPlatform& platform = ov::detail::ArenaPlatform();
    platform.pfnGetMemoryLoad = []() -> uint32_t { return 0; };
    platform.pfnPopulatePages = [](void* p, uint64_t) { asked.push_back(static_cast<char*>(p)); };
    CTestDoc doc;
    ASSERT_EQ(doc.EnsureHeap(1, 0), ov::S_OK);
    CTextHeap* heap = doc.m_aHeaps[0];
    char* r = static_cast<char*>(heap->ReserveAhead(1000));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(asked, std::vector<char*>{r});
    char* const mark = heap->m_pBlock->m_pPresent;
    ASSERT_EQ(heap->AddBlock(), 0);
    ASSERT_NE(heap->ReserveAhead(1000), nullptr);
    doc.FreeAllHeap(true);
    ASSERT_EQ(heap->m_apBlocks.size(), 1u);
    EXPECT_EQ(heap->m_pBlock->m_pPresent, mark);
    CVirtualMap* const rewound = heap->m_pBlock;
    ASSERT_EQ(doc.EnsureHeap(1, int64_t(64) << 20), ov::S_OK);
    ASSERT_NE(heap->m_pBlock, rewound);
    EXPECT_EQ(heap->m_pBlock->m_pPresent, nullptr);
    asked.clear();
    r = static_cast<char*>(heap->ReserveAhead(100));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(asked, std::vector<char*>{r});
}

TEST(ConvertCodecs, NewHeapsAreSizedByTheTextHeldNotByTheBytesItsEditsTook)
{
    const std::vector<std::u16string> lines(100000, u"a b/\u00e9,xy");
    {
        SCOPED_TRACE("in memory after twenty rewrites on four workers");
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, lines));
        d.doc.m_nConvertSlotsForTest = 4;
        d.doc.m_nConvertMinItemsForTest = 2;
        for (int i = 0; i < 20; ++i) {
            long changed = 0;
            ASSERT_EQ(ConvertDoc(d, {i % 2 ? DecodePercentUtf8 : EncodePercentUtf8}, changed), 0);
            ASSERT_EQ(changed, long(lines.size()));
        }
        EXPECT_EQ(d.doc.TextOf(99999), lines[0]);
        ExpectNewHeapNearTheWalkRule(d.doc);
    }
    {
        SCOPED_TRACE("UTF-8 read in place, one line edited");
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Utf8, lines));
        std::vector<CSel> sels{OneLineSel(5, 0, 8, 8)};
        long changed = 0;
        ASSERT_EQ(ConvertDoc(d, {EncodePercentUtf8}, changed, &sels), 0);
        EXPECT_EQ(d.doc.TextOf(5), u"a%20b%2f%c3%a9%2cxy");
        ExpectNewHeapNearTheWalkRule(d.doc);
    }
    {
        SCOPED_TRACE("a new empty document");
        CTestDoc doc;
        ExpectNewHeapNearTheWalkRule(doc);
        EXPECT_EQ(doc.m_aHeaps[0]->m_nBlockSize, ov::ArenaMinBlockBytes);
    }
}

// The first block of a heap added to a document follows the text it holds: for up to
// 4,096 lines exactly the walk rule (every line counted), past that exactly the value of
// 4,096 evenly spaced lines, which is within a tenth of the walk on layouts with no narrow
// stretch (seeded lengths, lengths rising with the line, every seventh line long, a short
// and a long half, a long stretch in the middle), and narrow stretches of long lines
// besides; in memory and read in place, line counts on the sample's edges.
TEST(ConvertCodecs, ANewHeapsFirstBlockFollowsTheTextBySampleOrWhole)
{
    struct CLayout {
        const char* name;
        int32_t (*length)(int64_t y, int64_t lines, std::mt19937& random);
    };
    const CLayout layouts[] = {
        {"seeded", [](int64_t, int64_t, std::mt19937& random) { return int32_t(random() % 201); }},
        {"rising", [](int64_t y, int64_t lines, std::mt19937&) { return int32_t(1 + 300 * y / lines); }},
        {"every seventh long", [](int64_t y, int64_t, std::mt19937&) { return y % 7 == 3 ? 400 : 5; }},
        {"halves", [](int64_t y, int64_t lines, std::mt19937&) { return y < lines / 2 ? 2 : 250; }},
        {"long middle", [](int64_t y, int64_t lines, std::mt19937&) {
             return y >= lines * 4 / 10 && y < lines * 6 / 10 ? 600 : 10;
         }},
        // A narrow stretch (a thousandth of the lines, or a few thousandths) of long lines,
        // where a sample of a few places misses or overweighs it.
        {"narrow long middle", [](int64_t y, int64_t lines, std::mt19937&) {
             return y >= lines / 2 && y < lines / 2 + lines / 1000 ? 5000 : 30;
         }},
        {"narrow long stretch near the start", [](int64_t y, int64_t lines, std::mt19937&) {
             return y >= lines * 3 / 1000 && y < lines * 7 / 1000 ? 600 : 30;
         }},
        {"narrow long stretch past the middle", [](int64_t y, int64_t lines, std::mt19937&) {
             return y >= lines / 2 && y < lines / 2 + lines * 4 / 1000 ? 600 : 30;
         }},
    };
    const size_t nearLayouts = 5;  // the layouts a sample follows within a tenth
    const int64_t counts[] = {3000, 4096, 4097, 8191, 50000, 200003};
    for (const CLayout& layout : layouts) {
        for (const int64_t count : counts) {
            std::mt19937 random{uint32_t(count)};
            std::vector<std::u16string> lines;
            lines.reserve(size_t(count));
            // Short documents get longer lines, so no bound of a block's size hides the rule.
            const size_t scale = count < 10000 ? 4 : 1;
            for (int64_t y = 0; y < count; ++y)
                lines.emplace_back(scale * size_t(layout.length(y, count, random)), char16_t(u'a' + y % 26));
            // The sample's rule: 4,096 evenly spaced lines (line i * count / 4096), their mean
            // length times the line count, two units for each line end.
            int64_t sampled = 0;
            const int64_t taken = std::min<int64_t>(count, 4096);
            for (int64_t i = 0; i < taken; ++i)
                sampled += int64_t(lines[size_t(i * count / taken)].size());
            if (taken < count)
                sampled = int64_t(double(sampled) / double(taken) * double(count));
            sampled += 2 * (count - 1);
            for (const EStore store : {EStore::Memory, EStore::Utf8, EStore::Latin1}) {
                if (count > 50000 && store == EStore::Latin1)
                    continue;
                SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(count) + " lines, " + StoreName(store));
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(store, lines));
                const int64_t heaps = int64_t(d.doc.m_aHeaps.size()) + 1;
                const int64_t walk = std::min<int64_t>(d.doc.GetAllStringLength(), 0x1FFFFFFF);
                ASSERT_GT(4 * walk / heaps, int64_t(0x80000)) << "a bound would hide the estimate";
                ASSERT_EQ(d.doc.EnsureHeap(heaps, 0), ov::S_OK);
                ASSERT_EQ(int64_t(d.doc.m_aHeaps.size()), heaps);
                const int64_t first = int64_t(d.doc.m_aHeaps.back()->m_nBlockSize);
                if (count <= 4096) {
                    EXPECT_EQ(first, int64_t(CMyHeap2Base::BlockBytes(4 * walk / heaps)));
                } else {
                    EXPECT_EQ(first, int64_t(CMyHeap2Base::BlockBytes(4 * std::min<int64_t>(sampled, 0x1FFFFFFF) / heaps)));
                    const double rule = double(4 * walk / heaps);
                    if (size_t(&layout - layouts) < nearLayouts) {
                        EXPECT_NEAR(double(first), rule, rule / 10 + double(ov::ArenaBlockGranule));
                    }
                }
            }
        }
    }
}

// ---- New lines in the blocks of the lines replaced before them ----------------------------

/// A block of n units at at, holding n copies of unit.
StrStruct* BlockAt(char* at, int32_t n, char16_t unit)
{
    auto* block = reinterpret_cast<StrStruct*>(at);
    block->m_nLen = n;
    block->m_byCharFlags = 3;
    block->m_bySpare = 7;
    std::fill_n(block->Text(), n, unit);
    block->Text()[n] = 0;
    return block;
}

// The store of a longer line with the run of replaced blocks, step by step over a page of
// blocks laid out as the readers lay them out (one after the other) and one that starts the
// next page: a new text goes to the run's start only where the run, with the line's own old
// block, holds it; a block apart goes to the run's start when the run alone holds its new
// text (the run goes on), else it starts the run anew, as a block starting a page does; a
// text that is not the block's own, or a new text as long as the old one, leaves the run
// alone; a shorter text goes to the run's start; with no block to be had the line and the
// run stay as they were.
TEST(ConvertCodecs, ALongerLineGoesToTheReplacedBlocksOnlyWhereItFits)
{
    constexpr size_t Page = 4096;
    std::unique_ptr<char, decltype(&std::free)> pages(static_cast<char*>(std::aligned_alloc(Page, 2 * Page)),
                                                     &std::free);
    ASSERT_TRUE(pages);
    char* const base = pages.get();
    CMyHeap2<char16_t, 5u, 0ul> heap;
    ASSERT_EQ(heap.AddBlock(), 0);
    // Lines 0 to 3 one after the other from byte 8 (28 bytes each); line 4 the last block of
    // the first page, line 5 the first of the next page, line 6 right after it, line 7 apart
    // with lines 8 to 10 right after it, line 11 apart.
    const int64_t each = StrStructBytes(10);
    char* const at[] = {base + 8,           base + 8 + each,        base + 8 + 2 * each,
                        base + 8 + 3 * each, base + Page - each,     base + Page,
                        base + Page + each, base + Page + 16 * each, base + Page + 17 * each,
                        base + Page + 18 * each, base + Page + 19 * each, base + Page + 24 * each};
    constexpr int Lines = int(std::size(at));
    CStrLine recs[Lines] = {};
    for (int i = 0; i < Lines; ++i)
        recs[i].m_pText = BlockAt(at[i], 10, char16_t(u'a' + i));
    ov::conv1::CReplacedBlocks run;
    auto store = [&](int i, const std::u16string& text, bool own = true) {
        const char16_t* p = own ? recs[i].m_pText->Text() : text.c_str();
        return ov::conv1::StoreLineReplacing(&recs[i], p, 10, text.c_str(), int32_t(text.size()), &heap, &run);
    };
    auto inHeap = [&](const StrStruct* block) {
        return reinterpret_cast<const char*>(block) >= heap.m_pBlock->m_pBase &&
               reinterpret_cast<const char*>(block) < heap.m_pBlock->m_pEnd;
    };
    const std::u16string eleven(11, u'X'), twenty(20, u'Y'), five(5, u'Z'), three(3, u'Q');
    // Line 0: 11 units (30 bytes) do not fit its own 28: a fresh block; its old block starts the run.
    ASSERT_TRUE(store(0, eleven));
    EXPECT_TRUE(inHeap(recs[0].m_pText));
    EXPECT_EQ(run.m_pBegin, at[0]);
    EXPECT_EQ(run.m_pEnd, at[1]);
    // Line 1 joins: 56 bytes hold 11 units at the run's start.
    ASSERT_TRUE(store(1, eleven));
    EXPECT_EQ(reinterpret_cast<char*>(recs[1].m_pText), at[0]);
    EXPECT_EQ(run.m_pBegin, at[0] + StrStructBytes(11));
    EXPECT_EQ(run.m_pEnd, at[2]);
    EXPECT_EQ(run.m_nReused, StrStructBytes(11));
    // Line 2 joins: the 26 bytes left and its own 28 hold 20 units (48 bytes).
    ASSERT_TRUE(store(2, twenty));
    EXPECT_EQ(reinterpret_cast<char*>(recs[2].m_pText), at[0] + StrStructBytes(11));
    EXPECT_EQ(run.m_pEnd, at[3]);
    // Line 3: the 6 bytes left and its 28 do not hold 20 units: a fresh block, the run goes on.
    ASSERT_TRUE(store(3, twenty));
    EXPECT_TRUE(inHeap(recs[3].m_pText));
    EXPECT_EQ(run.m_pBegin, at[0] + StrStructBytes(11) + StrStructBytes(20));
    EXPECT_EQ(run.m_pEnd, at[3] + each);
    EXPECT_EQ(run.m_nReused, StrStructBytes(11) + StrStructBytes(20));
    // Line 4 lies apart and the run's 34 bytes left do not hold 20 units: the run starts
    // anew at its block, which alone does not hold them either.
    ASSERT_TRUE(store(4, twenty));
    EXPECT_TRUE(inHeap(recs[4].m_pText));
    EXPECT_EQ(run.m_pBegin, at[4]);
    EXPECT_EQ(run.m_pEnd, base + Page);
    // Line 5 starts the page the run ends at: it never joins (the pages may belong to
    // another block), so its own 28 bytes alone do not hold 11 units.
    ASSERT_TRUE(store(5, eleven));
    EXPECT_TRUE(inHeap(recs[5].m_pText));
    EXPECT_EQ(run.m_pBegin, at[5]);
    EXPECT_EQ(run.m_pEnd, at[6]);
    // Line 6 joins the run of line 5.
    ASSERT_TRUE(store(6, eleven));
    EXPECT_EQ(reinterpret_cast<char*>(recs[6].m_pText), at[5]);
    // A text that is not the block's own: a fresh block, the run as it was.
    const ov::conv1::CReplacedBlocks before = run;
    ASSERT_TRUE(store(7, eleven, false));
    EXPECT_TRUE(inHeap(recs[7].m_pText));
    EXPECT_EQ(run.m_pBegin, before.m_pBegin);
    EXPECT_EQ(run.m_pEnd, before.m_pEnd);
    // A shorter text apart from the run, which holds it (26 bytes left for 18): it goes to
    // the run's start, behind line 6's text, and the run goes on (line 7's own block is left).
    recs[7].m_pText = BlockAt(at[7], 10, u'h');
    const int64_t reusedBefore7 = run.m_nReused;
    ASSERT_TRUE(store(7, five));
    EXPECT_EQ(reinterpret_cast<char*>(recs[7].m_pText), at[5] + StrStructBytes(11));
    EXPECT_EQ(run.m_pBegin, at[5] + StrStructBytes(11) + StrStructBytes(5));
    EXPECT_EQ(run.m_pEnd, at[6] + each);
    EXPECT_EQ(run.m_nReused, reusedBefore7 + StrStructBytes(5));
    // A shorter text apart from a run that no longer holds it (8 bytes left for 14): written
    // at the start of the line's own block, which starts the run anew with the room behind
    // the text. It stays in its own block, so it counts as nothing reused.
    ASSERT_TRUE(store(8, three));
    EXPECT_EQ(reinterpret_cast<char*>(recs[8].m_pText), at[8]);
    EXPECT_EQ(run.m_pBegin, at[8] + StrStructBytes(3));
    EXPECT_EQ(run.m_pEnd, at[8] + each);
    EXPECT_EQ(run.m_nReused, reusedBefore7 + StrStructBytes(5));
    // Line 9 joins with a shorter text: it moves below its own block, right behind line 8's
    // text, and counts as reused.
    ASSERT_TRUE(store(9, three));
    EXPECT_EQ(reinterpret_cast<char*>(recs[9].m_pText), at[8] + StrStructBytes(3));
    EXPECT_EQ(run.m_pBegin, at[8] + 2 * StrStructBytes(3));
    EXPECT_EQ(run.m_pEnd, at[10]);
    EXPECT_EQ(run.m_nReused, reusedBefore7 + StrStructBytes(5) + StrStructBytes(3));
    // Line 10 joins with an empty text: the shared empty text, its whole block joins the run.
    ASSERT_TRUE(store(10, std::u16string()));
    EXPECT_EQ(recs[10].m_pText, &EmptyStrStruct);
    EXPECT_EQ(run.m_pBegin, at[8] + 2 * StrStructBytes(3));
    EXPECT_EQ(run.m_pEnd, at[10] + each);
    EXPECT_EQ(run.m_nReused, reusedBefore7 + StrStructBytes(5) + StrStructBytes(3));
    EXPECT_EQ(EmptyStrStruct.m_nLen, 0);
    EXPECT_EQ(EmptyStrStruct.Text()[0], 0);
    // Line 6's text is whole in front of line 7's, and line 8's behind line 9's move.
    EXPECT_EQ(std::u16string(recs[6].m_pText->Text(), size_t(recs[6].m_pText->m_nLen)), eleven);
    EXPECT_EQ(std::u16string(recs[7].m_pText->Text(), size_t(recs[7].m_pText->m_nLen)), five);
    EXPECT_EQ(std::u16string(recs[8].m_pText->Text(), size_t(recs[8].m_pText->m_nLen)), three);
    // No block to be had: the line keeps its text and the run stays.
    const ov::conv1::CReplacedBlocks beforeFull = run;
    heap.m_pBlockEnd = heap.m_pBlock->m_pCur;
    ov::detail::ArenaPlatform().pfnAllocPages = [](uint64_t) -> void* { return nullptr; };
    ov::detail::ArenaPlatform().pfnGetFreeDiskSpace = [](const char16_t*, uint64_t& bytes) {
        bytes = 0;
        return true;
    };
    const bool stored = store(11, std::u16string(200, u'W'));
    ov::detail::ArenaPlatform() = ov::detail::DefaultArenaPlatform();
    EXPECT_FALSE(stored);
    EXPECT_EQ(reinterpret_cast<char*>(recs[11].m_pText), at[11]);
    EXPECT_EQ(std::u16string(recs[11].m_pText->Text(), 10), std::u16string(10, u'l'));
    EXPECT_EQ(recs[11].m_wFlags & LineFlag::Changed, 0);
    EXPECT_EQ(run.m_pBegin, beforeFull.m_pBegin);
    EXPECT_EQ(run.m_pEnd, beforeFull.m_pEnd);
    // Every stored line holds its new text, ended, its flags cleared.
    // (the empty one the shared empty text).
    const std::u16string want[] = {eleven, eleven, twenty, twenty, twenty, eleven, eleven, five, three, three, u""};
    for (int i = 0; i < int(std::size(want)); ++i) {
        SCOPED_TRACE(i);
        const StrStruct* block = recs[i].m_pText;
        EXPECT_EQ(std::u16string(block->Text(), size_t(block->m_nLen)), want[i]);
        EXPECT_EQ(block->Text()[block->m_nLen], 0);
        if (block != &EmptyStrStruct) {
            EXPECT_EQ(block->m_byCharFlags, 0);
            EXPECT_EQ(block->m_bySpare, 0);
        }
        EXPECT_NE(recs[i].m_wFlags & LineFlag::Changed, 0);
    }
}

/// Units of the heaps' blocks handed out so far (each block's used bytes).
int64_t HeapBytesUsed(CDocCore& doc)
{
    int64_t bytes = 0;
    for (CTextHeap* heap : doc.m_aHeaps)
        for (const CVirtualMap* block : heap->m_apBlocks)
            bytes += block->m_pCur - block->m_pBase;
    return bytes;
}

// Seeded steps of blank trimming, indenting and unindenting every line, in memory on one and
// four workers, against the same steps on the road of fresh blocks (which moves no line it
// makes shorter): after every step the same text and change marks, and no two lines' blocks
// overlapping; an indent after an unindent writes its lines into the blocks the unindent
// left packed, so the heaps grow by far less than the text (on the old road every such
// indent took a fresh block for every line).
TEST(ConvertCodecs, ShorterLinesStayPackedSoTheNextIndentReusesTheirBlocks)
{
    constexpr uint32_t TrimTrailing = 12, TrimLeading = 13, Indent = 14, Unindent = 15;
    for (const int workers : {1, 4}) {
        for (const uint32_t seed : {5u, 17u, 29u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            std::vector<std::u16string> lines;
            for (int y = 0; y < 6000; ++y) {
                std::u16string line;
                const int lead = int(rng() % 4);
                for (int k = 0; k < lead; ++k)
                    line += rng() % 2 ? u'\t' : u' ';
                const int words = int(rng() % 9);
                for (int w = 0; w < words; ++w) {
                    if (w)
                        line += u' ';
                    line.append(size_t(1 + rng() % 9), char16_t(u'a' + rng() % 26));
                }
                const int trail = int(rng() % 3);
                for (int k = 0; k < trail; ++k)
                    line += rng() % 2 ? u'\t' : u' ';
                lines.push_back(line);
            }
            CConvertDoc packed, fresh;
            ASSERT_TRUE(packed.Fill(EStore::Memory, lines));
            ASSERT_TRUE(fresh.Fill(EStore::Memory, lines));
            for (CConvertDoc* d : {&packed, &fresh}) {
                d->doc.m_nConvertSlotsForTest = workers;
                d->doc.m_nConvertMinItemsForTest = 64;
            }
            const uint32_t steps[] = {TrimTrailing, Indent, Unindent, Indent, TrimLeading, Indent, Indent,
                                      Unindent,     Unindent, Indent, TrimTrailing, Unindent, Indent};
            for (size_t k = 0; k < std::size(steps); ++k) {
                SCOPED_TRACE("step " + std::to_string(k) + ", id " + std::to_string(steps[k]));
                if (steps[k] == Indent && k > 0 && steps[k - 1] == Unindent) {
                    // The unindent before left the blocks of the lines it shortened packed:
                    // the indent asks the heaps for a part of its lines' bytes (a fresh block
                    // for every line takes them all; lines a trim left alone break the runs).
                    const int64_t used = HeapBytesUsed(packed.doc);
                    long changed = 0;
                    ASSERT_EQ(ConvertDoc(packed, {steps[k]}, changed), 0);
                    int64_t textBytes = 0;
                    for (int64_t y = 0; y < packed.doc.GetLineCount(); ++y)
                        if (const int32_t n = packed.doc.GetLineLength(y, true); n > 0)
                            textBytes += StrStructBytes(n);
                    EXPECT_LE(HeapBytesUsed(packed.doc) - used, textBytes * 3 / 4);
                } else {
                    long changed = 0;
                    ASSERT_GE(ConvertDoc(packed, {steps[k]}, changed), 0);
                }
                {
                    const CFreshBlocks road(true);
                    long changed = 0;
                    ASSERT_GE(ConvertDoc(fresh, {steps[k]}, changed), 0);
                }
                ASSERT_EQ(packed.Lines(), fresh.Lines());
                for (int64_t y = 0; y < packed.doc.GetLineCount(); ++y)
                    ASSERT_EQ(packed.doc.RecordAt(y)->m_wFlags & LineFlag::Changed,
                              fresh.doc.RecordAt(y)->m_wFlags & LineFlag::Changed)
                        << "line " << y;
                ASSERT_TRUE(LineBlocksApart(packed.doc));
            }
        }
        // Tab and Shift+Tab over every line of text without blanks: every line grows and
        // shrinks by the indent, and the indent after the unindent writes nearly all of
        // them into the blocks the unindent packed.
        SCOPED_TRACE(std::to_string(workers) + " workers, Tab, Shift+Tab, Tab");
        std::mt19937 rng(workers);
        std::vector<std::u16string> lines;
        for (int y = 0; y < 20000; ++y)
            lines.emplace_back(size_t(1 + rng() % 70), char16_t(u'a' + rng() % 26));
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, lines));
        d.doc.m_nConvertSlotsForTest = workers;
        d.doc.m_nConvertMinItemsForTest = 1000;
        long changed = 0;
        ASSERT_EQ(ConvertDoc(d, {Indent}, changed), 0);
        ASSERT_EQ(ConvertDoc(d, {Unindent}, changed), 0);
        ASSERT_EQ(d.Lines(), lines);
        const int64_t used = HeapBytesUsed(d.doc);
        ASSERT_EQ(ConvertDoc(d, {Indent}, changed), 0);
        int64_t textBytes = 0;
        for (size_t y = 0; y < lines.size(); ++y) {
            ASSERT_EQ(d.doc.TextOf(int64_t(y)), u"\t" + lines[y]);
            textBytes += StrStructBytes(int64_t(lines[y].size()) + 1);
        }
        EXPECT_LE(HeapBytesUsed(d.doc) - used, textBytes / 10);
        EXPECT_TRUE(LineBlocksApart(d.doc));
    }
}

/// Seeded lines of seven comma-separated cells, some with escapes, some plain, some empty,
/// some long.
std::vector<std::u16string> SeededMixedLines(std::mt19937& rng, int count)
{
    std::vector<std::u16string> lines = SeededCsv(rng, count, 7);
    const std::vector<std::u16string> others = SeededLines(rng, count);
    for (int y = 0; y < count; ++y) {
        switch (rng() % 8) {
        case 0:
            lines[size_t(y)].clear();
            break;
        case 1:
            lines[size_t(y)] = u"abc-def";  // nothing to encode
            break;
        case 2:
            lines[size_t(y)] += u"," + others[size_t(y)];
            break;
        case 3:
            for (int k = 0; k < 40; ++k)
                lines[size_t(y)] += u"\u00e9 %41,";
            break;
        default:
            break;
        }
    }
    return lines;
}

/// What a user sees of every line: its text and whether it is marked changed.
std::vector<std::pair<std::u16string, bool>> LinesAndMarks(CConvertDoc& d)
{
    std::vector<std::pair<std::u16string, bool>> out;
    for (int64_t y = 0; y < d.doc.GetLineCount(); ++y)
        out.emplace_back(d.doc.TextOf(y), (d.doc.RecordAt(y)->m_wFlags & LineFlag::Changed) != 0);
    return out;
}

/// Bytes taken from the document's line heaps.
int64_t HeapBytesTaken(CTestDoc& doc)
{
    int64_t bytes = 0;
    for (const CTextHeap* heap : doc.m_aHeaps)
        for (const CVirtualMap* block : heap->m_apBlocks)
            bytes += block->m_pCur - block->m_pBase;
    return bytes;
}

// Conversions that lengthen, shorten and keep lines, over whole documents, cells and
// multi-selections, one after the other on seeded documents and worker counts: with new
// lines written into the blocks of the lines replaced before them every step gives what
// fresh blocks give (status, count of changed lines, every line's text and change mark,
// the selections), every line points into the heaps, and the heaps give fewer bytes.
TEST(ConvertCodecs, NewLinesInReplacedBlocksEqualFreshBlocksOnSeededRuns)
{
    const CRun runs[] = {{EncodePercentUtf8},       {DecodePercentUtf8}, {EncodePercent, {}, 0, 932},
                         {DecodePercent, {}, 0, 932}, {0x10000},           {0x10002},
                         {1},                        {12},                {EncodeBase64Utf8},
                         {DecodeBase64Utf8}};
    const int64_t reusedBefore = g_nConvertReusedBytes.load();
    int64_t fewer = 0;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const std::vector<std::u16string> lines = SeededMixedLines(rng, int(40 + rng() % 260));
        const int workers = std::vector<int>{1, 2, 4, 15}[rng() % 4];
        CModeScope modes;
        CConvertDoc reuse, fresh;
        for (CConvertDoc* d : {&reuse, &fresh}) {
            ASSERT_TRUE(d->Fill(EStore::Memory, lines));
            d->doc.m_nCsvMode = modes.AddMode(Comma());
            d->doc.m_nConvertSlotsForTest = workers;
            d->doc.m_nConvertMinItemsForTest = 2;
        }
        for (int step = 0; step < 10; ++step) {
            const CRun& run = runs[rng() % std::size(runs)];
            const int scope = run.id == EncodeBase64Utf8 || run.id == DecodeBase64Utf8 ? 1 : int(rng() % 3) == 0 ? 2 : 0;
            SCOPED_TRACE("step " + std::to_string(step) + " id " + std::to_string(run.id) + " scope " +
                         std::to_string(scope));
            std::vector<CSel> sels[2];
            if (scope == 2)
                for (int64_t y = reuse.doc.GetLineCount() - 1; y >= 0; --y) {
                    const int32_t n = reuse.doc.GetLineLength(y, true);
                    if (n > 0 && rng() % 3 != 0) {
                        const int32_t s = int32_t(rng() % uint32_t(n));
                        sels[0].push_back(OneLineSel(y, s, n, s));
                    }
                }
            sels[1] = sels[0];
            ov::HRESULT status[2] = {};
            long changed[2] = {};
            for (int k = 0; k < 2; ++k) {
                const CFreshBlocks road(k == 1);
                CConvertDoc& d = k == 0 ? reuse : fresh;
                status[k] = scope == 1   ? ConvertDoc(d, run, changed[k], nullptr, 0, 6)
                            : scope == 2 ? ConvertDoc(d, run, changed[k], sels[k].empty() ? nullptr : &sels[k])
                                         : ConvertDoc(d, run, changed[k]);
            }
            ASSERT_EQ(status[0], status[1]);
            ASSERT_EQ(changed[0], changed[1]);
            ASSERT_EQ(LinesAndMarks(reuse), LinesAndMarks(fresh));
            for (size_t i = 0; i < sels[0].size(); ++i) {
                ASSERT_EQ(sels[0][i].m_nEndPos, sels[1][i].m_nEndPos) << i;
                ASSERT_EQ(sels[0][i].m_nCaretPos, sels[1][i].m_nCaretPos) << i;
            }
            ASSERT_TRUE(reuse.doc.VerifyAllValidPtr());
        }
        const int64_t taken = HeapBytesTaken(reuse.doc), takenFresh = HeapBytesTaken(fresh.doc);
        EXPECT_LE(taken, takenFresh);
        fewer += taken < takenFresh ? 1 : 0;
    }
    EXPECT_GT(g_nConvertReusedBytes.load(), reusedBefore);
    EXPECT_GT(fewer, 8);
}

// The heaps' room running out at every point of a run that writes new lines into the blocks
// of the lines replaced before them (no pages, no disk to add a block), on one worker and
// four: the run fails as out of memory or converts everything, every line holds its old text
// or its new one marked changed, every line points into the heaps, and with memory back the
// same run over what is left gives the whole document converted.
TEST(ConvertCodecs, ReplacedBlocksAndLinesFindingNoRoomAtAnyPointKeepOldOrNewText)
{
    std::mt19937 rng(41);
    const std::vector<std::u16string> lines = SeededMixedLines(rng, 160);
    std::vector<std::u16string> expected;
    {
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, lines));
        long changed = 0;
        ASSERT_EQ(ConvertDoc(d, {EncodePercentUtf8}, changed), 0);
        expected = d.Lines();
    }
    int failed = 0, done = 0;
    for (int workers : {1, 4}) {
        for (int64_t room = 0; room <= 400000; room = room < 64 ? room + 16 : room * 3 / 2) {
            SCOPED_TRACE("workers " + std::to_string(workers) + " room " + std::to_string(room));
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(EStore::Memory, lines));
            d.doc.m_nConvertSlotsForTest = workers;
            d.doc.m_nConvertMinItemsForTest = 2;
            long changed = 0;
            ov::HRESULT status = 0;
            status = PercentEncodeInRoom(d, room, changed);
            ASSERT_TRUE(status == 0 || status == ov::HRESULT(0x8007000Eu)) << status;
            (status == 0 ? done : failed) += 1;
            for (int64_t y = 0; y < d.doc.GetLineCount(); ++y) {
                const bool marked = (d.doc.RecordAt(y)->m_wFlags & LineFlag::Changed) != 0;
                const std::u16string text = d.doc.TextOf(y);
                ASSERT_TRUE(text == lines[size_t(y)] || (text == expected[size_t(y)] && marked)) << "line " << y;
                if (status == 0) {
                    ASSERT_EQ(text, expected[size_t(y)]) << "line " << y;
                }
            }
            ASSERT_TRUE(d.doc.VerifyAllValidPtr());
            ASSERT_GE(ConvertDoc(d, {EncodePercentUtf8}, changed), 0);
            // With memory back every line converts: those converted before once more, the rest
            // for the first time; none keeps its old text but those that encode to themselves.
            for (int64_t y = 0; y < d.doc.GetLineCount(); ++y) {
                if (d.doc.TextOf(y) != expected[size_t(y)]) {
                    ASSERT_NE(d.doc.TextOf(y), lines[size_t(y)]) << "line " << y << " left unconverted";
                }
            }
        }
    }
    EXPECT_GT(failed, 4);
    EXPECT_GT(done, 0);
}

}  // namespace
