// Golden pictures of the pane's drawing, rendered offscreen with the cairo renderer (no
// display): rows with the gutter, wrapped lines, box and multi-selections, tabs, wide
// characters, combining marks, control characters and lone surrogates, the preedit, and a
// C++ source in its syntax colours, and a filtered document with what its conditions
// matched on the filter colour. A
// picture is compared pixel by pixel with a small tolerance; OV_UPDATE_GOLDEN=1 writes the
// pictures anew (only on purpose, after looking at them).
#include "app/pane/font_metrics.h"
#include "app/pane/pane_colours.h"
#include "app/pane/gtk/pane_draw.h"
#include "app/pane/pane_geometry.h"
#include "app/pane/pane_text.h"
#include "core/runtime/host/host_settings.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/document/colour/color_pos_support.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::gtk::CPaneDrawState;
using ov::gtk::CPaneRowCache;
using ov::gtk::GObjectPtr;

/// A pane's drawing inputs over a test document, without any widget.
struct CGoldenPane {
    CGoldenPane(const std::vector<std::u16string>& lines, int32_t width, int32_t height, int32_t wrapColumns = 0,
                const char* family = "Monospace", bool proportional = false)
    {
        font = COVFontWidths::WidthsOfFont(family, 10);
        OVInstallMetrics(doc.m_CharsetInfo, font, proportional);
        if (wrapColumns > 0) {
            doc.m_byWrapMode = 2;
            doc.m_nFixedWrapWidth = wrapColumns;
        }
        doc.Load(lines);
        view = std::make_unique<ov::CBasicView>(&doc, &window);
        layout.SetMetrics(doc.m_CharsetInfo.m_dCellWidth, doc.m_CharsetInfo.m_nLineHeight);
        layout.SetSize(width, height);
        layout.SetViewLineCount(doc.GetViewLineCount());
        layout.SetGutter(true, OVGutterColumns(doc.GetLineCount(), {}));
        layout.SetContentWidth(wrapColumns > 0 ? 0 : 4000);
        desc = pango_font_description_from_string(family);
        pango_font_description_set_absolute_size(desc, font->Pixels() * PANGO_SCALE);
    }
    ~CGoldenPane()
    {
        view.reset();
        pango_font_description_free(desc);
    }

    CPaneDrawState State()
    {
        CPaneDrawState s;
        s.view = view.get();
        s.layout = &layout;
        s.font = desc;
        s.cache = &cache;
        return s;
    }

    CPaneDoc doc;
    CTestViewWindow window;
    std::unique_ptr<ov::CBasicView> view;
    CPaneLayout layout;
    CPaneRowCache cache;
    std::shared_ptr<COVFontWidths> font;
    PangoFontDescription* desc = nullptr;
};

/// Compares a render with its golden picture: every channel within 40, except a few pixels.
void ExpectGolden(const std::string& name, const CPaneDrawState& state)
{
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    GBytes* png = ov::gtk::OVRenderPanePNG(context.Get(), state);
    ASSERT_NE(png, nullptr);
    GtkTestExpectGolden(png, std::filesystem::path(OV_PANE_TEST_DATA) / (name + ".png"));
    g_bytes_unref(png);
}

TEST(PaneGolden, RowsAndGutter)
{
    CGoldenPane pane(NumberedLines(12), 240, 120);
    pane.view->ClickAt({3, 2}, false, false);
    ExpectGolden("rows_gutter", pane.State());
    pane.layout.ScrollToViewLine(5);
    pane.layout.SetScrollX(16);
    ExpectGolden("rows_scrolled", pane.State());
}

TEST(PaneGolden, WrappedLines)
{
    CGoldenPane pane({u"the quick brown fox jumps over the lazy dog", u"short", u"another long line that wraps"},
                     240, 140, 16);
    ASSERT_GT(pane.doc.GetViewLineCount(), 3);
    ExpectGolden("wrapped", pane.State());
}

TEST(PaneGolden, BoxAndMultiSelection)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CGoldenPane pane({u"abcdefgh", u"ijklmnop", u"qrstuvwx", u"yz"}, 200, 100);
    pane.view->ClickAt({1, 0}, false, false);
    pane.view->DragTo({4, 2}, false, true);
    ExpectGolden("box_selection", pane.State());
    pane.view->ClickAt({1, 0}, false, false);
    pane.view->DragTo({3, 0}, false, false);
    pane.view->AddCaretAt({5, 2});
    pane.view->AddCaretAt({0, 3});
    ExpectGolden("multi_selection", pane.State());
}

TEST(PaneGolden, TabsWideMarksAndControls)
{
    CGoldenPane pane({u"a\tb\t\tc", u"\u3042\u3044x\u4E00", u"e\u0301a\u0308 n\u0303", std::u16string(u"nul\0 \x1b\xD800!", 9)},
                     260, 100);
    ExpectGolden("tabs_wide_marks", pane.State());
}

TEST(PaneGolden, Preedit)
{
    CGoldenPane pane({u"hello world"}, 200, 60);
    pane.view->ClickAt({6, 0}, false, false);
    CPaneDrawState state = pane.State();
    state.preedit = "k\xC3\xA1n";
    state.preeditCursor = 3;  // after the a with its accent (two bytes)
    ExpectGolden("preedit", state);
    // Clauses styled by the input method: the selected one on a background, double underline.
    PangoAttrList* clauses = pango_attr_list_new();
    PangoAttribute* under = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    pango_attr_list_insert(clauses, under);
    PangoAttribute* doubled = pango_attr_underline_new(PANGO_UNDERLINE_DOUBLE);
    doubled->start_index = 1;
    doubled->end_index = 4;
    pango_attr_list_insert(clauses, doubled);
    PangoAttribute* back = pango_attr_background_new(0xC000, 0xC000, 0xFFFF);
    back->start_index = 1;
    back->end_index = 4;
    pango_attr_list_insert(clauses, back);
    state.preeditAttrs = clauses;
    ExpectGolden("preedit_clauses", state);
    pango_attr_list_unref(clauses);
}

TEST(PaneGolden, ProportionalGlyphsSitWhereTheCoreMeasures)
{
    CGoldenPane pane({u"Wave fifi AV To. \u00C5\u0416\tx", u"e\u0301 ill WWW"}, 260, 70, 0, "DejaVu Sans", true);
    ASSERT_EQ(pane.doc.m_CharsetInfo.m_bProportional, 1);
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    for (int64_t v = 0; v < 2; ++v) {
        const CPaneRowText row = OVPaneRowText(*pane.view, v, 0, 1000);
        for (const CPaneRun& run : row.runs) {
            std::string utf8;
            std::vector<uint32_t> bytes;
            OVRenderText(std::u16string_view(row.text).substr(size_t(run.first), size_t(run.count)), utf8, &bytes);
            GObjectPtr<PangoLayout> layout =
                GObjectPtr<PangoLayout>::Take(ov::gtk::OVNewPaneLayout(context.Get(), pane.desc, utf8));
            for (int32_t k = 0; k < run.count; ++k) {
                const char16_t unit = row.text[size_t(run.first + k)];
                if (unit == 0x0301)
                    continue;  // a mark sits on its base
                SCOPED_TRACE(std::to_string(v) + ":" + std::to_string(run.first + k));
                PangoRectangle pos;
                pango_layout_index_to_pos(layout.Get(), int(bytes[size_t(k)]), &pos);
                const double core = OVPaneDevX(*pane.view, {row.textStart + run.first + k, row.line}, false, nullptr);
                EXPECT_NEAR(run.x + double(pos.x) / PANGO_SCALE, core, 0.02);
            }
        }
    }
    ExpectGolden("proportional", pane.State());
}

