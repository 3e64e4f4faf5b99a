// Row layout of one line: one table of cases run through all eight instances (device units
// or columns, double or whole numbers, clusters or single units), the reuse of rows after
// an edit, and the row queries.

#include "core/document/layout/char_cluster.h"
#include "core/document/layout/wrap_layout.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct CSetup {
    const char* name;
    bool measured;  // device units (proportional tables) or columns
    bool direct;    // fractional widths
    bool cluster;   // general line or simple line
};

const CSetup Setups[] = {
    {"device_double_cluster", true, true, true},   {"device_double_simple", true, true, false},
    {"device_int_cluster", true, false, true},     {"device_int_simple", true, false, false},
    {"columns_double_cluster", false, true, true}, {"columns_double_simple", false, true, false},
    {"columns_int_cluster", false, false, true},    {"columns_int_simple", false, false, false},
};

class CWrapDoc {
public:
    explicit CWrapDoc(const CSetup& setup) : m_setup(setup), m_savedDirect(g_HostSettings.m_bUseDirectWrite)
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        CCustomizeInfo& info = m_config.m_CustomizeInfo;
        info.m_nTabSpace = 4;
        info.m_bWordWrap = false;
        info.m_bKinsokuWrap = false;
        info.m_szKinsokuBegin[0] = info.m_szKinsokuEnd[0] = 0;
        info.m_szPrefix[0] = 0;
        info.m_bWrapIndent = 0;
        m_doc.m_pConfig = &m_config;
        m_doc.m_byWrapMode = 1;
        m_doc.m_bCheckChars = true;
        m_doc.m_nMaxLineWidth = 100;
        g_HostSettings.m_bUseDirectWrite = setup.direct;
        if (setup.measured) {
            CCharsetInfo& widths = m_doc.m_CharsetInfo;
            widths.m_dCellWidth = widths.m_dColumnUnit = 2;
            for (uint32_t c = 0; c < 65536; ++c)
                widths.SetUnitWidth(char16_t(c), float((c < 161 ? 1 : g_abCharWidth[c]) * 2));
            widths.m_bProportional = 1;
        }
    }
    ~CWrapDoc() { g_HostSettings.m_bUseDirectWrite = m_savedDirect; }

    CStrLine* Line(const std::u16string& text)
    {
        m_doc.AppendLines({text});
        CStrLine* rec = m_doc.RecordAt(m_doc.GetLineCount() - 1);
        rec->m_pText->m_byCharFlags = m_setup.cluster ? 2 : 1;
        return rec;
    }
    std::vector<int32_t> Rows(CStrLine* rec)
    {
        std::vector<int32_t> rows;
        for (int64_t r = 1; r < rec->GetLines2(&m_doc); ++r)
            rows.push_back(rec->GetRetPos(&m_doc, r));
        return rows;
    }

    CSetup m_setup;
    bool m_savedDirect;
    CConfigCore m_config;
    CTestDoc m_doc;
    CMarkdownData m_markdown;
};

struct CWrapCase {
    const char* name;
    std::u16string text;
    int32_t width;
    std::function<void(CWrapDoc&)> tweak;
    std::vector<int32_t> rows;
    bool clusterOnly;
};

void WordWrap(CWrapDoc& d)
{
    d.m_config.m_CustomizeInfo.m_bWordWrap = true;
}

