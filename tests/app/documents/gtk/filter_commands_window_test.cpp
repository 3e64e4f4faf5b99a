// Search > Filter in a document window under Xvfb: Filter by Cell and Filter out Cell through
// their menu items' action on a comma-separated document, Filter by Word on an empty line
// (the empty lines), Filter by Word and Filter out Word on the word at the caret, the
// caret kept on a shown line, and, after a real click in a word and real clicks through
// Search > Filter > Filter by Word in the menu bar, the word drawn on the filter colour;
// Bookmarks > Extract Bookmarked Lines with bookmarks and without.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/document_list.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/pane_colours.h"
#include "app/pane/pane_geometry.h"
#include "core/runtime/config/color_info.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/gtk/ov_application.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace ov::gtk;

class FilterWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("Filter", "filter"); }
    // A real click at point (in widget's coordinates), in the surface (window or popover)
    // that shows widget, handled by the time it returns.
    static bool ClickAt(GtkWidget* widget, graphene_point_t point) { return GtkTestClickAt(widget, point.x, point.y); }
    static bool Click(GtkWidget* widget)
    {
        return ClickAt(widget, GRAPHENE_POINT_INIT(float(gtk_widget_get_width(widget)) / 2,
                                                   float(gtk_widget_get_height(widget)) / 2));
    }
    // The window's menu bar (in its scrolled window).
    static GtkWidget* MenuBar(GtkWindow* window)
    {
        for (GtkWidget* w = gtk_widget_get_first_child(gtk_window_get_child(window)); w; w = gtk_widget_get_next_sibling(w))
            if (GTK_IS_SCROLLED_WINDOW(w))
                for (GtkWidget* bar = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(w)); bar;)
                    return GTK_IS_VIEWPORT(bar) ? gtk_viewport_get_child(GTK_VIEWPORT(bar)) : bar;
        return nullptr;
    }
    // Clicks through the menu bar: the title, then each item of path in the menu it opened.
    static bool ClickMenu(GtkWindow* window, const std::vector<std::string>& path)
    {
        GtkWidget* bar = MenuBar(window);
        GtkWidget* popover = nullptr;
        for (size_t i = 0; i < path.size(); ++i) {
            GtkWidget* root = i == 0 ? bar : popover;
            GtkWidget* label = nullptr;
            // A menu opened for the first time validates its items a moment after it is shown:
            // an item is clicked once it can be chosen.
            if (!root || !SpinUntil([&] { return (label = GtkTestLabelShowing(root, path[i])) != nullptr; }) ||
                !SpinUntil([&] { return gtk_widget_is_sensitive(label); }) || !Click(label)) {
                ADD_FAILURE() << "no menu item " << path[i];
                return false;
            }
            if (i == 0 && !SpinUntil([&] { return (popover = GtkTestOpenPopover(bar)) != nullptr; }))
                return false;
        }
        return true;
    }
    static std::string Shown(const CBasicDoc& doc)
    {
        std::string out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out += doc.IsHiddenLine(y) ? '0' : '1';
        return out;
    }
};

TEST_F(FilterWindowTest, FilterByCellAndByWordThroughTheSearchMenu)
{
    const uint64_t id = Open("fruit.csv", "fruit,n\napple,1\n\npear,2\napple,3\n");
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OvEditorView* pane = OVDocumentPanes(id).front();
    ASSERT_TRUE(Activate("setCsvMode", 1)) << "CSV > CSV";
    ASSERT_EQ(doc.m_nCsvMode, 1);
    // The caret's cell: cell selection mode, which "AutoCsvCell" turns on at the open, is off.
    doc.SetCsvCellMode(false);

    OVSetCaretLogical(pane, 2, 1, false);  // inside "apple" of line 1
    ASSERT_TRUE(Activate("filterWord", 2)) << "Search > Filter > Filter by Cell";
    EXPECT_EQ(Shown(doc), "010011") << "the lines whose first cell holds apple, and the last empty line";
    EXPECT_TRUE(doc.IsFilterApplied());
    EXPECT_EQ(OVCoreViewOf(pane)->m_ViewData.m_ptLogicalCaret.y, 1);

    ASSERT_TRUE(Activate("filterWord", 3)) << "Search > Filter > Filter out Cell";
    EXPECT_EQ(Shown(doc), "101101");
    EXPECT_EQ(OVCoreViewOf(pane)->m_ViewData.m_ptLogicalCaret.y, 2) << "the caret left its hidden line";

    // On an empty line there is no word: Filter by Word shows the empty lines.
    ASSERT_TRUE(Activate("filterWord", 0)) << "Search > Filter > Filter by Word";
    EXPECT_EQ(Shown(doc), "001001");
    ASSERT_EQ(doc.m_Filter.m_aFilter.size(), 1u);
    EXPECT_EQ(doc.m_Filter.m_aFilter[0].m_nFlags, uint64_t(0x400001)) << "whole string, so that empty lines match";
}

