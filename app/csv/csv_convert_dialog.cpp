// The width conversion's dialog (see csv_convert_dialog.h).

#include "app/csv/csv_convert_dialog.h"

#include "app/csv/detail/dialog_parts.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/runtime/host/width/full_half_rows.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <numeric>

using namespace ov::csvparts;

namespace {

// Drives the width conversion dialog from a private copy of the built-in table, whose m_abRow
// bytes say which rows are on. Search, sorting and options only decide how rows are shown: m_order
// holds the table rows in sort order, and m_shown the part of them that matches the search, so a
// list position must go through m_shown to reach its table row. Edits write to the table first,
// then ShowChars rebuilds the list and ends in ShowKinds, which derives the boxes from the table
// again. DialogOK turns the final state into the flags word and the saved defaults.
constexpr char ZenToHanKey[] = "OVConvertZenToHan";
constexpr char KindsKey[] = "OVConvertKinds";
constexpr char CustomCharsKey[] = "OVConvertCustomChars";
// Sorting, kind counts and kind commands all cover table rows 0 to 199, so this must not exceed
// the rows in aFullHalf.
constexpr int ListedRows = 200;
constexpr size_t MaxNameUnits = 519;

constexpr CControl ConvertControls[] = {
    {"IDC_ZEN_TO_HAN", OVControlKind::Radio, 301}, {"IDC_HAN_TO_ZEN", OVControlKind::Radio, 301},
    {"IDC_SEL", OVControlKind::Radio, 302},        {"IDC_ALL", OVControlKind::Radio, 302},
    {"IDC_KATA", OVControlKind::Check},            {"IDC_KANA_MARK", OVControlKind::Check},
    {"IDC_ALPHANUMERIC", OVControlKind::Check},    {"IDC_MARK", OVControlKind::Check},
    {"IDC_SPACE", OVControlKind::Check},           {"IDC_ENABLE_ALL", OVControlKind::Check},
    {"IDC_SEARCH", OVControlKind::Edit},           {"IDC_LIST_CHAR", OVControlKind::ListView},
    {"IDC_LIST_OPTION", OVControlKind::ListView},  {"IDC_DEFAULT", OVControlKind::Button},
    {"IDOK", OVControlKind::Button},               {"IDCANCEL", OVControlKind::Button},
};

/// The option pairs: the half-width and the full-width partner of yen, won, apostrophe and
/// quotation.
constexpr char16_t OptionPairs[4][2] = {{u'\\', 0xFFE5}, {u'\\', 0xFFE6}, {u'\'', 0x2019}, {u'"', 0x201D}};

std::string Utf8Of(char16_t a, char16_t b = 0)
{
    std::u16string s(1, a);
    if (b)
        s.push_back(b);
    return U16ToUtf8(s);
}

// Both the search text and the cells pass through this before comparison, which makes the search
// ignore case.
std::string Folded(std::string_view text)
{
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    s.foldCase();
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace

OVConvertDialog::OVConvertDialog(const OVDialogTemplate* dialog, bool selection)
{
    CopyControls(dialog, *this);
    AddMissing(*this, ConvertControls);
    // A table of its own: the default lists, every row on, the saved options' bytes.
    m_table = std::make_unique<CFullHalfCore>(OVFullHalfBuiltInTable());
    OVLoadFullHalfOptions(m_options);
    OVSetFullHalfOptionBytes(*m_table, m_options);
    m_halfToFullOnly = TitleOf(776, "Half-width to full-width only");
    // ShowChars walks m_order, so the order has to exist before the first fill at the end of the
    // constructor.
    SortRowsByColumn(0);

    OVUserDefaults& defaults = Defaults();
    const std::string custom = defaults.String(CustomCharsKey).value_or("");
    // Saved characters win over saved kinds, because a mixed choice cannot be expressed by kind
    // bits. With neither key stored, all kinds are on.
    if (!custom.empty())
        OVFullHalfEnableChars(*m_table, Utf8ToU16(custom));
    else
        OVFullHalfEnableKinds(*m_table, uint32_t(defaults.Int(KindsKey).value_or(FullHalfAllKinds)));

    const bool zenToHan = defaults.Bool(ZenToHanKey).value_or(false);
    SetOn(*this, "IDC_ZEN_TO_HAN", zenToHan);
    SetOn(*this, "IDC_HAN_TO_ZEN", !zenToHan);
    SetOn(*this, "IDC_SEL", selection);
    SetOn(*this, "IDC_ALL", !selection);
    // Without a selection the scope falls to the whole document and the selection button cannot be
    // chosen.
    SetEnabled("IDC_SEL", selection);

    m_placeholder = TitleOf(1042, "Search");
    m_chars.title = TitleOf(803, "Half-width");
    m_chars.moreTitles = {TitleOf(796, "Full-width")};
    m_chars.widths = {50, 50};
    m_chars.checkable = true;
    m_chars.sortColumn = 0;
    m_optionList.title = TitleOf(495, "Options");
    m_optionList.checkable = true;
    ShowOptions();
    ShowChars();
}

std::shared_ptr<OVConvertDialog> OVConvertDialog::Make(bool selection)
{
    return MakeFrom<OVConvertDialog>("IDD_CONVERT", selection);
}

COVCsvList* OVConvertDialog::List(std::string_view id)
{
    if (id == "IDC_LIST_CHAR")
        return &m_chars;
    if (id == "IDC_LIST_OPTION")
        return &m_optionList;
    return nullptr;
}

// ---- cells ----------------------------------------------------------------------------------------

const std::string& OVConvertDialog::NameOf(char16_t c) const
{
    // Empty results are cached too, so a character without a name is looked up once. The returned
    // reference stays valid while more names are added, since an unordered_map does not move its
    // elements on rehash.
    auto it = m_names.find(c);
    if (it != m_names.end())
        return it->second;
    char buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_charName(c, U_UNICODE_CHAR_NAME, buffer, int32_t(sizeof buffer), &status);
    std::string name = U_SUCCESS(status) && n > 0 ? std::string(buffer, size_t(std::min<int32_t>(n, int32_t(sizeof buffer) - 1))) : "";
    return m_names.emplace(c, std::move(name)).first->second;
}

std::string OVConvertDialog::NamesOf(char16_t a, char16_t b) const
{
    // A character without a name is left out; the names are ASCII, a byte a unit.
    std::string names;
    for (const char16_t c : {a, b}) {
        if (!c || NameOf(c).empty())
            continue;
        if (!names.empty())
            names += ", ";
        names += NameOf(c);
    }
    // The cut counts bytes, which cannot split a character here because the names are ASCII.
    if (names.size() > MaxNameUnits)
        names.resize(MaxNameUnits);
    return names;
}

std::string OVConvertDialog::CodePointCell(char16_t c)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(c));
    return buffer;
}

