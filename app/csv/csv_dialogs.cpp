// The column dialogs' rules (see csv_dialogs.h).

#include "app/csv/csv_dialogs.h"

#include "app/csv/column_list.h"
#include "app/csv/detail/dialog_parts.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/documents/document_record.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/host/codepage/escape.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <span>

using namespace ov::csvparts;

namespace {

/// String-table entries of the list titles.
constexpr uint32_t ColumnsTitleEntry = 370;
constexpr uint32_t ColumnTitleEntry = 391;
constexpr uint32_t HowTitleEntry = 846;

/// The duplicate flag word's bits.
constexpr uint32_t DuplicateBase = 0x0C000000;
constexpr uint32_t DupIgnoreEmptyLines = 0x00010000;
constexpr uint32_t DupIgnoreEmptyCells = 0x00002000;
constexpr uint32_t DupAdjacentOnly = 0x00020000;
constexpr uint32_t DupIncludeAll = 0x00008000;
constexpr uint32_t DupIgnoreCase = 0x00000001;
constexpr uint32_t DupInspectSelOnly = 0x00000100;
constexpr uint32_t DupBookmark = 0x00200000;

/// Combine and split flag bits.
constexpr uint32_t FlagSort = 0x04000000;
constexpr uint32_t FlagRemoveDuplicates = 0x08000000;
constexpr uint32_t FlagRemoveEmpty = 0x200;
constexpr uint32_t FlagKeepExtra = 0x100;
// The two modes are values of the low four bits, not separate flags: 3 contains the bit of 2, so a
// reader must compare the masked value as a whole.
constexpr uint32_t CombineConcat = 2;
constexpr uint32_t CombineCoalesce = 3;

// One row of the sort-how list: the command whose title is shown, and the sort flags that choosing
// the row stands for.
struct CSortHowRow {
    const char* command;
    uint32_t flags;
};
// The place of an entry is its row number in the list, and OVSortHowIndex returns these places as
// literals, so a reordering or insertion must be made in both. Rows 0 to 15 come in pairs, the one
// with bit 0x80000000 first; rows 16 and 17 stand alone.
constexpr std::array<CSortHowRow, 18> SortHowRows = {{
    {"ID_SORT_TEXT_A", 0x80000000u},       {"ID_SORT_TEXT_D", 0x00000000u},
    {"ID_SORT_NUM_A", 0xC0000000u},        {"ID_SORT_NUM_D", 0x40000000u},
    {"ID_SORT_LENGTH_A", 0x80400000u},     {"ID_SORT_LENGTH_D", 0x00400000u},
    {"ID_SORT_WORDS_A", 0x80100000u},      {"ID_SORT_WORDS_D", 0x00100000u},
    {"ID_SORT_DATE_A", 0x80080000u},       {"ID_SORT_DATE_D", 0x00080000u},
    {"ID_SORT_OCCURRENCE_A", 0x80200000u}, {"ID_SORT_OCCURRENCE_D", 0x00200000u},
    {"ID_SORT_IPV4_A", 0x80004000u},       {"ID_SORT_IPV4_D", 0x00004000u},
    {"ID_SORT_IPV6_A", 0x80002000u},       {"ID_SORT_IPV6_D", 0x00002000u},
    {"ID_SORT_RANDOM", 0x00008000u},       {"ID_SORT_REVERSE", 0x00006000u},
}};

}  // namespace

// ---- the sort-how table ----------------------------------------------------------------------

std::vector<std::string> OVSortHowTitles()
{
    std::vector<std::string> titles;
    for (const CSortHowRow& row : SortHowRows) {
        const std::optional<std::string> title = OVCommandTitle(row.command);
        // A command without a title still gets a row, labelled with its id, so that titles and
        // table entries keep the same indexes.
        titles.push_back(title && !title->empty() ? OVDialogText(*title) : std::string(row.command));
    }
    return titles;
}

uint32_t OVSortHowFlags(int64_t row)
{
    // A row outside the table gives 0, the same value as the ID_SORT_TEXT_D row, so a caller
    // cannot tell the two apart.
    return row >= 0 && row < int64_t(SortHowRows.size()) ? SortHowRows[size_t(row)].flags : 0;
}

int64_t OVSortHowIndex(uint32_t flags)
{
    // The mask drops the direction bit and the bits that share the word, such as FlagSort and the
    // combine mode. For example 0x84080002 leaves 0x00080000, and with bit 0x80000000 set the
    // result is row 8, ID_SORT_DATE_A.
    const uint32_t type = flags & 0x4078E000u;
    // This is the offset within a pair, not a truth value: 0 when the direction bit is set,
    // because that row comes first in the table.
    const int64_t ascending = (flags & 0x80000000u) ? 0 : 1;
    // Whole values are matched rather than single bits, since 0x6000 holds both the 0x4000 and the
    // 0x2000 bit and yet is a row of its own.
    switch (type) {
    case 0x4000: return 12 + ascending;
    case 0x2000: return 14 + ascending;
    case 0x80000: return 8 + ascending;
    case 0x100000: return 6 + ascending;
    case 0x200000: return 10 + ascending;
    case 0x400000: return 4 + ascending;
    case 0x40000000: return 2 + ascending;
    case 0x8000: return 16;
    case 0x6000: return 17;
    case 0xA000: return 0;
    // No type bit, or a combination the table does not have, falls back to the text pair, rows 0
    // and 1.
    default: return ascending;
    }
}

