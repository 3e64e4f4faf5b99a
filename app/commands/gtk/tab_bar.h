#pragma once
// The editor's own tab bar of a document window (GTK 4): `OvTabBar` shows the window's
// documents (its pages, in tab order) with the user's tab options,
// refreshing at idle when something it shows may have changed, and only when its state
// string did. One drawing function serves the widget and the offscreen render.

#include "app/commands/tabs/tab_bar.h"
#include "app/pane/kept_store.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

G_BEGIN_DECLS
#define OV_TYPE_TAB_BAR (ov_tab_bar_get_type())
G_DECLARE_FINAL_TYPE(OvTabBar, ov_tab_bar, OV, TAB_BAR, GtkWidget)
G_END_DECLS

namespace ov::gtk {

/// Makes the bar of a document window and appends it to content (`hostTabBar:`, below the
/// toolbar area); the window's documents are its tabs. The window tells it of tabs that came,
/// went or moved (OVTabBarNeedsRefresh) and of another current page (OVTabBarSelectionChanged).
OvTabBar* OVInstallTabBar(GtkWindow* window, GtkBox* content);
/// The bar of a window, null when it has none.
OvTabBar* OVTabBarOf(GtkWindow* window);
/// Every bar checks its state again at idle (the options or the font changed).
void OVTabBarsNeedRefresh();
/// The bar of window checks its state again at idle (a title, edited or read-only state of
/// one of its documents changed); nothing for a window without a bar.
void OVTabBarNeedsRefresh(GtkWindow* window);
/// The bar of window shows the window's current page selected at its next refresh (nothing
/// else of its tabs changed); nothing for a window without a bar.
void OVTabBarSelectionChanged(GtkWindow* window);
/// How many times the bar was asked to check its state (tests: a caret move asks nothing).
uint64_t OVTabBarRefreshRequests(OvTabBar* bar);
/// How many icons and symbols the bar looked up in the icon theme (tests: a new scale or
/// theme looks them up again, an unchanged frame none).
uint64_t OVTabBarIconLookups(OvTabBar* bar);
/// How many times the bar asked a tab's file for its icon (tests: once per path, not again
/// after a new scale or theme).
uint64_t OVTabBarFileQueries(OvTabBar* bar);
/// The bar's model, as it was last refreshed.
const COVTabBar& OVTabBarModel(OvTabBar* bar);
/// The document whose tab is being dragged out of a bar (the toolkit's drag runs), 0 for none.
uint64_t OVDraggedTab();
/// The type of the content a dragged tab offers (of this process alone).
GType OVDraggedTabType();
/// The insertion mark the bar shows while a tab is dragged over it, -1 for none.
int64_t OVTabBarDropMark(OvTabBar* bar);
/// How many tabs' drawings the bar keeps between frames (none while it is hidden).
size_t OVTabBarKeptDrawings(OvTabBar* bar);
/// The bar's kept drawings (what its last frame drew anew, kept, and drew as pictures).
const class COVTabNodes& OVTabBarDrawings(OvTabBar* bar);
/// Refreshes now when the state string changed (what the idle does); true when it did.
bool OVTabBarRefreshNow(OvTabBar* bar);
/// Whether the bar stands in its window's toolbar area (band 54; `setInRebar:`): there it
/// draws no background of its own.
void OVTabBarSetInRebar(OvTabBar* bar, bool inRebar);

/// The colours of a bar, from the widget's style (or a test's).
struct COVTabBarColours {
    bool dark = false;
    GdkRGBA background{}, textBackground{}, separator{}, label{}, secondary{}, tertiary{}, quaternary{}, accent{};
    /// From a window background (luminance decides dark or light), a foreground and an accent.
    static COVTabBarColours Of(const GdkRGBA& background, const GdkRGBA& textBackground, const GdkRGBA& foreground,
                               const GdkRGBA& accent);
};

/// The tabs of a bar as they were drawn, kept between frames: a tab drawn again exactly as
/// before appends the drawing it gave then instead of being drawn anew (a switch of tabs
/// changes two of the hundreds a bar of several rows shows). A tab is found by its document;
/// its drawing is kept with everything it was drawn from (place, state, title, symbols,
/// icons, colours, options, font), and a tab not drawn in a frame is forgotten.
class COVTabNodes {
public:
    COVTabNodes() = default;
    COVTabNodes(const COVTabNodes&) = delete;
    COVTabNodes& operator=(const COVTabNodes&) = delete;
    ~COVTabNodes();
    /// Forgets every kept drawing.
    void Clear();
    /// Of the last frame: the tabs drawn anew and those whose kept drawing was appended.
    size_t DrawnAnew() const { return m_drawn; }
    size_t Reused() const { return m_reused; }
    /// The tabs whose drawings are kept.
    size_t Kept() const { return m_byTab.size(); }
    /// Of the last frame drawn with pictures: the bands of rows drawn again (whole or where a
    /// tab changed), and the bands shown.
    size_t BandsMade() const { return m_bandsMade; }
    size_t Bands() const { return m_bands.size(); }