// Joins code point, character and name, so a search can match any of them: for the letter A the
// cell reads "U+0041  A  (LATIN CAPITAL LETTER A)". A mark of 0 is left out, and note allows the
// suffix that depends on the yen and won options.
std::string OVConvertDialog::HalfCellOf(char16_t half, char16_t mark, bool note) const
{
    std::string cell = CodePointCell(half);
    if (mark)
        cell += " " + CodePointCell(mark);
    cell += "  " + Utf8Of(half, mark) + "  (" + NamesOf(half, mark) + ")";
    if (note && ((half == 0x00A5 && m_options[FullHalfOptionYen]) || (half == 0x20A9 && m_options[FullHalfOptionWon])))
        cell += " [" + m_halfToFullOnly + "]";
    return cell;
}

std::string OVConvertDialog::HalfCell(int row) const
{
    return HalfCellOf(aFullHalf[row].wHalf, aFullHalf[row].wMark, true);
}

std::string OVConvertDialog::FullCell(int row) const
{
    // The options replace only what is displayed; the table row keeps its own wFull. With the yen
    // option on, a row holding U+FF3C is shown as U+FFE5, and yen is tested before won.
    char16_t shown = aFullHalf[row].wFull;
    if (shown == 0xFF02 && m_options[FullHalfOptionQuotation])
        shown = 0x201D;
    else if (shown == 0xFF07 && m_options[FullHalfOptionApostrophe])
        shown = 0x2019;
    else if (shown == 0xFF3C && m_options[FullHalfOptionYen])
        shown = 0xFFE5;
    else if (shown == 0xFF3C && m_options[FullHalfOptionWon])
        shown = 0xFFE6;
    return CodePointCell(shown) + "  " + Utf8Of(shown) + "  (" + NamesOf(shown, 0) + ")";
}

// ---- the lists ----------------------------------------------------------------------------------