COVCsvList OVMakeSortHowList(uint32_t flags)
{
    COVCsvList how;
    how.title = OVSortHowTitle();
    how.rows = OVSortHowTitles();
    // OVSortHowIndex answers every flag word with a row from 0 to 17, so the list starts with one
    // valid row selected even when the saved flags are 0.
    how.selection = COVIndexSet{OVSortHowIndex(flags)};
    return how;
}

std::string OVSortHowTitle()
{
    return TitleOf(HowTitleEntry, "How to sort");
}

// ---- lists ------------------------------------------------------------------------------------

bool COVCsvList::AnyChecked() const
{
    return std::any_of(checks.begin(), checks.end(), [](int8_t c) { return c > 0; });
}

// Folds the row checks into the state of the enable-all box: 0 for none, 1 for all, -1 for a
// mixture. Checks 1, 0, 1 count two of three and give -1. An empty list gives 0, because the zero
// test comes before the comparison with the size.
int8_t OVShowEnableAll(const std::vector<int8_t>& checks)
{
    const auto on = std::count_if(checks.begin(), checks.end(), [](int8_t c) { return c > 0; });
    if (on == 0)
        return 0;
    return size_t(on) == checks.size() ? 1 : -1;
}

// The reverse of OVShowEnableAll for a click on the box. Any state but 0 checks every row, -1
// included.
std::vector<int8_t> OVChecksOfEnableAll(int8_t state, size_t rows)
{
    return std::vector<int8_t>(rows, state != 0 ? 1 : 0);
}

// Reads a decimal number the way strtoll does: leading white space is skipped and reading stops at
// the first other character, so "12abc" gives 12 and a text without a number gives 0. The copy
// supplies the terminating null that a string_view need not have.
int64_t OVFieldInteger(std::string_view text)
{
    // An overflow gives LLONG_MAX or LLONG_MIN, which every caller's range refuses.
    const std::string copy(text);
    return std::strtoll(copy.c_str(), nullptr, 10);
}

bool OVSeparatorUsable(std::u16string_view separator)
{
    return !separator.empty() && separator.find(u'\0') == std::u16string_view::npos;
}

// ---- the reorderable column list's moves ---------------------------------------------------------

namespace {

/// The selected rows below n, ascending.
std::vector<int64_t> RowsBelow(const COVIndexSet& selected, int64_t n)
{
    std::vector<int64_t> rows;
    for (int64_t r : selected.Indexes())
        if (r >= 0 && r < n)
            rows.push_back(r);
    return rows;
}

}  // namespace

// Tells whether a move would change anything. The selection moves as one block, so its outermost
// row decides: with rows 0 and 2 selected, up is refused although row 2 has space above it. Any id
// other than up and top is judged as a downward move.
bool OVCanMoveRows(const COVIndexSet& selected, int64_t n, std::string_view id)
{
    const std::vector<int64_t> rows = RowsBelow(selected, n);
    if (rows.empty())
        return false;
    if (id == "IDC_UP" || id == "IDC_TOP")
        return rows.front() != 0;
    return rows.back() + 1 < n;
}

// Works out the row order after a drag. The result holds at each new place the old row number, and
// "to" is a gap in the old numbering, from 0 before the first row to n after the last. The moved
// rows become one block in their old relative order, even if they were scattered.
std::vector<int64_t> OVOrderOfDrag(const COVIndexSet& moving, int64_t n, int64_t to, COVIndexSet& after)
{
    // An impossible drag gives an empty order and leaves "after" as it was.
    if (moving.Empty() || moving.First() < 0 || to < 0 || to > n || moving.Last() >= n)
        return {};
    std::vector<int64_t> kept, moved;
    int64_t before = 0;
    for (int64_t r = 0; r < n; ++r) {
        if (moving.Contains(r)) {
            moved.push_back(r);
            if (r < to)
                ++before;
        } else {
            kept.push_back(r);
        }
    }
    // The gap was counted with the moving rows still in place, so those above it are subtracted.
    // With n = 5, rows 1 and 3 moving and to = 4, before is 2 and at is 2: kept 0, 2, 4 turns into
    // 0, 2, 1, 3, 4, with the moved rows at 2 and 3.
    const int64_t at = to - before;
    std::vector<int64_t> order(kept.begin(), kept.begin() + at);
    order.insert(order.end(), moved.begin(), moved.end());
    order.insert(order.end(), kept.begin() + at, kept.end());
    after = COVIndexSet::Range(at, int64_t(moved.size()));
    return order;
}

