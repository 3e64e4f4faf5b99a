// The toolbar commands (see toolbar_commands.h).

#include "app/commands/gtk/toolbar_commands.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/rebar.h"
#include "app/commands/gtk/toolbar_images.h"
#include "app/commands/pending/ai.h"
#include "app/commands/pending/config_properties.h"
#include "app/commands/toolbar/toolbar_areas.h"
#include "app/commands/toolbar/toolbar_clicks.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/documents/gtk/cell_bar.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/pane_commands.h"
#include "app/settings/config/config_files.h"
#include "app/settings/settings_folder.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <limits>

namespace ov::gtk {

void OVToolbarBandChecksChanged()
{
    std::vector<int64_t> tags = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 51, 52};
    for (OVToolbarBand band : OVUserToolbarBands())
        tags.push_back(int64_t(band));
    OVSetCommandChecksPerTag("toggleToolbarBand:", tags);
}

namespace {

// The configuration of the command pane's document, null when there is none.
const CConfigCore* PaneConfiguration(COVPane*& pane)
{
    pane = OVCommandPane();
    return pane && pane->doc ? pane->doc->m_pConfig : nullptr;
}

// text with its "%s" placeholders replaced by values in order (a value's own "%s" stays).
std::string Filled(std::string text, std::initializer_list<std::string_view> values)
{
    size_t from = 0;
    for (std::string_view value : values) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// `setTabColumns:`: the tab-columns and indent-columns drop-downs set the columns of the current
// document's configuration; its file is written and every document of it follows.
void SetTabColumns(int64_t tag)
{
    const std::optional<COVTabColumnsChoice> choice = OVTabColumnsOfTag(tag);
    COVPane* pane = nullptr;
    const CConfigCore* current = PaneConfiguration(pane);
    if (!choice || !current)
        return;
    // A file that exists but does not read is the user's: nothing is written over it (only a
    // missing file starts from the built-in defaults).
    CConfigCore config;
    bool ownColours = false;
    const std::string name = U16ToUtf8(current->m_sName);
    const std::string path = OVConfigurationFileURL(current->m_sName);
    if (OVReadConfiguration(current->m_sName, config, ownColours) == OVConfigurationFile::Unreadable) {
        pane->window->ReportText(Filled(OVLocalized("The file of the configuration “%s” cannot be read or is damaged, "
                                                    "so the columns stay as they were and the file is left as it is: %s"),
                                        {name, path}));
        return;
    }
    (choice->indent ? config.m_CustomizeInfo.m_nIndentSpace : config.m_CustomizeInfo.m_nTabSpace) = choice->columns;
    const COVSettingsWrite write = OVWriteConfigurationOutcome(config, ownColours, false, {});
    if (!write.Ok())
        pane->window->ReportText(Filled(OVLocalized("The configuration “%s” could not be saved to %s (%s), so the "
                                                    "columns stay as they were."),
                                        {name, path, write.reason}));
}

// `tabIndentProperties:` (the Tab Columns and Indent Columns buttons): the configuration's tab
// and indent page; refused in words while it cannot be shown.
void ShowTabIndentPage(int64_t tag)
{
    COVPane* pane = nullptr;
    const CConfigCore* config = PaneConfiguration(pane);
    if (!config)
        return;
    std::string refusal;
    if (OVShowTabIndentPageOf(U16ToUtf8(config->m_sName), tag == 1, refusal))
        return;
    pane->window->ReportText(refusal);  // with a beep
}

}  // namespace

void OVInstallToolbarCommands(GtkApplication* app)
{
    // From the start, every rebuild request runs on the main context.
    OVInstallToolbarAreasHost(app);
    // A band's item: the tag is the band; checked while it is shown.
    OVSetCommandPerformer("toggleToolbarBand:",
                          {[](int64_t tag, const COVCommandObject&) {
                               if (tag < 0)
                                   return;
                               const OVToolbarBand band = OVToolbarBand(tag);
                               OVSetToolbarBandShown(band, !OVToolbarBandShown(band));
                           },
                           [](int64_t tag) {
                               if (tag < 0)
                                   return COVCommandState{false, false};
                               const OVToolbarBand band = OVToolbarBand(tag);
                               return COVCommandState{band != OVToolbarBandAI || OVAIEnabled(), OVToolbarBandShown(band)};
                           },
                           true});
    // An option's item: the tag's bits flip; checked while they are all set.
    OVSetCommandPerformer("toggleToolbarOption:",
                          {[](int64_t tag, const COVCommandObject&) {
                               if (tag <= 0 || tag > int64_t(std::numeric_limits<uint32_t>::max()))
                                   return;
                               OVSetToolbarOptions(OVToolbarOptions() ^ uint32_t(tag));
                           },
                           [](int64_t tag) {
                               const bool valid = tag > 0 && tag <= int64_t(std::numeric_limits<uint32_t>::max());
                               return COVCommandState{valid, valid && (OVToolbarOptions() & uint32_t(tag)) == uint32_t(tag)};
                           },
                           true});
    // The tab-columns and indent-columns drop-downs: on while a document's pane has the keys (one
    // state for every tag of the action; a tag outside the counts sets nothing).
    OVSetCommandPerformer("setTabColumns:", {[](int64_t tag, const COVCommandObject&) { SetTabColumns(tag); },
                                             [](int64_t) {
                                                 COVPane* pane = nullptr;
                                                 return COVCommandState{PaneConfiguration(pane) != nullptr, std::nullopt};
                                             }});
    OVSetCommandPerformer("tabIndentProperties:", {[](int64_t tag, const COVCommandObject&) { ShowTabIndentPage(tag); },
                                                   [](int64_t) {
                                                       COVPane* pane = nullptr;
                                                       return COVCommandState{PaneConfiguration(pane) != nullptr,
                                                                              std::nullopt};
                                                   }});
    // View > Toolbars > Cell Bar: the cell bar of every document comes or goes; checked while on.
    OVSetCommandPerformer("showCellBar:", {[](int64_t, const COVCommandObject&) {
                                               OVSetCellBarShown(!OVCellBarShown());
                                               OVInvalidateCommandStates();
                                           },
                                           [](int64_t) { return COVCommandState{true, OVCellBarShown()}; },
                                           true});
    // Each band's and each option's item has a check mark of its own.
    OVToolbarBandChecksChanged();
    OVSetCommandChecksPerTag("toggleToolbarOption:", {1, 2});
    // Refresh Toolbars reads the icon files again (one fixed or mounted since shows).
    OVSetCommandPerformer("refreshToolbars:", {[](int64_t, const COVCommandObject&) {
                                                   OVForgetToolbarIconImages();
                                                   OVRefreshToolbars();
                                               },
                                               [](int64_t) { return COVCommandState{true, std::nullopt}; }});
    // Whatever changed the configuration, the items' check marks follow.
    static bool listening = false;
    if (!listening) {
        listening = true;
        OVAddToolbarsRebuiltListener([] { OVInvalidateCommandStates(); });
    }
}

}  // namespace ov::gtk
