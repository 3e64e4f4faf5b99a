// Manage Columns and Combine Lines (see csv_manage_dialogs.h).

#include "app/csv/csv_manage_dialogs.h"

#include "app/csv/column_list.h"
#include "app/csv/detail/dialog_parts.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"

#include <cerrno>
#include <cstdlib>

using namespace ov::csvparts;

namespace {

// Edits an ordered list of column numbers in the Manage Columns dialog, and assigns each column a
// key or combined role in Combine Lines. In the first, buttons, keys and the context menu lead to
// the same few methods; deleting, pasting and sorting replace the rows through SetRows, and
// ShowHide then works out which controls are enabled. Its result is simply the list as it stands
// in Cols(). The second keeps two check lists over the same rows, lets a tick in one clear the
// other, and builds its result and stores its choices only when OK succeeds.
constexpr uint32_t ColumnTitleEntry = 391;
constexpr uint32_t KeysTitleEntry = 871;
constexpr uint32_t CombinedTitleEntry = 872;

// The move commands, walked by both ShowHide and ListEnabled so that buttons and menu agree on
// what can move.
constexpr const char* MoveIds[] = {"IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM"};

/// The command of a Ctrl key in the list; null for a letter of no command.
const char* CommandOfKey(char key)
{
    // Only lower-case letters match; for anything else ListKey reports the key as not taken.
    switch (key) {
    case 'a': return "IDC_SELECT_ALL";
    case 'b': return "IDC_BOTTOM";
    case 'c': return "ID_EDIT_COPY";
    case 'd': return "IDC_DOWN";
    case 't': return "IDC_TOP";
    case 'u': return "IDC_UP";
    case 'v': return "ID_EDIT_PASTE";
    case 'x': return "ID_EDIT_CUT";
    default: return nullptr;
    }
}

// Compares with plain A to Z, so the locale has no say and the bytes of a multi-byte UTF-8
// character never count as capitals.
bool IsCapital(char c)
{
    return c >= 'A' && c <= 'Z';
}

constexpr CControl ManageControls[] = {
    {"IDC_LIST", OVControlKind::ListView}, {"IDC_UP", OVControlKind::Button},     {"IDC_DOWN", OVControlKind::Button},
    {"IDC_TOP", OVControlKind::Button},    {"IDC_BOTTOM", OVControlKind::Button}, {"IDC_DELETE", OVControlKind::Button},
    {"IDC_SORT", OVControlKind::Button},   {"IDC_CONTEXT_MENU", OVControlKind::Button},
    {"IDOK", OVControlKind::Button},       {"IDCANCEL", OVControlKind::Button},
};

}  // namespace

// ---- Manage Columns ------------------------------------------------------------------------------

OVManageColumnsDialog::OVManageColumnsDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings)
    : m_headings(std::move(headings))
{
    CopyControls(dialog, *this);
    AddMissing(*this, ManageControls);
    // The list has to exist before ShowHide, which asks it for the selection and the possible
    // moves.
    m_columns = std::make_unique<OVColumnList>(TitleOf(ColumnTitleEntry, "Column"), m_headings, false);
    ShowHide();
}

// Defined here, where column_list.h is included, because destroying m_columns needs the complete
// OVColumnList type.
OVManageColumnsDialog::~OVManageColumnsDialog() = default;

COVCsvList* OVManageColumnsDialog::List(std::string_view id)
{
    return id == "IDC_LIST" ? &m_columns->List() : nullptr;
}

const std::vector<int32_t>& OVManageColumnsDialog::Cols() const
{
    return m_columns->Cols();
}

std::shared_ptr<OVManageColumnsDialog> OVManageColumnsDialog::Make(std::vector<std::string> headings)
{
    return MakeFrom<OVManageColumnsDialog>("IDD_MANAGE_COLUMNS", std::move(headings));
}

// The sort button depends on whether the pane exists, so the controls are worked out again once
// the callbacks are set.
void OVManageColumnsDialog::SetPane(CPreSort preSort, std::function<bool()> paneExists)
{
    m_preSort = std::move(preSort);
    m_paneExists = std::move(paneExists);
    ShowHide();
}

// Replaces all rows at once. The selection counts rows of the new list and is therefore set after
// the columns. The vector is taken by value, so callers can build it from Cols() without the list
// changing under it.
void OVManageColumnsDialog::SetRows(std::vector<int32_t> cols, const COVIndexSet& select)
{
    m_columns->SetColumns(std::move(cols), {});
    m_columns->List().selection = select;
    ShowHide();
}