std::vector<int64_t> OVOrderOfMove(const COVIndexSet& selected, int64_t n, std::string_view id, COVIndexSet& after)
{
    // A refused move returns an empty order before "after" is cleared, so the caller's set stays
    // unchanged.
    if (!OVCanMoveRows(selected, n, id))
        return {};
    // Every selected row goes the same distance, so the block keeps its gaps: one place for
    // up and down, to the first or the last row for top and bottom.
    const std::vector<int64_t> rows = RowsBelow(selected, n);
    const bool up = id == "IDC_UP" || id == "IDC_TOP";
    // Top and bottom measure the distance from the outermost selected row to its end of the list.
    // With rows 1 and 3 of five, top gives 1, and the order becomes 1, 0, 3, 2, 4 with the
    // selection at 0 and 2.
    const int64_t distance = id == "IDC_TOP" ? rows.front() : id == "IDC_BOTTOM" ? n - rows.back() - 1 : 1;
    std::vector<int64_t> order(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        order[size_t(i)] = i;
    after.Clear();
    const auto visit = [&](int64_t row) {
        const auto at = std::find(order.begin(), order.end(), row);
        const int64_t from = at - order.begin();
        order.erase(at);
        const int64_t to = up ? from - distance : from + distance;
        order.insert(order.begin() + to, row);
        after.Add(to);
    };
    // The row nearest the target end goes first. Moving rows 1 and 2 up by one in the opposite
    // order would make them swap past each other and end where they began.
    if (up)
        std::for_each(rows.begin(), rows.end(), visit);
    else
        std::for_each(rows.rbegin(), rows.rend(), visit);
    return order;
}

// ---- the column lists' menus -----------------------------------------------------------------

std::optional<COVCsvListMenu> COVCsvDialog::ListMenu(std::string_view id)
{
    // An id for which ColumnListOf gives null has no menu, which the caller sees as nullopt.
    OVColumnList* list = ColumnListOf(id);
    if (!list)
        return std::nullopt;
    return list->Menu();
}

void COVCsvDialog::SetListCopy(std::string_view id, std::function<void()> copy)
{
    // The callback is dropped without notice when the id names no column list.
    if (OVColumnList* list = ColumnListOf(id))
        list->copyRows = std::move(copy);
}

// ---- Extract Columns ---------------------------------------------------------------------------

namespace {

constexpr CControl ExtractControls[] = {
    {"IDC_LIST", OVControlKind::ListView},   {"IDC_ENABLE_ALL", OVControlKind::Check},
    {"IDC_COMBINE", OVControlKind::Check},   {"IDC_CONCAT", OVControlKind::Radio, 201},
    {"IDC_COALESCE", OVControlKind::Radio, 201}, {"IDC_UP", OVControlKind::Button},
    {"IDC_DOWN", OVControlKind::Button},     {"IDC_TOP", OVControlKind::Button},
    {"IDC_BOTTOM", OVControlKind::Button},   {"IDOK", OVControlKind::Button},
    {"IDCANCEL", OVControlKind::Button},
};

}  // namespace

// The list has to exist before the body runs, since ShowHide reads it. The changed callback
// captures this, so the dialog must stay at one address for as long as the list can call it.
OVExtractColumnsDialog::OVExtractColumnsDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings)
    : m_list(std::make_unique<OVColumnList>(TitleOf(ColumnTitleEntry, "Column"), headings, true))
{
    CopyControls(dialog, *this);
    AddMissing(*this, ExtractControls);
    m_list->changed = [this] { ShowHide(); };
    ShowHide();
}

// Defined here because the unique_ptr needs the complete OVColumnList type to delete the list.
OVExtractColumnsDialog::~OVExtractColumnsDialog() = default;

std::shared_ptr<OVExtractColumnsDialog> OVExtractColumnsDialog::Make(std::vector<std::string> headings)
{
    return MakeFrom<OVExtractColumnsDialog>("IDD_EXTRACT_COLUMNS", std::move(headings));
}

// The pointer goes into the list the dialog owns, so it is valid no longer than the dialog; other
// ids give null.
COVCsvList* OVExtractColumnsDialog::List(std::string_view id)
{
    return id == "IDC_LIST" ? &m_list->List() : nullptr;
}

void OVExtractColumnsDialog::ListRowsMoved(std::string_view id, const COVIndexSet& rows, int64_t to)
{
    if (id != "IDC_LIST")
        return;
    MoveRowsTo(rows, to);
    ShowHide();
}

OVColumnList* OVExtractColumnsDialog::ColumnListOf(std::string_view id)
{
    return id == "IDC_LIST" ? m_list.get() : nullptr;
}

std::vector<int64_t> OVExtractColumnsDialog::SelectedCols() const
{
    return m_list->SelectedCols();
}

bool OVExtractColumnsDialog::CanMove(std::string_view id) const
{
    return m_list->CanMove(id);
}

void OVExtractColumnsDialog::MoveRowsTo(const COVIndexSet& moving, int64_t to)
{
    m_list->MoveRowsTo(moving, to);
}

void OVExtractColumnsDialog::MoveSelected(std::string_view id)
{
    m_list->MoveSelected(id);
}

bool OVExtractColumnsDialog::ListKey(std::string_view id, char key)
{
    // The list's changed runs ShowHide after a move.
    return id == "IDC_LIST" && m_list->KeyPressed(key);
}

void OVExtractColumnsDialog::SetFlag(uint32_t mask, bool on)
{
    m_list->SetFlag(mask, on);
}

const std::vector<int32_t>& OVExtractColumnsDialog::Cols() const
{
    return m_list->Cols();
}

const std::vector<uint32_t>& OVExtractColumnsDialog::Flags() const
{
    return m_list->Flags();
}

// Brings the boxes in line with the list and the selected columns. OK needs at least one checked
// row. Code that changes the checks or flags directly has to call this afterwards.
void OVExtractColumnsDialog::ShowHide()
{
    ShowColumnListBoxes(*this, *m_list, SelectedCols(), Combine, Coalesce);
    SetEnabled("IDOK", m_list->List().AnyChecked());
}

