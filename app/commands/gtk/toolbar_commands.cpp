// The toolbar commands (see toolbar_commands.h).

#include "app/commands/gtk/toolbar_commands.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/rebar.h"
#include "app/commands/pending/ai.h"
#include "app/commands/toolbar/toolbar_areas.h"
#include "app/commands/toolbar/toolbar_store.h"

#include <cstdint>
#include <limits>

namespace ov::gtk {

void OVToolbarBandChecksChanged()
{
    std::vector<int64_t> tags = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 51, 52};
    for (OVToolbarBand band : OVUserToolbarBands())
        tags.push_back(int64_t(band));
    OVSetCommandChecksPerTag("toggleToolbarBand:", tags);
}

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
    // Each band's and each option's item has a check mark of its own.
    OVToolbarBandChecksChanged();
    OVSetCommandChecksPerTag("toggleToolbarOption:", {1, 2});
    OVSetCommandPerformer("refreshToolbars:", {[](int64_t, const COVCommandObject&) { OVRefreshToolbars(); },
                                               [](int64_t) { return COVCommandState{true, std::nullopt}; }});
    // Whatever changed the configuration, the items' check marks follow.
    static bool listening = false;
    if (!listening) {
        listening = true;
        OVAddToolbarsRebuiltListener([] { OVInvalidateCommandStates(); });
    }
}

}  // namespace ov::gtk