TEST(PaneGolden, BoldRunsOfAProportionalFontStartAtTheCoresX)
{
    // The bold face is wider than the widths the core measures with: a row is cut where the
    // font style changes, so the text after a bold keyword does not drift.
    std::unique_ptr<CConfigCore> config = colourtest::Fixture("cpp");
    colourtest::SetSlot(*config, 14, 0x800000, 0xFFFFFFFDu, 2);
    CGoldenPane pane({u"int Wide WWW; return int x"}, 300, 40, 0, "DejaVu Sans", true);
    pane.doc.m_pConfig = config.get();
    ov::InstallTokenizer(&pane.doc);
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    const CPaneRowText row = OVPaneRowText(*pane.view, 0, 0, 1000);
    const ov::gtk::CPaneRowPaint& paint =
        pane.cache.Row(context.Get(), pane.desc, *pane.view, row, 1, OVPaneColourStamp(pane.doc), nullptr);
    std::vector<int32_t> starts;
    for (const auto& piece : paint.pieces) {
        starts.push_back(piece.first);
        EXPECT_NEAR(piece.x, OVPaneDevX(*pane.view, {row.textStart + piece.first, row.line}, false, nullptr), 0.02)
            << piece.first;
    }
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 3, 14, 20, 21, 24})) << "cut at each bold keyword's ends";
}

TEST(PaneGolden, CppSourceInItsColours)
{
    // The C++ fixture configuration with a few styles given to its highlight slots, so the
    // picture shows every way a run is drawn: colours, backgrounds, bold, italic and the
    // four line kinds, the bookmarked line's background and a selection over the colours.
    std::unique_ptr<CConfigCore> config = colourtest::Fixture("cpp");
    colourtest::SetSlot(*config, 14, 0x800000, 0xFFFFFFFDu, 2);  // keywords: dark blue, bold
    colourtest::SetSlot(*config, 15, 0x0000C0, 0xFFFFFFFDu, 1);  // true, select: underlined
    colourtest::SetSlot(*config, 16, 0x008000, 0xFFFFFFFDu, 3);  // Select: italic
    colourtest::SetSlot(*config, 17, 0xFFFFFFFDu, 0x80FFFF, 4);  // TODO: wiggly line
    colourtest::SetSlot(*config, 18, 0x800080, 0xFFFFFFFDu, 6);  // #pragma: thick line
    colourtest::SetSlot(*config, 19, 0x0060C0, 0xFFFFFFFDu, 5);  // hex numbers: dotted line
    const std::vector<std::u16string> lines = {
        u"#pragma once",
        u"// TODO: colour the pane",
        u"int main() {",
        u"    const char* s = \"a \\\"quoted\\\" word\";",
        u"    bool ok = true; /* one */ char c = '\\'';",
        u"    return 0x1F + Select + select;",
        u"}",
        u"/* opens here",
        u"   still inside */ int y = 2; // FIXME",
    };
    CGoldenPane pane(lines, 420, 170);
    pane.doc.m_pConfig = config.get();
    ov::InstallTokenizer(&pane.doc);
    pane.doc.ReCalcComment();
    pane.doc.BookmarkToggle(2, 1);
    pane.view->ClickAt({4, 5}, false, false);
    pane.view->DragTo({18, 5}, false, false);
    ExpectGolden("cpp_colours", pane.State());

    // Colours are part of what the row cache keys: new colours of the configuration, once
    // it is installed again, are drawn without an edit of the text.
    CPaneDrawState state = pane.State();
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    GBytes* before = ov::gtk::OVRenderPanePNG(context.Get(), state);
    colourtest::SetSlot(*config, 14, 0x0000FF, 0x00FFFF, 0);
    GBytes* same = ov::gtk::OVRenderPanePNG(context.Get(), state);
    ov::InstallTokenizer(&pane.doc);
    GBytes* after = ov::gtk::OVRenderPanePNG(context.Get(), state);
    ASSERT_TRUE(before && same && after);
    EXPECT_TRUE(g_bytes_equal(before, same)) << "the cached rows hold until the colours are cleared";
    EXPECT_FALSE(g_bytes_equal(before, after)) << "installing the configuration again redraws the rows";
    g_bytes_unref(before);
    g_bytes_unref(same);
    g_bytes_unref(after);
}

TEST(PaneGolden, AFilterColoursWhatItsConditionsMatched)
{
    // Every line passes (each holds "beta"); the plain text and the expression colour their
    // matches on the filter colour's background, nothing else.
    CGoldenPane pane({u"alpha beta 12", u"Beta gamma", u"delta 345 betabeta", u"beta"}, 260, 80);
    CConfigCore& config = pane.doc.Config();
    config.m_ColorInfo.SetThemeDefaults(false);
    constexpr uint32_t FilterBack = 0x00C0FF;  // orange
    colourtest::SetSlot(config, ovColorFilter, 0xFFFFFFFDu, FilterBack, 0);
    ov::InstallTokenizer(&pane.doc);
    CFilterDlgItem beta;
    beta.m_strFind = u"beta";
    beta.m_nFlags = FilterItemEnabled;
    CFilterDlgItem digits;
    digits.m_strFind = u"[0-9]+";
    digits.m_nFlags = FilterItemEnabled | ovFindReplaceRegExp | ovFindLogicalOr;
    long count = 0;
    ASSERT_EQ(pane.view->Filter({beta, digits}, 0, 0, &count, nullptr), 0);
    ASSERT_TRUE(pane.doc.IsFilterApplied());
    pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
    pane.view->ClickAt({0, 3}, false, false);

    // The runs of each row: the filter background exactly behind the matched units.
    const std::string want[] = {"......####.##", "####......", "......###.########", "####"};
    for (int64_t row = 0; row < 4; ++row) {
        const CPaneRowText text = OVPaneRowText(*pane.view, row, 0, 4000);
        std::string got(text.text.size(), '.');
        for (const CPaneColourRun& run : OVPaneRowColours(*pane.view, text))
            for (int32_t k = run.first; k < run.first + run.count; ++k)
                if (run.back == FilterBack && run.ownBack)
                    got[size_t(k)] = '#';
        EXPECT_EQ(got, want[row]) << "row " << row;
    }
    ExpectGolden("filter_matches", pane.State());
}

}  // namespace