void OVExtractColumnsDialog::DialogCommand(const std::string& id)
{
    if (id == "IDC_ENABLE_ALL") {
        // A click that leaves the box in the mixed state counts as switching it on, so a partly
        // checked list becomes fully checked.
        if (Check(id) < 0)
            SetCheck(id, 1);
        m_list->List().checks = OVChecksOfEnableAll(Check(id), m_list->List().rows.size());
    } else if (id == "IDC_COMBINE") {
        // As above, a mixed box becomes checked, so the flag is set rather than cleared.
        if (Check(id) < 0)
            SetCheck(id, 1);
        SetFlag(Combine, Check(id) > 0);
    } else if (id == "IDC_CONCAT") {
        // The two radios write the same bit: choosing concat clears Coalesce, choosing coalesce
        // sets it.
        SetFlag(Coalesce, false);
    } else if (id == "IDC_COALESCE") {
        SetFlag(Coalesce, true);
    } else if (id == "IDC_UP" || id == "IDC_DOWN" || id == "IDC_TOP" || id == "IDC_BOTTOM") {
        MoveSelected(id);
    }
    // The checks were replaced without going through the list's changed callback in the enable-all
    // case, so the refresh is done here for every command.
    ShowHide();
}

// Hands over one entry per row in the order shown, unchecked rows included; a checked row differs
// by its Extracted bit. For columns shown as 2, 0, 1 with the middle one unchecked, the result is
// 2, 0, 1 with Extracted on 2 and 1.
bool OVExtractColumnsDialog::DialogOK()
{
    const COVCsvList& list = m_list->List();
    std::vector<CSortInfo> result;
    for (size_t r = 0; r < m_list->Cols().size(); ++r) {
        uint32_t flags = m_list->Flags()[r];
        // The first row has no row before it, so its joining bits are dropped, whichever column
        // was moved there. This changes the local copy; the list keeps its own flags.
        if (r == 0)
            flags &= ~(Combine | Coalesce);
        // The size test covers a checks list shorter than the columns: rows beyond its end count
        // as unchecked.
        if (r < list.checks.size() && list.checks[r] > 0)
            flags |= Extracted;
        result.push_back({m_list->Cols()[r], flags});
    }
    m_columns = std::move(result);
    return true;
}

std::string OVExtractFailureText(int32_t status)
{
    // The codes have their top bit set and are negative as int32_t, so the cast is needed for them
    // to match: -2147467263 becomes 0x80004001.
    switch (uint32_t(status)) {
    case 0x8007000Eu:
        return OVLocalized("There is not enough memory to extract the columns.");
    case 0xA0000018u:
        return OVLocalized("Columns cannot be extracted from a document showing the lines of a filter. Clear the filter, "
                           "then extract again.");
    case 0x80004001u:
        return OVLocalized("Columns cannot be extracted from a document opened as a large file yet.");
    case 0x8007001Eu:
        return OVLocalized("The file changed on disk while its columns were extracted. Nothing was extracted.");
    // An unlisted status gets the general sentence followed by its code text, so the cause can
    // still be told.
    default: return OVLocalized("The columns could not be extracted.") + " " + OVErrorCodeText(status);
    }
}

// ---- Move Columns -------------------------------------------------------------------------------

namespace {

constexpr CControl MoveControls[] = {
    {"IDC_MOVE", OVControlKind::Radio, 301},  {"IDC_COPY", OVControlKind::Radio, 301},
    {"IDC_FIRST", OVControlKind::Radio, 302}, {"IDC_ITEM", OVControlKind::Radio, 302},
    {"IDC_LAST", OVControlKind::Radio, 302},  {"IDC_LIST", OVControlKind::ListView},
    {"IDOK", OVControlKind::Button},          {"IDCANCEL", OVControlKind::Button},
};

}  // namespace

OVMoveColumnsDialog::OVMoveColumnsDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings,
                                         int64_t selected)
{
    CopyControls(dialog, *this);
    AddMissing(*this, MoveControls);
    // The count is kept for DialogOK, where it is the drop position behind the last column.
    m_nColumns = headings.size();
    // The choice between move and copy is remembered from the last accepted dialog, while the
    // target starts at "IDC_ITEM" each time.
    const bool copy = Defaults().Bool("OVMoveColumnsCopy").value_or(false);
    SetOn(*this, "IDC_COPY", copy);
    SetOn(*this, "IDC_MOVE", !copy);
    SetOn(*this, "IDC_ITEM", true);
    SetOn(*this, "IDC_FIRST", false);
    SetOn(*this, "IDC_LAST", false);
    m_columns = ColumnList(TitleOf(ColumnsTitleEntry, "Columns"), headings, false);
    // An index outside the headings is ignored rather than clamped.
    if (selected >= 0 && selected < int64_t(headings.size()))
        m_columns.selection = COVIndexSet{selected};
    ShowHide();
}

std::shared_ptr<OVMoveColumnsDialog> OVMoveColumnsDialog::Make(std::vector<std::string> headings, int64_t selected)
{
    return MakeFrom<OVMoveColumnsDialog>("IDD_MOVE_COLUMN", std::move(headings), selected);
}

