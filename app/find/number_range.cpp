/*
 * Keeps the number range sheet as a set of named controls and converts between them and a range
 * expression. Init parses the starting text into the controls, ShowHide recomputes what is enabled
 * after a change, and Range builds the expression anew from the controls, so no separate copy of
 * the fields can go stale. The characters in m_loc serve both reading and writing and must be set
 * before either. BeginSheetForWindow hands the sheet to an installed presenter and reports the
 * outcome through a completion.
 */
#include "app/find/number_range.h"

#include "app/find/detail/sheet_controls.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"
#include "core/runtime/config/date_format.h"
#include "core/runtime/host/locale/locale.h"

#include <algorithm>

namespace {

// The stored flag is the negation of what ShowsDialog answers, so a user who has never set it gets
// the sheet.
constexpr const char* SkipKey = "OVSkipNumRange";
constexpr int RefusedBeep = 2;
/// The room for the default date format (and for a formatted date).
constexpr int DateUnits = 260;

constexpr CSheetControl Controls[] = {
    {"IDC_INT_ONLY", OVControlKind::Radio, 201},
    {"IDC_DECIMAL", OVControlKind::Radio, 201},
    {"IDC_IP", OVControlKind::Radio, 201},
    {"IDC_DATES_ONLY", OVControlKind::Radio, 201},
    {"IDC_EDIT_MIN", OVControlKind::Edit, 0},
    {"IDC_INCLUDE_MIN", OVControlKind::Check, 0},
    {"IDC_EDIT_MAX", OVControlKind::Edit, 0},
    {"IDC_INCLUDE_MAX", OVControlKind::Check, 0},
    {"IDC_IP_CIDR", OVControlKind::Check, 0},
    {"IDC_EDIT_IP", OVControlKind::Edit, 0},
    {"IDC_MULTIPLES", OVControlKind::Check, 0},
    {"IDC_EDIT_MULTIPLE", OVControlKind::Edit, 0},
    {"IDC_EDIT_PREFIX", OVControlKind::Edit, 0},
    {"IDC_EDIT_SUFFIX", OVControlKind::Edit, 0},
    {"IDC_USE_DEF_POINT", OVControlKind::Check, 0},
    {"IDC_COMBO_POINT", OVControlKind::Edit, 0},
    {"IDC_INVALID_POINT", OVControlKind::Label, 0},
    {"IDC_USE_DEF_DATE", OVControlKind::Check, 0},
    {"IDC_COMBO_DATE", OVControlKind::Edit, 0},
    {"IDC_BROWSE_DATE", OVControlKind::Button, 0},
    {"IDC_INVALID_DATE", OVControlKind::Label, 0},
    {"IDC_DATE_EXAMPLE", OVControlKind::Label, 0},
    {"IDC_DONT_SHOW_AGAIN", OVControlKind::Check, 0},
    {"IDC_CUSTOMIZE_SORT", OVControlKind::Button, 0},
    {"IDOK", OVControlKind::Button, 0},
    {"IDCANCEL", OVControlKind::Button, 0},
};
// Indexed by ENumRangeMode, so the order must follow its values: entry 2, "IDC_IP", is
// NumRangeAddresses. Init ticks the radios through this table, while Mode reads them by name.
constexpr const char* ModeRadios[] = {"IDC_INT_ONLY", "IDC_DECIMAL", "IDC_IP", "IDC_DATES_ONLY"};

std::u16string U16(const std::string& text)
{
    return Utf8ToU16(text);
}

// A local static is built at the first call, so SetPresenter works however early it is called.
// Until then both functions are empty, which BeginSheetForWindow tests for.
OVNumberRange::CPresenter& Presenter()
{
    static OVNumberRange::CPresenter presenter;
    return presenter;
}

}  // namespace

OVNumberRangeDialog::OVNumberRangeDialog(const OVDialogTemplate& dialog, const std::u16string& range) : COVDialogModel(dialog)
{
    Init(range);
}