namespace {

/// The lines of the comma document of the pictures below.
std::vector<std::u16string> CommaLines()
{
    return {u"id,name,qty,note", u"1,apple,12,red", u"22,\u65E5\u672C,3,", u"333,kiwi,,green and ripe", u"4,fig,7,x"};
}

/// A comma document in comma mode: its cells aligned on the columns, a boundary after each
/// visible column, a 2 x 2 cell selection with its active cell, a heading line and column.
TEST(PaneGolden, CommaModeCellsAndBoundaries)
{
    CGoldenPane pane(CommaLines(), 320, 110);
    pane.doc.AdjustColumns(1, 0x1, nullptr);
    ASSERT_EQ(pane.doc.m_anSepPos.size(), 4u);
    pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
    ASSERT_TRUE(pane.view->SetCellMode(true));
    pane.view->ClickCell(pane.doc.CellToLogical({1, 1}, nullptr), false);
    pane.view->ClickCell(pane.doc.CellToLogical({2, 2}, nullptr), true);
    ExpectGolden("comma_cells", pane.State());
    // "name" narrowed to three columns cuts "apple" at the next boundary; "qty" hidden draws
    // neither its text nor its boundary.
    std::vector<int32_t>& sep = pane.doc.m_anSepPos;
    sep[1] = sep[0] + 3;
    sep[2] = sep[1];
    CPaneDrawState state = pane.State();
    state.generation = 1;
    ExpectGolden("comma_cut_hidden", state);
}

/// The column heading band over a comma document: a label centred over each column, a
/// heading column's label at the left, whole columns 1 and 2 selected with their labels.
TEST(PaneGolden, CommaModeHeadingBandWithSelectedColumns)
{
    CGoldenPane pane(CommaLines(), 320, 110);
    pane.doc.AdjustColumns(1, 0x1, nullptr);
    ASSERT_EQ(pane.doc.m_anSepPos.size(), 4u);
    ASSERT_TRUE(pane.view->SetCellMode(true));
    pane.view->SetHeadingColumns(1);
    pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
    pane.layout.SetHeaderHeight(pane.layout.RowHeight());
    pane.layout.SetFrozenWidth(double(pane.view->GetNoScrollViewX()) * pane.layout.ColumnWidth());
    ASSERT_GT(pane.layout.FrozenWidth(), 0);
    ASSERT_GE(pane.view->SelectColumns(1, 2, false), 0);
    ASSERT_EQ(pane.view->m_ViewData.m_nSelColFirst, 1);
    ASSERT_EQ(pane.view->m_ViewData.m_nSelColLast, 2);
    ExpectGolden("comma_heading_band", pane.State());
}

}  // namespace

namespace {

/// The layouts the pane keeps by their text stay within their budget of bytes however many
/// different rows are drawn (the least recently used go), a piece longer than the kept
/// pieces is laid out for its row only, and a row laid out again reuses the kept layouts.
TEST(PaneGolden, KeptLayoutsStayWithinTheirBudget)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 600; ++i)
        lines.push_back(u"row " + std::u16string(1, char16_t(u'a' + i % 26)) + u" of many different texts " +
                        std::u16string(1, char16_t(u'0' + i / 100)) + std::u16string(1, char16_t(u'0' + i / 10 % 10)) +
                        std::u16string(1, char16_t(u'0' + i % 10)));
    lines.push_back(std::u16string(300, u'x'));  // longer than a kept piece
    CGoldenPane pane(lines, 320, 200);
    constexpr size_t Budget = 32 * 1024;
    CPaneRowCache cache(Budget);
    CPaneDrawState state = pane.State();
    state.cache = &cache;
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    const auto render = [&] {
        GBytes* png = ov::gtk::OVRenderPanePNG(context.Get(), state);
        ASSERT_NE(png, nullptr);
        g_bytes_unref(png);
    };
    render();
    const size_t firstPage = cache.Layouts();
    EXPECT_GT(firstPage, 5u);
    cache.Clear();
    render();
    EXPECT_EQ(cache.Layouts(), firstPage) << "the same rows laid out again reuse their layouts";
    size_t most = 0;
    for (int64_t top = 0; top < 600; top += 10) {
        pane.layout.ScrollToViewLine(top);
        render();
        EXPECT_LE(cache.KeptBytes(), Budget) << "at line " << top;
        most = std::max(most, cache.Layouts());
    }
    EXPECT_GT(cache.Layouts(), 0u) << "the latest rows stay kept";
    EXPECT_LT(most, size_t(600)) << "older rows' layouts went";
    // Back over rows whose layouts went and rows still kept, in a seeded order: each frame is
    // the very frame a pane without kept layouts draws (no dropped layout is served again).
    const auto pngOf = [&](CPaneRowCache& with) {
        CPaneDrawState s = state;
        s.cache = &with;
        return std::unique_ptr<GBytes, void (*)(GBytes*)>(ov::gtk::OVRenderPanePNG(context.Get(), s), g_bytes_unref);
    };
    uint32_t seed = 187;
    for (int i = 0; i < 12; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int64_t top = int64_t(seed >> 8) % 600;
        pane.layout.ScrollToViewLine(top);
        cache.Clear();
        CPaneRowCache fresh(Budget);
        const auto kept = pngOf(cache), made = pngOf(fresh);
        ASSERT_TRUE(kept && made);
        EXPECT_TRUE(g_bytes_equal(kept.get(), made.get())) << "at line " << top;
        EXPECT_LE(cache.KeptBytes(), Budget);
    }
    // The long line alone on the pane: laid out, not kept.
    CGoldenPane single({std::u16string(300, u'x')}, 320, 60);
    CPaneRowCache singleCache;
    CPaneDrawState singleState = single.State();
    singleState.cache = &singleCache;
    GBytes* png = ov::gtk::OVRenderPanePNG(context.Get(), singleState);
    ASSERT_NE(png, nullptr);
    g_bytes_unref(png);
    EXPECT_EQ(singleCache.Rows(), 1u);
    EXPECT_EQ(singleCache.Layouts(), 0u);
}

}  // namespace

namespace {

/// The caret in a cell wider than its narrowed column: the cell shows all its text over
/// the next cell (cut from the left where that text ends), the caret on it; the same cell
/// without the caret is cut at its column.
TEST(PaneGolden, CommaModeTheCaretsCellOverItsNeighbour)
{
    CGoldenPane pane({u"id,name,qty,note", u"1,pineapple,12,red", u"2,pineapple,3,green"}, 320, 80);
    pane.doc.AdjustColumns(1, 0x1, nullptr);
    std::vector<int32_t>& sep = pane.doc.m_anSepPos;
    ASSERT_EQ(sep.size(), 4u);
    const int32_t shift = sep[1] - sep[0] - 4;
    for (size_t k = 1; k < sep.size(); ++k)
        sep[k] -= shift;
    pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
    pane.view->ClickAt({9, 1}, false, false);
    ExpectGolden("comma_caret_cell_open", pane.State());
}

}  // namespace

