// The Numbering and Auto Fill dialogs' rules (see csv_numbering_dialogs.h).

#include "app/csv/csv_numbering_dialogs.h"

#include "app/csv/detail/dialog_parts.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

using namespace ov::csvparts;

namespace {

// ---- the numbering check ---------------------------------------------------------------------

constexpr int32_t FormatGroup = 1701;
// Numbering uses one radio group; Auto Fill needs two, since a direction and a fill type are
// chosen side by side.
constexpr int32_t DirectionGroup = 1702;
constexpr int32_t TypeGroup = 1703;

// The order is the encoding: a button's index times 0x100 is its format value in the flag word, so
// IDC_OCT at index 2 stands for 0x200. Reordering the ids would change the meaning of flags
// already stored in the defaults.
constexpr std::array<const char*, 5> FormatIds = {"IDC_DEC", "IDC_HEX", "IDC_OCT", "IDC_BIN", "IDC_OTHER"};
// Equals 4 * 0x100, the value IDC_OTHER gets from its place in FormatIds; the two must stay in
// step.
constexpr uint32_t Characters = 0x400;
// Enabled only when the caller fixed the line count, and read by TakeValues only then.
constexpr std::array<const char*, 3> FixedOnlyIds = {"IDC_SKIP_EMPTY_LINES", "IDC_RESTART_NUMBERING",
                                                     "IDC_RESTART_NUM_DISCONTINUOUS"};

constexpr CControl NumberingControls[] = {
    {"IDC_EDIT1", OVControlKind::Edit},
    {"IDC_EDIT2", OVControlKind::Edit},
    {"IDC_LINES", OVControlKind::Edit},
    {"IDC_DEC", OVControlKind::Radio, FormatGroup},
    {"IDC_HEX", OVControlKind::Radio, FormatGroup},
    {"IDC_OCT", OVControlKind::Radio, FormatGroup},
    {"IDC_BIN", OVControlKind::Radio, FormatGroup},
    {"IDC_OTHER", OVControlKind::Radio, FormatGroup},
    {"IDC_CAPITAL_LETTERS", OVControlKind::Check},
    {"IDC_SKIP_EMPTY_LINES", OVControlKind::Check},
    {"IDC_RESTART_NUMBERING", OVControlKind::Check},
    {"IDC_RESTART_NUM_DISCONTINUOUS", OVControlKind::Check},
    {"IDOK", OVControlKind::Button},
    {"IDCANCEL", OVControlKind::Button},
};

// The index is the direction number: right 0, down 1, left 2, up 3. The constants below must
// follow this order.
constexpr std::array<const char*, 4> DirectionIds = {"IDC_RADIO_RIGHT", "IDC_RADIO_DOWN", "IDC_RADIO_LEFT", "IDC_RADIO_UP"};
constexpr int32_t Down = 1;
constexpr int32_t Left = 2;
constexpr int32_t Up = 3;

constexpr CControl AutoFillControls[] = {
    {"IDC_RADIO_RIGHT", OVControlKind::Radio, DirectionGroup},
    {"IDC_RADIO_DOWN", OVControlKind::Radio, DirectionGroup},
    {"IDC_RADIO_LEFT", OVControlKind::Radio, DirectionGroup},
    {"IDC_RADIO_UP", OVControlKind::Radio, DirectionGroup},
    {"IDC_RADIO_COPY", OVControlKind::Radio, TypeGroup},
    {"IDC_RADIO_SERIES", OVControlKind::Radio, TypeGroup},
    {"IDC_EDIT2", OVControlKind::Edit},
    {"IDC_LINES", OVControlKind::Edit},
    {"IDC_STATIC_LINES", OVControlKind::Label},
    {"IDOK", OVControlKind::Button},
    {"IDCANCEL", OVControlKind::Button},
};
// Entry numbers handed to TitleOf for the caption beside the count; ShowHide picks one of the
// three.
constexpr uint32_t CellsEntry = 831;
constexpr uint32_t LinesEntry = 832;
constexpr uint32_t ColumnsEntry = 833;

using Wide = __int128;
// Held as 128-bit values so that Int64Max + 1 and the sums compared with these limits cannot
// overflow.
constexpr Wide Int64Max = INT64_MAX;
constexpr Wide Int64Min = INT64_MIN;

// Decimal digits are compared with the base, so '9' fails in base 8 and '2' in base 2; letters
// count only in base 16.
bool IsDigitOf(char16_t c, int base)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0' < base;
    return base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
}

