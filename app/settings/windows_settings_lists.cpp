// The Windows edition's lists: each is read with the core's reader of its byte format,
// compared with this program's list and, when it would change something, recorded with the
// action that installs exactly what was planned. The lists this program does not keep yet are
// told in words instead.

#include "app/settings/windows_settings.h"

#include "app/commands/menus/custom_menus.h"
#include "app/commands/pending/stand_ins.h"
#include "app/find/batch_panel.h"
#include "app/pane/link_reading.h"
#include "app/settings/app_settings.h"
#include "app/settings/config/config_catalogue.h"
#include "app/settings/detail/windows_text.h"
#include "app/settings/settings_lists.h"
#include "app/shell/strings.h"
#include "core/runtime/config/active_items.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/host_settings_store.h"
#include "core/settings/import/win_lists.h"
#include "core/settings/settings_store.h"

#include <algorithm>
#include <array>

namespace {

using ov::app::windows::EqualsNoCase;

bool SameStores(const ov::CMemorySettings& a, const ov::CMemorySettings& b)
{
    // Equality is judged on the stored form, so two lists that would be saved alike count as the
    // same. A difference in one of the four typed collections is enough to plan a change.
    return a.Ints() == b.Ints() && a.Strings() == b.Strings() && a.IntArrays() == b.IntArrays() &&
           a.StringArrays() == b.StringArrays();
}

// Turns a write result into what a list action returns: an empty string for success, otherwise the
// reason in words.
std::string WriteFailure(const COVSettingsWrite& write)
{
    return write.Ok() ? std::string() : OVLocalizedWith("The settings could not be saved: %s", write.reason);
}

// Whether an imported "program or address" item opens an address when a link is opened: its
// path read as the opener reads it (a scheme and no space, else a program), with a scheme
// the opener always opens, and never a local file.
bool OpensAnAddress(std::u16string_view path)
{
    const std::string scheme = OVAddressTemplateScheme(U16ToUtf8(path));
    // The test for "file" stands on its own, so a local file is refused whatever the opener's own
    // rule says about that scheme.
    return scheme != "file" && OVSchemeAlwaysOpened(scheme);
}

// Whether a path leaves the folder it starts in: a ".." between separators (either slash).
bool ClimbsOut(std::u16string_view path)
{
    // Walks the path one component at a time. In "a\..\b" the component from 2 to 4 is "..", so
    // the answer is true; "a..b" is a single component and passes. When no separator is left, the
    // end is clamped to the path's size, and stepping past it ends the loop.
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find_first_of(u"\\/", at), path.size());
        if (path.substr(at, end - at) == u"..")
            return true;
        at = end + 1;
    }
    return false;
}

// Whether an active string's imported item may stay: a program or address item only when it
// opens an address, a macro only inside the program's own folder, a tool only when that tool
// exists here. Nothing imported is run here; this decides what a later click on a link may run.
bool ActiveItemMayStay(const ov::CActiveItem& item, const std::vector<std::u16string>& tools)
{
    // Only actions 4, 5 and 6 are checked, and each reads the item's path differently: as an
    // address, as a macro path or as a tool's title. Items with other actions are kept as they
    // came.
    switch (item.m_nAction) {
    case 4:
        return OpensAnAddress(item.m_sPath);
    case 5: {
        constexpr std::u16string_view AppDir = u"$(appdir)";
        // The length is tested first so that a shorter path is never taken for a match.
        // "$(AppDir)\Macros\a" passes, since case is ignored, while "$(appdir)\..\a" is turned
        // down by its second component.
        return item.m_sPath.size() >= AppDir.size() &&
               EqualsNoCase(std::u16string_view(item.m_sPath).substr(0, AppDir.size()), AppDir) && !ClimbsOut(item.m_sPath);
    }
    case 6:
        // Tools are matched by title without regard to case; with no tools here, no such item
        // stays.
        return std::any_of(tools.begin(), tools.end(),
                           [&](const std::u16string& tool) { return EqualsNoCase(tool, item.m_sPath); });
    default:
        return true;
    }
}

}  // namespace