namespace {

/// The pixels of a render (PNG bytes decoded), to compare two renders.
std::vector<uint8_t> Pixels(GBytes* png)
{
    std::vector<uint8_t> out;
    if (!png)
        return out;
    GdkTexture* texture = gdk_texture_new_from_bytes(png, nullptr);
    if (!texture)
        return out;
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    out.resize(size_t(width) * size_t(height) * 4);
    gdk_texture_download(texture, out.data(), size_t(width) * 4);
    g_object_unref(texture);
    return out;
}

/// The pixels of a render of state in context (empty when it fails).
std::vector<uint8_t> RenderPixels(PangoContext* context, const CPaneDrawState& state)
{
    GBytes* png = ov::gtk::OVRenderPanePNG(context, state);
    std::vector<uint8_t> pixels = Pixels(png);
    if (png)
        g_bytes_unref(png);
    return pixels;
}

/// A boundary drag step as the mouse makes it: the boundary taken, moved by `by` units and let
/// go (false when no drag begins there).
bool DragBoundaryBy(ov::CBasicView& view, int32_t boundary, int32_t by)
{
    if (!view.BeginSeparatorDrag(boundary))
        return false;
    view.DragSeparatorTo(boundary + by);
    view.EndSeparatorDrag(boundary);
    return true;
}

/// Frames after a boundary drag step, an edit or a hidden column lay out only the cells they
/// show, and draw what a pane drawing those rows afresh draws: a document of 300 columns with
/// two heading columns and a heading line, the caret's cell drawn over its neighbours, drawn
/// at several sideways scrolls through the same caches after every step.
TEST(PaneGolden, FramesAfterAColumnChangeDrawWhatAFreshPaneDraws)
{
    std::vector<std::u16string> lines;
    for (int y = 0; y < 12; ++y) {
        std::u16string line;
        for (int k = 0; k < 300; ++k)
            line += (k ? u"," : u"") + std::u16string(1, char16_t(u'a' + (y + k) % 26)) +
                    std::u16string(size_t(1 + (y * 7 + k) % 5), char16_t(u'0' + k % 10));
        lines.push_back(line);
    }
    CGoldenPane pane(lines, 420, 200);
    pane.doc.AdjustColumns(1, 0x1, nullptr);
    ASSERT_GE(pane.doc.m_anSepPos.size(), 299u);
    ov::CBasicView& view = *pane.view;
    view.SetHeadingColumns(2);
    view.SetHeadingLines(1);
    pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
    pane.layout.SetContentWidth(double(pane.doc.m_anSepPos.back() + 40) * pane.layout.ColumnWidth());
    pane.layout.SetFrozenRows(view.GetNoScrollViewY());
    pane.layout.SetFrozenWidth(double(view.GetNoScrollViewX()) * pane.layout.ColumnWidth());
    ASSERT_GT(pane.layout.FrozenWidth(), 0);
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    CPaneRowTexts rowTexts;
    CPaneDrawState kept = pane.State();
    kept.rowTexts = &rowTexts;
    const auto render = [&](const CPaneDrawState& state) { return RenderPixels(context.Get(), state); };
    int steps = 0;
    for (const double scroll : {0.0, 1000.0, 6000.0}) {
        SCOPED_TRACE(scroll);
        pane.layout.SetScrollX(scroll);
        view.m_ViewData.m_ptScroll.x = 0;
        const int32_t column = pane.doc.ViewToColumn(int32_t(scroll / pane.layout.ColumnWidth()) + 20, true);
        // The caret in a cell in view, its text drawn over the next cells.
        view.SetCaretPos(0, pane.doc.CellToLogical({column, 3}, nullptr), false);
        render(kept);  // the rows laid out once at this scroll
        for (int step = 0; step < 4; ++step, ++steps) {
            SCOPED_TRACE(step);
            const int32_t boundary = pane.doc.m_anSepPos[size_t(column - 1 + step % 2)];
            if (step == 3) {
                view.SetCaretPos(0, CPointU{view.m_ViewData.m_ptLogicalCaret.x + 1, 3}, false);
                view.Type(u'Z');
            } else {
                ASSERT_TRUE(DragBoundaryBy(view, boundary, step == 2 ? -1 : 3));
            }
            ++kept.generation;
            const std::vector<uint8_t> after = render(kept);
            CPaneRowCache freshCache;
            CPaneDrawState fresh = pane.State();
            fresh.cache = &freshCache;
            ASSERT_FALSE(after.empty());
            EXPECT_TRUE(after == render(fresh)) << "the frame after the change draws what a fresh pane draws";
        }
    }
    EXPECT_EQ(steps, 12);
}

}  // namespace

namespace {

/// Frames drawn without the runs of the cells not laid out (as the pane draws) equal frames
/// drawn afresh with them, after every step of a seeded run over a document of 300 columns
/// with two rows longer than the rows read whole: boundary drags, hidden columns, typed
/// separators and letters, the caret in view and far right of it, heading columns and a
/// heading line, cell selection mode with a block of cells, sideways and downward scrolls.
TEST(PaneGolden, FramesWithoutTheRunsOfCellsNotLaidOutDrawWhatTheRowsWithThemDraw)
{
    std::mt19937 rng(20261231u);
    std::vector<std::u16string> lines;
    for (int y = 0; y < 16; ++y) {
        const int cells = y == 4 || y == 9 ? 1800 : 300;
        std::u16string line;
        for (int k = 0; k < cells; ++k)
            line += (k ? u"," : u"") + std::u16string(1, char16_t(u'a' + (y + k) % 26)) +
                    std::u16string(size_t(rng() % 4), char16_t(u'0' + k % 10));
        lines.push_back(line);
    }
    CGoldenPane pane(lines, 420, 200);
    pane.doc.AdjustColumns(1, 0x1, nullptr);
    ASSERT_GE(pane.doc.m_anSepPos.size(), 299u);
    ov::CBasicView& view = *pane.view;
    const double cw = pane.layout.ColumnWidth();
    pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    CPaneRowTexts rowTexts;
    CPaneDrawState kept = pane.State();
    kept.rowTexts = &rowTexts;
    ASSERT_FALSE(kept.farRuns) << "the pane draws without them";
    const auto render = [&](const CPaneDrawState& state) { return RenderPixels(context.Get(), state); };
    int changed = 0, cellModeFrames = 0;
    std::vector<uint8_t> previous;
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        std::vector<int32_t>& sep = pane.doc.m_anSepPos;
        switch (rng() % 8) {
        case 0:
        case 1: {  // a boundary drag
            const int32_t boundary = sep[1 + rng() % 200];
            DragBoundaryBy(view, boundary, int32_t(rng() % 9) - 3);
            break;
        }
        case 2: {  // a column hidden or shown again
            const size_t k = 1 + rng() % 200;
            const int32_t by = sep[k - 1] + (rng() % 2 ? 0 : 3) - sep[k];
            for (size_t j = k; j < sep.size(); ++j)
                sep[j] += by;
            break;
        }
        case 3: {  // the caret in a cell, then a separator or a letter typed there
            const int64_t line = int64_t(rng() % lines.size());
            view.SetCaretPos(0, pane.doc.CellToLogical({int32_t(rng() % 250), line}, nullptr), false);
            if (rng() % 2)
                view.Type(rng() % 3 ? u'Z' : u',');
            break;
        }
        case 4:
            view.SetHeadingColumns(int32_t(rng() % 3));
            view.SetHeadingLines(int32_t(rng() % 2));
            break;
        case 5:
            if (view.SetCellMode(pane.doc.m_bCsvCellMode == 0) && pane.doc.m_bCsvCellMode) {
                const int64_t top = pane.layout.TopViewLine() + 1;
                const int32_t column = int32_t(rng() % 60);
                view.ClickCell(pane.doc.CellToLogical({column, top}, nullptr), false);
                view.ClickCell(pane.doc.CellToLogical({column + 6, top + 3}, nullptr), true);
            }
            break;
        case 6:
            pane.layout.SetScrollX(double(rng() % 8) * 700);
            break;
        default:
            pane.layout.ScrollToViewLine(int64_t(rng() % 6));
            break;
        }
        pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
        pane.layout.SetContentWidth(double(sep.back() + 40) * cw);
        pane.layout.SetFrozenRows(view.GetNoScrollViewY());
        pane.layout.SetFrozenWidth(double(view.GetNoScrollViewX()) * cw);
        view.m_ViewData.m_ptScroll.x = 0;
        ++kept.generation;
        const std::vector<uint8_t> drawn = render(kept);
        ASSERT_FALSE(drawn.empty());
        CPaneRowCache freshCache;
        CPaneDrawState fresh = pane.State();
        fresh.cache = &freshCache;
        fresh.farRuns = true;
        const std::vector<uint8_t> afresh = render(fresh);
        EXPECT_TRUE(drawn == afresh) << "the frame without the far cells' runs draws what the rows with them draw";
        changed += drawn != previous;
        previous = drawn;
        cellModeFrames += pane.doc.m_bCsvCellMode != 0;
    }
    EXPECT_GT(changed, 25) << "the steps changed what is drawn";
    EXPECT_GT(cellModeFrames, 5);
}

