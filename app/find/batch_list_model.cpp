// The batch list editor's rules over the two dialog list models.

#include "app/find/batch_list_model.h"

#include "app/dialogs/model/dialog_text.h"
#include "app/documents/document_record.h"
#include "app/find/batch_commands.h"
#include "app/find/batch_panel.h"
#include "app/shell/strings.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/safe_replace.h"
#include "core/search/find_flags.h"
#include "core/settings/cut_units.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

/// The rows of one page over a snapshot of the items: no copy of ten thousand strings.
class CBatchRows : public IOVListRows {
public:
    // Both pages get the same items pointer from ShowItems, so the rows stay as they were at that
    // moment even if the panel's list changes later; a new source must be set for a change to
    // show.
    CBatchRows(std::shared_ptr<const std::vector<OVBatchItem>> items, bool replace)
        : m_items(std::move(items)), m_bReplace(replace)
    {
    }
    int64_t Count() const override { return int64_t(m_items->size()); }
    size_t CellCount(int64_t) const override { return 3; }
    void AppendCell(int64_t row, size_t column, std::string& out) const override
    {
        // A row outside the snapshot appends nothing, so the cell stays empty.
        if (row < 0 || row >= Count())
            return;
        const OVBatchItem& item = (*m_items)[size_t(row)];
        // Columns 1 and 2 depend on the page: the find page shows flag letters and then the count,
        // the replace page shows the replace string and then the flag letters. Column 0 is the
        // find string on both.
        if (column == 0)
            out += U16ToUtf8(item.find);
        else if (column == 1)
            out += U16ToUtf8(m_bReplace ? item.replace : OVBatchFlagLetters(item.Flags()));
        else if (column == 2)
            out += m_bReplace ? U16ToUtf8(OVBatchFlagLetters(item.Flags())) : CountText(item.Count());
    }

    /// A count with its thousands grouped, empty for -1.
    static std::string CountText(int64_t count)
    {
        return count < 0 ? std::string() : OVFindPanelBatch::GroupedCount(count);
    }

private:
    std::shared_ptr<const std::vector<OVBatchItem>> m_items;
    bool m_bReplace;
};

std::string TitleOf(uint32_t number, std::string_view english)
{
    // The numbered resource string wins; the English words are looked up only when it is empty.
    // Either way the result passes through OVDialogText.
    const std::string text = OVResourceString(number);
    return OVDialogText(text.empty() ? OVLocalized(english) : text);
}

/// items with the rows of block taken out and put back, in order, at insert (an index of the
/// remaining items); the block's new rows.
COVIndexSet MoveBlock(std::vector<OVBatchItem>& items, const COVIndexSet& block, int64_t insert)
{
    // Splitting keeps the relative order within both halves, so scattered rows come together as
    // one run. With items A B C D E, block {1, 3} and insert 0, moved is B D, rest is A C E, and
    // the result is B D A C E with {0, 1} returned.
    std::vector<OVBatchItem> moved, rest;
    for (int64_t i = 0; i < int64_t(items.size()); ++i)
        (block.Contains(i) ? moved : rest).push_back(std::move(items[size_t(i)]));
    // The insert index counts rows of rest, not of the old list, and is clamped so that the
    // iterator below stays within rest.
    insert = std::clamp<int64_t>(insert, 0, int64_t(rest.size()));
    const int64_t count = int64_t(moved.size());
    rest.insert(rest.begin() + insert, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    items = std::move(rest);
    return COVIndexSet::Range(insert, count);
}

}  // namespace

OVBatchListModel::OVBatchListModel(COVDialogListModel& findList, COVDialogListModel& replaceList,
                                   std::weak_ptr<OVBatchListOwner> owner)
    : m_find(findList), m_replace(replaceList), m_owner(std::move(owner))
{
    // The editable columns must agree with ItemOfRowColumnTyped, which takes column 0 as the find
    // string and column 1 as the replace string. On the find page column 1 holds flag letters, so
    // only column 0 is open there.
    m_find.SetEditableColumns({0});
    m_replace.SetEditableColumns({0, 1});
    // The panel is the one holder of the items; every change made through it comes back by this
    // listener, which refills both lists. The methods below therefore store their result and never
    // touch the rows themselves.
    m_listener = OVBatchPanel::Shared().AddChangeListener([this] { ShowItems(); });
    ShowItems();
}