bool OVManageColumnsDialog::CanMove(std::string_view id) const
{
    return m_columns->CanMove(id);
}

void OVManageColumnsDialog::MoveSelected(std::string_view id)
{
    if (m_columns->MoveSelected(id))
        ShowHide();
}

void OVManageColumnsDialog::ListRowsMoved(std::string_view id, const COVIndexSet& rows, int64_t to)
{
    if (id != "IDC_LIST")
        return;
    m_columns->MoveRowsTo(rows, to);
    ShowHide();
}

// Removes the selected rows and selects the row that moved into the first gap. Deleting rows 1 and
// 2 of columns 4, 5, 6, 7 leaves 4, 7 with row 1 selected; deleting rows 2 and 3 leaves nothing at
// row 2, so the selection ends up empty.
void OVManageColumnsDialog::DeleteRows()
{
    COVIndexSet selected = m_columns->List().selection;
    selected.Truncate(int64_t(Cols().size()));
    if (selected.Empty())
        return;
    const int64_t first = selected.First();
    std::vector<int32_t> kept;
    for (size_t r = 0; r < Cols().size(); ++r)
        if (!selected.Contains(int64_t(r)))
            kept.push_back(Cols()[r]);
    const COVIndexSet select = first < int64_t(kept.size()) ? COVIndexSet{first} : COVIndexSet{};
    SetRows(std::move(kept), select);
}

// Puts the headings of the selected rows on the clipboard, one per line, in list order. False
// means that nothing was selected, which keeps a cut from going on to delete.
bool OVManageColumnsDialog::CopyRows()
{
    COVIndexSet selected = m_columns->List().selection;
    selected.Truncate(int64_t(Cols().size()));
    if (selected.Empty())
        return false;
    std::string text;
    for (int64_t r : selected.Indexes()) {
        const int32_t c = Cols()[size_t(r)];
        // A column without a heading still gets its line, an empty one, which ColumnsOfText skips
        // when the text is pasted.
        if (c >= 0 && size_t(c) < m_headings.size())
            text += m_headings[size_t(c)];
        text += '\n';
    }
    if (m_clipboard)
        m_clipboard->SetText(text);
    return true;
}

void OVManageColumnsDialog::PasteRows()
{
    if (!m_clipboard) {
        // Empty text names no column, so this ends in the same refusal beep as a clipboard without
        // usable text.
        PasteText({});
        return;
    }
    // The answer may come after the dialog is gone, so the callback holds a weak reference to
    // m_alive and tests it before it touches any member. As no user action redraws the sheet at
    // that moment, changedLater has to ask for it.
    m_clipboard->ReadText([this, alive = std::weak_ptr<int>(m_alive)](std::string text) {
        if (alive.expired())
            return;
        PasteText(text);
        if (changedLater)
            changedLater();
    });
}

// Inserts the named columns before the first selected row, or at the end without a selection, and
// selects them. Selected rows are not replaced: pasting column 4 into 0, 1, 2 with row 1 selected
// gives 0, 4, 1, 2. Text that names no column leaves the list as it was.
void OVManageColumnsDialog::PasteText(const std::string& text)
{
    const std::optional<std::vector<int32_t>> columns = ColumnsOfText(text);
    if (!columns) {
        OVBeep(RefusedBeep);
        return;
    }
    COVIndexSet selected = m_columns->List().selection;
    selected.Truncate(int64_t(Cols().size()));
    const int64_t at = selected.Empty() ? int64_t(Cols().size()) : selected.First();
    std::vector<int32_t> cols = Cols();
    cols.insert(cols.begin() + at, columns->begin(), columns->end());
    SetRows(std::move(cols), COVIndexSet::Range(at, int64_t(columns->size())));
}

// Reads one column per line, trying the headings first and then the column label. Reading stops at
// the first line that is neither, but the columns before it count: a known heading, an unknown
// word and another known heading give just the first. None is returned when no column was found.
std::optional<std::vector<int32_t>> OVManageColumnsDialog::ColumnsOfText(std::string_view text) const
{
    std::vector<int32_t> columns;
    size_t start = 0;
    while (start <= text.size()) {
        // CR and LF each end a line, so CRLF yields an extra empty line, which is skipped below.
        // At the end of the text, start becomes size + 1 and ends the loop, also for empty text.
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Only the first tab-separated field counts, so lines copied from a table are matched by
        // their first cell.
        line = line.substr(0, line.find('\t'));
        if (line.empty())
            continue;
        int64_t column = NotFound;
        // The search stops at the first equal heading, so of several columns with the same heading
        // the leftmost is taken.
        for (size_t h = 0; h < m_headings.size() && column == NotFound; ++h)
            if (m_headings[h] == line)
                column = int64_t(h);
        if (column == NotFound)
            column = ColumnOfLabel(line);
        if (column == NotFound)
            break;
        columns.push_back(int32_t(column));
    }
    if (columns.empty())
        return std::nullopt;
    return columns;
}