/// rows lines of cells comma-joined, each cell a word of words drawn by rng.
template <size_t N>
std::vector<std::u16string> SeededCommaLines(std::mt19937& rng, const std::u16string (&words)[N], int rows, int cells)
{
    std::vector<std::u16string> lines;
    for (int y = 0; y < rows; ++y) {
        std::u16string line;
        for (int k = 0; k < cells; ++k)
            line += (k ? u"," : u"") + words[rng() % N];
        lines.push_back(line);
    }
    return lines;
}

/// Gives a comma document the light theme's syntax colours, colours its cells holding "beta"
/// or a digit in the filter's colour and fits its columns to their cells.
void FilterBetaAndDigits(CGoldenPane& pane)
{
    CConfigCore& config = pane.doc.Config();
    config.m_ColorInfo.SetThemeDefaults(false);
    colourtest::SetSlot(config, ovColorFilter, 0x0000C0u, 0xFFFFFFFDu, 0);
    ov::InstallTokenizer(&pane.doc);
    CFilterDlgItem beta;
    beta.m_strFind = u"beta|[0-9]";
    beta.m_nFlags = FilterItemEnabled | ovFindReplaceRegExp;
    long count = 0;
    ASSERT_EQ(pane.view->Filter({beta}, 0, 0, &count, nullptr), 0);
    pane.doc.AdjustColumns(1, 0x1, nullptr);
}

/// Rows of cells join their glyphs from the facts of each piece's one run as they do by
/// walking the piece's layout, over a seeded comma document whose cells the filter colours
/// wholly, in part (several runs in a piece) or not at all, in bold and italic runs of
/// syntax colours, wide characters, a glyph the font lacks, a right-to-left word (one run)
/// and a word of both directions (several runs), after boundary drags, typing,
/// sideways scrolls and changes of the colours' text colour; both equal a fresh pane.
TEST(PaneGolden, JoinedCellsDrawWhatWalkingTheirLayoutsDraws)
{
    std::mt19937 rng(20261231u);
    const std::u16string words[] = {u"beta", u"alphabeta", u"b\u00E9ta", u"12", u"x", u"\u65E5\u672C", u"betabeta",
                                    u"\U0001F600", u"\uE000", u"gamma beta", u"",
                                    u"\u05E9\u05DC\u05D5\u05DD", u"ab\u05D0\u05D1"};
    const std::vector<std::u16string> lines = SeededCommaLines(rng, words, 14, 40);
    CGoldenPane pane(lines, 420, 200);
    ASSERT_NO_FATAL_FAILURE(FilterBetaAndDigits(pane));
    CConfigCore& config = pane.doc.Config();
    ov::CBasicView& view = *pane.view;
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    const auto render = [&](const CPaneDrawState& state) { return RenderPixels(context.Get(), state); };
    CPaneDrawState kept = pane.State();
    CPaneDrawState walked = pane.State();
    CPaneRowCache walkedCache;
    walked.cache = &walkedCache;
    walked.walkRuns = true;
    int coloured = 0;
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        std::vector<int32_t>& sep = pane.doc.m_anSepPos;
        switch (rng() % 4) {
        case 0: {
            const int32_t boundary = sep[1 + rng() % 30];
            DragBoundaryBy(view, boundary, int32_t(rng() % 9) - 4);
            break;
        }
        case 1:
            view.SetCaretPos(0, pane.doc.CellToLogical({int32_t(rng() % 30), int64_t(rng() % lines.size())}, nullptr),
                             false);
            view.Type(rng() % 2 ? u'b' : u'9');
            break;
        case 2:
            pane.layout.SetScrollX(double(rng() % 5) * 150);
            break;
        default:  // the filter's text colour changed (the kept layouts are keyed by it)
            config.m_ColorInfo.m_adwTextColor[ovColorFilter] = 0x0000C0u + (rng() % 4) * 0x200000u;
            pane.doc.ColourState().m_nEpoch++;
            break;
        }
        pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
        pane.layout.SetContentWidth(double(sep.back() + 40) * pane.layout.ColumnWidth());
        view.m_ViewData.m_ptScroll.x = 0;
        ++kept.generation;
        ++walked.generation;
        const std::vector<uint8_t> drawn = render(kept);
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn == render(walked)) << "the joined cells from their runs' facts and from their layouts";
        CPaneRowCache freshCache;
        CPaneDrawState fresh = pane.State();
        fresh.cache = &freshCache;
        EXPECT_TRUE(drawn == render(fresh)) << "a fresh pane";
        // The filter colour is drawn (red channel of the text well above the others somewhere).
        bool red = false;
        for (size_t i = 0; i + 3 < drawn.size() && !red; i += 4)
            red = drawn[i + 2] > 150 && drawn[i] < 80 && drawn[i + 1] < 80;
        coloured += red;
    }
    EXPECT_GT(coloured, 20) << "frames with cells in the filter's colour";
}