TEST_F(FilterWindowTest, FilterByWordAndFilterOutWordOnTheWordAtTheCaret)
{
    const uint64_t id = Open("fruit.txt", "fruit,n\napple,1\n\npear,2\napple,3\n");
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OvEditorView* pane = OVDocumentPanes(id).front();

    OVSetCaretLogical(pane, 2, 1, false);  // inside "apple" of line 1
    ASSERT_TRUE(Activate("filterWord", 0)) << "Search > Filter > Filter by Word";
    EXPECT_EQ(Shown(doc), "010011") << "the lines holding apple, and the last empty line";
    EXPECT_TRUE(doc.IsFilterApplied());
    ASSERT_EQ(doc.m_Filter.m_aFilter.size(), 1u);
    EXPECT_EQ(doc.m_Filter.m_aFilter[0].m_strFind, u"apple");
    EXPECT_EQ(OVCoreViewOf(pane)->m_ViewData.m_ptLogicalCaret.y, 1);
    EXPECT_EQ(doc.m_nViewLines.load(), 3) << "one view line a shown line";

    ASSERT_TRUE(Activate("filterWord", 1)) << "Search > Filter > Filter out Word";
    EXPECT_EQ(Shown(doc), "101101");
    EXPECT_TRUE(doc.IsFilterApplied());
    const int64_t caret = OVCoreViewOf(pane)->m_ViewData.m_ptLogicalCaret.y;
    EXPECT_FALSE(doc.IsHiddenLine(caret)) << "the caret is on a shown line";
    EXPECT_EQ(caret, 2) << "the caret left its hidden line";
    EXPECT_EQ(doc.m_nViewLines.load(), 4);
    EXPECT_EQ(doc.GetLineText(1), u"apple,1") << "the text is unchanged";
    EXPECT_EQ(doc.m_bModified, 0);
}

// The filter's text would end at a U+0000 unit: Filter by Word on a selection holding one
// filters nothing (a beep) rather than filter on the part before it.
TEST_F(FilterWindowTest, FilterByWordRefusesASelectionHoldingANulUnit)
{
    const uint64_t id = Open("nul.txt", "abc\nab\nx\n");
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OvEditorView* pane = OVDocumentPanes(id).front();
    // Over "c", a string of two units (one unit alone is a typed key, and U+0000 is none).
    OVSetCaretLogical(pane, 2, 0, false);
    OVSetCaretLogical(pane, 3, 0, true);
    ASSERT_TRUE(OVInsertText(pane, std::u16string(u"\0c", 2)));
    ASSERT_EQ(doc.GetLineText(0), std::u16string(u"ab\0c", 4));
    OVSetCaretLogical(pane, 0, 0, false);
    OVSetCaretLogical(pane, 4, 0, true);
    ASSERT_TRUE(Activate("filterWord", 0)) << "Search > Filter > Filter by Word";
    EXPECT_FALSE(doc.IsFilterApplied()) << Shown(doc);
    EXPECT_EQ(Shown(doc), "1111") << "not the lines holding ab";
    EXPECT_TRUE(doc.m_Filter.m_aFilter.empty());
    EXPECT_EQ(doc.GetLineText(0), std::u16string(u"ab\0c", 4)) << "the text is unchanged";
}

