// The pane's part of the "OVOpen" editor automation in a window under Xvfb: settings,
// scrolling, a drag with clicks and modifiers, typed text with its escapes, marked text with
// a selected clause, the benchmark line and the picture written atomically.
#include "app/pane/gtk/pane_automation.h"
#include "app/shell/options.h"
#include "tests/app/pane/gtk/pane_window_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace ov::gtk;
using namespace pane_test;

/// What a run printed.
struct COutput {
    COutput() : out(std::tmpfile()), err(std::tmpfile()) {}
    ~COutput()
    {
        std::fclose(out);
        std::fclose(err);
    }
    // Returns everything written to f so far. The flush comes before the rewind so that buffered
    // output is in the file. Reading runs to the end, so a later run given the same stream writes
    // after what is there.
    static std::string Read(FILE* f)
    {
        std::fflush(f);
        std::rewind(f);
        std::string text;
        char buf[256];
        while (size_t n = std::fread(buf, 1, sizeof buf, f))
            text.append(buf, n);
        return text;
    }
    FILE* out;
    FILE* err;
};

TEST(PaneAutomation, OptionsFromTheLaunchArguments)
{
    // The values go in as strings and come out typed. "258" is kept whole here and the backslash
    // in "a\\nb" stays a character of its own; both are worked on only when the automation runs.
    ASSERT_TRUE(OVSetArgumentDomain({{"OVLineNumbers", "NO"}, {"OVWrap", "258"}, {"OVScrollTo", "-3"},
                                     {"OVDrag", "2,3,10,3,2,s"}, {"OVType", "a\\nb"}, {"OVMarkClause", "1"},
                                     {"OVBench", "0"}}));
    const COVPaneAutomation a = OVPaneAutomationFromArguments();
    EXPECT_EQ(a.lineNumbers, std::optional<bool>(false));
    EXPECT_EQ(a.wrap, std::optional<int64_t>(258));
    EXPECT_EQ(a.scrollTo, std::optional<int64_t>(-3));
    EXPECT_EQ(a.drag, std::optional<std::string>("2,3,10,3,2,s"));
    EXPECT_EQ(a.type, std::optional<std::string>("a\\nb"));
    EXPECT_FALSE(a.mark.has_value());
    EXPECT_EQ(a.markClause, std::optional<int64_t>(1));
    // Zero is a value that was given, not an absent option.
    EXPECT_EQ(a.bench, std::optional<int64_t>(0));
    EXPECT_FALSE(a.snapshot.has_value());
    // The argument domain outlives this test's locals, so it is emptied again; the wrap value
    // being gone shows that the new set replaces the old one.
    OVSetArgumentDomain({});
    EXPECT_FALSE(OVPaneAutomationFromArguments().wrap.has_value());
}

TEST_F(CPaneWindowTest, AutomationTypesDragsMarksAndReports)
{
    OV_REQUIRE_DISPLAY();
    Open(NumberedLines(300), {u""});
    {
        COutput o;
        COVPaneAutomation a;
        a.lineNumbers = false;
        a.scrollTo = 5;
        a.type = "ab\\ncd\\tx";
        // False with neither a benchmark nor a snapshot asked for; the runs below that ask for a
        // snapshot return true.
        EXPECT_FALSE(OVRunPaneAutomation(paneA, a, o.out, o.err));
        EXPECT_FALSE(OVShowsLineNumbers(paneA));
        EXPECT_EQ(Utf8(docA->Line(0)), "ab");
        EXPECT_EQ(Utf8(docA->Line(1)), "cd\txline0");
        EXPECT_TRUE(COutput::Read(o.out).empty());
    }
    OVScrollToViewLine(paneA, 0);
    {
        COVPaneAutomation a;
        a.drag = "1,3,4,3";
        COutput o;
        OVRunPaneAutomation(paneA, a, o.out, o.err);
        EXPECT_EQ(Utf8(OVSelectedTextLimit(paneA, 0).value_or(u"")), "ine") << "from column 1 to 4 of view line 3";
        a.drag = "1,3,4,5,1,o";
        OVRunPaneAutomation(paneA, a, o.out, o.err);
        EXPECT_TRUE(OVCoreViewOf(paneA)->m_ViewData.m_bBox) << "Option makes a box";
        a.drag = "1,3";
        // Drops the box the drag before left selected; otherwise the check below would find that
        // selection though the run did nothing.
        OVSetCaretLogical(paneA, 0, 0, false);
        OVRunPaneAutomation(paneA, a, o.out, o.err);
        EXPECT_FALSE(OVHasSelection(paneA)) << "fewer than four fields do nothing";
    }
    {
        COVPaneAutomation a;
        // The bars part the clauses and are not shown. Clauses count from 0, so clause 1 is "n",
        // and the cursor stands at its end: 2 for "ka" plus 1 gives 3.
        a.mark = "ka|n|ji";
        a.markClause = 1;
        COutput o;
        OVRunPaneAutomation(paneA, a, o.out, o.err);
        EXPECT_TRUE(OVHasMarkedText(OVTextViewOf(paneA)));
        EXPECT_EQ(OVPaneOf(paneA)->preedit, "kanji");
        EXPECT_EQ(OVPaneOf(paneA)->preeditCursor, 3);
        OVUnmarkText(paneA);
    }
    {
        COVPaneAutomation a;
        // 0x102 is 258, whose low 8 bits are 2.
        a.wrap = 0x102;
        a.bench = 3;
        const std::filesystem::path png = GtkTestRoot() / "automation.png";
        a.snapshot = png.string();
        COutput o;
        EXPECT_TRUE(OVRunPaneAutomation(paneA, a, o.out, o.err));
        EXPECT_EQ(OVWrapMode(paneA), 2) << "the low 8 bits";
        const std::string out = COutput::Read(o.out);
        EXPECT_EQ(out.rfind("frames 3, top ", 0), 0u) << out;
        EXPECT_NE(out.find("top view line " + std::to_string(OVTopViewLine(paneA)) + " of " + png.string() + "\n"),
                  std::string::npos)
            << out;
        EXPECT_GT(std::filesystem::file_size(png), 100u);
        EXPECT_TRUE(COutput::Read(o.err).empty());
        // Leaves the picture as the only report, into a folder that does not exist. The run still
        // returns true, and the failure shows only on the error stream, which was found empty just
        // before.
        a.bench.reset();
        a.snapshot = (GtkTestRoot() / "no-such-folder" / "x.png").string();
        EXPECT_TRUE(OVRunPaneAutomation(paneA, a, o.out, o.err));
        EXPECT_EQ(COutput::Read(o.err).rfind("OVSnapshot: ", 0), 0u);
    }
}

}  // namespace