void OVMoveColumnsDialog::ShowHide()
{
    const bool item = On(*this, "IDC_ITEM");
    m_columns.enabled = item;
    // First and last need no row, so an empty selection blocks OK just while "IDC_ITEM" is on.
    SetEnabled("IDOK", !(item && m_columns.selection.Empty()));
}

// Turns the target into an insertion position from 0 to the column count: with four columns, first
// gives 0, last gives 4 and selected row 2 gives 2. The refusal comes before the copy choice is
// stored, so a refused OK saves nothing.
bool OVMoveColumnsDialog::DialogOK()
{
    if (On(*this, "IDC_LAST")) {
        m_dropColumn = int64_t(m_nColumns);
    } else if (On(*this, "IDC_FIRST")) {
        m_dropColumn = 0;
    } else if (m_columns.selection.Empty()) {
        OVBeep(RefusedBeep);
        return false;
    } else {
        m_dropColumn = m_columns.selection.First();
    }
    m_bCopy = On(*this, "IDC_COPY");
    Defaults().SetBool("OVMoveColumnsCopy", m_bCopy);
    return true;
}

// ---- Combine Columns -----------------------------------------------------------------------------

namespace {

constexpr CControl CombineControls[] = {
    {"IDC_CONCAT", OVControlKind::Radio, 401},  {"IDC_COALESCE", OVControlKind::Radio, 401},
    {"IDC_INSERT", OVControlKind::Edit},        {"IDC_REMOVE_EMPTY", OVControlKind::Check},
    {"IDC_REMOVE_DUPILCATES", OVControlKind::Check}, {"IDC_SORT", OVControlKind::Check},
    {"IDC_LIST_HOW", OVControlKind::ListView},  {"IDOK", OVControlKind::Button},
    {"IDCANCEL", OVControlKind::Button},
};

}  // namespace

OVCombineColumnsDialog::OVCombineColumnsDialog(const OVDialogTemplate* dialog)
{
    CopyControls(dialog, *this);
    AddMissing(*this, CombineControls);
    SetText("IDC_INSERT", Defaults().String("OVCombineColumnsSeparator").value_or(";"));
    const uint32_t flags = uint32_t(Defaults().Int("OVCombineColumnsFlags").value_or(0));
    // Compared as a whole value because the concat mode shares a bit with coalesce. A missing or
    // zero setting therefore opens as concat.
    const bool coalesce = (flags & 0xF) == CombineCoalesce;
    SetOn(*this, "IDC_COALESCE", coalesce);
    SetOn(*this, "IDC_CONCAT", !coalesce);
    SetOn(*this, "IDC_REMOVE_EMPTY", flags & FlagRemoveEmpty);
    SetOn(*this, "IDC_REMOVE_DUPILCATES", flags & FlagRemoveDuplicates);
    SetOn(*this, "IDC_SORT", flags & FlagSort);
    m_how = OVMakeSortHowList(flags);
    ShowHide();
}

std::shared_ptr<OVCombineColumnsDialog> OVCombineColumnsDialog::Make()
{
    return MakeFrom<OVCombineColumnsDialog>("IDD_COMBINE_COLUMNS");
}

void OVCombineColumnsDialog::ShowHide()
{
    // The separator, cleaning and sorting controls belong to concat. They are disabled rather than
    // cleared, so switching the radio back shows the earlier choices. The sort list needs both
    // concat and the sort box.
    const bool concat = On(*this, "IDC_CONCAT");
    for (const char* id : {"IDC_INSERT", "IDC_REMOVE_EMPTY", "IDC_REMOVE_DUPILCATES", "IDC_SORT"})
        SetEnabled(id, concat);
    m_how.enabled = concat && On(*this, "IDC_SORT");
}

bool OVCombineColumnsDialog::DialogOK()
{
    if (On(*this, "IDC_CONCAT")) {
        m_flags = CombineConcat;
        if (On(*this, "IDC_REMOVE_EMPTY"))
            m_flags |= FlagRemoveEmpty;
        if (On(*this, "IDC_REMOVE_DUPILCATES"))
            m_flags |= FlagRemoveDuplicates;
        if (On(*this, "IDC_SORT"))
            m_flags |= FlagSort;
        // The row of the sort list is merged in even when sorting is off, so the next opening can
        // select it again; FlagSort alone records whether the box was on.
        m_flags |= HowFlags(m_how);
        m_insert = Text("IDC_INSERT");
        Defaults().SetString("OVCombineColumnsSeparator", m_insert);
    } else {
        // Coalesce leaves the word at its bare mode, so saving it below replaces the concat
        // options saved earlier, while the saved separator is not touched.
        m_flags = CombineCoalesce;
        m_insert.clear();
    }
    Defaults().SetInt("OVCombineColumnsFlags", int64_t(m_flags));
    return true;
}

// ---- Split Column ---------------------------------------------------------------------------------

