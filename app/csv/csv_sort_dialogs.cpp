// The dialogs that sort inside lines (see csv_sort_dialogs.h).

#include "app/csv/csv_sort_dialogs.h"

#include "app/csv/detail/dialog_parts.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/locale/number_locale.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

using namespace ov::csvparts;

namespace {

// Separate bits of one flag word, which also carries the bits of the sort-how list. The default
// word includes FlagSort, so sorting starts ticked.
constexpr uint32_t FlagRemoveEmpty = 0x00000200;
constexpr uint32_t FlagRemoveDuplicates = 0x08000000;
constexpr uint32_t FlagSort = 0x04000000;
/// The stored flag word when none is stored: ascending text, sorting on.
constexpr uint32_t DefaultSortFlags = 0x84000000;
/// The longest separator a detection gives, in UTF-16 units.
constexpr size_t MostSeparatorUnits = 39;

// ---- separator detection -------------------------------------------------------------------

/// The UTF-8 character classes the detection reads (Unicode classes for every unit; the
/// program's own locale when that one cannot be made).
locale_t Utf8Classes()
{
    // Made once, on the first call, and kept for the life of the program.
    static const locale_t classes = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return made ? made : uselocale(locale_t(0));
    }();
    return classes;
}

/// A letter or a digit; each half of a surrogate pair is neither.
bool IsLetterOrDigit(char16_t unit)
{
    const wint_t c = wint_t(unit);
    return iswalpha_l(c, Utf8Classes()) || iswdigit_l(c, Utf8Classes());
}

// True for an empty text as well.
bool OnlyBlanks(std::u16string_view text)
{
    return text.find_first_not_of(u" \t") == std::u16string_view::npos;
}

/// The run's first units as a separator: at most 39, cut at a code point.
std::u16string SeparatorOfRun(std::u16string_view run)
{
    return std::u16string(ov::CutAtCodePoint(run, MostSeparatorUnits));
}

}  // namespace

// Compares the runs between letters and digits. A non-blank run outranks a blank one, whichever
// comes first: "a b;c" and "a;b c" both give ";". Two unlike non-blank runs, as in "a;b,c", give
// an empty result, and so does a line without any run.
std::u16string OVDetectSplitSeparator(std::u16string_view line)
{
    std::u16string r;
    size_t i = 0;
    while (true) {
        while (i < line.size() && IsLetterOrDigit(line[i]))
            ++i;
        if (i >= line.size())
            return r;
        size_t end = i;
        while (end < line.size() && !IsLetterOrDigit(line[end]))
            ++end;
        const std::u16string_view run = line.substr(i, end - i);
        // A run that begins the kept separator counts as the same one, so ", " followed by ","
        // keeps ", ". A kept separator of blanks gives way to any run it does not start with.
        if (r.empty() || (!std::u16string_view(r).starts_with(run) && OnlyBlanks(r))) {
            r = SeparatorOfRun(run);
        } else if (!std::u16string_view(r).starts_with(run) && !OnlyBlanks(run)) {
            return {};  // two different separators
        }
        // The run ended at a letter, a digit or the line's end, so each round moves forward and
        // the loop finishes.
        i = end;
    }
}

std::string OVGroupedLineNumber(int64_t number)
{
    std::string digits = std::to_string(number);
    // Without a grouping character in the number locale, or for a negative number, the plain
    // digits are returned.
    const char16_t grouping = BasicNumberLocale().m_wchThousand;
    if (!grouping || number < 0)
        return digits;
    const std::string mark = U16ToUtf8(std::u16string(1, grouping));
    // Works from the right so that an insertion does not shift the places still to come: 1234567
    // gets its marks at 4 and then at 1. Stopping above 0 keeps 123 free of a leading mark.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), mark);
    return digits;
}

// ---- Sort Columns --------------------------------------------------------------------------------

