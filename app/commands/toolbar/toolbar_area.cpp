// The toolbar area's bands, factory and rebuild (see toolbar_area.h; the layout, chevrons
// and grip drags are in toolbar_area_layout.cpp).

#include "app/commands/toolbar/toolbar_area.h"

#include "app/commands/keys/key_strings.h"
#include "app/commands/pending/ai.h"
#include "app/commands/pending/lists.h"
#include "app/commands/pending/stand_ins.h"
#include "app/commands/toolbar/toolbar_icons.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/shell/strings.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace {

// Bands that an owner lends a bar of its own.
bool IsBarBand(OVToolbarBand band)
{
    // A range test, so it relies on the order of the enumerators: a band placed between these two
    // counts as a bar band, and RebuildKeeping then asks the host for its view instead of building
    // buttons.
    return band >= OVToolbarBandMarkers && band <= OVToolbarBandTabs;
}

// Bands whose views a rebuild may keep: the command-string bands but Markdown.
bool IsKeepableBand(OVToolbarBand band)
{
    // The excluded range is built from lists, modes or the host's state, which can change while
    // the stored button strings stay the same. Kept views also skip the title step of a rebuild,
    // so a kept Markdown band would go on showing its old title.
    return !(band >= OVToolbarBandCsv && band <= OVToolbarBandMacros) && !IsBarBand(band);
}

// Bands that stay, grip only, when they have nothing to show.
bool StaysEmpty(OVToolbarBand band)
{
    // RebuildKeeping drops other bands once they have no views; these keep their place in the
    // layout.
    return band == OVToolbarBandFavorites || band == OVToolbarBandMacros || band == OVToolbarBandSnippets;
}

// An empty resource string counts as missing, so a title built from it falls back to the English
// literal.
std::string OrLiteral(const std::string& text, const char* literal)
{
    return text.empty() ? std::string(literal) : text;
}

// With the fallback texts, number 3 gives "Untitled (Toolbar 3)". The number is put in by
// replacing the first "%d", not by a format call, so a translation without "%d" is used unchanged.
std::string Untitled(int64_t number)
{
    std::string toolbar = OrLiteral(OVResourceString(136), "Toolbar %d");
    if (const size_t at = toolbar.find("%d"); at != std::string::npos)
        toolbar.replace(at, 2, std::to_string(number));
    return OrLiteral(OVResourceString(141), "Untitled") + " (" + toolbar + ")";
}

// A command without a title and one with an empty title both take the literal. Either text then
// goes through OVDialogText.
std::string CommandTitleOr(std::string_view command, const char* literal)
{
    const std::optional<std::string> title = OVCommandTitle(command);
    return OVDialogText(title && !title->empty() ? *title : std::string(literal));
}

}  // namespace

bool COVPlainToolbarAreaHost::IconOfReference(const std::string& reference)
{
    // This host accepts built-in icons alone: a reference to an icon file gives -1 here and is
    // refused, so ShowIcon leaves the button as it was.
    const int64_t image = OVToolbarBuiltInIconOfReference(reference);
    return image >= 0 && OVToolbarIconName(image);
}

int64_t OVToolbarButtonHeight()
{
    // An icon size of 16 gives 22. Button widths, separators and grips are derived from this
    // height, so a change here moves them too.
    return OVToolbarIconSize() + 6;
}

std::string OVToolbarDropDownMenuOf(std::string_view command)
{
    // The keys and values are views of string literals, which live as long as the program, so the
    // static map can hold them without copies. The two column commands share one menu.
    static const std::unordered_map<std::string_view, std::string_view> Menus = {
        {"ID_CONFIG_POPUP", "IDR_CONFIG_POPUP"},
        {"ID_EDIT_PASTE", "IDR_PASTE_POPUP"},
        {"ID_EDIT_REDO", "IDR_REDO_POPUP"},
        {"ID_EDIT_UNDO", "IDR_UNDO_POPUP"},
        {"ID_FILE_OPEN", "IDR_FILE_OPEN_POPUP"},
        {"ID_FONT_POPUP", "IDR_FONT_POPUP"},
        {"ID_INDENT_COLUMN_POPUP", "IDR_TAB_COLUMN_POPUP"},
        {"ID_NEW_CONFIG_POPUP", "IDR_NEW_CONFIG_POPUP"},
        {"ID_OUTLINE_POPUP", "IDR_OUTLINE_POPUP"},
        {"ID_RELOAD_POPUP", "IDR_RELOAD_POPUP"},
        {"ID_TAB_COLUMN_POPUP", "IDR_TAB_COLUMN_POPUP"},
    };
    const auto it = Menus.find(command);
    // An empty result means the command has no drop-down part; ButtonOf reads it that way when it
    // decides on the arrow.
    return it == Menus.end() ? std::string() : std::string(it->second);
}