// Reads one file below the AppData folder. A caller gets none both for a failed read and for one
// that gave no bytes, but only a failure is remembered for Notes, so planners can simply skip the
// list.
std::optional<std::vector<uint8_t>> COVWindowsSettings::AppDataFile(const std::string& relative)
{
    // Without a planned folder there is nothing to read, and that is not a failure to report.
    if (!m_appData)
        return std::nullopt;
    ov::app::windows::CFileRead read =
        ov::app::windows::ReadBoundedFile(*m_appData + "/" + relative, OVWindowsMaxListFileBytes);
    if (read.failure) {
        // Failures are grouped by their exact words. A linear search over a vector, rather than a
        // map, keeps the reasons in the order they were met.
        auto same = std::find_if(m_unreadFiles.begin(), m_unreadFiles.end(),
                                 [&](const auto& unread) { return unread.first == *read.failure; });
        if (same == m_unreadFiles.end())
            same = m_unreadFiles.insert(m_unreadFiles.end(), {*read.failure, {}});
        // The same file may be asked for more than once; it is named once per reason.
        if (std::find(same->second.begin(), same->second.end(), relative) == same->second.end())
            same->second.push_back(relative);
        return std::nullopt;
    }
    if (!read.bytes)
        return std::nullopt;
    return std::vector<uint8_t>(read.bytes->begin(), read.bytes->end());
}

// The sentences about unread files are built on each call and not kept in m_notes, because a later
// read can still add a file to a reason. Two files with one reason give “Common/csv2.bin”,
// “Common/uri.bin” in one plural sentence, followed by that reason.
std::vector<std::string> COVWindowsSettings::Notes() const
{
    std::vector<std::string> notes = m_notes;
    for (const auto& [reason, files] : m_unreadFiles) {
        std::string names;
        for (const std::string& file : files)
            names += (names.empty() ? "\u201c" : ", \u201c") + file + "\u201d";
        notes.push_back((files.size() == 1 ? OVLocalizedWith("%s in the AppData folder was not imported.", names)
                                           : OVLocalizedWith("%s in the AppData folder were not imported.", names)) +
                        " " + reason);
    }
    return notes;
}

std::optional<std::vector<uint8_t>> COVWindowsSettings::ListFile(std::string_view name)
{
    return AppDataFile("Common/" + std::string(name));
}

void COVWindowsSettings::ReadAppData(const std::string& path)
{
    // Must be set before the two reads below, since AppDataFile gives none without it.
    m_appData = path;
    ReadConfigurations();
    ReadLists();
}

void COVWindowsSettings::RecordList(std::string name, CListAction action)
{
    // Both vectors grow together, so the name and the action at one index belong to the same list.
    // Add to them only through here.
    m_changedLists.push_back(std::move(name));
    m_listActions.push_back(std::move(action));
}

void COVWindowsSettings::ReadLists()
{
    // Names and actions are cleared together to stay in step; reading again replaces the list plan
    // instead of doubling it.
    m_changedLists.clear();
    m_listActions.clear();
    PlanCsvModes();
    PlanFuzzy();
    PlanUriSchemes();
    PlanActiveItems();
    PlanMenus();
    PlanAssociations();
    PlanBatchList();
    NoteListsWithoutHome();
}

void COVWindowsSettings::PlanCsvModes()
{
    const std::optional<std::vector<uint8_t>> data = ListFile("csv2.bin");
    std::vector<CSV> modes;
    // An empty list counts as nothing to import, so it can't wipe the modes kept here.
    if (!data || !ov::ReadWindowsCsvModes(data->data(), data->size(), modes) || modes.empty())
        return;
    ov::CMemorySettings imported, current;
    ov::SaveCsvModes(imported, modes);
    ov::SaveCsvModes(current, g_SVArray);
    if (SameStores(imported, current))
        return;
    RecordList("csv", [modes = std::move(modes)] {
        // Copied whole before it takes the place of the list here, so memory that runs out
        // leaves that list as it was.
        std::vector<CSV> copy = modes;
        // The swap allocates nothing and comes before the save, which takes no argument and so
        // relies on the list already being in place.
        g_SVArray.swap(copy);
        return WriteFailure(OVSaveCsvModes());
    });
}

void COVWindowsSettings::PlanFuzzy()
{
    const std::optional<std::vector<uint8_t>> data = ListFile("fuzzy.bin");
    if (!data)
        return;
    // Reading goes into a copy of the current settings, so a read that fails leaves g_HostFuzzy
    // untouched.
    CFuzzyCore fuzzy = g_HostFuzzy;
    if (!ov::ReadWindowsFuzzy(data->data(), data->size(), fuzzy))
        return;
    ov::CMemorySettings imported, current;
    // Both stores are given the same host settings, so a difference between them can only come
    // from the fuzzy part.
    ov::SaveHostSettings(imported, g_HostSettings, fuzzy);
    ov::SaveHostSettings(current, g_HostSettings, g_HostFuzzy);
    if (SameStores(imported, current))
        return;
    RecordList("fuzzy", [fuzzy = std::move(fuzzy)] {
        g_HostFuzzy = fuzzy;
        return WriteFailure(OVSaveHostSettings());
    });
}