// Turns a label such as "AB" or "3" into a column number counted from 0. The first character of
// the first heading picks the scheme: 'A' means letters, '0' means numbers from 0, anything else
// numbers from 1.
int64_t OVManageColumnsDialog::ColumnOfLabel(std::string_view label) const
{
    const std::string first = m_headings.empty() ? std::string() : m_headings.front();
    int64_t column = NotFound;
    if (!first.empty() && first.front() == 'A') {
        if (label.empty() || !IsCapital(label.front()))
            return NotFound;
        int64_t number = 0;
        // Letters are digits 1 to 26 in base 26: "A" is 1 and gives column 0, "AB" is 1 * 26 + 2 =
        // 28 and gives column 27. At most three are read, which bounds the number; whatever
        // follows is ignored.
        for (size_t i = 0; i < 3 && i < label.size() && IsCapital(label[i]); ++i)
            number = number * 26 + (label[i] - 'A' + 1);
        column = number - 1;
    } else {
        const std::string copy(label);
        char* end = nullptr;
        const long long read = std::strtoll(copy.c_str(), &end, 10);
        errno = 0;
        // No digits were read, which has to be told apart from a real 0. Text after the digits is
        // ignored, so "3 x" reads as 3, column 2 when counting from 1.
        if (end == copy.c_str())
            return NotFound;
        // Saturated readings stay out of range: LLONG_MIN is negative, LLONG_MAX beyond
        // every heading.
        column = !first.empty() && first.front() == '0' ? read : (read == LLONG_MIN ? read : read - 1);
    }
    if (column < 0 || column >= int64_t(m_headings.size()))
        return NotFound;
    return column;
}

// Replaces the rows by the order m_preSort returns for them and selects the first. Without that
// callback, or when it gives no order, the list stays as it is and a beep tells the user.
void OVManageColumnsDialog::SortRowsByLine(int64_t line, uint32_t flags)
{
    const std::optional<std::vector<int32_t>> sorted = m_preSort ? m_preSort(Cols(), line, flags) : std::nullopt;
    if (!sorted) {
        OVBeep(RefusedBeep);
        return;
    }
    SetRows(*sorted, sorted->empty() ? COVIndexSet{} : COVIndexSet{0});
}

// The commands that can run now. Both the context menu and RunListCommand go by this set, so a key
// is refused exactly when its menu item would be greyed. The selection is cut to the existing rows
// in a copy, leaving the list's own untouched.
std::set<std::string> OVManageColumnsDialog::ListEnabled() const
{
    std::set<std::string> enabled;
    COVIndexSet selected = m_columns->List().selection;
    selected.Truncate(int64_t(Cols().size()));
    if (!selected.Empty())
        enabled.insert({"ID_EDIT_CUT", "ID_EDIT_COPY", "IDC_DELETE"});
    for (const char* id : MoveIds)
        if (CanMove(id))
            enabled.insert(id);
    if (!Cols().empty())
        enabled.insert("IDC_SELECT_ALL");
    if (m_clipboard && m_clipboard->OffersText())
        enabled.insert("ID_EDIT_PASTE");
    return enabled;
}

std::optional<COVCsvListMenu> OVManageColumnsDialog::ListMenu(std::string_view id)
{
    if (id != "IDC_LIST")
        return std::nullopt;
    COVCsvListMenu menu;
    // The actions capture this, so the menu must not be used after the dialog is destroyed. The
    // command pointers refer to string literals and stay valid.
    for (const char* command : {"ID_EDIT_CUT", "ID_EDIT_COPY", "ID_EDIT_PASTE", "IDC_DELETE", "IDC_SELECT_ALL", "IDC_UP",
                                "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM"})
        menu.actions[command] = [this, command] { RunListCommand(command); };
    menu.enabled = ListEnabled();
    return menu;
}