OVBatchListModel::~OVBatchListModel()
{
    // The listener captures this, so it has to be gone before the object is.
    OVBatchPanel::Shared().RemoveChangeListener(m_listener);
}

std::vector<std::string> OVBatchListModel::FindTitles()
{
    return {TitleOf(211, "Find"), TitleOf(293, "Conditions"), TitleOf(857, "Count")};
}

std::vector<std::string> OVBatchListModel::ReplaceTitles()
{
    return {TitleOf(211, "Find"), TitleOf(292, "Replace with"), TitleOf(293, "Conditions")};
}

std::string OVBatchListModel::CueText(std::string_view addTitle, size_t maxUnits)
{
    std::string text = OVResourceString(855);
    if (text.empty())
        text = OVLocalized("Paste multiline text here, or click '%s'.\n\nRight-click for options.");
    // Only the first "%s" is filled in, with the title of the add button that the caller passes.
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, addTitle);
    // The first two paragraphs (split at a blank line), then the one about dropping files.
    std::string kept;
    size_t start = 0;
    // Each pass takes the text up to the next blank line: "A\n\nB\n\nC" gives "A\n\nB". A text
    // with a single paragraph ends the loop at the first pass, and start may equal the size, where
    // substr still gives an empty string.
    for (int paragraph = 0; paragraph < 2 && start <= text.size(); ++paragraph) {
        const size_t end = text.find("\n\n", start);
        kept += (paragraph ? "\n\n" : "") + text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    kept += "\n\n" + OVLocalized("Drop a file from the file manager to create a link.");
    // The limit counts UTF-16 units, not bytes, hence the way through UTF-16 and back.
    return U16ToUtf8(ov::CutUnits(Utf8ToU16(kept), maxUnits));
}

bool OVBatchListModel::IsReplace()
{
    const std::shared_ptr<OVBatchListOwner> owner = Owner();
    // When the owner is gone this answers false, and List then falls back to the find page's list.
    return owner && owner->BatchListOfReplace();
}

COVDialogListModel& OVBatchListModel::List()
{
    return IsReplace() ? m_replace : m_find;
}

void OVBatchListModel::ShowItems()
{
    // One copy serves both pages, held by shared ownership for as long as either list keeps its
    // row source.
    auto items = std::make_shared<const std::vector<OVBatchItem>>(OVBatchPanel::Shared().Items());
    std::vector<int8_t> checks;
    checks.reserve(items->size());
    for (const OVBatchItem& item : *items)
        checks.push_back(item.enabled ? 1 : 0);
    // Rows go in before their checks, in both lists, and the pages are told last, when both lists
    // already show the new items.
    m_find.SetRowSource(std::make_shared<CBatchRows>(items, false));
    m_find.SetChecks(checks);
    m_replace.SetRowSource(std::make_shared<CBatchRows>(items, true));
    m_replace.SetChecks(std::move(checks));
    TellPages();
}

COVBatchPagesState OVBatchListModel::PagesState() const
{
    const OVBatchPanel& panel = OVBatchPanel::Shared();
    COVBatchPagesState state;
    size_t enabled = 0;
    for (const OVBatchItem& item : panel.StoredItems())
        enabled += item.enabled;
    // 0 means none enabled, 1 all, -1 a mixture: two enabled of three give -1. The test for none
    // comes first, since in an empty list enabled also equals the count and would otherwise read
    // as all.
    state.enableAll = enabled == 0 ? 0 : enabled == panel.Count() ? 1 : -1;
    state.actionsEnabled = enabled > 0;
    state.saveEnabled = m_bModified;
    state.cueShown = panel.Count() == 0;
    return state;
}

void OVBatchListModel::TellPages()
{
    if (pagesChanged)
        pagesChanged(PagesState());
}

void OVBatchListModel::SetShowsCount(bool on)
{
    // The callback runs only on a real change, unlike SetModified, which tells the pages at each
    // call.
    if (on == m_bCount)
        return;
    m_bCount = on;
    if (countShown)
        countShown(on);
}

void OVBatchListModel::SetModified(bool modified)
{
    m_bModified = modified;
    TellPages();
}