void COVWindowsSettings::PlanUriSchemes()
{
    const std::optional<std::vector<uint8_t>> data = ListFile("uri.bin");
    std::vector<ov::CWindowsUriScheme> read;
    if (!data || !ov::ReadWindowsUriSchemes(data->data(), data->size(), read) || read.empty())
        return;
    std::vector<COVUriScheme> schemes;
    for (const ov::CWindowsUriScheme& scheme : read) {
        std::string text = U16ToUtf8(scheme.m_sScheme);
        // A scheme with an empty or invalid name is dropped alone; the rest of the list is still
        // taken.
        if (!text.empty() && OVIsValidUriScheme(text))
            schemes.push_back({std::move(text), scheme.m_bEnabled});
    }
    // Compared in the order they would be stored: a list that stores as the one here changes
    // nothing, whatever its order in the file.
    OVSortUriSchemes(schemes);
    // Tested again because the filter may have removed every scheme, and the plan replaces the
    // whole list.
    if (schemes.empty() || schemes == OVUriSchemes())
        return;
    RecordList("uri", [schemes = std::move(schemes)] { return WriteFailure(OVSetUriSchemes(schemes)); });
}

void COVWindowsSettings::PlanActiveItems()
{
    const std::optional<std::vector<uint8_t>> data = ListFile("ActiveS.bin");
    ov::CActiveItems items;
    if (!data || !ov::ReadWindowsActiveItems(data->data(), data->size(), items))
        return;
    const ov::CActiveItems& current = OVActiveItems();
    std::vector<std::u16string> tools;
    // Tools without a title are left out; otherwise an imported tool item with an empty path would
    // match one of them.
    for (const std::string& command : OVListEntryCommands(OVListOwner::Tools))
        if (std::string title = OVListEntryTitle(command); !title.empty())
            tools.push_back(Utf8ToU16(title));
    // A refused item gives way to the one already in that cell. This has to happen before the
    // comparison, so that a file differing only in refused items plans no change.
    for (int row = 0; row < ov::CActiveItems::Rows; ++row)
        for (int column = 0; column < ov::CActiveItems::Actions; ++column)
            if (!ActiveItemMayStay(items.m_item[row][column], tools))
                items.m_item[row][column] = current.m_item[row][column];
    if (items == current)
        return;
    RecordList("active", [items = std::move(items)] { return WriteFailure(OVSetActiveItems(items)); });
}