int64_t OVToolbarBuiltInIconOfReference(std::string_view reference)
{
    int64_t index = -1;
    const std::string path = OVToolbarIconFile(reference, index);
    // A reference that names a file is not a built-in icon, even if an index was set along with
    // the path.
    if (!path.empty() || index < 0)
        return -1;
    if (index <= 197)
        return index;
    // The stored indexes run on without a gap, but the last twenty icons are numbered from 1000:
    // 198 becomes 1000 and 217 becomes 1019. An index above 217 gives -1.
    if (index <= 217)
        return index + 802;
    return -1;
}

std::string OVToolbarButtonCommand(std::string_view button)
{
    // A stored button is the command, optionally followed by a tab and an icon reference. Without
    // a tab, find gives npos and substr returns the whole string.
    return std::string(button.substr(0, button.find('\t')));
}

std::string OVToolbarButtonIcon(std::string_view button)
{
    // Splits at the first tab, as OVToolbarButtonCommand does, so the two halves fit together; a
    // later tab would stay in the reference.
    const size_t tab = button.find('\t');
    return tab == std::string_view::npos ? std::string() : std::string(button.substr(tab + 1));
}

int64_t OVToolbarImageOfCommand(std::string_view command)
{
    // The command table wins over the template's images, even where its row holds no usable image
    // number.
    if (const OVToolbarCommandInfo* row = OVToolbarCommandEntry(command))
        return row->image;
    const auto images = OVDialogTemplate::ToolbarImages();
    const auto it = images.find(command);
    if (it == images.end())
        return -1;
    // The same shift as in OVToolbarBuiltInIconOfReference, so both sources yield one numbering:
    // 200 becomes 1002.
    return it->second >= 198 && it->second <= 217 ? it->second + 802 : it->second;
}

int64_t OVToolbarListCommandImage(std::string_view command, bool& missing)
{
    // Two results must be kept apart: missing means the entry is gone and gets no button, while -1
    // without missing means an existing entry that is shown by its title.
    missing = !OVListEntryExists(command);
    if (missing)
        return -1;
    // The owners give no images of their own yet: a macro shows the macro icon.
    return command.starts_with("ID_MACRO1:") ? OVToolbarMacroIcon : -1;
}

std::string OVToolbarToolTipOfCommand(std::string_view command)
{
    // Tries the tool tip, then the title, then the command itself, passing over empty texts, so a
    // button of a known command has something to show.
    if (std::optional<std::string> tip = OVCommandToolTip(command); tip && !tip->empty())
        return *tip;
    if (std::optional<std::string> title = OVCommandTitle(command); title && !title->empty())
        return *title;
    return std::string(command);
}

std::string OVToolbarBandTypedTitle(OVToolbarBand band)
{
    // The bands up to Sort have their titles stored by band; the later ones are looked up among
    // the user toolbars. Unlike OVToolbarBandDisplayTitle, an untitled toolbar stays empty here,
    // which lets a rebuild leave out its title label.
    if (band <= OVToolbarBandSort)
        return OVToolbarBandTitle(band);
    for (const COVUserToolbar& t : OVUserToolbars())
        if (t.band == band)
            return t.title;
    return {};
}

std::string OVToolbarMarkdownTitle(int markdownBarKind)
{
    // Kind 2 is HTML; every other value, unknown ones included, gives Markdown.
    return markdownBarKind == 2 ? OrLiteral(OVResourceString(175), "HTML") : OrLiteral(OVResourceString(1339), "Markdown");
}

std::string OVToolbarBandDisplayTitle(OVToolbarBand band)
{
    switch (band) {
    case OVToolbarBandMain:
    case OVToolbarBandSort: {
        const std::string typed = OVToolbarBandTypedTitle(band);
        // The number shown is one more than the enumerator's value, so the text depends on the
        // order of the enum.
        return typed.empty() ? Untitled(int64_t(band) + 1) : typed;
    }
    case OVToolbarBandCsv:
        return OrLiteral(OVResourceString(368), "CSV");
    case OVToolbarBandMarkdown:
        return CommandTitleOr("ID_SHOW_MARKDOWN_BAR", "Markdown/HTML");
    case OVToolbarBandFavorites:
        return CommandTitleOr("ID_SHOW_FAVORITES_BAR", "Favorites");
    case OVToolbarBandPlugIns:
        return OVDialogText(OrLiteral(OVResourceString(143), "Plug-ins"));
    case OVToolbarBandAI:
        return "AI";
    case OVToolbarBandSnippets:
        return OVDialogText(OrLiteral(OVResourceString(1144), "Snippets"));
    case OVToolbarBandTools:
        return OVDialogText(OrLiteral(OVResourceString(563), "Tools"));
    case OVToolbarBandMacros:
        return OVDialogText(OrLiteral(OVResourceString(1049), "Macros"));
    case OVToolbarBandMarkers:
        return OrLiteral(OVResourceString(139), "Markers");
    case OVToolbarBandFilter:
        return OrLiteral(OVResourceString(371), "Filter");
    case OVToolbarBandFind:
        return OrLiteral(OVResourceString(28709), "Find");
    case OVToolbarBandTabs:
        return OrLiteral(OVResourceString(1048), "Windows");
    default:
        break;
    }
    // Untitled user toolbars are numbered by their place in the list, starting at 3: the first is
    // "Toolbar 3", the second "Toolbar 4". Removing an earlier one therefore renumbers those after
    // it.
    const std::vector<COVUserToolbar> toolbars = OVUserToolbars();
    for (size_t i = 0; i < toolbars.size(); ++i)
        if (toolbars[i].band == band)
            return toolbars[i].title.empty() ? Untitled(int64_t(i) + 3) : toolbars[i].title;
    return {};
}