OVNumberRangeDialog::OVNumberRangeDialog(const std::u16string& range)
{
    Init(range);
}

std::shared_ptr<OVNumberRangeDialog> OVNumberRangeDialog::Make(const std::u16string& range)
{
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed("IDD_NUMBER_RANGE");
    if (!dialog)
        return nullptr;
    return std::make_shared<OVNumberRangeDialog>(*dialog, range);
}

// Writes the defaults first and lets a parsed range replace them, so text that does not parse
// leaves a usable sheet for an open integer range with both bounds included.
void OVNumberRangeDialog::Init(const std::u16string& range)
{
    // Comes before the other steps because they address controls by id, and the constructor
    // without a template may start with none of them.
    AddMissingControls(*this, Controls);
    // The example label's own words, before the sheet writes the date after them.
    m_sExampleLabel = Text("IDC_DATE_EXAMPLE");
    // Needed before the parse below and before ShowHide, whose call to Range reads the same two
    // characters.
    m_loc = BasicNumberLocale();
    SetCheck("IDC_INT_ONLY", 1);
    for (const char* id : {"IDC_DECIMAL", "IDC_IP", "IDC_DATES_ONLY"})
        SetCheck(id, 0);
    SetCheck("IDC_INCLUDE_MIN", 1);
    SetCheck("IDC_INCLUDE_MAX", 1);
    SetCheck("IDC_DONT_SHOW_AGAIN", OVNumberRange::ShowsDialog() ? 0 : 1);
    SetVisible("IDC_CUSTOMIZE_SORT", false);
    SetVisible("IDC_INVALID_POINT", false);
    SetVisible("IDC_INVALID_DATE", false);

    NumRangeParts parts;
    // Empty text skips the parser and counts as not parsed, so the default date format and decimal
    // point are chosen further down.
    const bool parsed = !range.empty() && NumRangeToParts(range, m_loc.m_wchDec, m_loc.m_wchThousand, parts);
    if (parsed) {
        // Writes all four radios, so the default tick on integers goes away: mode 2 gives 0, 0, 1,
        // 0.
        for (int32_t i = 0; i < 4; ++i)
            SetCheck(ModeRadios[i], parts.mode == i ? 1 : 0);
        SetText("IDC_EDIT_MIN", U16ToUtf8(parts.min));
        SetText("IDC_EDIT_MAX", U16ToUtf8(parts.max));
        SetText("IDC_EDIT_IP", U16ToUtf8(parts.ip));
        SetText("IDC_EDIT_MULTIPLE", U16ToUtf8(parts.multiple));
        SetText("IDC_EDIT_PREFIX", U16ToUtf8(parts.prefix));
        SetText("IDC_EDIT_SUFFIX", U16ToUtf8(parts.suffix));
        SetCheck("IDC_INCLUDE_MIN", parts.includeMin ? 1 : 0);
        SetCheck("IDC_INCLUDE_MAX", parts.includeMax ? 1 : 0);
        SetCheck("IDC_IP_CIDR", parts.cidr ? 1 : 0);
        SetCheck("IDC_MULTIPLES", parts.multiples ? 1 : 0);
    }
    std::u16string format;
    // A custom format is taken over only from a date range that names one. In the other cases the
    // field shows the default format with its box ticked, which gives the user a text to start
    // from after unticking it.
    if (parsed && parts.mode == NumRangeDates && !parts.dateFormat.empty()) {
        format = parts.dateFormat;
        SetCheck("IDC_USE_DEF_DATE", 0);
    } else {
        // The zeroed buffer keeps format an empty string if nothing is written into it.
        char16_t buffer[DateUnits] = {};
        CDateFormat::GetDefString(buffer, DateUnits);
        format = buffer;
        SetCheck("IDC_USE_DEF_DATE", 1);
    }
    std::u16string point;
    // The same choice as for the date: a custom point counts only for decimals, otherwise the
    // locale's decimal character is shown and the default box ticked.
    if (!parsed || parts.mode != NumRangeDecimals || parts.point.empty()) {
        point = std::u16string(1, m_loc.m_wchDec);
        SetCheck("IDC_USE_DEF_POINT", 1);
    } else {
        point = parts.point;
        SetCheck("IDC_USE_DEF_POINT", 0);
    }
    SetText("IDC_COMBO_DATE", U16ToUtf8(format));
    SetText("IDC_COMBO_POINT", U16ToUtf8(point));
    // Last, because it derives the enabled states, OK and the date example from the values written
    // above.
    ShowHide();
}

