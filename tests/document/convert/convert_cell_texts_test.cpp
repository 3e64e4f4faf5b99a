// The text conversions over selected cells (case, width, normalization, references, escapes,
// Base64) through the convert driver: each cell's text is converted on its own, and the
// separators between the cells and the quotes that delimit quoted cells stay as they are,
// in every storage; cases as a table and a seeded model check against a reference that
// converts each cell's text as a line of its own.

#include "core/document/cells/cell_scan.h"
#include "tests/document/convert/convert_doc.h"
#include "tests/support/csv/test_modes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

constexpr uint32_t FullWidthId = 2, HalfWidthId = 3, UpperId = 1, CapitalizeId = 4;
constexpr uint32_t EntityRefsId = 0x10001, DecodeBase64Utf8Id = 0x1000A, EncodeBase64Utf8Id = 0x1000C;

CSV Plain(const char16_t* sep) { return TestMode(sep, false, false, false); }
CSV Quoted() { return TestMode(u",", true, false, false); }
CSV Escaped() { return TestMode(u",", false, false, true); }

bool Latin1Only(const std::u16string& text)
{
    for (char16_t c : text)
        if (c > 0xFF)
            return false;
    return true;
}

struct CCellTextCase {
    const char* name;
    CSV mode;
    uint32_t id;
    std::u16string line;
    int32_t first, last;
    std::u16string after;  // the line itself when nothing changes
};

TEST(ConvertCellTexts, SeparatorsAndTheQuotesOfQuotedCellsStay)
{
    const CCellTextCase cases[] = {
        {"full width of two cells", Plain(u","), FullWidthId, u"ab,cd,ef", 0, 1, u"\uFF41\uFF42,\uFF43\uFF44,ef"},
        {"full width to a short line's end", Plain(u","), FullWidthId, u"ab,cd", 1, 5, u"ab,\uFF43\uFF44"},
        {"full width past a line's cells", Plain(u","), FullWidthId, u"ab,cd", 2, 3, u"ab,cd"},
        {"upper case of three cells", Plain(u","), UpperId, u"a,b,c", 0, 2, u"A,B,C"},
        {"capitalize starts each cell", Plain(u","), CapitalizeId, u"ab cd,ef", 0, 1, u"Ab Cd,Ef"},
        {"a separator of two units", Plain(u"||"), FullWidthId, u"ab||cd", 0, 1, u"\uFF41\uFF42||\uFF43\uFF44"},
        {"tab-separated cells", Plain(u"\t"), FullWidthId, u"a\tb", 0, 1, u"\uFF41\t\uFF42"},
        // A cell's own text turned into the separator is the user's content.
        {"half width of a full-width comma", Plain(u","), HalfWidthId, u"\uFF41\uFF0C\uFF42,\uFF43", 0, 0,
         u"a,b,\uFF43"},
        {"quoted cells keep their quotes", Quoted(), FullWidthId, u"\"a,b\",c", 0, 1,
         u"\"\uFF41\uFF0C\uFF42\",\uFF43"},
        {"one quoted cell keeps its quotes", Quoted(), FullWidthId, u"\"a\",b", 0, 0, u"\"\uFF41\",b"},
        {"references inside quotes", Quoted(), EntityRefsId, u"\"a<b\",c", 0, 1, u"\"a&lt;b\",c"},
        {"a cell open to the next line keeps its quote", Quoted(), FullWidthId, u"x,\"ab", 1, 1,
         u"x,\"\uFF41\uFF42"},
        {"a separator after a backslash is the cell's", Escaped(), UpperId, u"a\\,b,c", 0, 1, u"A\\,B,C"},
        {"Base64 inside quotes", Quoted(), DecodeBase64Utf8Id, u"\"YSxi\",x", 0, 0, u"\"a,b\",x"},
        {"Base64 of quoted cells", Quoted(), EncodeBase64Utf8Id, u"\"a,b\",x", 0, 1, u"\"YSxi\",eA=="},
    };
    for (EStore store : AllStores) {
        for (const CCellTextCase& c : cases) {
            if (store == EStore::Latin1 && !Latin1Only(c.line))
                continue;
            SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.name);
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, {c.line, u"z"}));
            d.doc.m_nCsvMode = modes.AddMode(c.mode);
            CPointU end{0, 0};
            long changed = 0;
            const ov::HRESULT status = d.Convert(c.id, {0, 0}, end, changed, nullptr, c.first, c.last);
            EXPECT_EQ(status, c.after == c.line ? 1 : 0);
            EXPECT_EQ(d.doc.TextOf(0), c.after);
            EXPECT_EQ(d.doc.TextOf(1), u"z");
            EXPECT_EQ(changed, c.after == c.line ? 0 : 1);
        }
    }
}

// ---- Model check -------------------------------------------------------------------------

/// The text of a cell without the quotes that delimit it (quoted modes): the opening quote,
/// and the first quote after it that is not doubled with everything behind it.
std::pair<size_t, size_t> RefCellText(const CSV& mode, const std::u16string& line, size_t begin, size_t end)
{
    const bool quoting = !mode.m_bEscape && (mode.m_bAllowDelimiter || mode.m_bAllowNL);
    if (!quoting || begin >= end || line[begin] != mode.m_chQ)
        return {begin, end};
    size_t at = begin + 1;
    while (at < end) {
        if (line[at] == mode.m_chQ) {
            if (at + 1 < end && line[at + 1] == mode.m_chQ) {
                at += 2;
                continue;
            }
            return {begin + 1, at};
        }
        ++at;
    }
    return {begin + 1, end};
}