TEST_F(FilterWindowTest, FilterByWordDrawsTheMatchedWordOnTheFilterColour)
{
    const uint64_t id = Open("fruit.txt", "apple pie\nbanana\nan apple\n");
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OvEditorView* pane = OVDocumentPanes(id).front();
    ov::CBasicView& view = *OVCoreViewOf(pane);
    GtkWindow* window = OVDocumentWindow(id);
    GtkWidget* textView = GTK_WIDGET(OVTextViewOf(pane));
    ASSERT_TRUE(GtkTestFocusWindow(window));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(textView) > 0; }));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // A click inside "apple" of line 0, then Search > Filter > Filter by Word.
    const CPaneLayout& layout = OVPaneOf(pane)->layout;
    const double x = layout.WidgetX(OVPaneDevX(view, CPointU{2, 0}, false, nullptr) + layout.ColumnWidth() / 2);
    const double y = layout.RowY(0) + layout.RowHeight() / 2.0;
    ASSERT_TRUE(ClickAt(textView, GRAPHENE_POINT_INIT(float(x), float(y))));
    // The caret goes to the column boundary nearest the click, inside the word.
    ASSERT_TRUE(SpinUntil([&] { return view.m_ViewData.m_ptLogicalCaret.x >= 2 && view.m_ViewData.m_ptLogicalCaret.x <= 3; }))
        << "clicked at x " << x << ", caret at " << view.m_ViewData.m_ptLogicalCaret.x << "," << view.m_ViewData.m_ptLogicalCaret.y;
    ASSERT_EQ(view.m_ViewData.m_ptLogicalCaret.y, 0);
    ASSERT_TRUE(ClickMenu(window, {"Search", "Filter", "Filter by Word"}));
    ASSERT_TRUE(SpinUntil([&] { return Shown(doc) == "1011"; })) << Shown(doc);
    SpinUntil([&] { return GtkTestOpenPopover(MenuBar(window)) == nullptr; });
    const uint32_t filterBack = OVPaneItemColour(doc, ovColorFilter, true, 0xFFFFFF);
    ASSERT_NE(filterBack, OVPaneColours(doc).back) << "the configuration gives the filter a background";

    // The runs the pane draws: the filter background behind "apple" of each shown line.
    const std::string want[] = {"#####....", "...#####"};
    for (int64_t row = 0; row < 2; ++row) {
        const CPaneRowText text = OVPaneRowText(view, row, 0, 4000);
        std::string got(text.text.size(), '.');
        for (const CPaneColourRun& run : OVPaneRowColours(view, text))
            for (int32_t k = run.first; k < run.first + run.count; ++k)
                if (run.ownBack && run.back == filterBack)
                    got[size_t(k)] = '#';
        EXPECT_EQ(got, want[row]) << "row " << row;
    }

    // The pixels: two bands of the filter colour, each as wide as "apple".
    GtkWidget* widget = GTK_WIDGET(OVTextViewOf(pane));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(widget) > 0; }));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    GBytes* png = GtkTestRenderPNG(widget);
    ASSERT_NE(png, nullptr);
    GdkTexture* texture = gdk_texture_new_from_bytes(png, nullptr);
    g_bytes_unref(png);
    ASSERT_NE(texture, nullptr);
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(size_t(width) * size_t(height) * 4);
    gdk_texture_download(texture, pixels.data(), size_t(width) * 4);
    g_object_unref(texture);
    const guchar r = guchar(filterBack & 0xFF), g = guchar((filterBack >> 8) & 0xFF), b = guchar(filterBack >> 16);
    const auto isFilter = [&](int x, int y) {
        const guchar* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return std::abs(p[0] - b) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - r) <= 2;
    };
    // Per run of pixel rows holding the colour at one left edge (the rows of adjacent lines
    // touch; glyphs cover some of the background, less than a cell): its x extent.
    const double cell = OVPaneDevX(view, CPointU{1, 0}, false, nullptr) - OVPaneDevX(view, CPointU{0, 0}, false, nullptr);
    std::vector<std::pair<int, int>> bands;
    bool inBand = false;
    int lastLeft = -1;
    for (int y = 0; y < height; ++y) {
        int left = width, right = -1;
        for (int x = 0; x < width; ++x)
            if (isFilter(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (right < 0) {
            inBand = false;
            continue;
        }
        if (!inBand || std::abs(left - lastLeft) > cell)
            bands.emplace_back(left, right);
        inBand = true;
        lastLeft = left;
        bands.back().first = std::min(bands.back().first, left);
        bands.back().second = std::max(bands.back().second, right);
    }
    ASSERT_EQ(bands.size(), 2u) << "the two shown lines holding apple";
    const double wordWidth = OVPaneDevX(view, CPointU{5, 0}, false, nullptr) - OVPaneDevX(view, CPointU{0, 0}, false, nullptr);
    for (const auto& [left, right] : bands)
        EXPECT_NEAR(double(right - left + 1), wordWidth, 2.0);
    const double shift = OVPaneDevX(view, CPointU{3, 2}, false, nullptr) - OVPaneDevX(view, CPointU{0, 2}, false, nullptr);
    EXPECT_NEAR(double(bands[1].first - bands[0].first), shift, 2.0) << "the second apple starts three cells in";
}

}  // namespace