// Reads the stored layout but makes no views: the bands stay empty until RebuildKeeping runs.
COVRebar::COVRebar(IOVToolbarAreaHost& host) : m_host(host), m_layout(OVToolbarLayout()) {}

std::vector<COVRebarViewPtr> COVRebar::AllViews() const
{
    std::vector<COVRebarViewPtr> views;
    // Band views come first, in band order, then the chevrons. m_chevrons has an entry per band
    // that may be null, so nulls are left out here.
    for (const auto& band : m_bands)
        views.insert(views.end(), band.begin(), band.end());
    for (const COVRebarViewPtr& chevron : m_chevrons)
        if (chevron)
            views.push_back(chevron);
    return views;
}

int64_t COVRebar::IndexOfBand(OVToolbarBand band) const
{
    // The index found here is good for the vectors that run parallel to m_bandKinds, such as
    // m_bands and m_chevrons. It is out of date after a rebuild. -1 means the band is not in the
    // area now.
    const auto it = std::find(m_bandKinds.begin(), m_bandKinds.end(), band);
    return it == m_bandKinds.end() ? -1 : int64_t(it - m_bandKinds.begin());
}

// Measures from the button's present title, font, image, position and arrow, so callers must set
// these first and measure again after changing one of them.
double COVRebar::ButtonWidth(const COVRebarView& button)
{
    const double title = m_host.TextWidth(button.title, button.font);
    std::optional<double> image;
    // The arrow's 12 points are added to the image part: with icons of 16, an image with an arrow
    // counts 28. Without an image, or at position 0, no image width is passed at all.
    if (button.HasImage() && button.imagePosition != 0)
        image = double(OVToolbarIconSize()) + (button.arrow ? 12 : 0);
    return OVToolbarTextButtonWidth(title, image, OVToolbarIconSize());
}

COVRebarViewPtr COVRebar::ButtonOf(const std::string& command, int64_t image, const std::string& action, int64_t tag,
                                   int popUp, const std::string& title, const std::string& toolTip)
{
    const double h = double(OVToolbarButtonHeight());
    auto button = std::make_shared<COVRebarView>();
    // A drop-down menu is looked up only for a plain button; a nonzero popUp brings the arrow
    // without one.
    const std::string menu = popUp == 0 ? OVToolbarDropDownMenuOf(command) : std::string();
    button->arrow = popUp != 0 || !menu.empty();
    // With icons of 16 the button is 22 square, or 34 wide with an arrow. A title replaces this
    // width further down.
    button->width = button->arrow ? h + 12 : h;
    button->height = h;
    button->popUp = popUp;
    button->action = action;
    // A number without an icon gives none: the rules for buttons without image apply.
    button->image = image >= 0 && OVToolbarIconName(image) ? image : -1;
    button->dropDownMenu = menu;
    button->buttonType = 1;
    // Many buttons share these three commands, one for each mode, favorite or plug-in, so a
    // command ID would give them all the same key in their tool tips. Their commandID stays empty
    // and the shared name goes into identifier.
    if (command != "ID_SV_MODE" && command != "ID_FAVORITE_FILE1" && command != "ID_PLUG_IN1")
        button->commandID = command;
    // The text without the key is kept apart, because KeysApplied builds the tool tip anew from it
    // when the keys change.
    button->baseToolTip = toolTip;
    button->toolTip = OVKeyboard::ToolTip(toolTip, button->commandID);
    button->tag = tag;
    if (!title.empty()) {
        button->title = title;
        // Position 7 is neither 0 nor 1, so OVRebarButtonLookOf draws the image and then the
        // title. Callers that want the title alone set 0 afterwards.
        button->imagePosition = 7;
        button->font = OVToolbarFontKind::Toolbar;
        // Measured last, as ButtonWidth reads the title, position and font set just above.
        button->width = ButtonWidth(*button);
    }
    // The tool tip as it shows, with the command's key.
    button->accessibilityLabel = button->toolTip;
    button->identifier = command;
    return button;
}