void OVBatchListModel::Replace(std::vector<OVBatchItem> items, std::optional<COVIndexSet> selected)
{
    // SetItems comes before the selection, because the rows to select may exist only in the new
    // list.
    OVBatchPanel::Shared().SetItems(std::move(items));  // the listener shows them
    // Without a set the list's selection is not touched here; an empty set clears it. The count is
    // read after SetItems, so the rows are cut to what the panel now holds.
    if (selected) {
        selected->Truncate(int64_t(OVBatchPanel::Shared().Count()));
        List().SetSelectedRows(std::move(*selected));
    }
}

// ---- the context menu and keys --------------------------------------------------------------

COVIndexSet OVBatchListModel::Selection()
{
    // The list's own selection may reach past the panel's items. Cutting it here is what lets the
    // callers index the items by these rows without a check of their own.
    COVIndexSet rows = List().SelectedRows();
    rows.Truncate(int64_t(OVBatchPanel::Shared().Count()));
    return rows;
}

std::set<std::string> OVBatchListModel::EnabledCommands(bool pasteHasText)
{
    const COVIndexSet rows = Selection();
    const int64_t count = int64_t(OVBatchPanel::Shared().Count());
    std::set<std::string> on{"IDC_SELECT_ALL", "IDC_IMPORT"};
    if (!rows.Empty())
        on.insert({"ID_EDIT_CUT", "ID_EDIT_COPY", "IDC_DELETE", "IDC_TOP", "IDC_BOTTOM"});
    if (pasteHasText)
        on.insert("ID_EDIT_PASTE");
    if (rows.Count() == 1)
        on.insert("IDC_RENAME");
    // Up looks only at the first selected row and Down only at the last. With rows {0, 2} of five,
    // Up stays off and Down is on.
    if (!rows.Empty() && rows.First() > 0)
        on.insert("IDC_UP");
    if (!rows.Empty() && rows.Last() < count - 1)
        on.insert("IDC_DOWN");
    if (count > 0)
        on.insert("IDC_EXPORT");
    return on;
}

bool OVBatchListModel::CanOpenLinkedFiles()
{
    // The stored items are read by reference without a copy, which suffices as nothing here
    // changes them.
    const std::vector<OVBatchItem>& items = OVBatchPanel::Shared().StoredItems();
    for (int64_t row : Selection().Indexes())
        if (items[size_t(row)].linkFile)
            return true;
    return false;
}

std::string OVBatchOptionTitle(std::string_view id)
{
    static constexpr std::pair<std::string_view, const char*> Titles[] = {
        {"IDC_CASE", "Match case"},          {"IDC_ONLY_WORD", "Match whole word"},
        {"IDC_FUZZY", "Fuzzy"},              {"IDC_NONE", "None"},
        {"IDC_REG_EXP", "Regular expressions"}, {"IDC_ESCAPE", "Escape sequences"},
        {"IDC_NUMBER_RANGE", "Number range"},
    };
    for (const auto& [key, title] : Titles)
        if (key == id)
            return OVLocalized(title);
    // An id that is not in the table still gets a title, so the caller never has an empty one.
    return OVLocalized("Option");
}

std::vector<COVBatchOptionItem> OVBatchListModel::OptionItems()
{
    const COVIndexSet rows = Selection();
    const std::vector<OVBatchItem>& items = OVBatchPanel::Shared().StoredItems();
    const auto all = [&](auto has) {
        // With nothing selected an option is not checked; the loop alone would answer true for an
        // empty selection.
        if (rows.Empty())
            return false;
        for (int64_t row : rows.Indexes())
            if (!has(items[size_t(row)]))
                return false;
        return true;
    };
    // The positions in this table matter: the lines after it address fuzzy as 2, regular
    // expressions as 4 and number range as 6. A row added or moved has to be followed there.
    std::vector<COVBatchOptionItem> options = {
        {"IDC_CASE", all([](const OVBatchItem& i) { return i.matchCase; }), true, false},
        {"IDC_ONLY_WORD", all([](const OVBatchItem& i) { return i.matchWord; }), true, false},
        {"IDC_FUZZY", all([](const OVBatchItem& i) { return i.fuzzy; }), true, false},
        {"IDC_NONE", all([](const OVBatchItem& i) { return !i.regularExpression && !i.escapeSequence && !i.numberRange; }), true, true},
        {"IDC_REG_EXP", all([](const OVBatchItem& i) { return i.regularExpression; }), true, false},
        {"IDC_ESCAPE", all([](const OVBatchItem& i) { return i.escapeSequence; }), true, false},
        {"IDC_NUMBER_RANGE", all([](const OVBatchItem& i) { return i.numberRange; }), true, false},
    };
    for (COVBatchOptionItem& option : options)
        option.enabled = !rows.Empty();
    // Fuzzy cannot go with an expression or a number range. It is disabled only when the whole
    // selection has one of them; in a mixed selection it stays available, and OptionChosen clears
    // it again on the rows where it cannot stand.
    if (options[4].checked || options[6].checked)
        options[2].enabled = false;
    return options;
}