const std::vector<CWrapCase>& WrapCases()
{
    static const std::vector<CWrapCase> cases = {
        {"exact_fit_stays_up", u"abcde", 5, nullptr, {}, false},
        {"one_over_goes_down", u"abcdef", 5, nullptr, {5}, false},
        {"word_moves_to_the_blank_before_it", u"hello world foo", 10, WordWrap, {6}, false},
        {"break_on_a_space_moves_the_word_too", u"hello world foo", 11, WordWrap, {6}, false},
        {"word_longer_than_the_row_is_cut", u"abcdefgh ij", 5, WordWrap, {5, 9}, false},
        {"break_before_wide_stays", u"ab\x6F22\x5B57", 4, WordWrap, {3}, false},
        {"opening_mark_at_row_end_moves_down", u"abc(de", 4,
         [](CWrapDoc& d) {
             d.m_config.m_CustomizeInfo.m_bKinsokuWrap = true;
             d.m_config.m_CustomizeInfo.m_szKinsokuEnd[0] = u'(';
         },
         {3}, false},
        {"closing_mark_at_row_start_stays_up", u"abc)de", 3,
         [](CWrapDoc& d) {
             d.m_config.m_CustomizeInfo.m_bKinsokuWrap = true;
             d.m_config.m_CustomizeInfo.m_szKinsokuBegin[0] = u')';
         },
         {4}, false},
        {"closing_mark_after_a_space_goes_down", u"ab )de", 3,
         [](CWrapDoc& d) {
             d.m_config.m_CustomizeInfo.m_bKinsokuWrap = true;
             d.m_config.m_CustomizeInfo.m_szKinsokuBegin[0] = u')';
         },
         {3}, false},
        {"face_moves_down_whole", u"abc^^de", 4,
         [](CWrapDoc& d) {
             d.m_config.m_CustomizeInfo.m_bFaceWrap = true;
             d.m_config.m_asFaces = {u"^^", std::u16string(17, u'c')};
         },
         {3}, false},
        {"quoted_line_wraps_at_the_quote_margin", u"> abcdefghijkl", 10,
         [](CWrapDoc& d) {
             std::char_traits<char16_t>::copy(d.m_config.m_CustomizeInfo.m_szPrefix, u"> ", 3);
             d.m_config.m_CustomizeInfo.m_nMarginQuote = 6;
         },
         {6, 12}, false},
        {"other_line_keeps_the_normal_margin", u"abcdefghijklmn", 10,
         [](CWrapDoc& d) {
             std::char_traits<char16_t>::copy(d.m_config.m_CustomizeInfo.m_szPrefix, u"> ", 3);
             d.m_config.m_CustomizeInfo.m_nMarginQuote = 6;
         },
         {10}, false},
        {"indent_never_below_8_base_widths", u"      abcdefghijklmnop", 10,
         [](CWrapDoc& d) { d.m_config.m_CustomizeInfo.m_bWrapIndent = 1; }, {10, 18}, false},
        {"editorconfig_5_counts_as_10", u"abcdefghijklmno", 40,
         [](CWrapDoc& d) {
             g_bUseEditorconfig = true;
             d.m_doc.m_EditConfig.m_nEcMaxLineLength = 5;
         },
         {10}, false},
        {"editorconfig_off_never_breaks", u"abcdefghijklmno", 10,
         [](CWrapDoc& d) {
             g_bUseEditorconfig = true;
             d.m_doc.m_EditConfig.m_nEcMaxLineLength = -1;
         },
         {}, false},
        {"markdown_table_line_has_no_array", u"abcdefghijklmno", 10,
         [](CWrapDoc& d) {
             d.m_markdown.m_aTables.push_back({0, 1, {4}, {}});
             d.m_doc.m_pMarkdown = &d.m_markdown;
         },
         {}, false},
        {"supplementary_never_split", u"abc\xD83D\xDE00" u"d", 4, nullptr, {3}, false},
        {"tab_to_its_stop", u"ab\tcdefgh", 8, nullptr, {7}, false},
        {"one_character_per_row_at_least", u"\x6F22\x5B57", 1, nullptr, {1}, false},
        {"jamo_sequence_stays_whole", u"\x1100\x1161\x11A8x", 1, [](CWrapDoc&) { g_bHangulJamo = 1; }, {3}, true},
        {"marks_stay_with_their_base", u"ab\x0301\x0302" u"cd", 2, nullptr, {4}, true},
    };
    return cases;
}