COVRebarViewPtr COVRebar::Separator() const
{
    auto separator = std::make_shared<COVRebarView>();
    separator->kind = OVRebarViewKind::Separator;
    separator->width = 1;
    // Half a button's height, rounded to whole points: 22 gives 11 and 23 gives 12.
    separator->height = std::round(double(OVToolbarButtonHeight()) / 2);
    return separator;
}

void COVRebar::ShowIcon(const std::string& reference, COVRebarView& button)
{
    // No reference, or one the host cannot show, leaves the button's default image in place.
    if (reference.empty() || !m_host.IconOfReference(reference))
        return;
    const int64_t builtIn = OVToolbarBuiltInIconOfReference(reference);
    // A built-in icon replaces the image number and clears the reference, so an older file icon
    // cannot remain. For a file icon the reference is set and the image number is left alone.
    if (builtIn >= 0) {
        button.image = builtIn;
        button.iconReference.clear();
    } else {
        button.iconReference = reference;
    }
    button.arrow = button.arrow || !button.dropDownMenu.empty() || button.popUp != 0;
}

COVRebarViewPtr COVRebar::ButtonOfListCommand(const std::string& command)
{
    bool missing = false;
    const int64_t image = OVToolbarListCommandImage(command, missing);
    // The entry was deleted while the toolbar still names it; ViewsOfBand skips the null, so no
    // dead button appears.
    if (missing)
        return nullptr;
    const std::string tip = OVKeyboard::TitleOfCommand(command);
    const bool macro = command.starts_with("ID_MACRO1:");
    // A macro shows its title only when the option asks for it. Other entries show theirs when
    // they have no image, since the button would otherwise be blank.
    const std::string title = macro ? ((OVToolbarOptions() & OVToolbarOptionMacroTitles) ? tip : std::string())
                                    : (image >= 0 ? std::string() : tip);
    // The image is left out here and set below, so the width measured with a title does not yet
    // count it; that is why it is measured again. Without a title the square width from ButtonOf
    // already fits.
    COVRebarViewPtr button = ButtonOf(command, -1, {}, 0, 0, title, tip);
    if (image >= 0) {
        button->image = image;
        if (!title.empty())
            button->width = ButtonWidth(*button);
    } else {
        button->imagePosition = 0;
    }
    if (!command.starts_with("ID_PLUG_IN1:"))
        button->buttonType = 7;
    // Replaces the label ButtonOf set, which includes the command's key, by the plain title or
    // tip.
    button->accessibilityLabel = title.empty() ? tip : title;
    button->listCommand = command;
    return button;
}

COVRebarViewPtr COVRebar::MarkdownCombo()
{
    auto combo = std::make_shared<COVRebarView>();
    combo->kind = OVRebarViewKind::Combo;
    combo->identifier = "ID_MARKDOWN_STYLE";
    combo->width = 130;
    combo->height = double(OVToolbarButtonHeight());
    combo->font = OVToolbarFontKind::Small;
    for (int64_t number : OVMarkdownStyleCommands) {
        std::string text = OVResourceString(uint32_t(number));
        // The menu text is what follows the first line feed: "Long text\nShort" gives "Short". A
        // string without one is used whole.
        if (const size_t lf = text.find('\n'); lf != std::string::npos)
            text = text.substr(lf + 1);
        COVMenuItem item;
        item.title = text;
        item.action = "markdownCommand:";
        // The items share one action, so the tag is what tells the styles apart.
        item.tag = number;
        combo->items.push_back(std::move(item));
    }
    combo->baseToolTip = combo->toolTip = OrLiteral(OVResourceString(1339), "Markdown");
    combo->accessibilityLabel = combo->toolTip;
    return combo;
}