std::string OVBatchListModel::CommandOfKey(const COVBatchKey& key)
{
    // With the command key down only the letters count, and in lower case; an unlisted letter
    // gives an empty string and does not fall through to the special keys.
    if (key.command) {
        switch (key.character) {
        case U'a': return "IDC_SELECT_ALL";
        case U'b': return "IDC_BOTTOM";
        case U'c': return "ID_EDIT_COPY";
        case U'd': return "IDC_DOWN";
        case U't': return "IDC_TOP";
        case U'u': return "IDC_UP";
        case U'v': return "ID_EDIT_PASTE";
        case U'x': return "ID_EDIT_CUT";
        default: return {};
        }
    }
    switch (key.special) {
    case COVBatchKey::ESpecial::Return: return std::string(OVBatchTakeItem);
    case COVBatchKey::ESpecial::Delete: return "IDC_DELETE";
    case COVBatchKey::ESpecial::F2: return "IDC_RENAME";
    default: return {};
    }
}

// ---- operations -----------------------------------------------------------------------------

void OVBatchListModel::ListChanged(COVDialogListModel& list)
{
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    const std::vector<int8_t>& checks = list.Checks();
    bool changed = false;
    // The three bounds cover a list whose checks or rows do not number the same as the panel's
    // items; rows beyond the shortest keep their state.
    for (size_t i = 0; i < items.size() && i < checks.size() && int64_t(i) < list.RowCount(); ++i) {
        const bool on = checks[i] != 0;
        if (items[i].enabled != on) {
            items[i].enabled = on;
            changed = true;
        }
    }
    // Nothing is stored when the checks already match. ShowItems sets the checks from the items,
    // so a call that merely follows a refill ends here instead of starting another one.
    if (changed)
        Replace(std::move(items), list.SelectedRows());
}

void OVBatchListModel::ItemOfRowColumnTyped(int64_t row, int64_t column, const std::string& text)
{
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    if (row < 0 || row >= int64_t(items.size()) || (column != 0 && column != 1))
        return;
    std::u16string& field = column == 0 ? items[size_t(row)].find : items[size_t(row)].replace;
    const std::u16string typed = Utf8ToU16(text);
    // Leaving a cell as it was stores nothing. A changed find string also makes the item's Count
    // answer -1, since the stored count belongs to the old string; a changed replace string keeps
    // it.
    if (field == typed)
        return;
    field = typed;
    Replace(std::move(items));
}

void OVBatchListModel::TakeItemOfRow(int64_t row)
{
    const std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();  // the owner may change the list
    if (row < 0 || row >= int64_t(items.size()))
        return;
    if (const std::shared_ptr<OVBatchListOwner> owner = Owner())
        owner->BatchListSelectedItem(items[size_t(row)]);
}

void OVBatchListModel::MoveRows(const COVIndexSet& rows, int64_t destination)
{
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    COVIndexSet block = rows;
    block.Truncate(int64_t(items.size()));
    if (block.Empty())
        return;
    int64_t above = 0;
    // The destination counts rows of the full list, MoveBlock's index those left after the block
    // is taken out, so the block's rows above the destination are subtracted. With five rows,
    // block {1, 2} and destination 4, above is 2 and the insert index 2: the order becomes 0, 3,
    // 1, 2, 4. A range lying below the destination adds 0.
    for (const auto& [begin, end] : block.Ranges())
        above += std::max<int64_t>(0, std::min(end, destination) - begin);
    const COVIndexSet moved = MoveBlock(items, block, destination - above);
    Replace(std::move(items), moved);
}