namespace {

constexpr CControl SortColumnsControls[] = {
    {"IDC_RADIO_CURR_LINE", OVControlKind::Radio, 701}, {"IDC_RADIO_SPECIFIED_LINE", OVControlKind::Radio, 701},
    {"IDC_LINE", OVControlKind::Edit},                  {"IDC_REMOVE_EMPTY", OVControlKind::Check},
    {"IDC_REMOVE_DUPILCATES", OVControlKind::Check},    {"IDC_SORT", OVControlKind::Check},
    {"IDC_LIST_HOW", OVControlKind::ListView},          {"IDOK", OVControlKind::Button},
    {"IDCANCEL", OVControlKind::Button},
};

/// Every "%s" of text replaced by with.
std::string ReplaceAll(std::string text, std::string_view what, const std::string& with)
{
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // pattern is not replaced again without end.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

OVSortColumnsDialog::OVSortColumnsDialog(const OVDialogTemplate* dialog, int64_t current) : m_yCurrent(current)
{
    CopyControls(dialog, *this);
    AddMissing(*this, SortColumnsControls);
    std::string title = Text("IDC_RADIO_CURR_LINE");
    if (title.empty())
        title = OVLocalized("The current line (%s)");
    SetText("IDC_RADIO_CURR_LINE",
            ReplaceAll(title, "%s", current < 0 || current == INT64_MAX ? std::string("-") : OVGroupedLineNumber(current + 1)));
    const bool currentLine = Defaults().Bool("OVSortColumnsCurrentLine").value_or(false);
    SetOn(*this, "IDC_RADIO_CURR_LINE", currentLine);
    SetOn(*this, "IDC_RADIO_SPECIFIED_LINE", !currentLine);
    SetText("IDC_LINE", "1");
    const uint32_t flags = uint32_t(Defaults().Int("OVSortColumnsFlags").value_or(DefaultSortFlags));
    SetOn(*this, "IDC_REMOVE_EMPTY", flags & FlagRemoveEmpty);
    SetOn(*this, "IDC_REMOVE_DUPILCATES", flags & FlagRemoveDuplicates);
    SetOn(*this, "IDC_SORT", flags & FlagSort);
    // Must be filled before ShowHide, because TakeValues reads the list's flags.
    m_how = OVMakeSortHowList(flags);
    ShowHide();
}

std::shared_ptr<OVSortColumnsDialog> OVSortColumnsDialog::Make(int64_t current)
{
    return MakeFrom<OVSortColumnsDialog>("IDD_SORT_COLUMNS", current);
}

// Sets m_flags and m_line on every call, valid or not. OK needs both a usable line and at least
// one of the three boxes, since without a box there is nothing to do.
bool OVSortColumnsDialog::TakeValues()
{
    const bool boxes = On(*this, "IDC_REMOVE_EMPTY") || On(*this, "IDC_REMOVE_DUPILCATES") || On(*this, "IDC_SORT");
    // The list's bits are joined in whether or not sorting is ticked.
    m_flags = (On(*this, "IDC_REMOVE_EMPTY") ? FlagRemoveEmpty : 0) |
              (On(*this, "IDC_REMOVE_DUPILCATES") ? FlagRemoveDuplicates : 0) | (On(*this, "IDC_SORT") ? FlagSort : 0) |
              HowFlags(m_how);
    bool valid = false;
    if (On(*this, "IDC_RADIO_CURR_LINE")) {
        m_line = m_yCurrent;
        valid = m_yCurrent >= 0;
    } else {
        const int64_t typed = OVFieldInteger(Text("IDC_LINE"));
        // A saturated reading (LLONG_MIN) stays invalid; the largest is one past every line.
        m_line = typed > 0 ? typed - 1 : -1;
        valid = typed > 0;
    }
    return valid && boxes;
}

void OVSortColumnsDialog::ShowHide()
{
    // The same test as in DialogOK decides whether the button is enabled.
    SetEnabled("IDOK", TakeValues());
    m_how.enabled = On(*this, "IDC_SORT");
}

bool OVSortColumnsDialog::DialogOK()
{
    if (!TakeValues()) {
        OVBeep(RefusedBeep);
        return false;
    }
    // The flags and the choice of radio button are remembered, but not the typed line: the field
    // starts at "1" each time.
    Defaults().SetInt("OVSortColumnsFlags", int64_t(m_flags));
    Defaults().SetBool("OVSortColumnsCurrentLine", On(*this, "IDC_RADIO_CURR_LINE"));
    return true;
}

// ---- Sort Split Strings ----------------------------------------------------------------------------

namespace {

constexpr CControl SortSelControls[] = {
    {"IDC_AUTO_DETECT", OVControlKind::Check},       {"IDC_SEP", OVControlKind::Edit},
    {"IDC_REMOVE_DUPILCATES", OVControlKind::Check}, {"IDC_SORT", OVControlKind::Check},
    {"IDC_LIST_HOW", OVControlKind::ListView},       {"IDOK", OVControlKind::Button},
    {"IDCANCEL", OVControlKind::Button},
};

}  // namespace

OVSortSplitStringsDialog::OVSortSplitStringsDialog(const OVDialogTemplate* dialog, std::u16string firstLine)
    : m_sFirstLine(std::move(firstLine))
{
    CopyControls(dialog, *this);
    AddMissing(*this, SortSelControls);
    // The order matters from here on: ShowSeparator reads this box to choose its source, and
    // ShowHide then tests the text that ShowSeparator wrote.
    SetOn(*this, "IDC_AUTO_DETECT", Defaults().Bool("OVSortSelAutoDetect").value_or(true));
    const uint32_t flags = uint32_t(Defaults().Int("OVSortSelFlags").value_or(DefaultSortFlags));
    SetOn(*this, "IDC_REMOVE_DUPILCATES", flags & FlagRemoveDuplicates);
    SetOn(*this, "IDC_SORT", flags & FlagSort);
    m_how = OVMakeSortHowList(flags);
    ShowSeparator();
    ShowHide();
}

std::shared_ptr<OVSortSplitStringsDialog> OVSortSplitStringsDialog::Make(std::u16string firstLine)
{
    return MakeFrom<OVSortSplitStringsDialog>("IDD_SORT_SEL", std::move(firstLine));
}

void OVSortSplitStringsDialog::ShowSeparator()
{
    const std::u16string separator = On(*this, "IDC_AUTO_DETECT")
                                         ? OVDetectSplitSeparator(m_sFirstLine)
                                         : Utf8ToU16(Defaults().String("OVSortSelSeparator").value_or(";"));
    // Shown in escaped form because DialogOK passes the field through UnescapeString.
    SetText("IDC_SEP", U16ToUtf8(EscapeString(separator.c_str(), false, false, false, false)));
}

void OVSortSplitStringsDialog::ShowHide()
{
    m_how.enabled = On(*this, "IDC_SORT");
    // Tests the typed text for being empty, not what it resolves to, so DialogOK can still refuse
    // while the button is enabled.
    SetEnabled("IDOK", !Text("IDC_SEP").empty() && (On(*this, "IDC_SORT") || On(*this, "IDC_REMOVE_DUPILCATES")));
}

void OVSortSplitStringsDialog::DialogCommand(const std::string& id)
{
    // The separator field is rewritten when this box is switched and left alone by other commands,
    // so typed text survives them. Switching detection off brings up the stored separator, or ";"
    // if there is none.
    if (id == "IDC_AUTO_DETECT")
        ShowSeparator();
    ShowHide();
}

bool OVSortSplitStringsDialog::DialogOK()
{
    // Flags and separator stay in locals until both pass the check, so a refused OK leaves the
    // earlier results untouched.
    const uint32_t flags = (On(*this, "IDC_REMOVE_DUPILCATES") ? FlagRemoveDuplicates : 0) |
                           (On(*this, "IDC_SORT") ? FlagSort : 0) | HowFlags(m_how);
    const std::u16string typed = Utf8ToU16(Text("IDC_SEP"));
    const std::u16string separator = UnescapeString(typed.c_str(), true);
    // A separator that resolves to nothing or holds U+0000 (a typed \0) would split at
    // nothing or at its part before that character alone: it is refused as an empty one.
    if (!(flags & (FlagRemoveDuplicates | FlagSort)) || !OVSeparatorUsable(separator)) {
        OVBeep(RefusedBeep);
        return false;
    }
    m_separator = separator;
    m_flags = flags;
    Defaults().SetInt("OVSortSelFlags", int64_t(m_flags));
    // Stored unescaped, since ShowSeparator escapes it again. A detected separator is stored too
    // and appears the next time detection is off.
    Defaults().SetString("OVSortSelSeparator", U16ToUtf8(m_separator));
    Defaults().SetBool("OVSortSelAutoDetect", On(*this, "IDC_AUTO_DETECT"));
    return true;
}