std::vector<COVRebarViewPtr> COVRebar::ViewsOfBand(OVToolbarBand band)
{
    std::vector<COVRebarViewPtr> views;
    const double h = double(OVToolbarButtonHeight());
    // The tests run from special to general: separator, style list, list entries, the command
    // table, then the menu registry. A stored command that none of them knows, or whose menu item
    // has no action, is left out without an error.
    for (const std::string& string : OVToolbarBandButtons(band)) {
        const std::string c = OVToolbarButtonCommand(string);
        if (c == OVToolbarSeparator) {
            // Looks at the views made so far, not at the stored strings. So a leading separator is
            // dropped, and two separators around a skipped command become one. A trailing one is
            // left for RebuildKeeping to remove.
            if (!views.empty() && views.back()->kind != OVRebarViewKind::Separator)
                views.push_back(Separator());
        } else if (c == "ID_MARKDOWN_STYLE") {
            views.push_back(MarkdownCombo());
        } else if (OVToolbarIsListCommand(c)) {
            if (COVRebarViewPtr button = ButtonOfListCommand(c))
                views.push_back(std::move(button));
        } else if (const OVToolbarCommandInfo* row = OVToolbarCommandEntry(c)) {
            COVRebarViewPtr button = ButtonOf(c, row->image, row->action, row->tag, row->popup, {},
                                              OVToolbarToolTipOfCommand(c));
            // Runs after ButtonOf so that the icon stored with the button takes the place of the
            // table's image.
            ShowIcon(OVToolbarButtonIcon(string), *button);
            views.push_back(std::move(button));
        } else if (const std::optional<COVMenuItem> item = CCommandRegistry::Shared().CommandMenuItem(c);
                   item && !item->action.empty()) {
            const std::optional<std::string> commandTitle = OVCommandTitle(c);
            const std::string t = commandTitle && !commandTitle->empty() ? *commandTitle : item->title;
            const std::optional<std::string> tip = OVCommandToolTip(c);
            const int64_t image = OVToolbarImageOfCommand(c);
            // A command without an image of its own first gets the default icon; ButtonOf turns
            // that into -1 if the icon has no name.
            COVRebarViewPtr button = ButtonOf(c, image < 0 ? OVToolbarDefaultIcon : image, item->action, item->tag, 0,
                                              {}, tip && !tip->empty() ? *tip : OVDialogText(t));
            button->object = item->object;
            ShowIcon(OVToolbarButtonIcon(string), *button);
            // Must come after ShowIcon, because a stored icon also counts as an image and keeps
            // the button from turning into text.
            if (!button->HasImage()) {
                // A command without an image becomes a text button.
                button->title = OVDialogText(t);
                // Position, font and title are set before the width is measured. ButtonOf was
                // given no title, so its width was that of a bare icon.
                button->imagePosition = 0;
                button->font = OVToolbarFontKind::Small;
                button->width = ButtonWidth(*button);
                button->height = h;
            }
            views.push_back(std::move(button));
        }
    }
    return views;
}

std::vector<COVRebarViewPtr> COVRebar::CsvViews()
{
    std::vector<COVRebarViewPtr> views;
    const std::optional<std::string> normal = OVCommandTitle("ID_MODE_NORMAL");
    // Tag 0 stands for normal mode and tag j + 1 for g_SVArray[j], so the first mode has tag 1.
    // The setCsvMode: action is shared, and the tag alone tells the modes apart.
    views.push_back(ButtonOf("ID_MODE_NORMAL", 67, "setCsvMode:", 0, 0, {},
                             normal && !normal->empty() ? *normal : OVLocalized("Normal Mode")));
    views.push_back(Separator());
    for (size_t j = 0; j < g_SVArray.size(); ++j) {
        const CSV& mode = g_SVArray[j];
        const std::string name = U16ToUtf8(mode.m_szName);
        // A mode with its own toolbar title shows that, and its name stays in the tool tip. If
        // that title is enabled but empty, ButtonOf makes a button with the icon alone.
        const std::string title = mode.m_bEnableTitle ? U16ToUtf8(mode.m_szToolbarTitle) : name;
        views.push_back(ButtonOf("ID_SV_MODE", 96, "setCsvMode:", int64_t(j) + 1, 0, title, name));
    }
    return views;
}

std::vector<COVRebarViewPtr> COVRebar::FavoritesViews()
{
    std::vector<COVToolbarFavorite> favorites;
    // Runs parallel to favorites: both get one element per pass, and the loop below reads them by
    // the same index.
    std::vector<std::string> titles;
    if (m_lists) {
        for (const COVToolbarFavorite& f : m_lists->Favorites()) {
            favorites.push_back(f);
            const size_t slash = f.path.find_last_of('/');
            // "/a/b.txt" gives "b.txt". A path that ends in a slash, such as "/a/b/", is shown
            // whole, because nothing follows the last slash.
            titles.push_back(slash == std::string::npos || slash + 1 == f.path.size() ? f.path : f.path.substr(slash + 1));
        }
    } else {
        for (const COVFavoriteEntry& item : OVFavoriteEntries()) {
            // Entries from this source bring no line or column, so both are 0.
            favorites.push_back({item.path, 0, 0, false});
            titles.push_back(item.title);
        }
    }
    std::vector<COVRebarViewPtr> views;
    for (size_t n = 0; n < favorites.size(); ++n) {
        const COVToolbarFavorite& item = favorites[n];
        COVRebarViewPtr button = ButtonOf("ID_FAVORITE_FILE1", -1, {}, 0, 0, titles[n],
                                          item.path.empty() ? titles[n] : item.path);
        button->imagePosition = 0;
        button->buttonType = 7;
        // Font and width are set here as well because ButtonOf skips them when the title is empty,
        // and the position has changed since it measured.
        button->font = OVToolbarFontKind::Toolbar;
        button->width = ButtonWidth(*button);
        button->itemKind = OVRebarItemKind::Favorite;
        // The index is the place at build time and goes stale when the list changes; the path is
        // stored beside it as the identity.
        button->itemIndex = int64_t(n);
        button->itemIdentity = item.path;
        button->itemLine = item.line;
        button->itemColumn = item.column;
        views.push_back(std::move(button));
    }
    return views;
}