void COVWindowsSettings::PlanMenus()
{
    constexpr std::array<int, 10> Kinds = {1, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<std::pair<int, std::vector<ov::CMenuEntry>>> changed;
    for (int kind : Kinds) {
        // Each kind has its own file, such as "Menu4.bin" for kind 4. One that is absent or
        // unreadable leaves that menu alone and the loop goes on.
        const std::optional<std::vector<uint8_t>> data = ListFile("Menu" + std::to_string(kind) + ".bin");
        std::vector<ov::CMenuEntry> entries;
        if (!data || !ov::ReadWindowsMenu(data->data(), data->size(), kind, entries))
            continue;
        // Done before the comparison, so that entries removed here can't make a menu look changed.
        OVMenuRemoveUnavailable(entries);
        std::vector<ov::CMenuEntry> current;
        // With no stored menu of this kind, the default is what the import is measured against; a
        // menu equal to it is not stored.
        if (!OVStoredMenu(kind, current))
            current = OVDefaultMenu(kind, false);
        if (entries != current)
            changed.emplace_back(kind, std::move(entries));
    }
    if (changed.empty())
        return;
    RecordList("menus", [changed = std::move(changed)] {
        std::string failure;
        // Every menu is written even after one fails, but only the first failure is told: if kinds
        // 1 and 5 both fail, the reason for kind 1 is returned.
        for (const auto& [kind, entries] : changed) {
            std::string one = WriteFailure(OVSetStoredMenu(kind, &entries));
            if (failure.empty())
                failure = std::move(one);
        }
        return failure;
    });
}

void COVWindowsSettings::PlanAssociations()
{
    // This list comes from the value "NewAssoc" in "Common", not from a file, so the settings text
    // must have been read into the sections before the lists are planned.
    const std::optional<std::vector<uint8_t>> data = OVWindowsBlobOfValue(CommonValue(u"NewAssoc"));
    std::vector<ov::CFileAssociation> read;
    if (!data || !ov::ReadWindowsAssociations(data->data(), data->size(), read))
        return;
    const std::vector<ov::CFileAssociation> defaults = ov::MakeDefaultAssociations();
    std::vector<ov::CFileAssociation> list = OVAssociations();
    auto holds = [](const std::vector<ov::CFileAssociation>& in, const ov::CFileAssociation& one) {
        return std::find(in.begin(), in.end(), one) != in.end();
    };
    std::vector<ov::CFileAssociation> added;
    // An association already in the list or among the defaults is passed over. The whole entry is
    // compared, so a known pattern with another configuration still counts as new.
    for (ov::CFileAssociation& association : read)
        if (!association.m_sPattern.empty() && !association.m_sConfig.empty() && !holds(list, association) &&
            !holds(defaults, association))
            added.push_back(std::move(association));
    if (added.empty())
        return;
    // Existing entries with the same pattern make way for the imported ones. If the list holds
    // *.txt for A and *.c for B, importing *.txt for D leaves *.txt for D, then *.c for B.
    for (const ov::CFileAssociation& association : added)
        std::erase_if(list, [&](const ov::CFileAssociation& here) { return here.m_sPattern == association.m_sPattern; });
    // The additions go in front, in the order they were read.
    list.insert(list.begin(), added.begin(), added.end());
    RecordList("assoc", [list = std::move(list)] {
        return OVSetAssociations(list) ? std::string() : OVLocalized("The file associations could not be saved.");
    });
}

void COVWindowsSettings::PlanBatchList()
{
    const std::optional<std::vector<uint8_t>> data = ListFile("BRP.bin");
    std::vector<CFindReplacePair> read;
    if (!data || !ov::ReadWindowsBatchList(data->data(), data->size(), read))
        return;
    std::vector<OVBatchItem> list = OVBatchPanel::Shared().Items();
    size_t added = 0;
    for (CFindReplacePair& pair : read) {
        // Pairs flagged as a linked file and pairs with nothing to find are not taken.
        if ((pair.m_nFlags & FindFlagLinkedFile) || pair.m_strFind.empty())
            continue;
        OVBatchItem item = OVBatchItem::ItemWithFind(std::move(pair.m_strFind), std::move(pair.m_strReplace));
        item.TakeFlags(pair.m_nFlags);
        // Flags are compared as the item reports them after TakeFlags, not as the file's raw
        // number. Since the list grows within this loop, a pair that appears twice in the file is
        // added once.
        const bool seen = std::any_of(list.begin(), list.end(), [&](const OVBatchItem& here) {
            return !here.linkFile && here.find == item.find && here.replace == item.replace && here.Flags() == item.Flags();
        });
        if (seen)
            continue;
        list.push_back(std::move(item));
        ++added;
    }
    if (added == 0)
        return;
    // The action carries the complete list, the panel's items at planning time followed by the new
    // ones, and hands it over whole.
    RecordList("batch", [list = std::move(list)] {
        OVBatchPanel::Shared().SetItems(list);
        return std::string();
    });
}

void COVWindowsSettings::NoteListsWithoutHome()
{
    // Markers, AI prompts and snips have no list in this program yet: what the source holds of
    // them is told, never dropped unseen.
    std::vector<ov::CMarkerCore> markers;
    // Records are looked up as "Marker", "Marker2", "Marker3" and so on. The first name that is
    // missing or can't be decoded ends the search, so a record after a gap is not looked at.
    for (int n = 1;; ++n) {
        const std::u16string name = n == 1 ? std::u16string(u"Marker") : u"Marker" + Utf8ToU16(std::to_string(n));
        const std::optional<std::vector<uint8_t>> data = OVWindowsBlobOfValue(CommonValue(name));
        if (!data || !ov::ReadWindowsMarkers(data->data(), data->size(), markers))
            break;
    }
    if (!markers.empty())
        m_notes.push_back(
            OVLocalized("The markers of Orvane for Windows were not imported: this program does not keep markers yet."));
    std::vector<ov::CAIItemCore> prompts;
    ov::CAIItemCore last;
    // The separately returned last prompt counts too: one with a name is enough for the note, even
    // when the list itself is empty.
    if (const std::optional<std::vector<uint8_t>> data = ListFile("ail.bin");
        data && ov::ReadWindowsAIPrompts(data->data(), data->size(), prompts, &last) &&
        (!prompts.empty() || !last.m_strName.empty()))
        m_notes.push_back(OVLocalized(
            "The AI prompts of Orvane for Windows were not imported: this program does not keep AI prompts yet."));
    std::vector<ov::CSnipData> snips;
    if (const std::optional<std::vector<uint8_t>> data = ListFile("snip.bin");
        data && ov::ReadWindowsSnippets(data->data(), data->size(), snips) && !snips.empty())
        m_notes.push_back(
            OVLocalized("The snips of Orvane for Windows were not imported: this program does not keep snips yet."));
}