// Checks the command again when it runs, since the selection or clipboard may have changed after
// the menu was built.
void OVManageColumnsDialog::RunListCommand(std::string_view id)
{
    if (!ListEnabled().count(std::string(id))) {
        OVBeep(RefusedBeep);
        return;
    }
    if (id == "ID_EDIT_CUT") {
        // The copy comes first, because the deletion takes away the rows it reads.
        if (CopyRows())
            DeleteRows();
    } else if (id == "ID_EDIT_COPY") {
        CopyRows();
    } else if (id == "ID_EDIT_PASTE") {
        PasteRows();
    } else if (id == "IDC_DELETE") {
        DeleteRows();
    } else if (id == "IDC_SELECT_ALL") {
        m_columns->List().selection = COVIndexSet::Range(0, int64_t(Cols().size()));
    } else {
        // Only the four move commands are left here; any other id was refused above, since
        // ListEnabled never contains it.
        MoveSelected(id);
    }
    // Select All changes nothing but the selection, so without this call the delete and move
    // buttons would keep their old state.
    ShowHide();
}

bool OVManageColumnsDialog::ListKey(std::string_view id, char key)
{
    const char* command = id == "IDC_LIST" ? CommandOfKey(key) : nullptr;
    if (!command)
        return false;
    // The key counts as taken even when the command is refused with a beep, so it does not go on
    // to another handler.
    RunListCommand(command);
    return true;
}

bool OVManageColumnsDialog::ListDeleteKey(std::string_view id)
{
    if (id != "IDC_LIST")
        return false;
    RunListCommand("IDC_DELETE");
    return true;
}

void OVManageColumnsDialog::ShowHide()
{
    for (const char* id : MoveIds)
        SetEnabled(id, CanMove(id));
    COVIndexSet selected = m_columns->List().selection;
    selected.Truncate(int64_t(Cols().size()));
    SetEnabled("IDC_DELETE", !selected.Empty());
    // Sorting needs a pane to read the line from and at least two columns to put in order.
    SetEnabled("IDC_SORT", PaneExists() && Cols().size() >= 2);
    SetEnabled("IDOK", !Cols().empty());
}

void OVManageColumnsDialog::DialogCommand(const std::string& id)
{
    if (id == "IDC_DELETE") {
        DeleteRows();
    } else if (id == "IDC_SORT") {
        // The sort button only hands over to the sortRows callback; the rows themselves change
        // when SortRowsByLine is called.
        if (sortRows)
            sortRows();
        else
            OVBeep(RefusedBeep);
    } else if (id == "IDC_UP" || id == "IDC_DOWN" || id == "IDC_TOP" || id == "IDC_BOTTOM") {
        MoveSelected(id);
    }
    ShowHide();
}

bool OVManageColumnsDialog::DialogOK()
{
    // There is nothing to copy out: the result is the list itself. Refusing an empty one matches
    // the state ShowHide gives the OK button.
    return !Cols().empty();
}

// ---- Combine Lines -----------------------------------------------------------------------------------

namespace {

// These bits travel in one word with the flags of the selected sort-how row, both in m_flags and
// in the user defaults.
constexpr uint32_t FlagIgnoreCase = 0x00000100;
constexpr uint32_t FlagRemoveEmpty = 0x00000200;
constexpr uint32_t FlagRemoveDuplicates = 0x08000000;
constexpr uint32_t FlagSort = 0x04000000;

constexpr CControl CombineLinesControls[] = {
    {"IDC_LIST", OVControlKind::ListView},         {"IDC_LIST2", OVControlKind::ListView},
    {"IDC_SEP", OVControlKind::Edit},              {"IDC_IGNORE_CASE", OVControlKind::Check},
    {"IDC_REMOVE_EMPTY", OVControlKind::Check},    {"IDC_REMOVE_DUPILCATES", OVControlKind::Check},
    {"IDC_SORT", OVControlKind::Check},            {"IDC_LIST_HOW", OVControlKind::ListView},
    {"IDOK", OVControlKind::Button},               {"IDCANCEL", OVControlKind::Button},
};

struct CFlagBox {
    const char* id;
    uint32_t flag;
};
// Serves both directions: the constructor ticks the boxes from the stored word, and DialogOK
// collects the bits from the boxes. A new option therefore needs its entry here to be remembered.
constexpr CFlagBox CombineLinesBoxes[] = {
    {"IDC_IGNORE_CASE", FlagIgnoreCase},
    {"IDC_REMOVE_EMPTY", FlagRemoveEmpty},
    {"IDC_REMOVE_DUPILCATES", FlagRemoveDuplicates},
    {"IDC_SORT", FlagSort},
};

// A row past the checks counts as unticked, as does any value of 0 or less.
bool Ticked(const std::vector<int8_t>& checks, size_t row)
{
    return row < checks.size() && checks[row] > 0;
}

}  // namespace