namespace {

// The button of one list entry: title and tool tip the entry's title, tag its place.
COVRebarViewPtr ListButton(COVRebar& rebar, const char* command, int buttonType, OVRebarItemKind kind, size_t n,
                           const std::string& entry, const std::string& title)
{
    // Built with the shared command, which stays as the identifier. The entry itself becomes the
    // commandID below, and the tool tip is made again so that it shows the entry's key rather than
    // the shared command's.
    COVRebarViewPtr button = rebar.ButtonOf(command, -1, {}, int64_t(n), 0, title, title);
    button->imagePosition = 0;
    button->buttonType = buttonType;
    button->commandID = entry;
    button->toolTip = OVKeyboard::ToolTip(title, entry);
    button->accessibilityLabel = title;
    button->itemKind = kind;
    button->itemIndex = int64_t(n);
    // Splits at the first colon, so an identity may itself contain colons: "ID_TOOL1:a:b" gives
    // "a:b". An entry without a colon has an empty identity.
    const size_t colon = entry.find(':');
    button->itemIdentity = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
    if (kind == OVRebarItemKind::Macro)
        button->macroStatusCommand = entry;
    return button;
}

// The buttons of one list's entries, from the lists when given, else the owners' stand-ins.
std::vector<COVRebarViewPtr> ListViews(COVRebar& rebar, IOVToolbarLists* lists, OVListOwner owner, const char* command,
                                       int buttonType, OVRebarItemKind kind)
{
    std::vector<COVRebarViewPtr> views;
    // Plug-ins come from OVListEntryCommands even when lists are given. For the other owners the
    // lists win, and an empty list gives an empty result without falling back.
    if (lists && owner != OVListOwner::PlugIns) {
        // The last branch takes whatever is neither Snippets nor Tools, so a new owner added to
        // the enum would get the macros here.
        const std::vector<COVToolbarListEntry> entries = owner == OVListOwner::Snippets ? lists->Snippets()
                                                         : owner == OVListOwner::Tools  ? lists->Tools()
                                                                                        : lists->Macros();
        // The command and identity are joined with a colon, the form that ListButton takes apart
        // again.
        for (size_t n = 0; n < entries.size(); ++n)
            views.push_back(ListButton(rebar, command, buttonType, kind, n, std::string(command) + ":" + entries[n].identity,
                                       entries[n].title));
        return views;
    }
    const std::vector<std::string> entries = OVListEntryCommands(owner);
    for (size_t n = 0; n < entries.size(); ++n)
        views.push_back(ListButton(rebar, command, buttonType, kind, n, entries[n], OVListEntryTitle(entries[n])));
    return views;
}

}  // namespace

std::vector<COVRebarViewPtr> COVRebar::PlugInsViews()
{
    std::vector<COVRebarViewPtr> views = ListViews(*this, m_lists, OVListOwner::PlugIns, "ID_PLUG_IN1", 1, OVRebarItemKind::PlugIn);
    // ListButton has set the entry as the commandID; plug-in buttons go without one, and itemIndex
    // and itemIdentity still tell them apart.
    for (COVRebarViewPtr& v : views)
        v->commandID.clear();
    return views;
}

std::vector<COVRebarViewPtr> COVRebar::AIViews()
{
    // The prompts of the AI list, each a button of its own.
    std::vector<COVRebarViewPtr> views;
    // Prompts come from the lists alone. Without lists the band is empty whatever the AI setting,
    // and RebuildKeeping drops it.
    if (!m_lists)
        return views;
    const std::vector<COVToolbarListEntry> prompts = m_lists->Prompts();
    for (size_t n = 0; n < prompts.size(); ++n) {
        COVRebarViewPtr button = ButtonOf("ID_AI_PROMPT1", -1, {}, int64_t(n), 0, prompts[n].title, prompts[n].title);
        button->imagePosition = 0;
        button->buttonType = 7;
        // ButtonOf has stored ID_AI_PROMPT1, which is the same for all prompts; the prompt is
        // identified by itemKind, itemIndex and itemIdentity.
        button->commandID.clear();
        button->itemKind = OVRebarItemKind::AIPrompt;
        button->itemIndex = int64_t(n);
        button->itemIdentity = prompts[n].identity;
        views.push_back(std::move(button));
    }
    return views;
}