// Integers is the fallback, so a mode comes out even when no radio is ticked. Should several be
// ticked, the first test that holds wins.
int32_t OVNumberRangeDialog::Mode() const
{
    if (Check("IDC_DECIMAL") > 0)
        return NumRangeDecimals;
    if (Check("IDC_IP") > 0)
        return NumRangeAddresses;
    if (Check("IDC_DATES_ONLY") > 0)
        return NumRangeDates;
    return NumRangeIntegers;
}

// Copies the fields whether or not they are enabled. The mode and the flags travel with them: a
// custom point left in its field is still passed on while useDefaultPoint is true. A check counts
// as on only above zero.
NumRangeParts OVNumberRangeDialog::PartsOfControls() const
{
    NumRangeParts parts;
    parts.mode = Mode();
    parts.cidr = Check("IDC_IP_CIDR") > 0;
    parts.includeMin = Check("IDC_INCLUDE_MIN") > 0;
    parts.includeMax = Check("IDC_INCLUDE_MAX") > 0;
    parts.multiples = Check("IDC_MULTIPLES") > 0;
    parts.useDefaultPoint = Check("IDC_USE_DEF_POINT") > 0;
    parts.useDefaultDate = Check("IDC_USE_DEF_DATE") > 0;
    parts.min = U16(Text("IDC_EDIT_MIN"));
    parts.max = U16(Text("IDC_EDIT_MAX"));
    parts.ip = U16(Text("IDC_EDIT_IP"));
    parts.multiple = U16(Text("IDC_EDIT_MULTIPLE"));
    parts.point = U16(Text("IDC_COMBO_POINT"));
    parts.dateFormat = U16(Text("IDC_COMBO_DATE"));
    parts.prefix = U16(Text("IDC_EDIT_PREFIX"));
    parts.suffix = U16(Text("IDC_EDIT_SUFFIX"));
    return parts;
}

// Not const, because it also updates the two reason labels. Both are hidden first so that a reason
// from an earlier call does not linger; a plain NumRangeInvalid returns none with neither label
// shown.
std::optional<std::u16string> OVNumberRangeDialog::Range()
{
    SetVisible("IDC_INVALID_POINT", false);
    SetVisible("IDC_INVALID_DATE", false);
    CDateFormats formats;
    std::u16string out;
    const int32_t result = NumRangeFromParts(PartsOfControls(), m_loc.m_wchDec, m_loc.m_wchThousand, formats, out);
    if (result == NumRangeInvalidDate)
        SetVisible("IDC_INVALID_DATE", true);
    else if (result == NumRangeInvalidPoint)
        SetVisible("IDC_INVALID_POINT", true);
    if (result != NumRangeValid)
        return std::nullopt;
    return out;
}

std::string OVNumberRangeDialog::DateExample() const
{
    std::u16string picture;
    if (Check("IDC_USE_DEF_DATE") <= 0) {
        const std::u16string formats = U16(Text("IDC_COMBO_DATE"));
        // The example uses the first format only: "d/M/yyyy|d-M-yyyy" gives "d/M/yyyy". Without a
        // "|" find returns npos and substr keeps the whole text.
        picture = formats.substr(0, formats.find(u'|'));
    }
    char16_t buffer[DateUnits] = {};
    // An empty picture, from the ticked default box or an empty field, is passed as null. A result
    // of zero or less gives an empty example.
    const int written = ov::FormatLocalDateTime(ov::GetLocalTimeNow(), true, picture.empty() ? nullptr : picture.c_str(), buffer,
                                                DateUnits);
    return written > 0 ? U16ToUtf8(buffer) : std::string();
}