void OVConvertDialog::SortRowsByColumn(int64_t column)
{
    m_sortColumn = column;
    m_order.resize(ListedRows);
    // Restarting from table order makes the stable sort independent of the previous one: rows with
    // equal keys always appear in table order.
    std::iota(m_order.begin(), m_order.end(), 0);
    std::stable_sort(m_order.begin(), m_order.end(), [column](int32_t a, int32_t b) {
        const FULL_HALF_ITEM& x = aFullHalf[a];
        const FULL_HALF_ITEM& y = aFullHalf[b];
        if (column == 1)
            return x.wFull < y.wFull;
        return x.wHalf != y.wHalf ? x.wHalf < y.wHalf : x.wMark < y.wMark;
    });
}

void OVConvertDialog::ShowChars()
{
    const std::string search = Folded(Text("IDC_SEARCH"));
    m_shown.clear();
    std::vector<std::string> rows;
    std::vector<std::vector<std::string>> more;
    std::vector<int8_t> checks;
    for (const int32_t row : m_order) {
        std::string half = HalfCell(row);
        std::string full = FullCell(row);
        // A row stays when either cell contains the folded search text; an empty search keeps
        // every row.
        if (!search.empty() && Folded(half).find(search) == std::string::npos && Folded(full).find(search) == std::string::npos)
            continue;
        m_shown.push_back(row);
        rows.push_back(std::move(half));
        more.push_back({std::move(full)});
        checks.push_back(int8_t(m_table->m_abRow[row] ? 1 : 0));
    }
    // While this is set, CharsChanged ignores notifications, so a half-filled list cannot be
    // written back into the table.
    m_bFilling = true;
    const int64_t selected = m_chars.selection.First();
    m_chars.rows = std::move(rows);
    m_chars.moreCells = std::move(more);
    m_chars.checks = std::move(checks);
    m_chars.selection.Clear();
    // The selection keeps its position, not its row, and is pulled back to the last row when the
    // list gets shorter: position 7 with 3 rows left becomes 2.
    if (selected >= 0 && !m_shown.empty())
        m_chars.selection.Add(std::min<int64_t>(selected, int64_t(m_shown.size()) - 1));
    ++m_chars.generation;
    m_bFilling = false;
    // This must follow the new checks, because ShowKinds reads them for the IDC_ENABLE_ALL box.
    ShowKinds();
}

void OVConvertDialog::ShowKinds()
{
    for (size_t i = 0; i < std::size(KindBoxes); ++i) {
        // Kind boxes count all listed table rows, even those the search hides: 10 of 10 on gives
        // 1, none gives 0, and 3 of 10 gives -1 for mixed. IDC_ENABLE_ALL looks at the shown rows
        // only.
        size_t on = 0, all = 0;
        for (int row = 0; row < ListedRows; ++row)
            if (OVFullHalfKindBit(aFullHalf[row].nKind) == KindBits[i]) {
                ++all;
                on += m_table->m_abRow[row] ? 1 : 0;
            }
        SetCheck(KindBoxes[i], on == all ? 1 : on == 0 ? 0 : -1);
    }
    SetCheck("IDC_ENABLE_ALL", OVShowEnableAll(m_chars.checks));
}

void OVConvertDialog::ShowOptions()
{
    m_bFilling = true;
    m_optionList.rows.clear();
    for (const auto& pair : OptionPairs)
        m_optionList.rows.push_back(HalfCellOf(pair[0], 0, false) + " <=> " + CodePointCell(pair[1]) + "  " +
                                    Utf8Of(pair[1]) + "  (" + NamesOf(pair[1], 0) + ")");
    m_optionList.checks.assign(std::begin(m_options), std::end(m_options));
    COVIndexSet enabled = COVIndexSet::Range(0, 4);
    // Yen excludes won, so the won row cannot be ticked while yen is on.
    if (m_options[FullHalfOptionYen])
        enabled.Remove(FullHalfOptionWon);
    m_optionList.enabledRows = enabled;
    ++m_optionList.generation;
    m_bFilling = false;
}

void OVConvertDialog::HeaderClicked(int64_t column)
{
    if (column < 0 || column > 1 || column == m_sortColumn)
        return;
    // ShowChars would keep only the list position, so the table row behind it is noted first and
    // looked up again after sorting.
    const int64_t selected = m_chars.selection.First();
    const int32_t noted = selected >= 0 && selected < int64_t(m_shown.size()) ? m_shown[size_t(selected)] : -1;
    SortRowsByColumn(column);
    m_chars.sortColumn = column;
    ShowChars();
    if (noted >= 0) {
        const auto it = std::find(m_shown.begin(), m_shown.end(), noted);
        if (it != m_shown.end())
            m_chars.selection = COVIndexSet{int64_t(it - m_shown.begin())};
    }
}