std::vector<COVRebarViewPtr> COVRebar::SnippetsViews()
{
    return ListViews(*this, m_lists, OVListOwner::Snippets, "ID_INSERT_SNIPPET1", 1, OVRebarItemKind::Snip);
}

std::vector<COVRebarViewPtr> COVRebar::ToolsViews()
{
    return ListViews(*this, m_lists, OVListOwner::Tools, "ID_TOOL1", 1, OVRebarItemKind::Tool);
}

std::vector<COVRebarViewPtr> COVRebar::MacrosViews()
{
    return ListViews(*this, m_lists, OVListOwner::MyMacros, "ID_MACRO1", 7, OVRebarItemKind::Macro);
}

std::vector<COVRebarViewPtr> COVRebar::ViewsOfKind(OVToolbarBand band)
{
    // Bands with a source of their own are listed; the rest, Markdown among them, are built from
    // their stored button strings.
    switch (band) {
    case OVToolbarBandCsv:
        return CsvViews();
    case OVToolbarBandFavorites:
        return FavoritesViews();
    case OVToolbarBandPlugIns:
        return PlugInsViews();
    case OVToolbarBandAI:
        // When lists are given, their own switch decides and OVAIEnabled is not asked.
        return (m_lists ? m_lists->AIItemsEnabled() : OVAIEnabled()) ? AIViews() : std::vector<COVRebarViewPtr>{};
    case OVToolbarBandSnippets:
        return SnippetsViews();
    case OVToolbarBandTools:
        return ToolsViews();
    case OVToolbarBandMacros:
        return MacrosViews();
    default:
        return ViewsOfBand(band);
    }
}

std::string COVRebar::TitleOfBand(OVToolbarBand band)
{
    // Tested first because this title follows the kind of bar the host reports, not the fixed
    // display title "Markdown/HTML".
    if (band == OVToolbarBandMarkdown)
        return OVToolbarMarkdownTitle(m_host.MarkdownBarKind());
    if ((band >= OVToolbarBandCsv && band <= OVToolbarBandMacros) || band == OVToolbarBandFilter ||
        band == OVToolbarBandFind || band == OVToolbarBandTabs)
        return OVToolbarBandDisplayTitle(band);
    // May be empty for a toolbar without a title, and RebuildKeeping then adds no label.
    return OVToolbarBandTypedTitle(band);
}

void COVRebar::AddTitle(std::vector<COVRebarViewPtr>& views, const std::string& title, bool markdown)
{
    auto label = std::make_shared<COVRebarView>();
    label->kind = OVRebarViewKind::Title;
    label->identifier = markdown ? "OVMarkdownTitle" : "OVBandTitle";
    label->title = title;
    label->font = OVToolbarFontKind::Toolbar;
    // Rounded up before the 6 points are added, so the text is not cut: 41.3 gives 48.
    label->width = std::ceil(m_host.TextWidth(title, label->font)) + 6;
    label->height = std::ceil(m_host.TextHeight(label->font));
    // The title must be the first view, since MarkdownTitleText looks for it at the front of the
    // band.
    views.insert(views.begin(), std::move(label));
}

