// The Join CSV dialog's rules (see join_dialog.h).

#include "app/csv/join_dialog.h"

#include "app/csv/column_list.h"
#include "app/csv/detail/dialog_parts.h"
#include "app/csv/join_macro.h"
#include "app/documents/document_record.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/codepage/escape.h"

#include <algorithm>
#include <array>
#include <cctype>

using namespace ov::csvparts;

namespace {

// Runs the Join CSV dialog as a model without a toolkit: stored settings become control values,
// commands change those values, and OK turns them into the join's parameters. The file pop-ups
// choose documents, whose headings fill the key pop-ups and then the rows of the result list, so a
// change of file has to pass through ShowColumnsOf and ResetList in that order. Most commands end
// in ShowHide, which works out again from the control values what is enabled. DialogOK checks the
// values once more, keeps them in members and writes them to the user defaults, and MacroText runs
// it before it formats a statement.
constexpr uint32_t DocumentTitleEntry = 390;
constexpr uint32_t ColumnTitleEntry = 391;
constexpr uint32_t FirstKindEntry = 860;
/// The longest heading the key pop-ups and the list show, in units.
constexpr int32_t HeadingMost = 60;
constexpr uint32_t DefaultFlags = 0xC0;

// The position in this table is the item index of the kind pop-up. A swapped kind stands directly
// after its plain form, which KindIndex relies on, and IsSplitIndex and ShowHide test index
// ranges. A new or moved entry means changing all of them, and the titles read from FirstKindEntry
// on.
constexpr std::array<uint32_t, OVJoinCsvDialog::KindCount> KindTable = {
    0, ovJoinSimpleMerge, ovJoinMatchSplitBoth, ovJoinMatchSplitOne, ovJoinMatchSplitOne | ovJoinSwap, ovJoinContain,
    ovJoinContain | ovJoinSwap, ovJoinStartWith, ovJoinStartWith | ovJoinSwap, ovJoinEndWith, ovJoinEndWith | ovJoinSwap,
};

// Ties a check box to its bit in the join's flag word. The constructor reads the pairs to tick the
// boxes and DialogOK reads them to collect the bits, so both directions stay in step.
struct CFlagBox {
    const char* id;
    uint32_t bit;
};
constexpr std::array<CFlagBox, 9> FlagBoxes = {{
    {"IDC_UNIQUE_KEY1", ovJoinUniqueKey1},
    {"IDC_UNIQUE_KEY2", ovJoinUniqueKey2},
    {"IDC_INCLUDE_ALL1", ovJoinIncludeAll1},
    {"IDC_INCLUDE_ALL2", ovJoinIncludeAll2},
    {"IDC_CASE", ovJoinMatchCase},
    {"IDC_IGNORE_HEADINGS_1", ovJoinIgnoreHeadings1},
    {"IDC_IGNORE_HEADINGS_2", ovJoinIgnoreHeadings2},
    {"IDC_FUZZY", ovJoinFuzzy},
    {"IDC_ENABLE_LIMIT", JoinEnableLimit},
}};

constexpr CControl JoinControls[] = {
    {"IDC_COMBO_FILE1", OVControlKind::Combo},    {"IDC_COMBO_COL1", OVControlKind::Combo},
    {"IDC_COMBO_FILE2", OVControlKind::Combo},    {"IDC_COMBO_COL2", OVControlKind::Combo},
    {"IDC_COMBO_WHERE", OVControlKind::Combo},    {"IDC_UNIQUE_KEY1", OVControlKind::Check},
    {"IDC_UNIQUE_KEY2", OVControlKind::Check},    {"IDC_INCLUDE_ALL1", OVControlKind::Check},
    {"IDC_INCLUDE_ALL2", OVControlKind::Check},   {"IDC_IGNORE_HEADINGS_1", OVControlKind::Check},
    {"IDC_IGNORE_HEADINGS_2", OVControlKind::Check}, {"IDC_CASE", OVControlKind::Check},
    {"IDC_FUZZY", OVControlKind::Check},          {"IDC_FUZZY_OPTIONS", OVControlKind::Button},
    {"IDC_ENABLE_LIMIT", OVControlKind::Check},   {"IDC_SEP", OVControlKind::Edit},
    {"IDC_LIMIT", OVControlKind::Edit},           {"IDC_SPIN_LIMIT", OVControlKind::UpDown},
    {"IDC_LIST", OVControlKind::ListView},        {"IDC_ENABLE_ALL", OVControlKind::Check},
    {"IDC_COMBINE", OVControlKind::Check},        {"IDC_CONCAT", OVControlKind::Radio, 401},
    {"IDC_COALESCE", OVControlKind::Radio, 401},  {"IDC_UP", OVControlKind::Button},
    {"IDC_DOWN", OVControlKind::Button},          {"IDC_TOP", OVControlKind::Button},
    {"IDC_BOTTOM", OVControlKind::Button},        {"IDC_EXPORT", OVControlKind::Button},
    {"IDOK", OVControlKind::Button},              {"IDCANCEL", OVControlKind::Button},
};

bool IsSplitIndex(int32_t m)
{
    // Indexes 2 to 4 of KindTable are the match-split kinds, swapped form included; only they use
    // the separator and the limit.
    return m >= 2 && m <= 4;
}

std::string LowerExtension(std::string_view name)
{
    // The dot is looked for only after the last slash, so "a.b/file" has no extension rather than
    // "b/file".
    const size_t slash = name.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const size_t dot = last.find_last_of('.');
    std::string ext(dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1));
    // The cast matters: std::tolower is undefined for a negative char, which a UTF-8 byte can be
    // where char is signed.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::string OVJoinFailureText(int32_t status)
{
    // The status is compared as unsigned because the literals with the top bit set do not fit a
    // signed 32-bit case label.
    switch (uint32_t(status)) {
    case 0xA0000018u:
        return OVLocalized("Documents showing the lines of a filter cannot be joined. Clear the filter, then join again.");
    case 0x80004001u:
        return OVLocalized("Documents opened as large files cannot be joined yet.");
    case 0x8007000Eu:
        return OVLocalized("There is not enough memory to join the documents.");
    case uint32_t(JoinTooManyPairs):
    case uint32_t(JoinTooManyCandidates):
        return OVErrorCodeText(status);
    default: return {};
    }
}

std::u16string COVJoinCandidate::MacroName() const
{
    return Utf8ToU16(!path.empty() ? path : displayName);
}

// ---- the kinds and the export's kind ---------------------------------------------------------

uint32_t OVJoinCsvDialog::KindBits(int32_t index)
{
    return index >= 0 && index < KindCount ? KindTable[size_t(index)] : 0;
}

// The reverse of KindBits. Option bits are masked off, and the swap bit moves the index on by one
// where a swapped form exists: ovJoinStartWith with ovJoinSwap gives 7 + 1 = 8. For the simple
// merge and the split of both sides the swap bit is ignored, and an unknown kind field falls back
// to index 0.
int32_t OVJoinCsvDialog::KindIndex(uint32_t flags)
{
    const int32_t swapped = (flags & ovJoinSwap) ? 1 : 0;
    switch (flags & JoinKindField) {
    case ovJoinSimpleMerge: return 1;
    case ovJoinMatchSplitBoth: return 2;
    case ovJoinMatchSplitOne: return 3 + swapped;
    case ovJoinContain: return 5 + swapped;
    case ovJoinStartWith: return 7 + swapped;
    case ovJoinEndWith: return 9 + swapped;
    default: return 0;
    }
}

// The extension outranks the pop-up. "a.vbov" gives false even with item 0 and "a.JSOV" gives true
// even with item 1; "a.txt" follows the item.
bool OVJoinCsvDialog::ExportIsJavaScript(std::string_view fileName, int32_t popUpItem)
{
    const std::string ext = LowerExtension(fileName);
    if (ext == "vbov")
        return false;
    return popUpItem == 0 || ext == "jsov";
}

std::string OVJoinCsvDialog::ExportNameForKind(std::string_view name, int32_t popUpItem)
{
    const size_t slash = name.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (last != "Join.jsov")
        return std::string(name);
    // Taking off four characters removes "jsov" but leaves the dot and the folder, so
    // "/tmp/Join.jsov" with item 1 becomes "/tmp/Join.vbov".
    return std::string(name.substr(0, name.size() - 4)) + (popUpItem == 1 ? "vbov" : "jsov");
}

// Example: with the case box at x 20, the limit box at 300 and a button 60 wide, the room is 300 -
// 4 - 20 = 276. Labels of 150 and 80 need 296, at one point smaller 140 and 75 need 281, at two
// points smaller 130 and 70 need 266, so smaller is 2. The fuzzy box then starts at 154 and the
// button at 226.
std::optional<COVJoinCaseRow> OVJoinCsvDialog::FitCaseRow(const COVJoinCaseRow& row, const COVRect& limitBox,
                                                          const std::function<double(int label, int smaller)>& width)
{
    if (width(0, 0) <= row.caseBox.width || row.fuzzyBox.x <= row.caseBox.x)
        return std::nullopt;
    const double room = limitBox.x - 4 - row.caseBox.x;
    int smaller = 0;
    while (smaller < 3 && width(0, smaller) + 4 + width(1, smaller) + 2 + row.optionsButton.width > room)
        ++smaller;
    COVJoinCaseRow fitted = row;
    fitted.smaller = smaller;
    fitted.caseBox.width = width(0, smaller);
    fitted.fuzzyBox.x = fitted.caseBox.Right() + 4;
    fitted.fuzzyBox.width = width(1, smaller);
    // The minimum counts when even 3 points smaller is too wide: the button then stays 4 points
    // clear of the limit box instead of running into it.
    fitted.optionsButton.x = std::min(fitted.fuzzyBox.Right() + 2, limitBox.x - 4 - row.optionsButton.width);
    return fitted;
}

// ---- making the dialog ------------------------------------------------------------------------

OVJoinCsvDialog::OVJoinCsvDialog(const OVDialogTemplate* dialog, std::vector<COVJoinCandidate> documents)
    : m_documents(std::move(documents))
{
    CopyControls(dialog, *this);
    AddMissing(*this, JoinControls);
    // One stored number carries both the kind and the options, so it is decoded twice: by
    // KindIndex for the pop-up and bit by bit for the boxes.
    const uint32_t flags = uint32_t(Defaults().Int("OVJoinCsvFlags").value_or(DefaultFlags));
    SetSelected("IDC_COMBO_WHERE", KindIndex(flags));
    for (const CFlagBox& box : FlagBoxes)
        SetOn(*this, box.id, (flags & box.bit) != 0);
    const std::u16string separator = Utf8ToU16(Defaults().String("OVJoinCsvSeparator").value_or(";"));
    // The setting holds the resolved separator, while the field holds the escaped spelling that
    // ShowHide and DialogOK hand to UnescapeString.
    SetText("IDC_SEP", U16ToUtf8(EscapeString(separator.c_str(), false, false, false, false)));
    if (COVControlValue* spin = Value("IDC_SPIN_LIMIT")) {
        spin->rangeMin = 1;
        spin->rangeMax = MaxLimit;
    }
    // A missing setting reads as 0 and shows as 1. DialogOK stores the number as typed, so a
    // stored 5000000 shows as 1000000 here.
    const int64_t limit = std::clamp<int64_t>(Defaults().Int("OVJoinCsvLimit").value_or(0), 1, MaxLimit);
    SetText("IDC_LIMIT", std::to_string(limit));
    // The files are chosen before the ShowColumnsOf calls, which look up the document through
    // these selections. With a single document both sides take it, which makes a join with itself.
    if (!m_documents.empty()) {
        SetSelected("IDC_COMBO_FILE1", 0);
        SetSelected("IDC_COMBO_FILE2", m_documents.size() >= 2 ? 1 : 0);
    }
    // The stored 64-bit number is brought into the 32-bit range before the cast, which could
    // otherwise wrap to an unrelated column. ShowColumnsOf then limits it to the headings there
    // are.
    ShowColumnsOf(0, int32_t(std::clamp<int64_t>(Defaults().Int("OVJoinCsvColumn1").value_or(0), INT32_MIN, INT32_MAX)));
    ShowColumnsOf(1, int32_t(std::clamp<int64_t>(Defaults().Int("OVJoinCsvColumn2").value_or(0), INT32_MIN, INT32_MAX)));
    // The list has to exist before ResetList below, since that and ShowHide use m_list without a
    // null check.
    m_list = std::make_unique<OVColumnList>(TitleOf(DocumentTitleEntry, "CSV Document"), true);
    COVCsvList& list = m_list->List();
    list.moreTitles = {TitleOf(ColumnTitleEntry, "Column")};
    list.widths = {50, 50};
    list.multiple = true;
    // A row shows its document's name and the column's heading.
    m_list->SetCellsOf([this](int32_t column, uint32_t flags) {
        // The cells are looked up when asked for, not copied, so they follow the present file
        // selections and headings. A column beyond the headings gets an empty cell; a negative one
        // does too, as it turns into a huge size_t.
        const int side = (flags & RowSecond) ? 1 : 0;
        const COVJoinCandidate* doc = DocumentOf(side);
        const std::vector<std::string>& headings = m_headings[side];
        const size_t c = size_t(column);
        return std::vector<std::string>{doc ? doc->displayName : std::string(), c < headings.size() ? headings[c] : std::string()};
    });
    m_list->changed = [this] { ShowHide(); };
    ResetList();
}

OVJoinCsvDialog::~OVJoinCsvDialog() = default;

COVCsvList* OVJoinCsvDialog::List(std::string_view id)
{
    return id == "IDC_LIST" ? &m_list->List() : nullptr;
}

const std::vector<int32_t>& OVJoinCsvDialog::Cols() const
{
    return m_list->Cols();
}

const std::vector<uint32_t>& OVJoinCsvDialog::FlagsOfRows() const
{
    return m_list->Flags();
}

OVColumnList* OVJoinCsvDialog::ColumnListOf(std::string_view id)
{
    return id == "IDC_LIST" ? m_list.get() : nullptr;
}

std::shared_ptr<OVJoinCsvDialog> OVJoinCsvDialog::Make(std::vector<COVJoinCandidate> documents)
{
    if (documents.empty())
        return nullptr;
    return MakeFrom<OVJoinCsvDialog>("IDD_JOIN_CSV", std::move(documents));
}

std::vector<std::string> OVJoinCsvDialog::PopUpIds() const
{
    return {"IDC_COMBO_FILE1", "IDC_COMBO_COL1", "IDC_COMBO_FILE2", "IDC_COMBO_COL2", "IDC_COMBO_WHERE"};
}

std::vector<std::string> OVJoinCsvDialog::PopUpItems(std::string_view id) const
{
    std::vector<std::string> items;
    if (id == "IDC_COMBO_FILE1" || id == "IDC_COMBO_FILE2") {
        for (const COVJoinCandidate& doc : m_documents)
            items.push_back(doc.displayName);
    } else if (id == "IDC_COMBO_COL1" || id == "IDC_COMBO_COL2") {
        items = m_columnItems[id == "IDC_COMBO_COL2" ? 1 : 0];
    } else if (id == "IDC_COMBO_WHERE") {
        // The title of kind i is entry FirstKindEntry + i, so the string entries must keep the
        // order of KindTable: index 3 reads entry 863.
        for (int32_t i = 0; i < KindCount; ++i)
            items.push_back(TitleOf(FirstKindEntry + uint32_t(i), std::to_string(i)));
    }
    return items;
}

const COVJoinCandidate* OVJoinCsvDialog::DocumentOf(int side) const
{
    // The pointer leads into m_documents, which is not changed after construction. It therefore
    // stays valid for the dialog's life, and ResetList can compare two of them to see whether both
    // sides chose the same document.
    const int32_t index = Selected(side ? "IDC_COMBO_FILE2" : "IDC_COMBO_FILE1");
    return index >= 0 && size_t(index) < m_documents.size() ? &m_documents[size_t(index)] : nullptr;
}

// Reads one side's headings again and rebuilds its key pop-up. The result list still has the rows
// of the former headings afterwards, so callers follow with ResetList.
void OVJoinCsvDialog::ShowColumnsOf(int side, int32_t select)
{
    const COVJoinCandidate* doc = DocumentOf(side);
    std::vector<std::string>& headings = m_headings[side ? 1 : 0];
    headings.clear();
    if (doc && doc->core) {
        // A large-file document gets ready first (its model counts the join's columns).
        (void)doc->core->FastViewJoinPrepare();
        std::vector<std::u16string> read;
        // A negative result leaves the headings empty, the same as a document without a core: no
        // items and no key column.
        if (doc->core->GetCsvHeadings(read, HeadingMost) >= 0)
            for (const std::u16string& heading : read)
                headings.push_back(U16ToUtf8(heading));
    }
    std::vector<std::string>& items = m_columnItems[side ? 1 : 0];
    items.clear();
    // An empty heading becomes a space in the pop-up only; m_headings keeps it empty for the
    // list's cells.
    for (const std::string& heading : headings)
        items.push_back(heading.empty() ? " " : heading);
    const char* id = side ? "IDC_COMBO_COL2" : "IDC_COMBO_COL1";
    // A kept index is limited to the new document: 7 with three headings selects 2. With no
    // headings the selection is -1, which DialogOK passes on as the key.
    SetSelected(id, headings.empty() ? -1 : std::clamp<int32_t>(select, 0, int32_t(headings.size()) - 1));
    if (popUpItemsChanged)
        popUpItemsChanged(id);
}

// ---- the list ---------------------------------------------------------------------------------

void OVJoinCsvDialog::ResetList()
{
    // Starts the rows afresh in document order, so an order made by hand is lost. Three headings
    // on side 0 and two on side 1 give columns 0, 1, 2, 0, 1 with flags 0, 0, 0, 1, 1.
    std::vector<int32_t> cols;
    std::vector<uint32_t> flags;
    for (size_t i = 0; i < m_headings[0].size(); ++i) {
        cols.push_back(int32_t(i));
        flags.push_back(0);
    }
    const COVJoinCandidate* one = DocumentOf(0);
    const COVJoinCandidate* two = DocumentOf(1);
    // When both sides chose the same document its columns are listed once, as those of side 0.
    if (two && two != one)
        for (size_t i = 0; i < m_headings[1].size(); ++i) {
            cols.push_back(int32_t(i));
            flags.push_back(RowSecond);
        }
    m_list->SetColumns(std::move(cols), std::move(flags));
    ShowHide();
}

std::vector<int64_t> OVJoinCsvDialog::SelectedRows() const
{
    return m_list->SelectedCols();
}

bool OVJoinCsvDialog::CanMove(std::string_view id) const
{
    return m_list->CanMove(id);
}

void OVJoinCsvDialog::MoveSelected(std::string_view id)
{
    m_list->MoveSelected(id);
}

void OVJoinCsvDialog::ListRowsMoved(std::string_view id, const COVIndexSet& rows, int64_t to)
{
    if (id != "IDC_LIST")
        return;
    m_list->MoveRowsTo(rows, to);
    ShowHide();
}

bool OVJoinCsvDialog::ListKey(std::string_view id, char key)
{
    // The list's changed runs ShowHide after a move.
    return id == "IDC_LIST" && m_list->KeyPressed(key);
}

void OVJoinCsvDialog::SetRowFlag(uint32_t mask, bool on)
{
    m_list->SetFlag(mask, on);
}

void OVJoinCsvDialog::SelectSecondDocument(uint64_t id)
{
    const auto found = std::find_if(m_documents.begin(), m_documents.end(), [id](const COVJoinCandidate& d) { return d.id == id; });
    // The distance is taken before the test for a match; without one it equals the size of the
    // list, and the next line returns before it is used.
    const int32_t index = int32_t(found - m_documents.begin());
    if (found == m_documents.end() || Selected("IDC_COMBO_FILE2") == index)
        return;
    SetSelected("IDC_COMBO_FILE2", index);
    ShowColumnsOf(1, Selected("IDC_COMBO_COL2"));
    ResetList();
}

// ---- enabling and commands --------------------------------------------------------------------

bool OVJoinCsvDialog::IsSplitKind() const
{
    return IsSplitIndex(Where());
}

void OVJoinCsvDialog::ShowHide()
{
    const int32_t m = Where();
    // The fuzzy tick is cleared for the kinds without fuzzy search. Index 1, the simple merge, is
    // left out: its box is only disabled below, so the tick is still there when the user goes back
    // to another kind. This runs first because the options button further down depends on the
    // tick.
    if (!(m == 0 || m == 1 || (m >= 5 && m <= 8)))
        SetOn(*this, "IDC_FUZZY", false);
    for (const char* id : {"IDC_COMBO_COL1", "IDC_COMBO_COL2", "IDC_UNIQUE_KEY1", "IDC_UNIQUE_KEY2", "IDC_INCLUDE_ALL1",
                           "IDC_INCLUDE_ALL2", "IDC_IGNORE_HEADINGS_1", "IDC_IGNORE_HEADINGS_2", "IDC_CASE"})
        SetEnabled(id, m != 1);
    const bool fuzzy = m == 0 || (m >= 5 && m <= 8);
    SetEnabled("IDC_FUZZY", fuzzy);
    SetEnabled("IDC_FUZZY_OPTIONS", fuzzy && On(*this, "IDC_FUZZY"));
    const bool split = IsSplitIndex(m);
    SetEnabled("IDC_SEP", split);
    SetEnabled("IDC_ENABLE_LIMIT", split);
    SetEnabled("IDC_LIMIT", split && On(*this, "IDC_ENABLE_LIMIT"));
    SetEnabled("IDC_SPIN_LIMIT", split && On(*this, "IDC_ENABLE_LIMIT"));

    ShowColumnListBoxes(*this, *m_list, SelectedRows(), RowCombine, RowCoalesce);

    // The separator and the limit count only for a split kind; with any other kind, leftover text
    // in those disabled fields does not block OK.
    bool ok = DocumentOf(0) && DocumentOf(1);
    if (ok && split) {
        const std::u16string typed = Utf8ToU16(Text("IDC_SEP"));
        ok = !typed.empty() && OVSeparatorUsable(UnescapeString(typed.c_str(), true)) && LimitUsable();
    }
    SetEnabled("IDOK", ok);
}

// Handles a control whose value has already changed. The file pop-ups return early because
// ResetList has run ShowHide, and a fuzzy tick waiting for its answer returns early because
// ShowHide runs with the answer.
void OVJoinCsvDialog::DialogCommand(const std::string& id)
{
    if (id == "IDC_COMBO_FILE1" || id == "IDC_COMBO_FILE2") {
        const int side = id == "IDC_COMBO_FILE2" ? 1 : 0;
        // The present key index is passed along, so the choice stays at the same position in the
        // new document where it has that many columns.
        ShowColumnsOf(side, Selected(side ? "IDC_COMBO_COL2" : "IDC_COMBO_COL1"));
        ResetList();
        return;
    }
    if (id == "IDC_FUZZY" && On(*this, "IDC_FUZZY") && turnOnFuzzy) {
        // The sheet decides; the boxes are refreshed once it has answered.
        std::weak_ptr<int> alive = m_alive;
        // The answer may come after the dialog is gone, so the weak pointer is tested before this
        // is touched. changedLater reports the change, since DialogCommand may have returned long
        // before.
        turnOnFuzzy([this, alive](bool on) {
            if (alive.expired())
                return;
            if (!on)
                SetOn(*this, "IDC_FUZZY", false);
            ShowHide();
            if (changedLater)
                changedLater();
        });
        return;
    }
    if (id == "IDC_ENABLE_ALL") {
        // A negative check state is made 1 before it is applied, so the rows are set to a definite
        // on or off.
        if (Check(id) < 0)
            SetCheck(id, 1);
        m_list->List().checks = OVChecksOfEnableAll(Check(id), m_list->Cols().size());
    } else if (id == "IDC_COMBINE") {
        if (Check(id) < 0)
            SetCheck(id, 1);
        SetRowFlag(RowCombine, Check(id) > 0);
    } else if (id == "IDC_CONCAT" || id == "IDC_COALESCE") {
        // Both radio buttons write the same bit: IDC_COALESCE sets it in the selected rows and
        // IDC_CONCAT clears it.
        SetRowFlag(RowCoalesce, id == "IDC_COALESCE");
    } else if (id == "IDC_FUZZY_OPTIONS") {
        if (fuzzyOptions)
            fuzzyOptions();
    } else if (id == "IDC_EXPORT") {
        if (exportMacro)
            exportMacro();
    } else if (id == "IDC_UP" || id == "IDC_DOWN" || id == "IDC_TOP" || id == "IDC_BOTTOM") {
        MoveSelected(id);
    }
    ShowHide();
}

// ---- OK and the macro text --------------------------------------------------------------------

bool OVJoinCsvDialog::LimitUsable()
{
    // A limit below 1 (0, a negative, not a number) makes no sense and is refused, not
    // brought to 1 without a word; one above the stepper's range is brought to `MaxLimit`
    // when OK runs (a million pieces is in effect no limit), the typed value stored.
    if (!On(*this, "IDC_ENABLE_LIMIT"))
        return true;
    return OVFieldInteger(Text("IDC_LIMIT")) >= 1;
}

// All checks come before the first assignment, so a refused OK leaves the results of an earlier
// one and the stored settings as they were.
bool OVJoinCsvDialog::DialogOK()
{
    const COVJoinCandidate* one = DocumentOf(0);
    const COVJoinCandidate* two = DocumentOf(1);
    const std::u16string typed = Utf8ToU16(Text("IDC_SEP"));
    const std::u16string separator = UnescapeString(typed.c_str(), true);
    // A split kind's separator that resolves to nothing or holds U+0000 would split at
    // nothing or at its part before that character alone: OK is refused, as the disabled
    // button refuses it (the macro export runs OK without the button).
    const bool split = IsSplitIndex(Where());
    if (!one || !two || (split && (!OVSeparatorUsable(separator) || !LimitUsable()))) {
        OVBeep(RefusedBeep);
        return false;
    }
    // The candidates are copied with their owners, so a later change of the pop-ups does not alter
    // what this OK returned.
    m_document1 = *one;
    m_document2 = *two;
    m_key1 = Selected("IDC_COMBO_COL1");
    m_key2 = Selected("IDC_COMBO_COL2");
    // The word is assigned, not added to, so options from an earlier OK do not linger. A ticked
    // box counts here even while it is disabled.
    m_flags = KindBits(Where());
    for (const CFlagBox& box : FlagBoxes)
        if (On(*this, box.id))
            m_flags |= box.bit;
    // A kind that does not split leaves its separator unused: one holding U+0000, which the
    // setting could not give back whole, is not stored, and the stored one stays (the
    // separator the dialog shows when it opens again, and the one the macro names).
    const bool keep = split || separator.find(u'\0') == std::u16string::npos;
    m_separator = keep ? separator : Utf8ToU16(Defaults().String("OVJoinCsvSeparator").value_or(";"));
    const int64_t limitTyped = OVFieldInteger(Text("IDC_LIMIT"));
    // 0 stands for no limit option. The lower bound still matters for a kind that does not split,
    // whose limit was not checked: with the option on, a typed -3 becomes 1.
    m_limit = (m_flags & JoinEnableLimit) ? int32_t(std::clamp<int64_t>(limitTyped, 1, MaxLimit)) : 0;
    m_columns.clear();
    const COVCsvList& list = m_list->List();
    // Rows without a tick are kept in m_columns too, only without JoinColumnOutput. The row flags
    // go in unchanged, so RowSecond, RowCombine and RowCoalesce must agree with the JoinColumn
    // bits that the macro text tests.
    for (size_t r = 0; r < m_list->Cols().size(); ++r) {
        uint32_t flags = m_list->Flags()[r];
        // The first row has no column before it to combine with. Only the copy loses the bits; the
        // list keeps them, so they count again once the row is moved down.
        if (r == 0)
            flags &= ~(RowCombine | RowCoalesce);
        // The ticks may be fewer than the rows; a row without an entry counts as not included.
        if (r < list.checks.size() && list.checks[r] > 0)
            flags |= JoinColumnOutput;
        m_columns.push_back({m_list->Cols()[r], flags});
    }
    Defaults().SetInt("OVJoinCsvFlags", int64_t(m_flags));
    if (keep)
        Defaults().SetString("OVJoinCsvSeparator", U16ToUtf8(m_separator));
    // For a document without headings -1 is stored, which the next opening turns into the first
    // column if there is one.
    Defaults().SetInt("OVJoinCsvColumn1", m_key1);
    Defaults().SetInt("OVJoinCsvColumn2", m_key2);
    Defaults().SetInt("OVJoinCsvLimit", limitTyped);
    return true;
}

// Asking for the text is a full OK: it stores the settings, replaces the results and beeps when
// the values are refused.
std::optional<std::u16string> OVJoinCsvDialog::MacroText(bool javaScript)
{
    if (!DialogOK())
        return std::nullopt;
    const bool same = m_document1->id == m_document2->id && m_document1->core == m_document2->core;
    // The heading counts let the macro text leave the end of a range open when it reaches a
    // document's last column.
    const int64_t count1 = int64_t(m_headings[0].size());
    const int64_t count2 = int64_t(m_headings[same ? 0 : 1].size());
    return OVJoinMacroText(m_document1->MacroName(), m_key1, count1, m_document2->MacroName(), m_key2, count2, m_columns,
                           m_flags, m_separator, m_limit, javaScript);
}