namespace {

constexpr CControl SplitControls[] = {
    {"IDC_LIST", OVControlKind::ListView},        {"IDC_ENABLE_ALL", OVControlKind::Check},
    {"IDC_SEP", OVControlKind::Edit},             {"IDC_RADIO_COL", OVControlKind::Radio, 501},
    {"IDC_RADIO_LINES", OVControlKind::Radio, 501}, {"IDC_RADIO_NONE", OVControlKind::Radio, 501},
    {"IDC_ENABLE_LIMIT", OVControlKind::Check},   {"IDC_LIMIT", OVControlKind::Edit},
    {"IDC_SPIN_LIMIT", OVControlKind::UpDown},    {"IDC_DISCARD_EXTRA", OVControlKind::Check},
    {"IDC_REMOVE_DUPILCATES", OVControlKind::Check}, {"IDC_SORT", OVControlKind::Check},
    {"IDC_LIST_HOW", OVControlKind::ListView},    {"IDOK", OVControlKind::Button},
    {"IDCANCEL", OVControlKind::Button},
};

}  // namespace

OVSplitColumnDialog::OVSplitColumnDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings,
                                         int64_t first, int64_t last)
{
    CopyControls(dialog, *this);
    AddMissing(*this, SplitControls);
    if (COVControlValue* spin = Value("IDC_SPIN_LIMIT")) {
        spin->rangeMin = 1;
        spin->rangeMax = MaxLimit;
    }
    // The saved limit is clamped because DialogOK can store a number outside the range when the
    // limit box is off; a missing setting gives 1.
    const int64_t limit = std::clamp<int64_t>(Defaults().Int("OVSplitColumnLimit").value_or(1), 1, MaxLimit);
    SetText("IDC_LIMIT", std::to_string(limit));
    SetOn(*this, "IDC_ENABLE_LIMIT", Defaults().Bool("OVSplitColumnEnableLimit").value_or(false));
    // The saved numbers 0, 1 and 2 are the split type less 4, as DialogOK writes them.
    const int64_t into = Defaults().Int("OVSplitColumnInto").value_or(0);
    SetOn(*this, "IDC_RADIO_COL", into == 0);
    SetOn(*this, "IDC_RADIO_LINES", into == 1);
    SetOn(*this, "IDC_RADIO_NONE", into == 2);
    const std::u16string separator = Utf8ToU16(Defaults().String("OVSplitColumnSeparator").value_or(";"));
    // The setting holds the resolved separator, so it is escaped for display; DialogOK unescapes
    // the field again before it uses or saves the text.
    SetText("IDC_SEP", U16ToUtf8(EscapeString(separator.c_str(), false, false, false, false)));
    const uint32_t flags = uint32_t(Defaults().Int("OVSplitColumnFlags").value_or(0));
    SetOn(*this, "IDC_REMOVE_DUPILCATES", flags & FlagRemoveDuplicates);
    SetOn(*this, "IDC_SORT", flags & FlagSort);
    // The box and the bit have opposite senses: the box says discard, the flag says keep. Without
    // a saved setting the flags are 0 and the box starts on.
    SetOn(*this, "IDC_DISCARD_EXTRA", !(flags & FlagKeepExtra));
    m_columns = ColumnList(TitleOf(ColumnsTitleEntry, "Columns"), headings, true);
    // Both ends are included: first 1 and last 2 check rows 1 and 2. A range with last below first
    // checks nothing. The indexing relies on ColumnList having made one check per heading.
    for (size_t i = 0; i < headings.size(); ++i)
        m_columns.checks[i] = int64_t(i) >= first && int64_t(i) <= last ? 1 : 0;
    if (!headings.empty())
        m_columns.selection = COVIndexSet{0};
    m_how = OVMakeSortHowList(flags);
    ShowHide();
}

std::shared_ptr<OVSplitColumnDialog> OVSplitColumnDialog::Make(std::vector<std::string> headings, int64_t first,
                                                               int64_t last)
{
    return MakeFrom<OVSplitColumnDialog>("IDD_SPLIT_COLUMN", std::move(headings), first, last);
}

// Two lists are offered here, the columns to split and the sort kinds; both pointers refer to
// members of the dialog.
COVCsvList* OVSplitColumnDialog::List(std::string_view id)
{
    return id == "IDC_LIST" ? &m_columns : id == "IDC_LIST_HOW" ? &m_how : nullptr;
}

void OVSplitColumnDialog::ShowHide()
{
    const bool limit = On(*this, "IDC_ENABLE_LIMIT");
    for (const char* id : {"IDC_LIMIT", "IDC_SPIN_LIMIT", "IDC_DISCARD_EXTRA"})
        SetEnabled(id, limit);
    m_how.enabled = On(*this, "IDC_SORT");
    SetCheck("IDC_ENABLE_ALL", OVShowEnableAll(m_columns.checks));
    // Splitting into nothing makes sense just as a way to sort or to remove duplicates, so with
    // neither chosen there is no work and OK is disabled.
    const bool nothingToDo =
        On(*this, "IDC_RADIO_NONE") && !On(*this, "IDC_SORT") && !On(*this, "IDC_REMOVE_DUPILCATES");
    // OK needs a checked column, a separator text and some work to do. The separator is tested as
    // typed here; what it resolves to is tested in DialogOK.
    SetEnabled("IDOK", m_columns.AnyChecked() && !Text("IDC_SEP").empty() && !nothingToDo);
}

void OVSplitColumnDialog::DialogCommand(const std::string& id)
{
    if (id == "IDC_ENABLE_ALL") {
        if (Check(id) < 0)
            SetCheck(id, 1);
        m_columns.checks = OVChecksOfEnableAll(Check(id), m_columns.rows.size());
    }
    ShowHide();
}