void OVBatchListModel::EnableAll(int state)
{
    // The mixed state -1 counts as on, so only 0 disables the items.
    const bool on = state != 0;
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    for (OVBatchItem& item : items)
        item.enabled = on;
    Replace(std::move(items), List().SelectedRows());
}

void OVBatchListModel::SaveToBatch()
{
    const std::shared_ptr<OVBatchListOwner> owner = Owner();
    if (!owner)
        return;
    // The owner takes over its fields first; the strings and flags read below rely on it.
    owner->BatchListTakeFields();
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    const COVIndexSet rows = Selection();
    const uint64_t flags = owner->BatchListFindFlags();
    for (int64_t row : rows.Indexes()) {
        OVBatchItem& item = items[size_t(row)];
        // Find and replace strings go into an item only when it is the sole selected one, which
        // also turns a linked-file item into a plain one. With several rows selected each keeps
        // its strings and its link, and only the six options are set.
        if (rows.Count() == 1) {
            item.find = owner->BatchListFindString();
            // On the find page the item's replace string is kept.
            if (owner->BatchListOfReplace())
                item.replace = owner->BatchListReplaceString();
            item.linkFile = false;
        }
        item.TakeFlags(flags);
    }
    // Cleared before Replace, because the listener it sets off reports PagesState, which reads
    // this flag for the save button.
    m_bModified = false;
    Replace(std::move(items), rows);
}

bool OVBatchListModel::Copy(std::u16string& text, std::string& refusal)
{
    const std::vector<OVBatchItem>& items = OVBatchPanel::Shared().StoredItems();
    std::vector<OVBatchItem> selected;
    for (int64_t row : Selection().Indexes())
        selected.push_back(items[size_t(row)]);
    return OVBatchTextOfItems(selected, text, refusal);
}

bool OVBatchListModel::Cut(std::u16string& text, std::string& refusal)
{
    // The rows go only after the text was written in full; a refused item leaves the list as it
    // is.
    if (!Copy(text, refusal))
        return false;
    DeleteSelected();
    return true;
}

bool OVBatchListModel::Paste(std::u16string_view text)
{
    std::vector<OVBatchItem> pasted = OVBatchItemsOfText(text);
    if (pasted.empty())
        return false;
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    const COVIndexSet rows = Selection();
    // Pasted rows go below the last selected row, or at the end when nothing is selected. With {1,
    // 3} selected, two pasted items become rows 4 and 5 and are selected.
    const int64_t at = rows.Empty() ? int64_t(items.size()) : rows.Last() + 1;
    const int64_t count = int64_t(pasted.size());
    items.insert(items.begin() + at, std::make_move_iterator(pasted.begin()), std::make_move_iterator(pasted.end()));
    Replace(std::move(items), COVIndexSet::Range(at, count));
    return true;
}

void OVBatchListModel::DeleteSelected()
{
    const COVIndexSet rows = Selection();
    if (rows.Empty())
        return;
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items(), kept;
    kept.reserve(items.size());
    for (int64_t i = 0; i < int64_t(items.size()); ++i)
        if (!rows.Contains(i))
            kept.push_back(std::move(items[size_t(i)]));
    // An empty set rather than none, so that the old row numbers do not go on selecting the rows
    // that moved up.
    Replace(std::move(kept), COVIndexSet());
}

void OVBatchListModel::Rename()
{
    const COVIndexSet rows = Selection();
    if (!rows.Empty())
        List().EditRow(rows.First());
}

void OVBatchListModel::SelectAll()
{
    List().SelectAll();
}

void OVBatchListModel::Move(EOVBatchMove move)
{
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    const COVIndexSet rows = Selection();
    if (rows.Empty())
        return;
    // The targets are indices among the unselected rows, as MoveBlock wants them. All rows above
    // the first selected one are unselected, so its own number is the block's present place there,
    // and one less or one more is a step up or down. Scattered rows are gathered: {1, 3} moved up
    // in a list of five gives 1, 3, 0, 2, 4.
    const int64_t remaining = int64_t(items.size()) - rows.Count();
    int64_t at = 0;
    switch (move) {
    case EOVBatchMove::Top: at = 0; break;
    case EOVBatchMove::Bottom: at = remaining; break;
    case EOVBatchMove::Up: at = std::max<int64_t>(0, rows.First() - 1); break;
    case EOVBatchMove::Down: at = std::min(rows.First() + 1, remaining); break;
    }
    const COVIndexSet moved = MoveBlock(items, rows, at);
    Replace(std::move(items), moved);
}