    // What a tab was drawn from beside the frame's key, and what it gave.
    struct CEntry {
        COVRect rect, close;  // less the whole pixels the tab stands from the left (its shift)
        uint8_t flags = 0;  // selected, hovered, its close button hovered, pressed
        std::string title;
        std::vector<std::string> symbols;
        std::vector<GdkPaintable*> paintables;  // held (their addresses are compared): icon, symbols
        GskRenderNode* node = nullptr;          // owned; null when the tab drew nothing
        uint64_t frame = 0;                     // the last frame that drew it
        // The look the tab had before it was last drawn anew (its fields above, its own
        // `before` and `frame` unused), kept too: a tab left for another goes back to the look
        // it had before it was selected, and a tab the pointer leaves to the look it had before.
        std::unique_ptr<CEntry> before;
    };
    // Used by the drawing function alone.
    std::string m_frameKey;
    PangoContext* m_context = nullptr;  // held while its address is part of the frame's key
    PangoFontDescription* m_keyFont = nullptr;  // owned: the font whose text the key holds
    std::string m_keyFontText;
    std::unordered_map<uint64_t, CEntry> m_byTab;  // by document
    uint64_t m_frame = 0;
    size_t m_drawn = 0, m_reused = 0;
    // A band of the bar (a row of tabs with the background around it) drawn as one picture:
    // what it was drawn from (its place and the scale; the tabs' drawings, held so that no
    // other drawing takes their addresses, each with its shift and where it draws), its image
    // and the picture painting it.
    struct CBandTab {
        GskRenderNode* node;  // held
        double x, y;          // where it is drawn
        bool operator==(const CBandTab&) const = default;
    };
    struct CBand {
        std::string key;  // what it was drawn from beside its place and its tabs
        double top = 0, bottom = 0;
        std::vector<CBandTab> tabs;
        std::vector<graphene_rect_t> bounds;
        cairo_surface_t* image = nullptr;   // owned
        GskRenderNode* picture = nullptr;   // owned
    };
    std::vector<CBand> m_bands;
    size_t m_bandsMade = 0;
    // A stroke's node, owned (null when its drawing gave none).
    struct CStroke {
        GskRenderNode* node = nullptr;
        CStroke() = default;
        CStroke(const CStroke&) = delete;
        CStroke& operator=(const CStroke&) = delete;
        ~CStroke()
        {
            if (node)
                gsk_render_node_unref(node);
        }
    };
    /// The most strokes kept: a new one past them drops the one used least recently.
    static constexpr size_t MostStrokes = 64;
    // The strokes of close buttons and arrows by everything they are drawn from: made once,
    // the same node is appended again; the least recently used go first when full.
    CKeptStore<CStroke> m_strokes;
    /// Of the last frames: the strokes made anew (tests).
    size_t StrokesMade() const { return m_strokesMade; }
    size_t m_strokesMade = 0;
    /// The strokes kept (tests).
    size_t KeptStrokes() const { return m_strokes.Size(); }
};

/// The drawing inputs of a bar.
struct COVTabBarPaint {
    const COVTabBar* bar = nullptr;
    COVTabBarColours colours;
    const PangoFontDescription* font = nullptr;  // the titles' font
    /// The icon of tab i and the symbol of a name (null: none drawn).
    std::function<GdkPaintable*(int64_t index)> iconOf;
    std::function<GdkPaintable*(const std::string& name)> symbolOf;
    int64_t dropAt = -1;  // the insertion mark while a tab is dragged over the bar
    /// The bar's kept tab drawings (null: every tab drawn anew).
    COVTabNodes* nodes = nullptr;
    /// With kept drawings, a scale above 0 draws the bar's rows as pictures at that scale, each
    /// drawn again only when a tab in it changed (the widget's scale with the cairo renderer,
    /// which draws every node of a window in every frame; 0: the tabs' nodes as they are). A
    /// bar in the toolbar area, or with a background that is not opaque, draws nodes.
    int pictureScale = 0;
};

/// Draws the bar into snapshot over width × the bar's height.
void OVDrawTabBar(GtkSnapshot* snapshot, PangoContext* context, const COVTabBarPaint& paint);
/// Renders the bar offscreen with the cairo renderer into PNG bytes (null when empty).
GBytes* OVRenderTabBarPNG(PangoContext* context, const COVTabBarPaint& paint);
/// A title's width in pixels in font and context, measured as the drawing measures it: the
/// layout measured is kept and drawn when the title fits (shaped once for both).
double OVTabTitleWidth(PangoContext* context, const PangoFontDescription* font, const std::string& title);
/// The layout the bar draws for a title in a room of width Pango units: cut in the middle
/// where it does not fit (owned by the drawing's cache; valid until the next measure or draw).
PangoLayout* OVTabTitleLayout(PangoContext* context, const PangoFontDescription* font, const std::string& title,
                              int width);
/// The titles' font: the system font's family at 12 points.
PangoFontDescription* OVNewTabTitleFont(PangoContext* context);

}  // namespace ov::gtk