// Holds no state between calls, so it has to run after whatever changes a control. It ends by
// trying the whole conversion, which also refreshes the invalid-point and invalid-date labels.
void OVNumberRangeDialog::ShowHide()
{
    const int32_t mode = Mode();
    const bool cidr = Check("IDC_IP_CIDR") > 0;
    // The address field and the bounds exclude each other: with addresses and the CIDR box ticked,
    // "IDC_EDIT_IP" is enabled and the four bound controls are not. A CIDR tick left over in
    // another mode has no effect here.
    const bool cidrRange = mode == NumRangeAddresses && cidr;
    SetEnabled("IDC_IP_CIDR", mode == NumRangeAddresses);
    SetEnabled("IDC_EDIT_IP", cidrRange);
    for (const char* id : {"IDC_EDIT_MIN", "IDC_EDIT_MAX", "IDC_INCLUDE_MIN", "IDC_INCLUDE_MAX"})
        SetEnabled(id, !cidrRange);
    const bool numbers = mode == NumRangeIntegers || mode == NumRangeDecimals;
    SetEnabled("IDC_MULTIPLES", numbers);
    SetEnabled("IDC_EDIT_MULTIPLE", numbers && Check("IDC_MULTIPLES") > 0);
    SetEnabled("IDC_USE_DEF_DATE", mode == NumRangeDates);
    const bool customDate = mode == NumRangeDates && Check("IDC_USE_DEF_DATE") <= 0;
    SetEnabled("IDC_COMBO_DATE", customDate);
    SetEnabled("IDC_BROWSE_DATE", customDate);
    SetEnabled("IDC_USE_DEF_POINT", mode == NumRangeDecimals);
    SetEnabled("IDC_COMBO_POINT", mode == NumRangeDecimals && Check("IDC_USE_DEF_POINT") <= 0);
    SetEnabled("IDOK", Range().has_value());
    if (Value("IDC_DATE_EXAMPLE")) {
        const std::string date = DateExample();
        // Built from the saved words, not from the label's current text, which would gain one more
        // date at each call.
        SetText("IDC_DATE_EXAMPLE", m_sExampleLabel.empty() ? date : m_sExampleLabel + " " + date);
    }
}

void OVNumberRangeDialog::AddressChanged()
{
    if (m_bInsideChange)
        return;
    // Writing the bounds may count as a change of text. While the flag is set a nested call
    // returns at once, so keep its reset on every way out of this block.
    m_bInsideChange = true;
    NumRangeParts parts;
    // Only an address with a prefix length gives the bounds; any other range leaves them.
    if (NumRangeToParts(U16(Text("IDC_EDIT_IP")), m_loc.m_wchDec, m_loc.m_wchThousand, parts) && parts.cidr
        && parts.mode == NumRangeAddresses) {
        SetText("IDC_EDIT_MIN", U16ToUtf8(parts.min));
        SetText("IDC_EDIT_MAX", U16ToUtf8(parts.max));
    }
    m_bInsideChange = false;
}

// The bounds are filled from the address before ShowHide, so that OK is judged on the new values.
void OVNumberRangeDialog::ControlTextDidChange(std::string_view id)
{
    if (id == "IDC_EDIT_IP")
        AddressChanged();
    ShowHide();
}

// An id other than "IDC_COMBO_DATE" is looked up in the decimal points. An item past the end of
// the list leaves the text as it is, but the states are still refreshed.
void OVNumberRangeDialog::ComboSelectionDidChange(std::string_view id, size_t item)
{
    const std::vector<std::string>& items = id == "IDC_COMBO_DATE" ? DateItems() : PointItems();
    if (item < items.size())
        SetText(id, items[item]);
    ShowHide();
}