TEST(WrapLayoutTest, CasesInEveryInstance)
{
    for (const CSetup& setup : Setups) {
        SCOPED_TRACE(setup.name);
        for (const CWrapCase& c : WrapCases()) {
            if (c.clusterOnly && !setup.cluster)
                continue;
            SCOPED_TRACE(c.name);
            CWrapDoc d(setup);
            d.m_config.m_CustomizeInfo.m_nMarginNormal = c.width;
            if (c.tweak)
                c.tweak(d);
            CStrLine* rec = d.Line(c.text);
            rec->CalcRetPos(&d.m_doc, 0, 0);
            EXPECT_EQ(d.Rows(rec), c.rows);
            if (!d.m_doc.m_pMarkdown) {
                EXPECT_TRUE(d.m_doc.RecordAt(0)->m_wFlags & LineFlag::LayoutMark);
            }
            g_bUseEditorconfig = false;
            g_bHangulJamo = 0;
        }
    }
}

TEST(WrapLayoutTest, FixedWidthCutNeverSplitsAPair)
{
    const int savedLimit = g_nDisableCalcColor;
    g_bAssumeFixedWidthFont = true;
    g_nDisableCalcColor = 4;
    CWrapDoc d(Setups[3]);
    std::u16string text = u"abcdefghi";
    text += u"\xD83D\xDE00" u"xyz";
    CStrLine* rec = d.Line(text);
    const char16_t* p = rec->GetText();
    const char16_t* cut = NextRetPosDev<int64_t, false>(&d.m_doc, p, p + text.size(), 0, true, 20);
    EXPECT_EQ(cut - p, 9) << "ten units by count would end inside the pair";
    const char16_t* cut2 = NextRetPosDev<double, true>(&d.m_doc, p, p + text.size(), 0, true, 20.0);
    EXPECT_EQ(cut2 - p, 9);
    g_bAssumeFixedWidthFont = false;
    g_nDisableCalcColor = savedLimit;
}

TEST(WrapLayoutTest, RowKernelReportsTheWidthLeftWhenTheTextEnds)
{
    CWrapDoc d(Setups[0]);  // two device units a narrow cell
    const std::u16string text = u"ab\x6F22";
    const char16_t* p = text.c_str();
    double left = -1;
    EXPECT_EQ((NextRetPosDev<double, true>(&d.m_doc, p, p + 3, -1, false, 11.0, &left)), p + 3);
    EXPECT_EQ(left, 11.0 - 8);
    int64_t leftInt = -1;
    EXPECT_EQ(NextRetPosDevFixed<int64_t>(&d.m_doc, p, p + 3, 6, false), p + 2);
    EXPECT_EQ((NextRetPosDev<int64_t, false>(&d.m_doc, p, p + 2, -1, false, 6, &leftInt)), p + 2);
    EXPECT_EQ(leftInt, 2);
    EXPECT_EQ(NextRetPosDevUnicode<double>(&d.m_doc, p, p + 3, 8.0, false), p + 3) << "an exact fit stays";
}

TEST(WrapLayoutTest, LongRowJumpAgreesWithAFullScan)
{
    for (int s : {0, 2, 5}) {
        SCOPED_TRACE(Setups[s].name);
        CWrapDoc d(Setups[s]);
        std::u16string text(700000, u'a');
        for (size_t i = 0; i < text.size(); i += 97)
            text[i] = char16_t(0x6F22);
        CStrLine* rec = d.Line(text);
        const char16_t* p = rec->GetText();
        const double width = d.m_doc.m_CharsetInfo.m_bProportional ? 2.0 * 600000 : 600000;
        d.m_doc.m_dWrapFillRatio = 1.0;
        const char16_t* jumped = NextRetPosDev<double, true>(&d.m_doc, p, p + text.size(), 0, false, width);
        const char16_t* small = p;
        for (double x = 0; small < p + text.size();) {
            const double w = d.m_doc.m_CharsetInfo.m_pfWidthTable[*small];
            if (x + w > width)
                break;
            x += w;
            ++small;
        }
        if (d.m_doc.m_CharsetInfo.m_bProportional) {
            EXPECT_EQ(jumped - p, small - p);
            EXPECT_LT(d.m_doc.m_dWrapFillRatio.load(), 1.0) << "the ratio only falls";
        }
    }
}