bool OVSplitColumnDialog::DialogOK()
{
    // The state of OK is read below, so it is worked out afresh from the present fields instead of
    // relying on the last command.
    ShowHide();
    const int64_t typed = OVFieldInteger(Text("IDC_LIMIT"));
    const bool limitOn = On(*this, "IDC_ENABLE_LIMIT");
    const std::u16string typedSeparator = Utf8ToU16(Text("IDC_SEP"));
    const std::u16string separator = UnescapeString(typedSeparator.c_str(), true);
    // A typed limit outside the stepper's range is refused as one below it: a larger one
    // would not fit the split's 32-bit count. A separator that resolves to nothing (a lone
    // backslash) or holds U+0000 is refused as an empty one.
    if (Text("IDC_SEP").empty() || !Enabled("IDOK") || (limitOn && (typed < 1 || typed > MaxLimit)) ||
        !OVSeparatorUsable(separator)) {
        OVBeep(RefusedBeep);
        return false;
    }
    // Everything is checked by now, so results and settings are written together; a refusal above
    // leaves both as they were.
    m_flags = 0;
    if (On(*this, "IDC_REMOVE_DUPILCATES"))
        m_flags |= FlagRemoveDuplicates;
    // The inverse of the box again: the bit is set when the extra parts are to be kept.
    if (!On(*this, "IDC_DISCARD_EXTRA"))
        m_flags |= FlagKeepExtra;
    if (On(*this, "IDC_SORT"))
        m_flags |= FlagSort;
    m_flags |= HowFlags(m_how);
    m_separator = separator;
    m_type = On(*this, "IDC_RADIO_NONE") ? 6 : On(*this, "IDC_RADIO_LINES") ? 5 : 4;
    // 0 records that no limit applies. It cannot be mistaken for a typed limit, since an active
    // one is at least 1.
    m_limit = limitOn ? int32_t(typed) : 0;
    m_checkedColumns.clear();
    // Collects zero-based row numbers in ascending order: checks 1, 0, 1 give columns 0 and 2.
    for (size_t r = 0; r < m_columns.checks.size(); ++r)
        if (m_columns.checks[r] > 0)
            m_checkedColumns.push_back(int32_t(r));
    Defaults().SetInt("OVSplitColumnInto", m_type - 4);
    // The typed number is saved even with the limit off, so it can be 0 for an empty field; the
    // constructor brings it back into range.
    Defaults().SetInt("OVSplitColumnLimit", typed);
    Defaults().SetBool("OVSplitColumnEnableLimit", limitOn);
    Defaults().SetInt("OVSplitColumnFlags", int64_t(m_flags));
    Defaults().SetString("OVSplitColumnSeparator", U16ToUtf8(m_separator));
    return true;
}

// ---- Delete/Bookmark Duplicates ------------------------------------------------------------------

namespace {

constexpr CControl DuplicateControls[] = {
    {"IDC_WHOLE_LINES", OVControlKind::Radio, 601},
    {"IDC_INSPECT_SEL_ONLY", OVControlKind::Radio, 601},
    {"IDC_SPECIFIED_COLUMNS_ONLY", OVControlKind::Radio, 601},
    {"IDC_LIST", OVControlKind::ListView},
    {"IDC_ENABLE_ALL", OVControlKind::Check},
    {"IDC_IGNORE_EMPTY_CELLS", OVControlKind::Check},
    {"IDC_IGNORE_EMPTY_LINES", OVControlKind::Check},
    {"IDC_ADJACENT_ONLY", OVControlKind::Check},
    {"IDC_INCLUDE_ALL", OVControlKind::Check},
    {"IDC_IGNORE_CASE", OVControlKind::Check},
    {"IDC_ENTIRE_GROUP", OVControlKind::Check},
    {"IDC_SEL_ONLY", OVControlKind::Check},
    {"IDC_BOOKMARK", OVControlKind::Button},
    {"IDOK", OVControlKind::Button},
    {"IDCANCEL", OVControlKind::Button},
};

// Ties a check box to the setting that remembers it and to the bit it adds to the duplicate flags.
struct COptionKey {
    const char* id;
    const char* key;
    uint32_t flag;
};
// One table drives both loading in the constructor and saving in TakeKeys, so an option added here
// takes part in both. "IDC_ENTIRE_GROUP" has the bit 0 because its result travels in
// m_bEntireGroup instead of the flags.
constexpr COptionKey DuplicateOptions[] = {
    {"IDC_ENTIRE_GROUP", "OVDeleteDuplicateEntireGroup", 0},
    {"IDC_IGNORE_EMPTY_LINES", "OVDeleteDuplicateIgnoreEmptyLines", DupIgnoreEmptyLines},
    {"IDC_IGNORE_EMPTY_CELLS", "OVDeleteDuplicateIgnoreEmptyCells", DupIgnoreEmptyCells},
    {"IDC_ADJACENT_ONLY", "OVDeleteDuplicateAdjacentOnly", DupAdjacentOnly},
    {"IDC_INCLUDE_ALL", "OVDeleteDuplicateIncludeAll", DupIncludeAll},
    {"IDC_IGNORE_CASE", "OVDeleteDuplicateIgnoreCase", DupIgnoreCase},
};

}  // namespace

