// Document settings and capability queries: configuration answers with `.editorconfig`
// overrides, the lines a search pattern may span, save and language-server permissions,
// find highlights, Markdown selection trimming and the layout queries.

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_doc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include <sys/resource.h>

namespace {

// Checks the answers a document gives from its configuration and its own state, and a few
// operations that change that state. The fixture ties one default configuration to one document by
// pointer, so a field set through Info() is seen by the document's next query. Two process-wide
// globals also feed the answers; tests set them as they need, and TearDown turns them off so that
// a later test does not inherit them. Several tests run a chain of checks on the same document,
// where a value set for one check stays in force for the next unless it is reset.
class DocSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_doc.m_pConfig = &m_config;
    }
    void TearDown() override
    {
        g_bUseEditorconfig = false;
        g_nLinesSearch = 0;
    }
    CCustomizeInfo& Info() { return m_config.m_CustomizeInfo; }

    // Declared ahead of the document that points to it, so it is destroyed after that document.
    CConfigCore m_config;
    CTestDoc m_doc;
};

TEST_F(DocSettingsTest, MarginAndWrapModeWithEditorconfig)
{
    struct CCase {
        const char* name;
        bool useEc;
        int32_t ecLength;
        int32_t marginNormal;
        int32_t margin;
        uint8_t mode;
        bool ecSet;
    };
    // Both sources share a floor of 10: a configured 3 and an editorconfig 5 each come out as 10.
    // An editorconfig length of -1 lifts the limit, giving INT32_MAX and mode 0, and still counts
    // as set. A length of 0 means not given, so the configured 70 and mode 2 answer.
    const CCase cases[] = {
        {"configured_3_gives_10", false, 0, 3, 10, 2, false},
        {"configured_80", false, 0, 80, 80, 2, false},
        {"editorconfig_5_gives_10_and_mode_1", true, 5, 80, 10, 1, true},
        {"editorconfig_off", true, -1, 80, INT32_MAX, 0, true},
        {"editorconfig_120", true, 120, 80, 120, 1, true},
        {"editorconfig_not_given", true, 0, 70, 70, 2, false},
        {"editorconfig_unused", false, 5, 70, 70, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_bUseEditorconfig = c.useEc;
        m_doc.m_EditConfig.m_nEcMaxLineLength = c.ecLength;
        Info().m_nMarginNormal = c.marginNormal;
        // The configured mode stays 2 in every case, so an answer of 1 or 0 can come only from the
        // editorconfig length.
        Info().m_nWrapMode = 2;
        EXPECT_EQ(m_doc.GetConfigMargin(false), c.margin);
        EXPECT_EQ(m_doc.GetConfigWrapMode(), c.mode);
        EXPECT_EQ(m_doc.IsECLineLengthSet(), c.ecSet);
    }
}

// The overrides pile up on one document, and each check reads the setting whose field was changed
// just before it. Once trimming is given, 2 answers 1 and 1 answers 0, so the configured byte 3 no
// longer shows through.
TEST_F(DocSettingsTest, OtherEditorconfigOverrides)
{
    Info().m_byteDeleteSpaceEnd = 3;
    Info().m_nCrLfWrite = 1;
    Info().m_bInsertSpacesTab = false;
    g_bUseEditorconfig = true;
    EXPECT_EQ(m_doc.GetConfigDeleteSpaceEnd(), 3) << "not given: the whole configured byte";
    m_doc.m_EditConfig.m_nEcTrimTrailing = 2;
    EXPECT_EQ(m_doc.GetConfigDeleteSpaceEnd(), 1);
    m_doc.m_EditConfig.m_nEcTrimTrailing = 1;
    EXPECT_EQ(m_doc.GetConfigDeleteSpaceEnd(), 0);
    // The trimming override is already in force here and must not disturb the line end answer,
    // which is still the configured one.
    EXPECT_EQ(m_doc.GetConfigCrLfWrite(), 1);
    m_doc.m_EditConfig.m_byEcEndOfLine = 2;
    EXPECT_EQ(m_doc.GetConfigCrLfWrite(), 2);
    m_doc.m_EditConfig.m_nEcIndentStyle = 2;
    EXPECT_TRUE(m_doc.IsInsertTabSpace());
    m_doc.m_EditConfig.m_nEcFinalNewline = 2;
    EXPECT_TRUE(m_doc.GetConfigEnsureFinalNL());
    m_doc.m_EditConfig.m_nEcTabWidth = 3;
    EXPECT_EQ(m_doc.GetConfigTabSpace(), 3);
}

TEST_F(DocSettingsTest, LinesASearchPatternMaySpan)
{
    constexpr uint64_t Regex = 0x100, NumberRange = 0x100000000000ull;
    // A hundred records leave room for the small counts below, since the answer is capped by the
    // number of records.
    m_doc.AppendLines(std::vector<std::u16string>(100, u"x"));
    struct CCase {
        const char* name;
        std::u16string pattern;
        uint64_t flags;
        int linesSearch;
        int64_t count;
    };
    // CR LF counts as one break, raw or as regex escapes, while a CR and an LF with text between
    // them count as two. Escapes count only under the regex flag, and a doubled backslash uses up
    // the second one, so the n after it is a plain letter. The global adds its lines on top: one
    // break plus 3 gives 4.
    const CCase cases[] = {
        {"crlf_counts_once", u"a\r\nb", 0, 0, 1},
        {"cr_and_lf_apart", u"a\rb\nc", 0, 0, 2},
        {"escaped_r_n_count_once", u"a\\r\\nb", Regex, 3, 1 + 3},
        {"two_R_spellings", u"\\R\\R", Regex, 0, 2},
        {"hex_spellings", u"a\\x0Ab\\x{0d}", Regex, 0, 2},
        {"escaped_backslash_is_no_newline", u"\\\\n", Regex, 0, 0},
        {"raw_lf_in_regex", u"a\nb", Regex, 0, 1},
        {"number_range_counts_nothing", u"a\nb", NumberRange, 0, 0},
        {"plain_pattern_ignores_escapes", u"a\\nb", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_nLinesSearch = c.linesSearch;
        EXPECT_EQ(m_doc.CountNLForSearch(c.pattern.c_str(), c.flags), c.count);
    }
    g_nLinesSearch = 0;
    EXPECT_EQ(m_doc.CountNLForSearch((std::u16string(200, u'\n')).c_str(), 0), 99) << "limited to the records less one";

    m_doc.m_nFileCodePage = 65540;
    // In this mode the count follows the pattern's length and not its line breaks: 47 digits give
    // 1, 50 give 2 and 2 give 0. The number range flag, which brings the count to 0 for text,
    // leaves it at 1 here.
    m_doc.m_nHexBytesPerLine = 16;
    EXPECT_EQ(m_doc.CountNLForSearch(std::u16string(47, u'0').c_str(), 0), 1);
    EXPECT_EQ(m_doc.CountNLForSearch(std::u16string(50, u'0').c_str(), 0), 2);
    EXPECT_EQ(m_doc.CountNLForSearch(u"00", 0), 0);
    EXPECT_EQ(m_doc.CountNLForSearch(std::u16string(47, u'0').c_str(), NumberRange), 1);
}

TEST_F(DocSettingsTest, LanguageServerUpToAMillionRecords)
{
    // The limit is tested from both sides: 999999 records pass, and one more refuses. Removing the
    // million leaves no records, which passes again.
    m_doc.m_aLines.InsertRange(0, 999999);
    EXPECT_TRUE(m_doc.IsLspSupport());
    m_doc.m_aLines.InsertRange(0, 1);
    EXPECT_FALSE(m_doc.IsLspSupport());
    m_doc.m_aLines.DeleteRange(0, 1000000);
    EXPECT_TRUE(m_doc.IsLspSupport());
    m_doc.m_nCsvMode = 1;
    EXPECT_FALSE(m_doc.IsLspSupport());
    // Cleared so that the next refusal comes from the code page alone.
    m_doc.m_nCsvMode = 0;
    m_doc.m_nFileCodePage = 65539;
    EXPECT_FALSE(m_doc.IsLspSupport());
}

TEST_F(DocSettingsTest, SavePermissionsMarksAndCurrentFolder)
{
    m_doc.m_bUntitled = 1;
    m_doc.AppendLines({u""});
    EXPECT_FALSE(m_doc.IsFileSaveEnabled()) << "untitled and empty";
    Info().m_bSaveNotModified = true;
    EXPECT_TRUE(m_doc.IsFileSaveEnabled());
    Info().m_bSaveNotModified = false;
    // A second document is needed because the first must stay untitled and empty. Its single
    // letter is enough to allow saving, until fast view forbids it.
    CTestDoc one;
    one.m_pConfig = &m_config;
    one.m_bUntitled = 1;
    one.AppendLines({u"x"});
    EXPECT_TRUE(one.IsFileSaveEnabled());
    one.m_bFastView = true;
    EXPECT_FALSE(one.IsFileSaveEnabled());

    Info().m_bShowCR = Info().m_bShowEOF = Info().m_bShowTab = true;
    Info().m_bShowSpace = false;
    // The space mark is the one left off, so the argument decides whether it counts: without it
    // the marks are on, with it they are not.
    EXPECT_TRUE(m_doc.AreMarksOn(false));
    EXPECT_FALSE(m_doc.AreMarksOn(true));

    // Six units are copied so that the terminating zero goes along with the five of the path.
    std::char_traits<char16_t>::copy(Info().m_szInitialFolder, u"/init", 6);
    m_doc.SetCurrDir(u"/here", false);
    EXPECT_EQ(m_doc.m_strCurrDir, u"");
    m_doc.SetCurrDir(u"/here", true);
    EXPECT_EQ(m_doc.m_strCurrDir, u"/here");

    EXPECT_TRUE(m_doc.CanCheckFileChanged() == false) << "untitled";
}

TEST_F(DocSettingsTest, DefaultLineEndFollowsTheFirstLine)
{
    Info().m_nCrLfNew = 1;
    m_doc.AppendLines({u"only"}, LineEndLf);
    // The line end is set by hand, so the record does carry an LF and the configured kind wins
    // because the document has one line.
    m_doc.RecordAt(0)->SetLineEnd(LineEndLf);
    m_doc.SaveCrLfDef();
    EXPECT_EQ(m_doc.m_byDefReturnType, 1) << "a one-line document keeps the configured kind";
    m_doc.AppendLines({u"a", u"b"}, LineEndLf);
    m_doc.SaveCrLfDef();
    EXPECT_EQ(m_doc.m_byDefReturnType, LineEndLf);
}

TEST_F(DocSettingsTest, FindHighlightsAreCutToTheirLimit)
{
    Info().m_nMaxFindHilite = 3;
    m_doc.m_aFindHilite.resize(6);
    m_doc.ResizeFindHiliteArray();
    // The array keeps one entry more than the configured limit, so 3 leaves 4 of the 6. A second
    // call must not cut again.
    EXPECT_EQ(m_doc.CountFindHiliteArray(), 4);
    m_doc.ResizeFindHiliteArray();
    EXPECT_EQ(m_doc.CountFindHiliteArray(), 4);
    m_doc.m_bFindHiliteMulti = 1;
    // The flag alone changes the count from 4 to 1; the array is not resized in between.
    EXPECT_EQ(m_doc.CountFindHiliteArray(), 1);
    EXPECT_TRUE(m_doc.IsFirstHiliteMultiple());
}

TEST_F(DocSettingsTest, MarkdownSelectionTrimAndEmptyLine)
{
    m_doc.AppendLines({u"x abcd y", u" ", u""});
    // The range covers the blanks on both sides of the word, columns 1 to 7, and shrinks to 2 to
    // 6. On the line that is a single blank nothing remains, so the call returns false and pulls
    // the end back to the start.
    CPointU start{1, 0}, end{7, 0};
    EXPECT_TRUE(m_doc.AdjustMarkdownSelPos(start, end));
    EXPECT_EQ(start.x, 2);
    EXPECT_EQ(end.x, 6);
    CPointU s1{0, 1}, e1{1, 1};
    EXPECT_FALSE(m_doc.AdjustMarkdownSelPos(s1, e1));
    EXPECT_EQ(e1.x, 0);
    EXPECT_EQ(m_doc.EmptyLine(2), 0);
    // The return value is the number of units removed, 8 here and 0 for a line that was already
    // empty.
    EXPECT_EQ(m_doc.EmptyLine(0), 8);
    EXPECT_EQ(m_doc.RecordAt(0)->GetLength(), 0);
}

TEST_F(DocSettingsTest, LayoutQueries)
{
    m_doc.m_CharsetInfo.m_nMetricFirst = 10;
    m_doc.m_CharsetInfo.m_nMetricSecond = 4;
    EXPECT_EQ(m_doc.GetHorzLinePos(100), 100 + 4 + 3);
    m_doc.m_CharsetInfo.m_nMetricFirst = 4;
    EXPECT_EQ(m_doc.GetHorzLinePos(100), 100 + 4 - 1);
    m_doc.m_CharsetInfo.m_dAveCharWidth = 10;
    CMarkdownData markdown;
    markdown.m_anHeading = {IdMarkdownHeading1 + 1};
    m_doc.m_pMarkdown = &markdown;
    EXPECT_DOUBLE_EQ(m_doc.GetCxChar(0), 15);
    EXPECT_DOUBLE_EQ(m_doc.GetCxChar(1), 10);

    Info().m_nTabSpace = 4;
    m_doc.AppendLines({u"short", std::u16string(30, u'a'), std::u16string(400, u'b')});
    // The 30-unit line is the one that exceeds 20. With wrap mode 3 the same question answers
    // false.
    EXPECT_TRUE(m_doc.LongerMarginExist(20));
    EXPECT_FALSE(m_doc.LongerMarginExist(80)) << "the 400-unit line is passed over unmeasured";
    m_doc.m_byWrapMode = 3;
    EXPECT_FALSE(m_doc.LongerMarginExist(20));
}

TEST_F(DocSettingsTest, FileOrderCheckPassesOrderedRecords)
{
    m_doc.AppendLines({u"a", u"b"});
    m_doc.m_byVerifyState = 1;
    EXPECT_EQ(m_doc.FileVerifyInternal(7), 0) << "lines not in the source file reset the check";
}

TEST_F(DocSettingsTest, FileOrderCheckFailureStopsTheOperation)
{
    m_doc.m_aLines.InsertRange(0, 3);
    const uint64_t offsets[] = {0, 5, 50};  // the second line starts inside the first
    // Each record claims 10 stored bytes, so the first covers offsets 0 to 9 and the second, at 5,
    // overlaps it.
    for (int64_t i = 0; i < 3; ++i) {
        CStrLine* rec = m_doc.RecordAt(i);
        rec->m_byFlags |= LINE_IN_SOURCE;
        rec->SetStoredPos(offsets[i]);
        rec->m_cbStored = 10;
    }
    m_doc.m_byVerifyState = 1;
    m_doc.m_bSortedSinceSave = true;
    EXPECT_EQ(m_doc.FileVerifyInternal(3), 0) << "sorted since saving: no check";
    m_doc.m_bSortedSinceSave = false;
    // The threadsafe style runs the test again from its start in a child process, so the core
    // limit set in the lambda touches that child and not the test run. GoogleTest restores the
    // flag after the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto verify = [&] {
        const rlimit noCore{0, 0};  // the abort writes no core file
        setrlimit(RLIMIT_CORE, &noCore);
        m_doc.FileVerifyInternal(3);
    };
    EXPECT_DEATH(verify(), testing::HasSubstr("a size or a position that cannot be right"));
}

}  // namespace