void OVBatchListModel::NewItem()
{
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    items.push_back(OVBatchItem::ItemWithFind({}, {}));
    const int64_t row = int64_t(items.size()) - 1;
    Replace(std::move(items), COVIndexSet{row});
    // Editing starts after Replace, since the list has the new row only then.
    List().EditRow(row);
}

namespace {

/// Appends to items a linked-file item per path that is not a folder; the words of the first
/// path refused by OVLinkedPathText, else "".
std::string AppendLinkedFiles(std::vector<OVBatchItem>& items, const std::vector<std::string>& paths, bool matchCase)
{
    std::string refusal;
    for (const std::string& path : paths) {
        std::error_code error;
        // The overload with an error code does not throw. A path that cannot be examined counts as
        // no folder and goes on to be linked.
        if (path.empty() || std::filesystem::is_directory(path, error))
            continue;
        std::string words;
        // A refused path does not stop the others, and only the first refusal is reported: of
        // three paths with the second refused, two items are added and its words are returned.
        if (std::optional<std::u16string> text = OVLinkedPathText(path, words))
            items.push_back(OVBatchItem::ItemWithLinkedFile(std::move(*text), matchCase));
        else if (refusal.empty())
            refusal = std::move(words);
    }
    return refusal;
}

}  // namespace

std::string OVBatchListModel::AddLinkedFiles(const std::vector<std::string>& paths)
{
    const std::shared_ptr<OVBatchListOwner> owner = Owner();
    // Without an owner the links are added with match case off.
    const bool matchCase = owner && (owner->BatchListFindFlags() & ovFindReplaceCase);
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    const int64_t first = int64_t(items.size());
    std::string refusal = AppendLinkedFiles(items, paths, matchCase);
    const int64_t added = int64_t(items.size()) - first;
    // Words can come back although items were added, so a non-empty result does not mean that the
    // list is unchanged.
    if (added > 0)
        Replace(std::move(items), COVIndexSet::Range(first, added));
    return refusal;
}

std::string OVBatchListModel::AddLinkedFilesToPanel(const std::vector<std::string>& paths, bool matchCase)
{
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    const size_t count = items.size();
    std::string refusal = AppendLinkedFiles(items, paths, matchCase);
    // The items go straight to the shared panel with no selection set, and nothing is stored when
    // no path gave an item.
    if (items.size() > count)
        OVBatchPanel::Shared().SetItems(std::move(items));
    return refusal;
}

void OVBatchListModel::OptionChosen(std::string_view id, bool checked, const COVIndexSet& rows)
{
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    // checked is the state the menu showed before the choice, so the new value is its opposite.
    // All chosen rows get that same value, whatever each had.
    const bool value = !checked;
    bool any = false;
    for (int64_t row : rows.Indexes()) {
        // The rows come from the caller and not from Selection, so they are checked against the
        // present items.
        if (row < 0 || row >= int64_t(items.size()))
            continue;
        OVBatchItem& item = items[size_t(row)];
        any = true;
        if (id == "IDC_CASE") {
            item.matchCase = value;
        } else if (id == "IDC_ONLY_WORD") {
            item.matchWord = value;
        } else if (id == "IDC_FUZZY") {
            item.fuzzy = value;
        } else if (id == "IDC_NONE" || id == "IDC_REG_EXP" || id == "IDC_ESCAPE" || id == "IDC_NUMBER_RANGE") {
            // These four exclude each other, and one choice sets all three fields; "IDC_NONE"
            // matches none of them and clears all. The value is not used, so choosing an option
            // that is already on leaves it on.
            item.regularExpression = id == "IDC_REG_EXP";
            item.escapeSequence = id == "IDC_ESCAPE";
            item.numberRange = id == "IDC_NUMBER_RANGE";
        } else {
            // An unknown id drops the working copy, and nothing is stored.
            return;
        }
        // Run after whichever option was chosen, so turning fuzzy on has no effect on an
        // expression or number range item.
        if (item.regularExpression || item.numberRange)
            item.fuzzy = false;
    }
    if (any)
        Replace(std::move(items), rows);
}