/// The id's conversion of text as a whole line of a document of its own (unchanged when the
/// conversion changes nothing).
std::u16string RefConvertText(uint32_t id, const std::u16string& text)
{
    if (text.empty())
        return text;
    CConvertDoc one;
    if (!one.Fill(EStore::Memory, {text}))
        return u"?";
    long changed = 0;
    CPointU end{int32_t(text.size()), 0};
    // The Base64 ids convert selections only: the whole line as one selection.
    std::vector<CSel> sels{OneLineSel(0, 0, int32_t(text.size()), int32_t(text.size()))};
    const bool base64 = id >= 0x10009 && id <= 0x1000C;
    const ov::HRESULT status = base64 ? one.Convert(id, {0, 0}, end, changed, &sels) : one.ConvertAll(id, changed);
    return status == 0 ? one.doc.TextOf(0) : text;
}

/// One line under a conversion of cells first..last; false when unchanged.
bool RefCellTextsLine(uint32_t id, const CSV& mode, std::u16string& line, int32_t first, int32_t last)
{
    std::vector<CCellRange> cells;
    ScanCellRanges(mode, line.data(), int32_t(line.size()), false, cells, nullptr, nullptr);
    if (line.empty() || first >= int32_t(cells.size()))
        return false;
    const int32_t top = std::min<int32_t>(last, int32_t(cells.size()) - 1);
    bool changed = false;
    for (int32_t c = top; c >= first; --c) {
        const auto [s, e] = RefCellText(mode, line, size_t(cells[size_t(c)].first), size_t(cells[size_t(c)].second));
        const std::u16string text = line.substr(s, e - s), out = RefConvertText(id, text);
        if (out != text) {
            line.replace(s, e - s, out);
            changed = true;
        }
    }
    return changed;
}

std::vector<std::u16string> SeededLines(std::mt19937& rng, int count, const std::u16string& sep, int kind,
                                        bool latin1)
{
    static const char16_t* const Words[] = {u"alpha", u"Be ta", u"", u"x<y", u"\u00e9t\u00e9", u"a$b",
                                            u"\uFF21\uFF42", u"\uFF0C", u"YWI="};
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        const int cells = int(rng() % 6);
        for (int c = 0; c < cells; ++c) {
            if (c)
                line += sep;
            const int pick = int(rng() % 11);
            if (kind == 1 && pick == 9)
                line += u"\"q" + sep + u"q\"";
            else if (kind == 1 && pick == 10)
                line += u"\"s \"\"t\"\"\"";
            else if (kind == 2 && pick >= 9)
                line += u"e\\" + sep + u"e";
            else
                line += Words[size_t(pick) % (latin1 ? 6 : 9)];
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(ConvertCellTextsModel, EveryStorageAndModeAgainstTheReference)
{
    struct CMode {
        const char* name;
        CSV mode;
        std::u16string sep;
        int kind;  // 0 plain, 1 quoted, 2 escape
    };
    const CMode modes[] = {{"comma", Plain(u","), u",", 0},
                           {"two units", Plain(u";;"), u";;", 0},
                           {"quoted", Quoted(), u",", 1},
                           {"escape", Escaped(), u",", 2}};
    const uint32_t ids[] = {0, UpperId, FullWidthId, HalfWidthId, CapitalizeId, 6, EntityRefsId, 0x10004,
                            EncodeBase64Utf8Id};
    std::mt19937 rng(20270103);
    for (EStore store : AllStores) {
        for (const CMode& m : modes) {
            for (uint32_t id : ids) {
                SCOPED_TRACE(std::string(StoreName(store)) + " " + m.name + " id " + std::to_string(id));
                std::vector<std::u16string> ref = SeededLines(rng, 40, m.sep, m.kind, store == EStore::Latin1);
                CModeScope scope;
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(store, ref));
                const std::string bytes = FileBytes(d);
                d.doc.m_nCsvMode = scope.AddMode(m.mode);
                d.doc.m_nConvertSlotsForTest = 3;
                d.doc.m_nConvertMinItemsForTest = 2;
                const int32_t first = int32_t(rng() % 3), last = first + int32_t(rng() % 3);
                long refChanged = 0;
                for (std::u16string& line : ref)
                    refChanged += RefCellTextsLine(id, m.mode, line, first, last);
                CPointU end{0, int64_t(ref.size()) - 1};
                long changed = 0;
                const ov::HRESULT status = d.Convert(id, {0, 0}, end, changed, nullptr, first, last);
                EXPECT_EQ(status, refChanged ? 0 : 1);
                EXPECT_EQ(changed, refChanged);
                ASSERT_EQ(d.Lines(), ref) << "columns " << first << " to " << last;
                EXPECT_TRUE(d.doc.VerifyAllValidPtr());
                EXPECT_EQ(FileBytes(d), bytes);  // the source file is never written
            }
        }
    }
}

}  // namespace