// Expects a unit that IsDigitOf accepted; any other gives a meaningless number.
int DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    // Setting bit 0x20 folds capitals to small letters: 'B' (0x42) becomes 'b' (0x62), which gives
    // 1 + 10 = 11.
    return (c | 0x20) - u'a' + 10;
}

// Lets the caller refuse text without a digit, which the value readers below would turn into 0.
bool HasDigitOf(std::u16string_view text, int base)
{
    for (const char16_t c : text)
        if (IsDigitOf(c, base))
            return true;
    return false;
}

/// The increment: decimal digits after at most one minus sign (empty or "-" is 0); none
/// for another text or a value beyond 64 bits.
std::optional<int64_t> IncrementOf(std::u16string_view text)
{
    const bool negative = !text.empty() && text.front() == u'-';
    if (negative)
        text.remove_prefix(1);
    Wide value = 0;
    for (const char16_t c : text) {
        if (!IsDigitOf(c, 10))
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // One more than the largest value is let through here because a minus sign may still make
        // it the smallest 64-bit value. Leaving at the first excess also keeps the 128-bit value
        // from overflowing on long input.
        if (value > Int64Max + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Catches the one case left over, 9223372036854775808 without a minus sign.
    if (value > Int64Max)
        return std::nullopt;
    return int64_t(value);
}

/// The first value read in base 16, 8 or 2 from the start: spaces and tabs passed over (and
/// in base 16 a "0x" prefix), digits up to the first other unit; saturated at 2^63 - 1.
int64_t UnsignedValueOf(std::u16string_view text, int base)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    // The prefix is looked for only after the blanks: " 0x1F" reads as 31, and "0x" alone as 0.
    if (base == 16 && i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        i += 2;
    Wide value = 0;
    // Clamping at each digit, not at the end, keeps the product within 128 bits however many
    // digits follow.
    for (; i < text.size() && IsDigitOf(text[i], base); ++i)
        value = std::min<Wide>(value * base + DigitValue(text[i]), Int64Max);
    return int64_t(value);
}

/// The decimal first value read from the start: white space passed over, a sign and digits;
/// none beyond 64 bits.
std::optional<int64_t> DecimalValueOf(std::u16string_view text)
{
    size_t i = 0;
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    // The sign is compared and stepped over in one expression; a plus sign is consumed too and
    // leaves negative false.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    Wide value = 0;
    for (; i < text.size() && IsDigitOf(text[i], 10); ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > Int64Max + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > Int64Max)
        return std::nullopt;
    return int64_t(value);
}

/// The decimal text of a value (the negation of the smallest 64-bit value among them).
std::string WideText(Wide value)
{
    const bool negative = value < 0;
    std::string digits;
    // The test for empty digits makes the loop run once for 0, giving "0" rather than an empty
    // text.
    for (Wide rest = negative ? -value : value; digits.empty() || rest > 0; rest /= 10)
        digits.insert(digits.begin(), char('0' + int(rest % 10)));
    return negative ? "-" + digits : digits;
}

bool CheckCharacters(std::u16string_view first, int64_t d, int64_t lines)
{
    // One character outside the basic plane takes two UTF-16 units, a high then a low surrogate;
    // two units of another kind are two characters and are refused.
    const bool pair = first.size() == 2 && first[0] >= 0xD800 && first[0] <= 0xDBFF && first[1] >= 0xDC00 && first[1] <= 0xDFFF;
    if (first.size() != 1 && !pair)
        return false;
    const Wide c = first[0];
    if (c <= 13 || d < -1114123 || d > 1114097)
        return false;
    // The first line takes the start itself, so only lines - 1 steps are added: "A" (65) with
    // increment 1 over 26 lines ends at 90, "Z".
    const Wide last = c + Wide(d) * Wide(lines - 1);
    return last >= 14 && last <= 0x110000;
}

}  // namespace

// Tests only the two ends of the series: the steps are equal, so each number between lies between
// them. TakeValues uses the answer both to enable OK and to accept it.
bool OVCheckNumbering(std::u16string_view first, std::u16string_view increment, int64_t lines, uint32_t flags,
                      int64_t upperLimit)
{
    if (first.empty())
        return false;
    const std::optional<int64_t> d = IncrementOf(increment);
    // Requiring at least one line keeps lines - 1 from going negative in the products below.
    if (!d || lines < 1 || lines > upperLimit)
        return false;
    int64_t v = 0;
    switch (flags & OVNumberingDialog::FormatMask) {
    case 0x100:
    case 0x200:
    case 0x300: {
        const int base = (flags & OVNumberingDialog::FormatMask) == 0x100 ? 16 : (flags & OVNumberingDialog::FormatMask) == 0x200 ? 8 : 2;
        if (!HasDigitOf(first, base))
            return false;
        v = UnsignedValueOf(first, base);
        break;
    }
    case Characters: return CheckCharacters(first, *d, lines);
    default: {
        if (!HasDigitOf(first, 10))
            return false;
        const std::optional<int64_t> value = DecimalValueOf(first);
        if (!value)
            return false;
        v = *value;
        break;
    }
    }
    // With no step every line repeats the first value, which already fits.
    if (*d == 0)
        return true;
    // lines - 1 is below 2^63 and d within 64 bits: the product fits 128 bits.
    const Wide product = Wide(*d) * Wide(lines - 1);
    // The product must fit 64 bits by itself, even where a negative first value would bring the
    // sum back into range.
    if (product > Int64Max || product < Int64Min)
        return false;
    // From 9223372036854775800 in steps of 1, 8 lines end exactly at the largest value and pass; 9
    // lines are refused.
    const Wide last = Wide(v) + product;
    return last <= Int64Max && last >= Int64Min;
}

// Stricter than the readers above, which stop at the first foreign character: " 12 " gives 12, but
// "12a" and an empty text give none.
std::optional<int64_t> OVWholeInteger(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    // Only blanks may follow, to the text's end (a NUL inside it is no blank).
    for (size_t i = size_t(end - begin); i < text.size(); ++i)
        if (text[i] != ' ' && (text[i] < '\t' || text[i] > '\r'))
            return std::nullopt;
    return int64_t(value);
}

// ---- Numbering -------------------------------------------------------------------------------

OVNumberingDialog::OVNumberingDialog(const OVDialogTemplate* dialog, int64_t lines, uint32_t flags, int64_t upperLimit)
    : m_nFixed(flags & Fixed), m_nUpper(upperLimit < 1 ? INT64_MAX : upperLimit)
{
    CopyControls(dialog, *this);
    AddMissing(*this, NumberingControls);
    // Nothing stored counts as 0, which selects IDC_DEC and leaves the options off.
    const uint32_t stored = uint32_t(Defaults().Int("OVNumberingFlags").value_or(0));
    SetText("IDC_EDIT1", Defaults().String("OVNumberingFirst").value_or("1"));
    SetText("IDC_EDIT2", Defaults().String("OVNumberingIncrement").value_or("1"));
    SetText("IDC_LINES", std::to_string(lines));
    for (size_t i = 0; i < FormatIds.size(); ++i)
        SetOn(*this, FormatIds[i], (stored & FormatMask) == uint32_t(i) * 0x100);
    SetOn(*this, "IDC_CAPITAL_LETTERS", stored & CapitalLetters);
    SetOn(*this, "IDC_SKIP_EMPTY_LINES", stored & SkipEmptyLines);
    SetOn(*this, "IDC_RESTART_NUMBERING", stored & Restart);
    SetOn(*this, "IDC_RESTART_NUM_DISCONTINUOUS", stored & RestartDiscontinuous);
    SetEnabled("IDC_LINES", !m_nFixed);
    for (const char* id : FixedOnlyIds)
        SetEnabled(id, m_nFixed != 0);
    // Comes last because it reads back the fields and buttons set above to decide whether OK is
    // enabled.
    ShowHide();
}

std::shared_ptr<OVNumberingDialog> OVNumberingDialog::Make(int64_t lines, uint32_t flags, int64_t upperLimit)
{
    return MakeFrom<OVNumberingDialog>("IDD_NUMBERING", lines, flags, upperLimit);
}

// Copies the controls into the members and then judges them, so the members change even when the
// answer is false.
bool OVNumberingDialog::TakeValues()
{
    m_first = Text("IDC_EDIT1");
    m_increment = Text("IDC_EDIT2");
    m_lines = OVFieldInteger(Text("IDC_LINES"));
    // Starting from the fixed bit alone drops the format and options of the previous call.
    m_flags = m_nFixed;
    for (size_t i = 0; i < FormatIds.size(); ++i)
        if (On(*this, FormatIds[i])) {
            m_flags |= uint32_t(i) * 0x100;
            break;
        }
    // The box keeps its tick while another format is chosen, so the tick counts only with
    // hexadecimal.
    if ((m_flags & FormatMask) == Hexadecimal && On(*this, "IDC_CAPITAL_LETTERS"))
        m_flags |= CapitalLetters;
    // The constructor may have ticked these disabled boxes from the stored flags; without a fixed
    // count they must not reach the result.
    if (m_nFixed) {
        if (On(*this, "IDC_SKIP_EMPTY_LINES"))
            m_flags |= SkipEmptyLines;
        if (On(*this, "IDC_RESTART_NUMBERING"))
            m_flags |= Restart;
        if (On(*this, "IDC_RESTART_NUM_DISCONTINUOUS"))
            m_flags |= RestartDiscontinuous;
    }
    return OVCheckNumbering(Utf8ToU16(m_first), Utf8ToU16(m_increment), m_lines, m_flags, m_nUpper);
}

void OVNumberingDialog::ShowHide()
{
    SetEnabled("IDOK", TakeValues());
    SetEnabled("IDC_CAPITAL_LETTERS", On(*this, "IDC_HEX"));
}

bool OVNumberingDialog::DialogOK()
{
    // Reads the controls again, so what is stored below is what they hold at this moment.
    if (!TakeValues()) {
        OVBeep(RefusedBeep);
        return false;
    }
    Defaults().SetString("OVNumberingFirst", m_first);
    Defaults().SetString("OVNumberingIncrement", m_increment);
    // A count the selection fixed is never remembered.
    if (!m_nFixed)
        Defaults().SetInt("OVNumberingLines", m_lines);
    // The fixed bit belongs to this call's selection, not to the user's choice. The whole word is
    // replaced, so options that did not apply are stored as off.
    Defaults().SetInt("OVNumberingFlags", int64_t(m_flags & ~Fixed));
    return true;
}

// ---- Auto Fill -------------------------------------------------------------------------------

OVAutoFillDialog::OVAutoFillDialog(const OVDialogTemplate* dialog, int64_t diff, int64_t lines, int32_t dir,
                                   int32_t type, bool multiple, bool cells)
    : m_bMultiple(multiple), m_bCells(cells), m_dir(dir), m_type(type), m_diff(diff), m_lines(lines)
{
    CopyControls(dialog, *this);
    AddMissing(*this, AutoFillControls);
    for (size_t i = 0; i < DirectionIds.size(); ++i)
        SetOn(*this, DirectionIds[i], int32_t(i) == dir);
    // Type 0 offers copying only, 1 starts with the series, and 2 starts with copying but leaves
    // the series available.
    SetEnabled("IDC_RADIO_SERIES", type != 0);
    SetOn(*this, "IDC_RADIO_COPY", type == 0 || type == 2);
    SetOn(*this, "IDC_RADIO_SERIES", type == 1);
    SetText("IDC_EDIT2", std::to_string(diff));
    SetText("IDC_LINES", std::to_string(lines));
    ShowHide();
}

std::shared_ptr<OVAutoFillDialog> OVAutoFillDialog::Make(int64_t diff, int64_t lines, int32_t dir, int32_t type,
                                                         bool multiple, bool cells)
{
    return MakeFrom<OVAutoFillDialog>("IDD_AUTO_FILL", diff, lines, dir, type, multiple, cells);
}

void OVAutoFillDialog::SetDocumentLines(int64_t lines)
{
    // The clamp keeps LineLimit - m_nDocumentLines in Validate between 0 and LineLimit; ShowHide
    // then judges the count against the new room.
    m_nDocumentLines = std::clamp<int64_t>(lines, 0, LineLimit);
    ShowHide();
}

int32_t OVAutoFillDialog::SelectedDir() const
{
    for (size_t i = 0; i < DirectionIds.size(); ++i)
        if (On(*this, DirectionIds[i]))
            return int32_t(i);
    // With no button on, as after a direction outside 0 to 3, the fill goes down.
    return Down;
}

// Unlike TakeValues, stores its results only when all is valid; in multiple mode it also rewrites
// the difference field.
bool OVAutoFillDialog::Validate()
{
    const int32_t d = SelectedDir();
    std::optional<int64_t> diff;
    if (m_bMultiple) {
        // The examples give the difference; it is shown as the chosen direction steps.
        diff = m_diff;
        if (m_diff != 0) {
            // Only the shown text changes sign; m_diff keeps its own, so switching back and forth
            // does not pile up negations. A difference of 3 shows as "-3" for left or up. Negating
            // in 128 bits also covers the smallest 64-bit value.
            const bool back = d == Left || d == Up;
            SetText("IDC_EDIT2", WideText(back ? -Wide(m_diff) : Wide(m_diff)));
        }
    } else {
        diff = OVWholeInteger(Text("IDC_EDIT2"));
    }
    const std::optional<int64_t> lines = OVWholeInteger(Text("IDC_LINES"));
    // A count that would grow the document past its most lines is refused here, not by
    // the pane after it began.
    if (!diff || !lines || *lines <= 0 || *lines > LineLimit - m_nDocumentLines)
        return false;
    // Until this point the members keep the last valid entry, so a half-typed number does not
    // disturb them.
    m_dir = d;
    m_type = On(*this, "IDC_RADIO_SERIES") ? 1 : 0;
    m_diff = *diff;
    m_lines = *lines;
    return true;
}

void OVAutoFillDialog::ShowHide()
{
    SetEnabled("IDOK", Validate());
    const int32_t d = SelectedDir();
    if (m_bMultiple) {
        // Several example lines or columns tie the fill to its axis: only the opposite direction
        // stays open, so the axis given at construction cannot change.
        const bool vertical = d == Down || d == Up;
        SetEnabled("IDC_RADIO_RIGHT", !vertical);
        SetEnabled("IDC_RADIO_LEFT", !vertical);
        SetEnabled("IDC_RADIO_UP", vertical);
        SetEnabled("IDC_RADIO_DOWN", vertical);
        SetEnabled("IDC_EDIT2", false);
    } else {
        // The difference can be edited only for a series.
        SetEnabled("IDC_EDIT2", On(*this, "IDC_RADIO_SERIES"));
    }
    // Filling cells takes precedence over the direction; otherwise a vertical fill counts lines
    // and a horizontal one columns.
    if (m_bCells)
        SetText("IDC_STATIC_LINES", TitleOf(CellsEntry, ""));
    else if (d == Down || d == Up)
        SetText("IDC_STATIC_LINES", TitleOf(LinesEntry, ""));
    else
        SetText("IDC_STATIC_LINES", TitleOf(ColumnsEntry, ""));
}