TEST(WrapLayoutTest, AnEditKeepsTheRowsAboveTheRowAboveIt)
{
    CWrapDoc d(Setups[6]);
    d.m_config.m_CustomizeInfo.m_nMarginNormal = 6;
    d.m_config.m_CustomizeInfo.m_bWordWrap = true;
    CStrLine* rec = d.Line(u"aaaa bbbb cccc dddd eeee ffff");
    rec->CalcRetPos(&d.m_doc, 0, 0);
    ASSERT_EQ(d.Rows(rec), (std::vector<int32_t>{5, 10, 15, 20, 25}));

    // Row 0 changes in place; a layout from row 4 keeps rows 0 to 2 as they were.
    rec->m_pText->m_szText[4] = u'a';
    rec->CalcRetPos(&d.m_doc, 22, 0);
    EXPECT_EQ(d.Rows(rec), (std::vector<int32_t>{5, 10, 15, 20, 25}));
    rec->CalcRetPos(&d.m_doc, 0, 0);
    EXPECT_EQ(d.Rows(rec)[0], 6) << "a layout from the start sees the change";

    // Shrunk to two rows: the block, lowered to the kept rows, is reused when it has room.
    rec->CalcRetPos(&d.m_doc, 0, 0);
    rec->m_pText->m_szText[11] = 0;
    rec->SetBlockLength(11);
    const int32_t* before = rec->RetPosArray();
    ASSERT_NE(before, nullptr);
    rec->CalcRetPos(&d.m_doc, 10, 0);
    EXPECT_EQ(rec->GetLines2(&d.m_doc), 2);
    EXPECT_EQ(rec->RetPosArray(), before);

    // An edit in row 1 lays the whole line out again.
    rec->m_pText->m_szText[4] = u' ';
    rec->CalcRetPos(&d.m_doc, 6, 0);
    EXPECT_EQ(d.Rows(rec), (std::vector<int32_t>{5}));
}

// A line whose text begins with U+0000 is not empty: laid out again after an edit (from
// its start or from a row) it keeps the rows a line beginning with a letter has.
TEST(WrapLayoutTest, ALineBeginningWithANulKeepsItsRowsWhenLaidOutAgain)
{
    for (const CSetup& setup : Setups) {
        SCOPED_TRACE(setup.name);
        CWrapDoc d(setup);
        d.m_config.m_CustomizeInfo.m_nMarginNormal = 6;
        CStrLine* letter = d.Line(u"xaaaabbbbccccddddeeee");
        CStrLine* nul = d.Line(std::u16string(1, u'\0') + u"aaaabbbbccccddddeeee");
        letter->CalcRetPos(&d.m_doc, 0, 0);
        const std::vector<int32_t> rows = d.Rows(letter);
        ASSERT_GE(rows.size(), 2u);
        for (const int32_t from : {0, rows[0] + 1}) {
            nul->CalcRetPos(&d.m_doc, 0, 1);
            nul->CalcRetPos(&d.m_doc, from, 1);
            EXPECT_EQ(d.Rows(nul), rows) << "laid out from " << from;
        }
    }
}

// Hides each "**" as two zero-width spaces, keeping the length.
int32_t HideStars(CDocCore*, const char16_t* text, int32_t len, CLineBuf& buf, int64_t)
{
    std::u16string s(text, size_t(len));
    bool found = false;
    for (size_t at = s.find(u"**"); at != s.npos; at = s.find(u"**", at + 2)) {
        s[at] = s[at + 1] = 0x200B;
        found = true;
    }
    if (!found)
        return -1;
    char16_t* p = buf.GetBuf(len + 1);
    std::copy(s.begin(), s.end(), p);
    p[len] = 0;
    return len;
}