// Bookmarks > Extract Bookmarked Lines through real clicks in the menu bar: the bookmarked
// lines in a new document, the source unchanged.
TEST_F(FilterWindowTest, ExtractBookmarkedLinesThroughTheBookmarksMenu)
{
    const uint64_t id = Open("marks.txt", "one\ntwo\nthree\nfour\n");
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    doc.BookmarkToggle(1, 1);
    doc.BookmarkToggle(3, 1);
    GtkWindow* window = OVDocumentWindow(id);
    OvEditorView* pane = OVDocumentPanes(id).front();
    GtkWidget* textView = GTK_WIDGET(OVTextViewOf(pane));
    ASSERT_TRUE(GtkTestFocusWindow(window));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(textView) > 0; }));
    // A real click in the text makes its pane the one the commands act on.
    ASSERT_TRUE(Click(textView));
    ASSERT_TRUE(SpinUntil([&] { return OVResponderPane() == pane; }));
    ASSERT_TRUE(Enabled("extractBookmarkedLines")) << "Bookmarks > Extract Bookmarked Lines";
    ASSERT_TRUE(ClickMenu(window, {"Bookmarks", "Extract Bookmarked Lines"}));
    std::shared_ptr<COVDocument> made;
    ASSERT_TRUE(SpinUntil([&] {
        for (const auto& other : CDocumentList::Shared().Documents())
            if (other->Id() != id && other->CoreDocument()->GetText() == u"two\nfour\n")
                made = other;
        return made != nullptr;
    })) << "bookmarks " << doc.m_nBookmarks.load() << ", documents " << CDocumentList::Shared().Documents().size();
    EXPECT_EQ(made->CoreDocument()->m_bModified, 1);
    EXPECT_EQ(doc.GetText(), u"one\ntwo\nthree\nfour\n");
    EXPECT_EQ(doc.m_bModified, 0);
}

// Bookmarks > Extract Bookmarked Lines with nothing bookmarked, through real clicks in the
// menu bar: one beep, no new document, and the next new document takes the Untitled
// number that follows the last one given out.
TEST_F(FilterWindowTest, ExtractWithNoBookmarkBeepsAndMakesNoDocument)
{
    const uint64_t id = Open("plain.txt", "one\ntwo\n");
    ASSERT_NE(id, 0u);
    // The number after the last one given out: the Untitled name of a document made now.
    auto untitledNumber = [](uint64_t doc) {
        const std::string name = OVDocumentOf(doc)->DisplayName();
        return name == "Untitled" ? 1 : std::atoi(name.c_str() + std::string("Untitled ").size());
    };
    const uint64_t first = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    ASSERT_NE(first, 0u);
    const int before = untitledNumber(first);
    ASSERT_GE(before, 1);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(OVSelectDocument(id));
    // The window's panes show the document selected: its pane is the one in the window now.
    OvEditorView* pane = OVDocumentPanes(id).front();
    GtkWidget* textView = GTK_WIDGET(OVTextViewOf(pane));
    ASSERT_TRUE(GtkTestFocusWindow(window));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(textView) > 0; }));
    ASSERT_TRUE(Click(textView));
    ASSERT_TRUE(SpinUntil([&] { return OVResponderPane() == pane; }));
    const size_t documents = CDocumentList::Shared().Documents().size();
    // The bell's trace lines go into a pipe read while the main loop runs, so that the test
    // waits for the beep itself.
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK), 0);
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    ASSERT_GE(savedOut, 0);
    ASSERT_EQ(::dup2(pipeEnds[1], STDOUT_FILENO), STDOUT_FILENO);
    std::string trace;
    auto drain = [&] {
        char chunk[256];
        for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
            trace.append(chunk, size_t(n));
    };
    OVSetBellTrace(true);
    const bool clicked = Enabled("extractBookmarkedLines") && ClickMenu(window, {"Bookmarks", "Extract Bookmarked Lines"});
    const bool rang = clicked && SpinUntil([&] {
        drain();
        return trace.find("bell") != std::string::npos;
    });
    // Whatever else the command does on this click has run once its menu has closed.
    SpinUntil([&] { return GtkTestOpenPopover(MenuBar(window)) == nullptr; });
    OVSetBellTrace(false);
    std::fflush(stdout);
    drain();
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ASSERT_TRUE(clicked) << "Bookmarks > Extract Bookmarked Lines";
    ASSERT_TRUE(rang) << trace;
    size_t bells = 0;
    for (size_t at = trace.find("bell"); at != std::string::npos; at = trace.find("bell", at + 1))
        ++bells;
    EXPECT_EQ(bells, 1u) << trace;
    EXPECT_EQ(CDocumentList::Shared().Documents().size(), documents) << "no document was made";
    const uint64_t next = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    ASSERT_NE(next, 0u);
    EXPECT_EQ(untitledNumber(next), before + 1) << "no Untitled number was used";
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->GetText(), u"one\ntwo\n");
}