std::vector<std::string> OVBatchListModel::SelectedLinkedPaths()
{
    const std::vector<OVBatchItem>& items = OVBatchPanel::Shared().StoredItems();
    std::vector<std::string> paths;
    for (int64_t row : Selection().Indexes())
        if (items[size_t(row)].linkFile)
            paths.push_back(OVExpandLinkedPath(items[size_t(row)].find));
    return paths;
}

// ---- import and export ----------------------------------------------------------------------

std::optional<std::vector<OVBatchItem>> OVBatchListModel::ImportItemsOf(std::string_view bytes, std::string& message)
{
    const std::optional<std::u16string> text = OVListFileText(bytes);
    if (!text) {
        message = OVLocalized("The file cannot be read as a list.");
        return std::nullopt;
    }
    // Blank lines give no items, so a file of blank lines only ends in the second message.
    std::vector<OVBatchItem> items = OVBatchItemsOfText(*text);
    if (items.empty()) {
        message = OVLocalized("The file has no batch items.");
        return std::nullopt;
    }
    message.clear();
    return items;
}

bool OVBatchListModel::ImportAsks() const
{
    return OVBatchPanel::Shared().Count() > 0;
}

void OVBatchListModel::FinishImport(std::vector<OVBatchItem> imported, int answer)
{
    if (answer < 0 || imported.empty())
        return;
    std::vector<OVBatchItem> items;
    // Answer 0 keeps the present items and puts the imported ones after them; a positive answer
    // starts from an empty list and so replaces them. A negative one has already returned. In both
    // cases the imported rows end up selected.
    if (answer == 0)
        items = OVBatchPanel::Shared().Items();
    const int64_t first = int64_t(items.size()), count = int64_t(imported.size());
    items.insert(items.end(), std::make_move_iterator(imported.begin()), std::make_move_iterator(imported.end()));
    Replace(std::move(items), COVIndexSet::Range(first, count));
}

bool OVBatchListModel::ExportData(std::string& bytes, std::string& refusal) const
{
    std::u16string text;
    // All items are exported, whatever the selection. One refused item fails the whole export and
    // leaves bytes untouched.
    if (!OVBatchTextOfItems(OVBatchPanel::Shared().Items(), text, refusal))
        return false;
    bytes = OVListFileData(text);
    return true;
}

// Writes the bytes to the temporary file of CSafeReplace and puts it in place with Commit. The
// result is empty on success, else the full message for the user.
std::string OVReplaceFileContents(const std::string& path, std::string_view bytes)
{
    const auto reason = [](ov::HRESULT status) {
        // A copy over the file that stopped part-way has words of its own (where the old bytes are).
        if (status == ov::E_OLD_BYTES_KEPT_APART || status == ov::E_NO_ROOM_TO_KEEP_OLD_BYTES)
            return OVErrorCodeText(status);
        const int number = ov::ErrnoFromStatus(status);
        // A status that carries no positive errno is described as a general input/output error.
        return std::string(std::strerror(number > 0 ? number : EIO));
    };
    ov::CSafeReplace replace;
    const std::u16string target = ov::posix::PathFromUtf8(path);
    if (const ov::HRESULT status = replace.Begin(target.c_str()); ov::Failed(status))
        return OVLocalizedWith("The file \u201c%s\u201d could not be written:", OVDisplayText(path)) + " " + reason(status);
    const char* p = bytes.data();
    size_t left = bytes.size();
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated. With no bytes to write the loop is skipped and Commit
    // follows at once.
    while (left > 0) {
        const ssize_t n = ::write(replace.TempFd(), p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The reason is copied before Abort, whose own system calls could change errno. A
            // write of 0 bytes sets no errno and is reported as EIO; repeating it could loop
            // forever.
            const std::string why = std::strerror(n < 0 ? errno : EIO);
            replace.Abort();
            return OVLocalizedWith("The file \u201c%s\u201d could not be written:", OVDisplayText(path)) + " " + why;
        }
        p += n;
        left -= size_t(n);
    }
    if (const ov::HRESULT status = replace.Commit(); ov::Failed(status))
        return OVLocalizedWith("The file \u201c%s\u201d could not be written:", OVDisplayText(path)) + " " + reason(status);
    return {};
}