void OVConvertDialog::CharsChanged()
{
    if (m_bFilling)
        return;
    // Position i of the list belongs to table row m_shown[i]; rows hidden by the search are not
    // reached and keep their state.
    for (size_t i = 0; i < m_shown.size() && i < m_chars.checks.size(); ++i)
        m_table->m_abRow[m_shown[i]] = m_chars.checks[i] > 0 ? 1 : 0;
    ShowKinds();
}

void OVConvertDialog::OptionsChanged()
{
    if (m_bFilling)
        return;
    for (size_t i = 0; i < 4 && i < m_optionList.checks.size(); ++i)
        m_options[i] = m_optionList.checks[i] > 0 ? 1 : 0;
    // When both arrive ticked, yen stays and won is cleared before the table or the lists see the
    // options.
    if (m_options[FullHalfOptionYen])
        m_options[FullHalfOptionWon] = 0;
    OVSetFullHalfOptionBytes(*m_table, m_options);
    ShowOptions();
    // The character cells depend on the options, so they are rebuilt as well, which also applies
    // the search to the new text.
    ShowChars();
}

void OVConvertDialog::ListChanged(std::string_view id)
{
    if (id == "IDC_LIST_CHAR")
        CharsChanged();
    else if (id == "IDC_LIST_OPTION")
        OptionsChanged();
}

void OVConvertDialog::TextChanged(std::string_view id)
{
    if (id == "IDC_SEARCH")
        ShowChars();
}

void OVConvertDialog::ListHeaderClicked(std::string_view id, int64_t column)
{
    if (id == "IDC_LIST_CHAR")
        HeaderClicked(column);
}

// ---- commands and OK ------------------------------------------------------------------------------

void OVConvertDialog::DialogCommand(const std::string& id)
{
    for (size_t i = 0; i < std::size(KindBoxes); ++i) {
        if (id != KindBoxes[i])
            continue;
        // A box left in the mixed state counts as on, so the command switches the whole kind on.
        if (Check(id) < 0)
            SetCheck(id, 1);
        const uint8_t on = Check(id) > 0 ? 1 : 0;
        for (int row = 0; row < ListedRows; ++row)
            if (OVFullHalfKindBit(aFullHalf[row].nKind) == KindBits[i])
                m_table->m_abRow[row] = on;
        // Rows of this kind change even when the search hides them; the refill then brings ticks
        // and boxes into line with the table.
        ShowChars();
        return;
    }
    if (id == "IDC_ENABLE_ALL") {
        if (Check(id) < 0)
            SetCheck(id, 1);
        const uint8_t on = Check(id) > 0 ? 1 : 0;
        // Rows the search hides keep theirs.
        for (const int32_t row : m_shown)
            m_table->m_abRow[row] = on;
        ShowChars();
    } else if (id == "IDC_DEFAULT") {
        // The pairing options reach the user defaults only through this command; DialogOK puts
        // them in the flags word without saving them.
        OVStoreFullHalfOptions(Defaults(), m_options);
    }
}

bool OVConvertDialog::DialogOK()
{
    OVUserDefaults& defaults = Defaults();
    const bool zenToHan = On(*this, "IDC_ZEN_TO_HAN");
    uint32_t flags = zenToHan ? FullHalfToHalf : FullHalfToFull;
    defaults.SetBool(ZenToHanKey, zenToHan);
    if (!On(*this, "IDC_SEL"))
        flags |= FullHalfWholeDocument;
    // One partly ticked kind is enough to save the choice character by character instead of as
    // kind bits.
    const bool mixed = std::any_of(std::begin(KindBoxes), std::end(KindBoxes), [this](const char* box) { return Check(box) < 0; });
    if (mixed) {
        defaults.SetString(CustomCharsKey, U16ToUtf8(OVFullHalfCustomChars(*m_table)));
        flags |= FullHalfCustom;
    } else {
        uint32_t kinds = 0;
        for (size_t i = 0; i < std::size(KindBoxes); ++i)
            if (On(*this, KindBoxes[i]))
                kinds |= KindBits[i];
        flags |= kinds;
        defaults.SetInt(KindsKey, kinds);
        // The constructor prefers this key, so leaving it would make the next dialog ignore the
        // kinds just saved.
        defaults.Remove(CustomCharsKey);
    }
    flags |= OVFullHalfOptionFlagsOf(m_options);
    // Flags() gives 0 until this point, so it is meaningful only after OK.
    m_flags = flags;
    return true;
}