/// Rows of cells whose paint is kept by what it was made from draw what a fresh pane draws
/// after every step of a seeded run through one long-lived cache: the laid-out rows dropped
/// (as a text change drops them) or kept, edits, boundary drags, columns hidden and widened,
/// cell selection mode with blocks of cells, the filter's colours changed, the dark view, a
/// bold font and back, sideways and downward scrolls; the kept paints serve rows.
TEST(PaneGolden, RowsOfCellsKeptByWhatTheyWereMadeFromDrawWhatAFreshPaneDraws)
{
    std::mt19937 rng(18720270101u);
    const std::u16string words[] = {u"beta", u"12", u"x", u"\u65E5\u672C", u"alphabetagamma", u"", u"b\u00E9ta", u"7"};
    const std::vector<std::u16string> lines = SeededCommaLines(rng, words, 40, 24);
    CGoldenPane pane(lines, 420, 200);
    ASSERT_NO_FATAL_FAILURE(FilterBetaAndDigits(pane));
    CConfigCore& config = pane.doc.Config();
    ov::CBasicView& view = *pane.view;
    const double cw = pane.layout.ColumnWidth();
    using CFace = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;
    const CFace boldFace(pango_font_description_copy(pane.desc), &pango_font_description_free);
    PangoFontDescription* const bold = boldFace.get();
    pango_font_description_set_weight(bold, PANGO_WEIGHT_BOLD);
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    const auto render = [&](const CPaneDrawState& state) { return RenderPixels(context.Get(), state); };
    CPaneDrawState kept = pane.State();
    int cleared = 0, cellModeFrames = 0, changed = 0, keptGeneration = 0, headed = 0, found = 0;
    bool highlighted = false;
    std::vector<uint8_t> previous;
    for (int step = 0; step < 110; ++step) {
        SCOPED_TRACE(step);
        std::vector<int32_t>& sep = pane.doc.m_anSepPos;
        // The caret, the text selection and scrolls leave the text and its colours: the
        // pane keeps its generation, so a row laid out before serves its (shared) paint.
        bool sameGeneration = false;
        switch (rng() % 14) {
        case 0:
            DragBoundaryBy(view, sep[1 + rng() % 20], int32_t(rng() % 9) - 4);
            break;
        case 1: {  // a column hidden, or widened
            const size_t k = 1 + rng() % 20;
            const int32_t by = rng() % 2 ? sep[k - 1] - sep[k] : 5;
            for (size_t j = k; j < sep.size(); ++j)
                sep[j] += by;
            break;
        }
        case 2:
            view.SetCaretPos(0, pane.doc.CellToLogical({int32_t(rng() % 20), int64_t(rng() % lines.size())}, nullptr),
                             false);
            view.Type(rng() % 3 ? u'b' : (rng() % 2 ? u',' : u'9'));
            break;
        case 3:
            if (view.SetCellMode(pane.doc.m_bCsvCellMode == 0 || rng() % 2) && pane.doc.m_bCsvCellMode) {
                const int64_t top = pane.layout.TopViewLine() + int64_t(rng() % 4);
                const int32_t column = int32_t(rng() % 8);
                view.ClickCell(pane.doc.CellToLogical({column, top}, nullptr), false);
                view.ClickCell(pane.doc.CellToLogical({column + 1 + int32_t(rng() % 5), top + int64_t(rng() % 6)},
                                                      nullptr),
                               true);
            }
            break;
        case 4:  // the filter's text colour changed
            config.m_ColorInfo.m_adwTextColor[ovColorFilter] = 0x0000C0u + (rng() % 4) * 0x200000u;
            pane.doc.ColourState().m_nEpoch++;
            break;
        case 5:
            kept.dark = !kept.dark;
            break;
        case 6:
            kept.font = kept.font == bold ? pane.desc : bold;
            break;
        case 7:
            pane.layout.SetScrollX(double(rng() % 4) * 120);
            sameGeneration = true;
            break;
        case 8:  // the caret alone, or a text selection from it
            view.SetCaretPos(0, pane.doc.CellToLogical({int32_t(rng() % 20), int64_t(rng() % 12)}, nullptr),
                             rng() % 2 != 0);
            sameGeneration = true;
            break;
        case 9:  // heading lines and columns
            view.SetHeadingLines(int64_t(rng() % 2));
            view.SetHeadingColumns(int32_t(rng() % 3));
            pane.layout.SetScrollX(double(1 + rng() % 3) * 120);
            break;
        case 10: {  // a find highlight (the match selected)
            const char16_t* finds[] = {u"beta", u"12", u"x", u"\u65E5\u672C"};
            view.SetCaretPos(0, CPointU{0, 0}, false);
            highlighted = view.Find(finds[rng() % std::size(finds)], ovFindNext) == 0;
            break;
        }
        case 11:
            view.HideFindHilite();
            highlighted = false;
            break;
        default:
            pane.layout.ScrollToViewLine(int64_t(rng() % 20));
            sameGeneration = true;
            break;
        }
        pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
        pane.layout.SetContentWidth(double(sep.back() + 40) * cw);
        pane.layout.SetFrozenRows(view.GetNoScrollViewY());
        pane.layout.SetFrozenWidth(double(view.GetNoScrollViewX()) * cw);
        view.m_ViewData.m_ptScroll.x = 0;
        headed += pane.layout.FrozenRows() > 0 && pane.layout.FrozenWidth() > 0 && pane.layout.ScrollX() > 0;
        found += highlighted;
        if (sameGeneration) {
            ++keptGeneration;
        } else {
            ++kept.generation;
        }
        if (!sameGeneration && rng() % 2) {
            pane.cache.Clear();
            ++cleared;
        }
        const std::vector<uint8_t> drawn = render(kept);
        ASSERT_FALSE(drawn.empty());
        CPaneRowCache freshCache;
        CPaneDrawState fresh = kept;
        fresh.cache = &freshCache;
        EXPECT_TRUE(drawn == render(fresh)) << "the kept rows of cells draw what a fresh pane draws";
        EXPECT_LE(pane.cache.KeptRows(), pane.cache.MostKeptRowsNow());
        EXPECT_LE(pane.cache.KeptRowBytesNow(), CPaneRowCache::KeptRowBytes);
        changed += drawn != previous;
        previous = drawn;
        cellModeFrames += pane.doc.m_bCsvCellMode != 0;
    }
    EXPECT_GT(cleared, 20);
    EXPECT_GT(cellModeFrames, 10);
    EXPECT_GT(changed, 40) << "the steps changed what is drawn";
    EXPECT_GT(pane.cache.KeptRowsServed(), 100u) << "kept paints served rows";
    // The same page drawn again after its laid-out rows went is served from the kept paints.
    const size_t served = pane.cache.KeptRowsServed();
    pane.cache.Clear();
    render(kept);
    EXPECT_GT(pane.cache.KeptRowsServed(), served);
    EXPECT_GT(keptGeneration, 15) << "steps that left the generation";
    EXPECT_GT(headed, 5) << "frames with heading lines and columns scrolled sideways";
    EXPECT_GT(found, 3) << "frames with a find highlight";
}

