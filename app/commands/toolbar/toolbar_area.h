#pragma once
// The toolbar area of one document window without the toolkit: its shown bands as six
// parallel arrays (views, band numbers, grips, chevrons, hidden views, frames), the button
// factory and the views of each kind of band, rebuilding (whole, or keeping the buttons of the
// command-string bands), band titles, the layout in rows across the area's width with the views
// that do not fit behind a chevron and its overflow menu, and dragging bands by their grips.
// The toolkit side makes one widget per view and places it at the view's frame.

#include "app/commands/command_registry.h"
#include "app/commands/toolbar/toolbar_layout.h"
#include "app/commands/toolbar/toolbar_lists.h"
#include "app/shell/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The fonts a view's text can be in.
enum class OVToolbarFontKind { System, Small, Toolbar };

/// What a view of a band is.
enum class OVRebarViewKind { Button, Separator, Title, Combo, Bar };

/// The kind of list entry a button stands for.
enum class OVRebarItemKind { None, Favorite, PlugIn, AIPrompt, Snip, Tool, Macro };

/// One view of a band (a button, a separator, a title label, the Markdown style pop-up or a bar
/// lent by another owner). The toolkit side keeps its widget in `widget`.
struct COVRebarView {
    OVRebarViewKind kind = OVRebarViewKind::Button;
    std::string identifier;  ///< the command ID; "OVBandTitle" / "OVMarkdownTitle" for a title
    double width = 0, height = 0;
    COVRect frame;
    bool hidden = false;

    // A button (the fields the area sets, as the button view keeps them).
    std::string action;      ///< the action the button sends (validation, recording); empty for none
    std::string commandID;   ///< whose key and validation apply; empty for "ID_SV_MODE" and the like
    std::string baseToolTip, toolTip, accessibilityLabel;
    std::string title;       ///< never null: the empty string for none
    OVToolbarFontKind font = OVToolbarFontKind::System;
    int64_t image = -1;      ///< the built-in icon number, -1 for none
    std::string iconReference;  ///< an icon reference that replaced the image ("" for none)
    int imagePosition = 1;   ///< 0 title only, 1 image only, 7 image before the title
    int popUp = 0;           ///< the pop-up kind (1 separator menu, 2 heading menu)
    std::string dropDownMenu;  ///< the named menu of the drop-down part, "" for none
    bool arrow = false;      ///< the image carries the drop-down arrow (popUp or dropDownMenu)
    int buttonType = 1;      ///< 1 toggles its on state when clicked, 7 does not
    int64_t tag = 0;
    int64_t state = 0;       ///< 1 on
    bool enabled = true;
    bool highlighted = false, hover = false;
    COVCommandObject object;  ///< the validation item's represented object
    std::string listCommand;  ///< a list command placed on a customizable band
    /// The list entry the button stands for (a band of favourites, plug-ins, prompts,
    /// snippets, tools or macros): its kind, its place in its list when the band was built,
    /// and what it is (a favourite's path, a plug-in's or tool's or prompt's name, a snippet's
    /// serial, a macro's file), so that an action on a list that changed meanwhile finds it.
    OVRebarItemKind itemKind = OVRebarItemKind::None;
    int64_t itemIndex = -1;
    std::string itemIdentity;
    int64_t itemLine = 0, itemColumn = 0;  ///< a favourite's line and column
    std::string macroStatusCommand;        ///< a macro button's command for its status
    bool chevron = false;     ///< the band's chevron "»"

    // The Markdown style pop-up: its items (title, action, tag) and the one chosen.
    std::vector<COVMenuItem> items;
    int64_t selected = -1;

    // A bar: its wanted width and height, and the least width the toolkit gives it (a band
    // holding the bar is never narrower than that, so the bar never passes its band's edge).
    double naturalWidth = 0, barHeight = 0, minimumWidth = 0;

    void* widget = nullptr;  ///< the toolkit side's widget (not owned here)

    bool HasImage() const { return image >= 0 || !iconReference.empty(); }
};
using COVRebarViewPtr = std::shared_ptr<COVRebarView>;

/// A band's grip.
struct COVRebarGrip {
    OVToolbarBand band = 0;
    COVRect frame;
    bool hidden = false;
    void* widget = nullptr;
};

/// What the area asks of the toolkit.
class IOVToolbarAreaHost {
public:
    virtual ~IOVToolbarAreaHost() = default;
    /// The width and height of text in a font, in points.
    virtual double TextWidth(const std::string& text, OVToolbarFontKind font) = 0;
    virtual double TextHeight(OVToolbarFontKind font) = 0;
    /// Whether an icon reference gives an image (a file's icon, a kept icon, a built-in one).
    virtual bool IconOfReference(const std::string& reference) = 0;
    /// The bar that a band of 50 … 54 lends, null for none (it is then told it stands in the area).
    virtual COVRebarViewPtr BarOfBand(OVToolbarBand band) = 0;
    /// The Markdown bar kind of the window's document: 0 none, 1 Markdown, 2 HTML.
    virtual int MarkdownBarKind() = 0;
};