// Word wrap over a 70,000-unit line of units that each begin a cluster (lone low
// surrogates, selectors after a letter, both kinds mixed with letters) or of skin-tone
// modifiers or regional indicators (which pair from the start of their run) steps back over each
// cluster a bounded number of times: the work of the backward cluster step grows with the
// line, not with its square.
TEST(WrapLayoutTest, WordWrapOverLongRunsOfLoneUnitsStaysLinear)
{
    struct CRun {
        const char* name;
        std::u16string text;
        uint64_t stepsPerUnit;
    };
    std::u16string mixed, tones = u"\xD83D\xDC4D", indicators;
    for (int i = 0; i < 35000; ++i) {
        tones += u"\xD83C\xDFFD";
        indicators += u"\xD83C\xDDE6";
    }
    for (int i = 0; i < 70000; ++i)
        mixed += (i % 7 == 3) ? u'x' : (i % 2 ? char16_t(0xDC00) : char16_t(0xFE0F));
    const CRun runs[] = {
        {"lone_low_surrogates", std::u16string(70000, char16_t(0xDC00)), 4},
        {"selectors_after_a_letter", u"a" + std::u16string(69999, char16_t(0xFE0F)), 4},
        {"mixed", mixed, 4},
        // These count their run back a bounded number of code points per step.
        {"skin_tones_after_a_base", tones, 40},
        {"regional_indicators", indicators, 40},
    };
    for (const CSetup& setup : Setups) {
        if (!setup.cluster)
            continue;
        for (const CRun& run : runs) {
            SCOPED_TRACE(std::string(setup.name) + " " + run.name);
            CWrapDoc d(setup);
            d.m_config.m_CustomizeInfo.m_bWordWrap = true;
            d.m_config.m_CustomizeInfo.m_bKinsokuWrap = true;
            d.m_doc.m_nMaxLineWidth = 80;
            CStrLine* rec = d.Line(run.text);
            const uint64_t before = PrevClusterSteps();
            rec->CalcRetPos(&d.m_doc, 0, 0);
            const uint64_t steps = PrevClusterSteps() - before;
            // Selectors measure nothing in device units, so only some lines wrap often.
            EXPECT_GE(rec->GetLines2(&d.m_doc), 2);
            // A rescan from the line start per step would take about n * n / 2 steps.
            EXPECT_LE(steps, run.stepsPerUnit * run.text.size()) << steps << " steps";
        }
    }
}

TEST(WrapLayoutTest, MarkdownLinesAreLaidOutWithTheirMarkupHidden)
{
    for (int s : {0, 2}) {
        SCOPED_TRACE(Setups[s].name);
        CWrapDoc d(Setups[s]);
        d.m_doc.m_CharsetInfo.SetUnitWidth(0x200B, 0);
        d.m_config.m_CustomizeInfo.m_nMarginNormal = 4;
        CStrLine* rec = d.Line(u"**abcd**ef");
        rec->CalcRetPos(&d.m_doc, 0, 0);
        EXPECT_EQ(d.Rows(rec), (std::vector<int32_t>{4, 8}));
        d.m_doc.m_pMarkdown = &d.m_markdown;
        d.m_doc.m_pfnHideMarkdown = HideStars;
        rec->CalcRetPos(&d.m_doc, 0, 0);
        EXPECT_EQ(d.Rows(rec), (std::vector<int32_t>{6}));
        EXPECT_EQ(std::u16string(rec->GetText()), u"**abcd**ef") << "the line's own text is untouched";
    }
}