void OVNumberRangeDialog::DialogCommand(const std::string&)
{
    // The date format button's menu is popped up by the toolkit side; its choice edits the
    // date field, which runs showHide through the field's change.
    ShowHide();
}

// Converts again instead of relying on the state of the OK button. The expression itself is not
// kept: callers fetch it with Range after OK.
bool OVNumberRangeDialog::DialogOK()
{
    if (!Range()) {
        OVBeep(RefusedBeep);
        return false;
    }
    // Stored only once the range is accepted, so a refused or cancelled sheet leaves the
    // preference alone.
    OVNumberRange::SetShowsDialog(Check("IDC_DONT_SHOW_AGAIN") <= 0);
    return true;
}

// Built once and kept for the life of the program, so the returned reference stays valid. An item
// with "|" sets several formats in one choice.
const std::vector<std::string>& OVNumberRangeDialog::DateItems()
{
    static const std::vector<std::string> items = {"d/M/yyyy",         "d-M-yyyy",
                                                   "M/d/yyyy",         "yyyy-MM-dd",
                                                   "HH:mm:ss",         "d/M/yyyy|d-M-yyyy|d.M.yyyy",
                                                   "d-M-yyyy|d-MMM-yyyy", "yyyy-MM-dd HH:mm:ss",
                                                   "yyyy-MM-dd HH:mm:ss|yyyy-MM-dd HH:mm"};
    return items;
}

const std::vector<std::string>& OVNumberRangeDialog::PointItems()
{
    static const std::vector<std::string> items = {".", ","};
    return items;
}

const std::vector<std::string>& OVNumberRangeDialog::ModelLabels()
{
    static const std::vector<std::string> labels = {"IDC_DATE_EXAMPLE"};
    return labels;
}

// ---- OVNumberRange -------------------------------------------------------------------------------

bool OVNumberRange::ShowsDialog()
{
    return !OVUserDefaults::Standard().Bool(SkipKey).value_or(false);
}

void OVNumberRange::SetShowsDialog(bool shows)
{
    OVUserDefaults::Standard().SetBool(SkipKey, !shows);
}

std::shared_ptr<OVNumberRangeDialog> OVNumberRange::DialogWithRange(const std::u16string& range)
{
    return OVNumberRangeDialog::Make(range);
}

// dynamic_cast gives null for a null pointer as well as for another kind of dialog, so both answer
// none.
std::optional<std::u16string> OVNumberRange::RangeOfDialog(COVDialogModel* object)
{
    auto* dialog = dynamic_cast<OVNumberRangeDialog*>(object);
    return dialog ? dialog->Range() : std::nullopt;
}

void OVNumberRange::SetPresenter(CPresenter presenter)
{
    Presenter() = std::move(presenter);
}

// The presenter's make is optional and falls back to DialogWithRange, but without begin nothing
// can be shown and the completion gets none before this returns.
void OVNumberRange::BeginSheetForWindow(void* window, const std::u16string& range, CCompletion completion)
{
    const CPresenter& presenter = Presenter();
    std::shared_ptr<OVNumberRangeDialog> dialog = presenter.make ? presenter.make(range) : DialogWithRange(range);
    if (!dialog || !presenter.begin) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    // Shared, because two places may need the completion: the callback given to begin and the
    // failure path after it. Moving it into the callback alone would leave the failure path
    // nothing to call.
    auto shared = std::make_shared<CCompletion>(std::move(completion));
    // The callback holds the sheet, so its controls can still be read when the sheet ends.
    const bool shown = presenter.begin(window, dialog, [dialog, shared](bool ok) {
        if (*shared)
            (*shared)(ok ? dialog->Range() : std::nullopt);
    });
    // A begin that returns false must not call done as well, or the completion would run twice.
    if (!shown && *shared)
        (*shared)(std::nullopt);
}