// Remakes the bands from the stored layout. With keep, the command-string bands reuse their views
// and chevrons, so those objects and their state survive; the others are built anew. The order
// matters: save what is kept, clear, fill, then lay out.
void COVRebar::RebuildKeeping(bool keep)
{
    std::unordered_map<OVToolbarBand, std::vector<COVRebarViewPtr>> keptViews;
    std::unordered_map<OVToolbarBand, COVRebarViewPtr> keptChevrons;
    if (keep) {
        // The loop reads three vectors by one index, so it stops at the shortest.
        const size_t n = std::min({m_bands.size(), m_bandKinds.size(), m_chevrons.size()});
        for (size_t i = 0; i < n; ++i) {
            if (!IsKeepableBand(m_bandKinds[i]))
                continue;
            // The shared pointers copied here keep the views alive when the vectors are cleared
            // below.
            keptViews[m_bandKinds[i]] = m_bands[i];
            if (m_chevrons[i])
                keptChevrons[m_bandKinds[i]] = m_chevrons[i];
        }
    }
    m_bands.clear();
    m_bandKinds.clear();
    m_grips.clear();
    m_chevrons.clear();
    m_hidden.clear();
    m_frames.clear();
    m_layout = OVToolbarLayout();
    // The drag index refers to the old bands, which are gone now, so a drag in progress ends.
    m_iDrag = -1;
    ++m_nRebuilds;
    const double h = double(OVToolbarButtonHeight());
    for (const COVToolbarLayoutEntry& entry : m_layout) {
        const OVToolbarBand n = entry.band;
        // No value means the band is not to be shown; an empty vector means it is shown but has no
        // buttons. The second case still matters for the bands that stay empty.
        std::optional<std::vector<COVRebarViewPtr>> views;
        bool kept = false;
        // For these bands the host decides by giving a bar or null; OVToolbarBandShown is not
        // asked.
        if (IsBarBand(n)) {
            if (COVRebarViewPtr bar = m_host.BarOfBand(n))
                views.emplace(1, std::move(bar));
        } else if (auto it = keptViews.find(n); it != keptViews.end()) {
            if (OVToolbarBandShown(n)) {
                views = it->second;
                kept = true;
            }
        } else if (OVToolbarBandShown(n)) {
            views = ViewsOfKind(n);
        }
        if (!views)
            continue;
        // Removes separators left at the end, for instance when the commands after them were
        // skipped. It runs before the title is added, so a band of nothing but separators counts
        // as empty.
        while (!views->empty() && views->back()->kind == OVRebarViewKind::Separator)
            views->pop_back();
        const bool stays = StaysEmpty(n);
        // Kept views already have the title they were built with at the front; adding it again
        // would show it twice. A band that stays empty gets its title too, so empty favorites with
        // titles on consist of one label.
        if (!kept && n != OVToolbarBandMarkers && n != OVToolbarBandCell && (!views->empty() || stays) &&
            (OVToolbarOptions() & OVToolbarOptionTitles)) {
            if (const std::string title = TitleOfBand(n); !title.empty())
                AddTitle(*views, title, n == OVToolbarBandMarkdown);
        }
        if (views->empty() && !stays)
            continue;
        // From here on the six vectors grow by one element each, in step. A continue between these
        // lines would shift the later bands against their grips, chevrons and frames.
        m_bands.push_back(std::move(*views));
        m_bandKinds.push_back(n);
        COVRebarGrip grip;
        grip.band = n;
        grip.frame = {0, 0, 6, h + 8};
        m_grips.push_back(grip);
        const auto chevron = keptChevrons.find(n);
        // Null when the band was built anew or had no chevron before; AllViews allows for that. A
        // kept chevron starts hidden.
        m_chevrons.push_back(chevron == keptChevrons.end() ? nullptr : chevron->second);
        if (m_chevrons.back())
            m_chevrons.back()->hidden = true;
        m_hidden.emplace_back();
        m_frames.emplace_back();
    }
    // Comes last because it needs the complete vectors. It uses the stored width, so a rebuild
    // does not need a resize to place the new views.
    LayoutBands(m_width);
}

std::vector<std::string> COVRebar::CommandsOfBand(OVToolbarBand band) const
{
    // Titles and lent bars are left out, as they are not commands. Buttons made by ListButton give
    // their shared command, not the entry, because identifier is what is read here.
    std::vector<std::string> commands;
    const int64_t index = IndexOfBand(band);
    if (index < 0)
        return commands;
    for (const COVRebarViewPtr& v : m_bands[size_t(index)]) {
        if (v->kind == OVRebarViewKind::Separator)
            commands.emplace_back(OVToolbarSeparator);
        else if (v->kind == OVRebarViewKind::Button || v->kind == OVRebarViewKind::Combo)
            commands.push_back(v->identifier);
    }
    return commands;
}

void COVRebar::KeysApplied()
{
    const auto refresh = [](const COVRebarViewPtr& v) {
        if (v->kind != OVRebarViewKind::Button || v->baseToolTip.empty())
            return;
        // Must be compared before the tool tip changes. It tells labels that mirror the tip, which
        // follow the new key, from labels set to a plain title, which stay.
        const bool labelIsTip = v->accessibilityLabel == v->toolTip;
        v->toolTip = OVKeyboard::ToolTip(v->baseToolTip, v->commandID);
        if (labelIsTip)
            v->accessibilityLabel = v->toolTip;
    };
    for (const auto& band : m_bands)
        std::for_each(band.begin(), band.end(), refresh);
    // Hidden views need the new keys as well. Refreshing a view twice does no harm, since the text
    // is built from baseToolTip and not from the last result.
    for (const auto& hidden : m_hidden)
        std::for_each(hidden.begin(), hidden.end(), refresh);
}

std::string COVRebar::MarkdownTitleText() const
{
    const int64_t index = IndexOfBand(OVToolbarBandMarkdown);
    // The check for an empty band must stay before front(), which is undefined on an empty vector.
    if (index < 0 || m_bands[size_t(index)].empty())
        return {};
    const COVRebarView& first = *m_bands[size_t(index)].front();
    // With titles switched off the first view is a button or the combo, and the answer is empty.
    return first.kind == OVRebarViewKind::Title ? first.title : std::string();
}