TEST(WrapLayoutTest, RowQueries)
{
    CWrapDoc d(Setups[7]);
    d.m_config.m_CustomizeInfo.m_nMarginNormal = 4;
    CStrLine* rec = d.Line(u"abcdefghij");
    rec->CalcRetPos(&d.m_doc, 0, 0);
    ASSERT_EQ(d.Rows(rec), (std::vector<int32_t>{4, 8}));
    EXPECT_EQ(rec->GetLines(&d.m_doc), 3);
    EXPECT_EQ(rec->GetRetPos(&d.m_doc, 0), 0);
    EXPECT_EQ(rec->GetRetPos(&d.m_doc, 3), -1);
    EXPECT_EQ(rec->GetEndPos(&d.m_doc, 0, true), 4);
    EXPECT_EQ(rec->GetEndPos(&d.m_doc, 0, false), 3);
    EXPECT_EQ(rec->GetEndPos(&d.m_doc, 2, false), 10);
    EXPECT_EQ(rec->GetEndPos(&d.m_doc, 5, true), -1);
    EXPECT_EQ(rec->GetEndPos(&d.m_doc, -1, true), 0);
    int32_t row = -1;
    EXPECT_EQ(rec->PosToPrevRetPos(&d.m_doc, 4, true, &row), 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(rec->PosToPrevRetPos(&d.m_doc, 4, false, &row), 4);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(rec->PosToPrevRetPos(&d.m_doc, 99, false, &row), 8);
    EXPECT_EQ(rec->PosToString(&d.m_doc, 5, false, 0), u"fgh");
    EXPECT_EQ(rec->PosToString(&d.m_doc, 9, false, 0), u"j");
    EXPECT_EQ(rec->PosToViewLine(&d.m_doc, 6, false, false, 0, &row), 2);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(rec->DevToPosFixed(&d.m_doc, rec->GetText(), 10, 3, 1, 0, 0), 7);
    EXPECT_EQ(rec->DevToPosFixed(&d.m_doc, rec->GetText(), 10, 0, 0, 0, 0), 0);

    CStrLine* empty = d.Line(u"");
    empty->CalcRetPos(&d.m_doc, 0, 1);
    EXPECT_EQ(empty->GetLines2(&d.m_doc), 1);
    EXPECT_EQ(empty->GetRetPos(&d.m_doc, 0), 0);

    d.m_doc.m_byWrapMode = 0;
    rec->CalcRetPos(&d.m_doc, 0, 0);
    EXPECT_EQ(rec->GetLines2(&d.m_doc), 1) << "no array when the document does not wrap";
}

TEST(WrapLayoutTest, WidthOfEachViewLine)
{
    CWrapDoc d(Setups[7]);
    d.m_config.m_CustomizeInfo.m_nMarginNormal = 4;
    d.m_doc.AppendLines({u"abcdefghij", u"x\ty"});
    for (int64_t line = 0; line < 2; ++line)
        d.m_doc.RecordAt(line)->CalcRetPos(&d.m_doc, 0, line);
    d.m_doc.SetViewLines(0, 2, -1, false);
    const int32_t expected[] = {4, 4, 2, 4, 1, 0};
    for (int64_t view = 0; view < 6; ++view)
        EXPECT_EQ(d.m_doc.GetLineWidth(view), expected[view]) << "view line " << view;
}

TEST(WrapLayoutTest, ViewColumnToPosition)
{
    CWrapDoc d(Setups[6]);
    d.m_config.m_CustomizeInfo.m_nMarginNormal = 12;
    d.m_config.m_CustomizeInfo.m_bWrapIndent = 1;
    CStrLine* rec = d.Line(u"    abcdefghijklmnopqrstuvwx");
    rec->CalcRetPos(&d.m_doc, 0, 0);
    ASSERT_EQ(d.Rows(rec), (std::vector<int32_t>{12, 20}));
    const char16_t* text = rec->GetText();
    EXPECT_EQ(rec->DevToPosUnicode(&d.m_doc, text, 28, 0, 0, 0, 0), 0);
    EXPECT_EQ(rec->DevToPosUnicode(&d.m_doc, text, 28, 4, 1, 0, 0), 12) << "the indent comes first";
    EXPECT_EQ(rec->DevToPosUnicode(&d.m_doc, text, 28, 6, 1, 0, 0), 14);
    EXPECT_EQ(rec->DevToPosFixed(&d.m_doc, text, 28, 6, 1, 0, 0), 14);
    EXPECT_EQ(rec->DevToPosUnicode(&d.m_doc, text, 28, 13, 2, 0, 0), 28);
    d.m_config.m_CustomizeInfo.m_bVirtualSpace = true;
    EXPECT_EQ(rec->DevToPosUnicode(&d.m_doc, text, 28, 15, 2, 0, 0), 28 + 3);
    EXPECT_EQ(rec->DevToPosUnicode(&d.m_doc, text, 28, 1, 7, 0, 0), 28) << "no such row";
}

// A column past the text of a row before the line's last is that row's end, also when the
// rest of the line would fit the column (the kernel measures on to the line's end) and with
// virtual space on: never the line's end on a row below.
TEST(WrapLayoutTest, AColumnPastARowsTextIsTheRowsEnd)
{
    CWrapDoc d(Setups[6]);
    d.m_config.m_CustomizeInfo.m_nMarginNormal = 10;
    d.m_config.m_CustomizeInfo.m_bWordWrap = true;
    CStrLine* rec = d.Line(u"abcdefgh ab cd");
    rec->CalcRetPos(&d.m_doc, 0, 0);
    ASSERT_EQ(d.Rows(rec), (std::vector<int32_t>{9}));
    const char16_t* text = rec->GetText();
    struct CColumnCase {
        const char* name;
        int32_t column;
        int64_t row;
        bool virtualSpace;
        int64_t want;
    };
    const CColumnCase cases[] = {
        {"inside the first row", 3, 0, false, 3},
        {"past the first row's text, the rest fits", 9, 0, false, 9},
        {"far past the first row's text", 40, 0, false, 9},
        {"far past the first row's text, virtual space", 40, 0, true, 9},
        {"past the last row's text", 40, 1, false, 14},
        {"past the last row's text, virtual space", 40, 1, true, 14 + 35},
    };
    for (const CColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        d.m_config.m_CustomizeInfo.m_bVirtualSpace = c.virtualSpace;
        EXPECT_EQ(rec->DevToPosUnicode(&d.m_doc, text, 14, c.column, c.row, 0, 0), c.want);
        EXPECT_EQ(rec->DevToPosFixed(&d.m_doc, text, 14, c.column, c.row, 0, 0), c.want);
    }
    d.m_config.m_CustomizeInfo.m_bVirtualSpace = false;
}

TEST(WrapLayoutTest, WholeRangeLayoutTakesItsOwnWidthAndRules)
{
    CWrapDoc d(Setups[4]);
    d.m_config.m_CustomizeInfo.m_nMarginNormal = 40;
    CStrLine* rec = d.Line(u"hello world foo");
    rec->CalcRetPosSub(&d.m_doc, 0, false, 10.0, true, false, false);
    EXPECT_EQ(d.Rows(rec), (std::vector<int32_t>{6}));
    rec->CalcRetPosSub(&d.m_doc, 0, false, 10.0, false, false, false);
    EXPECT_EQ(d.Rows(rec), (std::vector<int32_t>{10}));
}

TEST(WrapLayoutTest, CanWrapAndWrapTemp)
{
    CWrapDoc d(Setups[7]);
    EXPECT_TRUE(d.m_doc.CanWrap());
    EXPECT_EQ(d.m_doc.WrapTemp(0), 1);
    EXPECT_EQ(d.m_doc.m_byWrapMode, 0);
    EXPECT_EQ(d.m_doc.WrapTemp(2), 0);
    EXPECT_EQ(d.m_doc.m_byWrapMode, 2);
    d.m_doc.m_nCsvMode = 1;
    EXPECT_FALSE(d.m_doc.CanWrap());
    d.m_doc.WrapTemp(0);
    EXPECT_EQ(d.m_doc.WrapTemp(1), 0) << "no wrapping in a separated-values mode";
    EXPECT_EQ(d.m_doc.m_byWrapMode, 0);
    d.m_doc.m_nCsvMode = 0;
    d.m_doc.m_nFileCodePage = 65540;
    EXPECT_FALSE(d.m_doc.CanWrap());
}

}  // namespace