/// A host for headless use: every character is 7 points wide, text 14 high, a reference gives
/// an image when it names a built-in icon, no bars, no Markdown.
class COVPlainToolbarAreaHost : public IOVToolbarAreaHost {
public:
    double TextWidth(const std::string& text, OVToolbarFontKind) override { return 7.0 * double(text.size()); }
    double TextHeight(OVToolbarFontKind) override { return 14; }
    bool IconOfReference(const std::string& reference) override;
    COVRebarViewPtr BarOfBand(OVToolbarBand) override { return nullptr; }
    int MarkdownBarKind() override { return 0; }
};

// ---- metrics and free functions ----
/// The icon size s (16, 24 or 32), the button height h = s + 6.
int64_t OVToolbarButtonHeight();
/// "ID_FILE_OPEN" … : the named menu of a command's drop-down arrow, "" for none.
std::string OVToolbarDropDownMenuOf(std::string_view command);
/// The built-in image of an icon reference with an empty path: 0 … 197 as they are, 198 … 217
/// plus 802; -1 otherwise (a negative index, a file path, anything higher).
int64_t OVToolbarBuiltInIconOfReference(std::string_view reference);
/// The command part of a button string (before the first TAB) and its icon reference (after
/// it, "" for none).
std::string OVToolbarButtonCommand(std::string_view button);
std::string OVToolbarButtonIcon(std::string_view button);
/// The image of a command: its built-in row's, else the toolbar-image map's (198 … 217 plus
/// 802), else -1.
int64_t OVToolbarImageOfCommand(std::string_view command);
/// The image of a list command: missing (and -1) when its entry no longer exists or its plug-in
/// is not enabled; a macro's own icon, else icon 131; the tools, snippets and plug-ins give
/// their images through their owners (none until they land: -1).
int64_t OVToolbarListCommandImage(std::string_view command, bool& missing);
/// The command's tool tip, else its title, else the ID itself.
std::string OVToolbarToolTipOfCommand(std::string_view command);
/// The title of a band given by the user: bands 0 and 1 their stored title (else the default),
/// a user toolbar its title, "" for any other band.
std::string OVToolbarBandTypedTitle(OVToolbarBand band);
/// The band's title label: HTML or Markdown by the document's Markdown bar kind.
std::string OVToolbarMarkdownTitle(int markdownBarKind);
/// The Markdown styles: 13 command numbers.
inline constexpr int64_t OVMarkdownStyleCommands[13] = {23256, 23257, 23258, 23259, 23260, 23261, 23262,
                                                        23263, 23264, 23265, 23266, 23267, 23273};

/// The area of one window.
class COVRebar {
public:
    explicit COVRebar(IOVToolbarAreaHost& host);
    /// The owners of the lists the list bands show (null: the owners' stand-ins); the next
    /// rebuild shows them.
    void SetLists(IOVToolbarLists* lists) { m_lists = lists; }

    // ---- the six parallel band arrays ----
    const std::vector<std::vector<COVRebarViewPtr>>& Bands() const { return m_bands; }
    const std::vector<OVToolbarBand>& BandKinds() const { return m_bandKinds; }
    std::vector<COVRebarGrip>& Grips() { return m_grips; }
    const std::vector<COVRebarViewPtr>& Chevrons() const { return m_chevrons; }
    const std::vector<std::vector<COVRebarViewPtr>>& Hidden() const { return m_hidden; }
    const std::vector<COVRect>& Frames() const { return m_frames; }
    const std::vector<double>& RowBottoms() const { return m_rowBottoms; }
    const COVToolbarLayout& Layout() const { return m_layout; }
    /// Every view the area holds (band views and chevrons), for the toolkit side.
    std::vector<COVRebarViewPtr> AllViews() const;
    /// The band index of a band number, -1 when it is not shown.
    int64_t IndexOfBand(OVToolbarBand band) const;