OVDeleteDuplicatesDialog::OVDeleteDuplicatesDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings,
                                                   bool group, int32_t selection, bool bookmarkOnly)
    : m_bGroup(group), m_nSelection(selection)
{
    CopyControls(dialog, *this);
    AddMissing(*this, DuplicateControls);
    for (const COptionKey& option : DuplicateOptions)
        SetOn(*this, option.id, Defaults().Bool(option.key).value_or(false));
    SetOn(*this, "IDC_SEL_ONLY", selection != 0);
    // Inspecting just the selection is preselected when selection is 2 and the option is on;
    // otherwise whole lines are. The third radio starts off, so exactly one of the group is on.
    const bool q = selection == 2 && OVOptionBool("InspectSelOnlyDD");
    SetOn(*this, "IDC_WHOLE_LINES", !q);
    SetOn(*this, "IDC_INSPECT_SEL_ONLY", q);
    SetOn(*this, "IDC_SPECIFIED_COLUMNS_ONLY", false);
    m_columns = ColumnList(TitleOf(ColumnsTitleEntry, "Columns"), headings, true);
    // Set once here and left alone by ShowHide, so without headings the column choice stays
    // disabled.
    SetEnabled("IDC_SPECIFIED_COLUMNS_ONLY", !headings.empty());
    ShowHide();
    // Bookmark-only use takes OK away and makes the bookmark button the default. ShowHide does not
    // touch "IDOK", so the button stays disabled through later commands.
    if (bookmarkOnly) {
        SetEnabled("IDOK", false);
        if (COVControlValue* ok = Value("IDOK"))
            ok->isDefault = false;
        if (COVControlValue* bookmark = Value("IDC_BOOKMARK"))
            bookmark->isDefault = true;
    }
}

std::shared_ptr<OVDeleteDuplicatesDialog> OVDeleteDuplicatesDialog::Make(std::vector<std::string> headings, bool group,
                                                                         int32_t selection, bool bookmarkOnly)
{
    return MakeFrom<OVDeleteDuplicatesDialog>("IDD_DELETE_DUPLICATE_ADVANCED", std::move(headings), group, selection,
                                              bookmarkOnly);
}

void OVDeleteDuplicatesDialog::ShowHide()
{
    const bool columns = On(*this, "IDC_SPECIFIED_COLUMNS_ONLY");
    m_columns.enabled = columns;
    SetEnabled("IDC_IGNORE_EMPTY_CELLS", columns);
    SetEnabled("IDC_ENABLE_ALL", columns);
    SetCheck("IDC_ENABLE_ALL", OVShowEnableAll(m_columns.checks));
    // A group makes all three of these controls available whatever the selection is. Without one,
    // the entire-group box is disabled, and inspecting the selection needs selection 2.
    SetEnabled("IDC_ENTIRE_GROUP", m_bGroup);
    SetEnabled("IDC_SEL_ONLY", m_nSelection != 0 || m_bGroup);
    SetEnabled("IDC_INSPECT_SEL_ONLY", m_nSelection == 2 || m_bGroup);
}

void OVDeleteDuplicatesDialog::DialogCommand(const std::string& id)
{
    if (id == "IDC_ENABLE_ALL") {
        if (Check(id) < 0)
            SetCheck(id, 1);
        m_columns.checks = OVChecksOfEnableAll(Check(id), m_columns.rows.size());
    } else if (id == "IDC_BOOKMARK") {
        // The bookmark button is a second way to accept. The keys must be taken before Finish so
        // that the results already carry the bookmark bit, and the early return skips the refresh.
        TakeKeys(true);
        Finish(true);
        return;
    }
    ShowHide();
}

bool OVDeleteDuplicatesDialog::DialogOK()
{
    TakeKeys(false);
    return true;
}

void OVDeleteDuplicatesDialog::TakeKeys(bool bookmark)
{
    // The box can be on from its saved setting while there is no group, so the group flag has the
    // last word.
    m_bEntireGroup = m_bGroup && On(*this, "IDC_ENTIRE_GROUP");
    m_bSelectionOnly = On(*this, "IDC_SEL_ONLY");
    uint32_t flags = DuplicateBase;
    // Each option is saved as shown, disabled boxes included, and its bit is added to the one flag
    // word that all keys share.
    for (const COptionKey& option : DuplicateOptions) {
        Defaults().SetBool(option.key, On(*this, option.id));
        if (On(*this, option.id))
            flags |= option.flag;
    }
    Defaults().SetBool("OVDeleteDuplicateSelOnly", m_bSelectionOnly);
    const bool inspectSel = On(*this, "IDC_INSPECT_SEL_ONLY");
    if (inspectSel)
        flags |= DupInspectSelOnly;
    if (bookmark)
        flags |= DupBookmark;
    m_keys.clear();
    // Column keys are made when that radio is on, one per checked row with the same flags: checks
    // 0, 1, 1 give keys for columns 1 and 2. Whole lines, an inspected selection and a document
    // without columns share the single key with column -1; DupInspectSelOnly tells the selection
    // case apart.
    if (On(*this, "IDC_SPECIFIED_COLUMNS_ONLY") && !inspectSel && !m_columns.rows.empty()) {
        for (size_t r = 0; r < m_columns.checks.size(); ++r)
            if (m_columns.checks[r] > 0)
                m_keys.push_back({int32_t(r), flags});
    } else {
        m_keys.push_back({-1, flags});
    }
}