/// A tall pane of small rows draws more rows of cells than the kept paints' least count:
/// after an edit elsewhere (the laid-out rows dropped) and after a boundary drag back and
/// forth, the rows it drew are served by their kept paints and draw what a fresh pane draws;
/// so do rows whose cell is too long to be kept by what it was made from.
TEST(PaneGolden, TallPaneRowsOfCellsAreServedByTheirKeptPaints)
{
    const auto Digits = [](int n) {
        std::u16string text;
        for (const char c : std::to_string(n))
            text += char16_t(c);
        return text;
    };
    std::vector<std::u16string> lines;
    for (int y = 0; y < 700; ++y)
        lines.push_back(y % 97 == 5 ? u"x," + std::u16string(6000, u'q') + u",y"
                                    : u"a" + Digits(y) + u",b,12,c" + Digits(y % 3));
    CGoldenPane pane(lines, 420, 100);
    ASSERT_NO_FATAL_FAILURE(FilterBetaAndDigits(pane));
    const int32_t rows = 320;
    pane.layout.SetSize(420, rows * pane.doc.m_CharsetInfo.m_nLineHeight);
    pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
    ov::CBasicView& view = *pane.view;
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    CPaneDrawState kept = pane.State();
    const auto compare = [&](const char* what) {
        const std::vector<uint8_t> drawn = RenderPixels(context.Get(), kept);
        ASSERT_FALSE(drawn.empty());
        CPaneRowCache freshCache;
        CPaneDrawState fresh = kept;
        fresh.cache = &freshCache;
        EXPECT_TRUE(drawn == RenderPixels(context.Get(), fresh)) << what;
    };
    ASSERT_NO_FATAL_FAILURE(compare("the first frame"));
    EXPECT_GT(pane.cache.MostKeptRowsNow(), CPaneRowCache::MostKeptRows) << "the store follows the rows drawn";
    EXPECT_GT(pane.cache.KeptRows(), CPaneRowCache::MostKeptRows);
    // An edit below the page: the rows drawn are the same paints.
    size_t served = pane.cache.KeptRowsServed();
    view.SetCaretPos(0, CPointU{0, 690}, false);
    view.Type(u'9');
    pane.cache.Clear();
    ++kept.generation;
    ASSERT_NO_FATAL_FAILURE(compare("after an edit below the page"));
    EXPECT_GT(pane.cache.KeptRowsServed(), served + size_t(rows) * 9 / 10) << "nearly every row was served";
    // A boundary dragged and back: the second frame is served again.
    const int32_t boundary = pane.doc.m_anSepPos[1];
    ASSERT_TRUE(DragBoundaryBy(view, boundary, 3));
    ++kept.generation;
    ASSERT_NO_FATAL_FAILURE(compare("after a boundary drag"));
    served = pane.cache.KeptRowsServed();
    ASSERT_TRUE(DragBoundaryBy(view, pane.doc.m_anSepPos[1], -3));
    ++kept.generation;
    ASSERT_NO_FATAL_FAILURE(compare("after the drag back"));
    EXPECT_GT(pane.cache.KeptRowsServed(), served + size_t(rows) * 9 / 10) << "nearly every row was served";
    EXPECT_LE(pane.cache.KeptRowBytesNow(), CPaneRowCache::KeptRowBytes);
}

/// The column heading band's labels joined into one text node where their glyphs stay
/// inside their columns draw what each label drawn in a clip of its column draws, over a
/// seeded run of column widths from hidden and one unit (labels cut) to wide, letters and
/// numbers, whole columns selected, heading columns, sideways scrolls and upright, italic
/// and bold italic faces (whose ink may stand out past a label's width); and so do they when
/// the kept labels reach their bound part-way through the band and are let go.
TEST(PaneGolden, HeadingLabelsJoinedDrawWhatLabelsInTheirOwnClipsDraw)
{
    std::vector<std::u16string> lines;
    for (int y = 0; y < 6; ++y) {
        std::u16string line;
        for (int k = 0; k < 120; ++k)
            line += (k ? u"," : u"") + std::u16string(size_t(1 + (y + k) % 3), char16_t(u'a' + k % 26));
        lines.push_back(line);
    }
    CGoldenPane pane(lines, 420, 90);
    pane.doc.AdjustColumns(1, 0x1, nullptr);
    ov::CBasicView& view = *pane.view;
    ASSERT_TRUE(view.SetCellMode(true));
    pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
    pane.layout.SetHeaderHeight(pane.layout.RowHeight());
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    const auto render = [&](const CPaneDrawState& state) { return RenderPixels(context.Get(), state); };
    struct CKeepHeaderType {
        uint8_t saved = g_HostSettings.m_byteHeaderType;
        ~CKeepHeaderType() { g_HostSettings.m_byteHeaderType = saved; }
    } keepHeaderType;
    using CFace = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;
    const auto slanted = [&](PangoWeight weight) {
        CFace face(pango_font_description_copy(pane.desc), &pango_font_description_free);
        pango_font_description_set_style(face.get(), PANGO_STYLE_ITALIC);
        pango_font_description_set_weight(face.get(), weight);
        return face;
    };
    const CFace italic = slanted(PANGO_WEIGHT_NORMAL), boldItalic = slanted(PANGO_WEIGHT_BOLD);
    const PangoFontDescription* const faces[] = {pane.desc, italic.get(), boldItalic.get()};
    std::mt19937 rng(20261231u);
    int changed = 0, slantedSteps = 0;
    std::vector<uint8_t> previous;
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        std::vector<int32_t>& sep = pane.doc.m_anSepPos;
        const size_t face = rng() % std::size(faces);
        // Widths from none (hidden) and one unit (a label wider than its column) to wide.
        const int32_t widths[] = {0, 1, 1, 2, 3, 5, 8, 12};
        for (size_t k = 0; k < sep.size(); ++k)
            sep[k] = (k ? sep[k - 1] : 0) + widths[rng() % std::size(widths)];
        g_HostSettings.m_byteHeaderType = uint8_t(rng() % 2);
        view.SetHeadingColumns(int32_t(rng() % 3));
        const int32_t first = int32_t(rng() % 60);
        view.SelectColumns(first, first + int32_t(rng() % 4), false);
        pane.layout.SetContentWidth(double(sep.back() + 40) * pane.layout.ColumnWidth());
        pane.layout.SetFrozenWidth(double(view.GetNoScrollViewX()) * pane.layout.ColumnWidth());
        pane.layout.SetScrollX(double(rng() % 4) * 130.5);
        CPaneDrawState joined = pane.State();
        joined.font = faces[face];
        joined.generation = uint64_t(step) + 1;
        const std::vector<uint8_t> drawn = render(joined);
        ASSERT_FALSE(drawn.empty());
        CPaneRowCache clippedCache;
        CPaneDrawState clipped = pane.State();
        clipped.cache = &clippedCache;
        clipped.font = faces[face];
        clipped.clipLabels = true;
        clipped.generation = joined.generation;
        EXPECT_TRUE(drawn == render(clipped)) << "joined labels and labels in their own clips";
        if (face != 0) {
            // The slanted face is the one drawn (not the upright one again).
            CPaneRowCache uprightCache;
            CPaneDrawState upright = pane.State();
            upright.cache = &uprightCache;
            upright.generation = joined.generation;
            slantedSteps += drawn != render(upright);
        }
        changed += drawn != previous;
        previous = drawn;
    }
    EXPECT_GT(changed, 30);
    EXPECT_GT(slantedSteps, 8) << "steps drawn in an italic face";
    // The kept labels and gutter numbers filled near their bound, so that they are let go
    // while the band is drawn (the labels joined before keep what they draw with).
    CPaneRowCache clippedCache;
    CPaneDrawState clipped = pane.State();
    clipped.cache = &clippedCache;
    clipped.clipLabels = true;
    const std::vector<uint8_t> expected = render(clipped);
    ASSERT_FALSE(expected.empty());
    for (int spare = 1; spare < 80; spare += 6) {
        SCOPED_TRACE(spare);
        CPaneRowCache nearBound;
        for (int k = 0; k < 4096 - spare; ++k) {
            std::u16string text = u"n";
            for (int v = k; v > 0; v /= 10)
                text += char16_t(u'0' + v % 10);
            nearBound.Number(context.Get(), pane.desc, text);
        }
        CPaneDrawState state = pane.State();
        state.cache = &nearBound;
        EXPECT_TRUE(render(state) == expected) << "labels drawn while the kept ones are let go";
    }
}

}  // namespace