OVCombineLinesDialog::OVCombineLinesDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings,
                                           std::vector<CSortInfo> info)
    : m_orgInfo(std::move(info))
{
    CopyControls(dialog, *this);
    AddMissing(*this, CombineLinesControls);
    const uint32_t flags = uint32_t(Defaults().Int("OVCombineLinesFlags").value_or(0));
    for (const CFlagBox& box : CombineLinesBoxes)
        SetOn(*this, box.id, flags & box.flag);
    SetText("IDC_SEP", Defaults().String("OVCombineLinesSeparator").value_or(";"));
    std::vector<std::string> titles;
    // A column number without a heading gets an empty title instead of being dropped, so that row
    // i of both lists stays pair i of m_orgInfo.
    for (const CSortInfo& pair : m_orgInfo)
        titles.push_back(pair.m_nColumn >= 0 && size_t(pair.m_nColumn) < headings.size() ? headings[size_t(pair.m_nColumn)]
                                                                                        : std::string());
    m_keys = ColumnList(TitleOf(KeysTitleEntry, "Columns to inspect"), titles, true);
    m_combined = ColumnList(TitleOf(CombinedTitleEntry, "Columns to combine"), titles, true);
    for (size_t i = 0; i < m_orgInfo.size(); ++i) {
        m_keys.checks[i] = (m_orgInfo[i].m_dwFlags & Key) ? 1 : 0;
        m_combined.checks[i] = (m_orgInfo[i].m_dwFlags & Combined) ? 1 : 0;
    }
    m_how = OVMakeSortHowList(flags);
    ShowHide();
}

std::shared_ptr<OVCombineLinesDialog> OVCombineLinesDialog::Make(std::vector<std::string> headings,
                                                                 std::vector<CSortInfo> info)
{
    return MakeFrom<OVCombineLinesDialog>("IDD_COMBINE_LINES", std::move(headings), std::move(info));
}

COVCsvList* OVCombineLinesDialog::List(std::string_view id)
{
    return id == "IDC_LIST" ? &m_keys : id == "IDC_LIST2" ? &m_combined : id == "IDC_LIST_HOW" ? &m_how : nullptr;
}

void OVCombineLinesDialog::ListChanged(std::string_view id)
{
    if (id == "IDC_LIST" || id == "IDC_LIST2")
        ChecksChanged(id == "IDC_LIST");
    else
        ShowHide();
}

// Keeps a column from being key and combined at once, with the latest click winning: ticking row 2
// among the keys clears row 2 among the combined columns. Rows ticked in only one list are left
// alone.
void OVCombineLinesDialog::ChecksChanged(bool fromKeys)
{
    const COVCsvList& changed = fromKeys ? m_keys : m_combined;
    COVCsvList& other = fromKeys ? m_combined : m_keys;
    const size_t rows = std::min(changed.checks.size(), other.checks.size());
    for (size_t r = 0; r < rows; ++r)
        if (changed.checks[r] > 0 && other.checks[r] > 0)
            other.checks[r] = 0;
    ShowHide();
}

void OVCombineLinesDialog::ShowHide()
{
    // OK needs at least one column in each role, the same condition DialogOK checks again.
    SetEnabled("IDOK", m_keys.AnyChecked() && m_combined.AnyChecked());
    m_how.enabled = On(*this, "IDC_SORT");
}

bool OVCombineLinesDialog::DialogOK()
{
    // The result is built aside, so a refused OK leaves the members and the stored options as they
    // were.
    std::vector<CSortInfo> result;
    bool anyKey = false, anyCombined = false;
    for (size_t i = 0; i < m_orgInfo.size(); ++i) {
        const bool k = Ticked(m_keys.checks, i);
        const bool c = Ticked(m_combined.checks, i);
        // A column with both roles cannot be given a single flag, so the dialog stays open.
        if (k && c)
            return false;
        anyKey |= k;
        anyCombined |= c;
        // Columns with neither role stay in the result with flag 0, which keeps one pair per
        // original column in the original order.
        result.push_back({m_orgInfo[i].m_nColumn, k ? Key : c ? Combined : 0});
    }
    if (!anyKey || !anyCombined) {
        OVBeep(RefusedBeep);
        return false;
    }
    m_info = std::move(result);
    m_separator = Text("IDC_SEP");
    m_flags = HowFlags(m_how);
    for (const CFlagBox& box : CombineLinesBoxes)
        if (On(*this, box.id))
            m_flags |= box.flag;
    Defaults().SetString("OVCombineLinesSeparator", m_separator);
    // Widening the unsigned word keeps it positive: with only bit 31 set, 2147483648 is stored and
    // the constructor's cast brings the same bits back.
    Defaults().SetInt("OVCombineLinesFlags", int64_t(m_flags));
    return true;
}