    // ---- building ----
    /// Rebuilds every band from the configuration (keep: the views of Main, Sort and the user
    /// toolbars are kept, with their chevrons), then lays out at the last width.
    void RebuildKeeping(bool keep);
    void Rebuild() { RebuildKeeping(false); }
    /// How many times the area was rebuilt.
    uint64_t Rebuilds() const { return m_nRebuilds; }
    /// The factory's button.
    COVRebarViewPtr ButtonOf(const std::string& command, int64_t image, const std::string& action, int64_t tag,
                             int popUp, const std::string& title, const std::string& toolTip);
    COVRebarViewPtr Separator() const;
    /// Replaces a button's image with the reference's when it gives one.
    void ShowIcon(const std::string& reference, COVRebarView& button);
    /// The views of a customizable band from its button strings.
    std::vector<COVRebarViewPtr> ViewsOfBand(OVToolbarBand band);
    COVRebarViewPtr ButtonOfListCommand(const std::string& command);
    COVRebarViewPtr MarkdownCombo();
    std::vector<COVRebarViewPtr> CsvViews();
    std::vector<COVRebarViewPtr> FavoritesViews();
    std::vector<COVRebarViewPtr> PlugInsViews();
    std::vector<COVRebarViewPtr> AIViews();
    std::vector<COVRebarViewPtr> SnippetsViews();
    std::vector<COVRebarViewPtr> ToolsViews();
    std::vector<COVRebarViewPtr> MacrosViews();
    /// The width of a button that shows its title.
    double ButtonWidth(const COVRebarView& button);
    /// The band's separators ("|") and its buttons' and pop-up's identifiers, in order.
    std::vector<std::string> CommandsOfBand(OVToolbarBand band) const;
    /// The tool tips with the keys now assigned (after a key map was applied).
    void KeysApplied();
    /// The text of the Markdown band's title label, "" when it has none.
    std::string MarkdownTitleText() const;

    // ---- layout ----
    std::vector<std::vector<size_t>> RowIndexes() const;
    std::vector<std::vector<OVToolbarBand>> RowsOfBands() const;
    COVToolbarLayoutEntry* EntryOf(size_t index);
    COVRect FrameOfBand(OVToolbarBand band) const;
    /// `bandAt:`: the band number of the first shown band whose frame holds the point (area
    /// coordinates), -1 when none does or nothing is laid out.
    int64_t BandAt(double x, double y) const;
    double GripWidth() const;
    double NaturalWidthOf(size_t index) const;
    /// The title's width, the grip, then 16 (the chevron), or for a bar the smaller of its
    /// natural width and 100 raised to the least width the toolkit gives it, then 2.
    double MinWidthOf(size_t index) const;
    /// Lays out every row over the width (at least 200); the total height.
    double LayoutBands(double width);
    void PlaceBand(size_t index, const COVRect& frame);
    /// The height the rows take (it does not depend on the width): h + 8 a row, or the
    /// tallest bar in it.
    double RowsHeight() const;
    /// Lays out at width and answers the height the area fits (the toolkit sets it).
    double FitHeight(double width);
    double Width() const { return m_width; }
    COVRebarViewPtr ChevronAt(size_t index, bool make);
    std::vector<std::string> ChevronCommandsOfBand(OVToolbarBand band) const;
    /// The overflow menu: items run the hidden buttons' commands with their tags, show their
    /// keys, carry their states; none when nothing is hidden or the band is not shown.
    /// namedMenu gives a drop-down button's named menu (its submenu there).
    std::optional<COVMenu> ChevronMenuOfBand(
        OVToolbarBand band, const std::function<std::optional<COVMenu>(const std::string&)>& namedMenu = {}) const;

    // ---- dragging a band by its grip (points in the area's coordinates) ----
    void BeginDragOf(OVToolbarBand band, double x, double y);
    void DragTo(double x, double y);
    /// Ends a drag: stores the area's arrangement for every window; false when none was going.
    bool EndDrag();
    /// Whether the store refused the last drag's arrangement (the area keeps it; the others
    /// keep theirs).
    bool EndRefused() const { return m_endRefused; }
    int64_t Dragging() const { return m_iDrag; }
    void SetLayoutRows(const std::vector<std::vector<size_t>>& rows);

private:
    std::vector<COVRebarViewPtr> ViewsOfKind(OVToolbarBand band);
    std::string TitleOfBand(OVToolbarBand band);
    void AddTitle(std::vector<COVRebarViewPtr>& views, const std::string& title, bool markdown);
    double ViewWidth(const COVRebarView& view) const;

    IOVToolbarAreaHost& m_host;
    IOVToolbarLists* m_lists = nullptr;
    std::vector<std::vector<COVRebarViewPtr>> m_bands;
    std::vector<OVToolbarBand> m_bandKinds;
    std::vector<COVRebarGrip> m_grips;
    std::vector<double> m_rowBottoms;
    std::vector<COVRebarViewPtr> m_chevrons;
    std::vector<std::vector<COVRebarViewPtr>> m_hidden;
    std::vector<COVRect> m_frames;
    COVToolbarLayout m_layout;
    int64_t m_iDrag = -1;
    bool m_endRefused = false;
    double m_cxGrab = 0;
    double m_width = 200;
    uint64_t m_nRebuilds = 0;
};