namespace {

/// A piece's baseline and whether its glyphs join are taken when the piece is made; rows
/// kept from before their context changed (here its base gravity) draw what a fresh pane
/// draws in the changed context: plain rows with filter matches under a thick line (drawn at
/// the baseline), a comma document's joined cells and a cell cut at its narrowed column.
TEST(PaneGolden, RowsKeptAcrossAContextChangeDrawWhatAFreshPaneDraws)
{
    for (const bool comma : {false, true}) {
        SCOPED_TRACE(comma);
        CGoldenPane pane(CommaLines(), 320, 160);
        if (!comma) {
            CConfigCore& config = pane.doc.Config();
            config.m_ColorInfo.SetThemeDefaults(false);
            constexpr int32_t ThickLine = 6;
            colourtest::SetSlot(config, ovColorFilter, 0xFFFFFFFDu, 0xFFFFFFFDu, ThickLine);
            ov::InstallTokenizer(&pane.doc);
            CFilterDlgItem words;
            words.m_strFind = u"[a-z]+";
            words.m_nFlags = FilterItemEnabled | ovFindReplaceRegExp;
            long count = 0;
            ASSERT_EQ(pane.view->Filter({words}, 0, 0, &count, nullptr), 0);
            pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
        } else {
            pane.doc.AdjustColumns(1, 0x1, nullptr);
            std::vector<int32_t>& sep = pane.doc.m_anSepPos;
            ASSERT_EQ(sep.size(), 4u);
            sep[1] = sep[0] + 3;  // "apple" cut at its column
            pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
        }
        GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
        const auto render = [&](const CPaneDrawState& state) { return RenderPixels(context.Get(), state); };
        const CPaneDrawState kept = pane.State();
        const std::vector<uint8_t> before = render(kept);
        ASSERT_FALSE(before.empty());
        EXPECT_TRUE(before == render(kept)) << "the kept rows draw as they did";
        pango_context_set_base_gravity(context.Get(), PANGO_GRAVITY_EAST);
        const std::vector<uint8_t> after = render(kept);
        EXPECT_FALSE(after == before) << "the gravity changed the glyphs";
        CPaneRowCache freshCache;
        CPaneDrawState fresh = pane.State();
        fresh.cache = &freshCache;
        EXPECT_TRUE(after == render(fresh)) << "the kept rows draw what a fresh pane draws";
    }
}

}  // namespace

namespace {

/// The rows a frame drew are kept for the room of their buffers within a byte budget, and
/// only as many as the latest frame drew: a tall frame of rows of thousands of cells keeps
/// what fits the budget, a short frame after it gives back the rest, and the rows drawn from
/// the kept room draw what a fresh pane draws.
TEST(PaneGolden, RowsKeptForTheirRoomStayWithinTheBudgetAndTheLatestFrame)
{
    std::vector<std::u16string> lines;
    for (int y = 0; y < 140; ++y) {
        std::u16string line;
        for (int k = 0; k < 2000; ++k)
            line += (k ? u"," : u"") + std::u16string(1, char16_t(u'a' + (y + k) % 26));
        ASSERT_LE(int64_t(line.size()), WholeRowUnits) << "read whole: a run for every cell";
        lines.push_back(line);
    }
    CGoldenPane pane(lines, 320, 2600);
    pane.doc.AdjustColumns(1, 0x1, nullptr);
    pane.layout.SetViewLineCount(pane.doc.GetViewLineCount());
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    const CPaneDrawState kept = pane.State();
    const int64_t tallRows = pane.layout.VisibleRows().end - pane.layout.VisibleRows().first;
    ASSERT_GE(tallRows, 130);
    ASSERT_FALSE(RenderPixels(context.Get(), kept).empty());
    const size_t tallKept = pane.cache.SpareRows();
    EXPECT_GT(tallKept, 0u);
    EXPECT_LT(tallKept, size_t(tallRows)) << "the budget holds fewer than the rows drawn";
    EXPECT_LE(pane.cache.SpareBytes(), CPaneRowCache::MostSpareBytes);
    EXPECT_GT(pane.cache.SpareBytes(), CPaneRowCache::MostSpareBytes / 2);
    ASSERT_FALSE(RenderPixels(context.Get(), kept).empty());
    EXPECT_EQ(pane.cache.SpareRows(), tallKept) << "the next tall frame keeps as many";
    EXPECT_LE(pane.cache.SpareBytes(), CPaneRowCache::MostSpareBytes);

    pane.layout.SetSize(320, 100);
    const int64_t shortRows = pane.layout.VisibleRows().end - pane.layout.VisibleRows().first;
    ASSERT_GT(shortRows, 0);
    ASSERT_LT(shortRows, 10);
    pane.layout.ScrollToViewLine(20);
    const std::vector<uint8_t> shortFrame = RenderPixels(context.Get(), kept);
    ASSERT_FALSE(shortFrame.empty());
    EXPECT_GT(pane.cache.SpareRows(), 0u);
    EXPECT_LE(pane.cache.SpareRows(), size_t(shortRows)) << "the short frame gives back the other rows' room";
    EXPECT_LT(pane.cache.SpareBytes(), CPaneRowCache::MostSpareBytes / 8);
    CPaneRowCache freshCache;
    CPaneDrawState fresh = pane.State();
    fresh.cache = &freshCache;
    EXPECT_TRUE(shortFrame == RenderPixels(context.Get(), fresh)) << "rows drawn in kept room draw as fresh ones";
}

}  // namespace
