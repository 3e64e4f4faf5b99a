/*
 * Edits one CStrCharRange, either a literal string or a span of code points with ticked scripts
 * and categories, along with the text to treat matches as. Init copies the given range into
 * m_range and the controls. The ticks live in two vectors that run parallel to the short code
 * tables, not in the list controls. ShowHide refreshes the sheet and answers whether OK is
 * allowed; DialogOK asks it again before it replaces m_range, so until then m_range keeps the
 * starting values.
 */
#include "app/find/str_char_range_dialog.h"

#include "app/find/detail/sheet_controls.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"
#include "core/runtime/host/codepage/escape.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The last Unicode code point. OVCodeOfText can return larger numbers, so its callers compare with
// this before they show a code.
constexpr uint32_t MaxCodePoint = 0x10FFFF;
/// The lists' column titles in the string table.
constexpr uint32_t ScriptTitleEntry = 1171;
constexpr uint32_t CategoryTitleEntry = 1172;
/// The beep level of a refused OK.
constexpr int RefusedBeep = 2;

/// The controls the sheet reads and writes (made by the model when no template gives them).
constexpr CSheetControl Controls[] = {
    {"IDC_RADIO_STRING", OVControlKind::Radio, 101},
    {"IDC_RADIO_CHAR_RANGE", OVControlKind::Radio, 101},
    {"IDC_EDIT_FIND", OVControlKind::Edit, 0},
    {"IDC_EDIT_MIN", OVControlKind::Edit, 0},
    {"IDC_STATIC_MIN", OVControlKind::Label, 0},
    {"IDC_EDIT_MAX", OVControlKind::Edit, 0},
    {"IDC_STATIC_MAX", OVControlKind::Label, 0},
    {"IDC_LIST_SCRIPT", OVControlKind::ListView, 0},
    {"IDC_ENABLE_ALL_SCRIPT", OVControlKind::Check, 0},
    {"IDC_LIST_GENERAL_CATEGORY", OVControlKind::ListView, 0},
    {"IDC_ENABLE_ALL_GC", OVControlKind::Check, 0},
    {"IDC_RADIO_IGNORE", OVControlKind::Radio, 102},
    {"IDC_RADIO_TREAT_AS_STRING", OVControlKind::Radio, 102},
    {"IDC_EDIT_TREAT_AS", OVControlKind::Edit, 0},
    {"IDC_STATIC_TREAT_AS", OVControlKind::Label, 0},
    {"IDOK", OVControlKind::Button, 0},
    {"IDCANCEL", OVControlKind::Button, 0},
};

void EnsureControls(COVDialogModel& model)
{
    AddMissingControls(model, Controls);
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

/// Off when no row is ticked, on when all are, mixed otherwise.
int8_t AllState(const std::vector<int8_t>& checks)
{
    // Zero is tested first, so an empty list is off, although its count also equals its size. One
    // tick in three rows gives -1.
    const auto ticked = std::count_if(checks.begin(), checks.end(), [](int8_t c) { return c > 0; });
    return ticked == 0 ? 0 : size_t(ticked) == checks.size() ? 1 : -1;
}

bool AnyTicked(const std::vector<int8_t>& checks)
{
    return std::any_of(checks.begin(), checks.end(), [](int8_t c) { return c > 0; });
}

// Pads to at least four digits: 0x41 gives "U+0041" and 0x1F600 gives "U+1f600". OVCodeOfText
// reads both back. The longest result, "U+" with eight digits, fits the buffer.
std::string Hex4(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04x", code);
    return text;
}

// Uses the same conversion as DialogOK, so the preview and the test for an empty find text agree
// with what gets saved.
std::string Unescaped(const std::string& text)
{
    return U16ToUtf8(UnescapeString(Utf8ToU16(text).c_str(), true));
}

std::string TitleOf(uint32_t entry, const char* fallback)
{
    const std::string text = OVResourceString(entry);
    return text.empty() ? std::string(fallback) : OVDialogText(text);
}

}  // namespace

// A single character stands for itself and longer text is a hexadecimal number: "5" is U+0035,
// while "41" is U+0041. A lone half of a surrogate pair is refused in either place.
uint32_t OVCodeOfText(std::u16string_view text)
{
    if (text.empty())
        return OVNoCodePoint;
    if (text.size() == 1)
        return IsHighSurrogate(text[0]) || IsLowSurrogate(text[0]) ? OVNoCodePoint : text[0];
    // A character beyond 0xFFFF arrives as two units and must be the whole text. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (IsHighSurrogate(text[0])) {
        if (text.size() != 2 || !IsLowSurrogate(text[1]))
            return OVNoCodePoint;
        return 0x10000 + ((uint32_t(text[0]) - 0xD800) << 10) + (uint32_t(text[1]) - 0xDC00);
    }
    if (std::any_of(text.begin(), text.end(), [](char16_t c) { return IsHighSurrogate(c) || IsLowSurrogate(c); }))
        return OVNoCodePoint;
    if (text.size() >= 2 && (text[0] == u'U' || text[0] == u'u') && text[1] == u'+')
        text.remove_prefix(2);
    // A hexadecimal number over the ASCII of the text: any other character ends it. A number
    // below zero or beyond 32 bits is no code point (never its low bits, a code the user did
    // not type).
    std::string ascii;
    // Replacing a non-ASCII unit with a control character ends the number there; cutting it down
    // to one byte could turn it into a digit.
    for (char16_t c : text)
        ascii += c < 0x80 && c != 0 ? char(c) : '\x01';
    // strtoull accepts a minus sign and wraps the value round, so the sign is looked for first,
    // after the same white space that strtoull skips.
    const size_t first = ascii.find_first_not_of(" \t\n\v\f\r");
    if (first != std::string::npos && ascii[first] == '-')
        return OVNoCodePoint;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number. The limit below it catches what fits 64 bits but not 32, such as
    // "100000000".
    errno = 0;
    const unsigned long long value = std::strtoull(ascii.c_str(), nullptr, 16);
    if (errno == ERANGE || value > 0xFFFFFFFFull)
        return OVNoCodePoint;
    return uint32_t(value);
}

// Gives an empty text for codes with no character to show: zero, surrogates, noncharacters and
// numbers past the last code point. The mask finds the last two codes of each plane, for example
// 0x1FFFE & 0xFFFE = 0xFFFE.
std::string OVCodePointDisplay(uint32_t code)
{
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool nonCharacter = (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
    if (code == 0 || code > MaxCodePoint || surrogate || nonCharacter)
        return {};
    std::u16string text;
    // Splits the code into a surrogate pair, the reverse of the sum in OVCodeOfText: 0x1F600 less
    // 0x10000 is 0xF600, which gives D83D and DE00.
    if (code >= 0x10000) {
        text += char16_t(0xD800 + ((code - 0x10000) >> 10));
        text += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
        text += char16_t(code);
    }
    return U16ToUtf8(text);
}

OVStrCharRangeDialog::OVStrCharRangeDialog(const OVDialogTemplate& dialog, const CStrCharRange* range) : COVDialogModel(dialog)
{
    Init(range);
}

OVStrCharRangeDialog::OVStrCharRangeDialog(const CStrCharRange* range)
{
    Init(range);
}

std::shared_ptr<OVStrCharRangeDialog> OVStrCharRangeDialog::Make(const CStrCharRange* range)
{
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed("IDD_STR_CHAR_RANGE");
    if (!dialog)
        return nullptr;
    return std::make_shared<OVStrCharRangeDialog>(*dialog, range);
}

// A null range starts the sheet from a default CStrCharRange that is enabled.
void OVStrCharRangeDialog::Init(const CStrCharRange* range)
{
    EnsureControls(*this);
    m_bEnabled = true;
    if (range) {
        m_range = *range;
        // No control shows this flag; it is held here so that DialogOK can hand it back unchanged.
        m_bEnabled = range->m_bEnabled;
    }
    // Sized from the tables even when nothing is ticked, because DialogOK indexes the vectors up
    // to the same counts.
    m_scriptChecks.assign(ScriptCount, 0);
    m_categoryChecks.assign(GeneralCategoryCount, 0);
    if (!m_range.m_sProps.empty()) {
        const CCharRange named(m_range.m_nMin, m_range.m_nMax, m_range.m_sProps.c_str());
        for (int i = 0; i < ScriptCount; ++i)
            m_scriptChecks[size_t(i)] = named.m_abScript[i] ? 1 : 0;
        for (int i = 0; i < GeneralCategoryCount; ++i)
            m_categoryChecks[size_t(i)] = named.m_abGC[i] ? 1 : 0;
        // The codes no table names, kept for the save in their stored order.
        const std::string_view props = m_range.m_sProps;
        // Splits at commas and skips empty pieces. After the last piece pos is one past the size,
        // which ends the loop: for "Lu,Q9" it takes the values 0, 3 and 6.
        for (size_t pos = 0; pos <= props.size();) {
            size_t comma = props.find(',', pos);
            if (comma == std::string_view::npos)
                comma = props.size();
            const std::string_view code = props.substr(pos, comma - pos);
            const bool known = std::find(std::begin(aszScriptShortCode), std::end(aszScriptShortCode), code) != std::end(aszScriptShortCode)
                               || std::find(std::begin(aszGeneralShortCode), std::end(aszGeneralShortCode), code)
                                      != std::end(aszGeneralShortCode);
            if (!code.empty() && !known)
                m_unknownProps.emplace_back(code);
            pos = comma + 1;
        }
    }
    SetCheck("IDC_RADIO_STRING", m_range.m_bCharRange ? 0 : 1);
    SetCheck("IDC_RADIO_CHAR_RANGE", m_range.m_bCharRange ? 1 : 0);
    // An empty text to treat as means that matches are ignored, so the radio pair is derived from
    // the text alone.
    SetCheck("IDC_RADIO_IGNORE", m_range.m_sTreatAs.empty() ? 1 : 0);
    SetCheck("IDC_RADIO_TREAT_AS_STRING", m_range.m_sTreatAs.empty() ? 0 : 1);
    // As unsigned numbers negative bounds become huge, so -1 fails the comparison below and leaves
    // its field empty.
    const uint32_t min = uint32_t(m_range.m_nMin), max = uint32_t(m_range.m_nMax);
    SetText("IDC_EDIT_MIN", min <= MaxCodePoint ? Hex4(min) : std::string());
    SetText("IDC_EDIT_MAX", max <= MaxCodePoint ? Hex4(max) : std::string());
    // Shown with escape sequences and resolved again on OK, so both directions have to change
    // together.
    SetText("IDC_EDIT_FIND", U16ToUtf8(EscapeString(m_range.m_sFind.c_str(), false, false, false, false)));
    SetText("IDC_EDIT_TREAT_AS", U16ToUtf8(EscapeString(m_range.m_sTreatAs.c_str(), false, false, false, false)));
    ShowHide();
}

uint32_t OVStrCharRangeDialog::CodeOf(std::string_view id) const
{
    return OVCodeOfText(Utf8ToU16(Text(id)));
}

// Both the display and the verdict come from the current controls and ticks, so it must run after
// a change to either. Fields of the unchosen kind are disabled but keep their text.
bool OVStrCharRangeDialog::ShowHide()
{
    const bool r = CharRangeChosen();
    SetEnabled("IDC_EDIT_FIND", !r);
    m_bListsEnabled = r;
    SetEnabled("IDC_LIST_SCRIPT", r);
    SetEnabled("IDC_LIST_GENERAL_CATEGORY", r);
    for (const char* id : {"IDC_EDIT_MIN", "IDC_EDIT_MAX", "IDC_ENABLE_ALL_SCRIPT", "IDC_ENABLE_ALL_GC"})
        SetEnabled(id, r);
    // The two "all" boxes mirror the ticks, so a row ticked or cleared in a list turns them on,
    // off or mixed.
    SetCheck("IDC_ENABLE_ALL_SCRIPT", AllState(m_scriptChecks));
    SetCheck("IDC_ENABLE_ALL_GC", AllState(m_categoryChecks));
    bool allowed = false;
    if (r) {
        const uint32_t min = CodeOf("IDC_EDIT_MIN"), max = CodeOf("IDC_EDIT_MAX");
        SetText("IDC_STATIC_MIN", min <= MaxCodePoint ? OVCodePointDisplay(min) : std::string());
        SetText("IDC_STATIC_MAX", max <= MaxCodePoint ? OVCodePointDisplay(max) : std::string());
        // One ticked script or category is enough, even with empty bounds. Without ticks, U+0061
        // to U+007a is allowed and the reverse is not.
        allowed = (min <= MaxCodePoint && max >= min) || AnyTicked(m_scriptChecks) || AnyTicked(m_categoryChecks);
    } else {
        allowed = !Unescaped(Text("IDC_EDIT_FIND")).empty();
    }
    const bool ignore = Check("IDC_RADIO_IGNORE") > 0;
    SetEnabled("IDC_EDIT_TREAT_AS", !ignore);
    SetText("IDC_STATIC_TREAT_AS", ignore ? std::string() : Unescaped(Text("IDC_EDIT_TREAT_AS")));
    SetEnabled("IDOK", allowed);
    return allowed;
}

void OVStrCharRangeDialog::DialogCommand(const std::string& id)
{
    const bool scripts = id == "IDC_ENABLE_ALL_SCRIPT";
    if (scripts || id == "IDC_ENABLE_ALL_GC") {
        // A click can leave the box in its mixed state, which stands for no choice of the user; it
        // is taken as "all" before the rows are filled.
        if (Check(id) < 0)
            SetCheck(id, 1);
        std::vector<int8_t>& checks = scripts ? m_scriptChecks : m_categoryChecks;
        std::fill(checks.begin(), checks.end(), Check(id) > 0 ? 1 : 0);
    }
    ShowHide();
}

bool OVStrCharRangeDialog::DialogOK()
{
    if (!ShowHide()) {
        OVBeep(RefusedBeep);
        return false;
    }
    const bool r = CharRangeChosen();
    // The kind that is not chosen is saved blank: a string range gets no bounds and no codes, a
    // character range an empty find text.
    uint32_t min = OVNoCodePoint, max = OVNoCodePoint;
    std::string props;
    std::u16string find;
    if (r) {
        min = CodeOf("IDC_EDIT_MIN");
        max = CodeOf("IDC_EDIT_MAX");
        auto add = [&props](std::string_view code) {
            if (!props.empty())
                props += ',';
            props += code;
        };
        // Codes are written in table order, scripts before categories, whatever order they were
        // stored in. The tables must be the ones the ticks were read with, since the index is the
        // only link.
        for (int i = 0; i < ScriptCount; ++i)
            if (m_scriptChecks[size_t(i)] > 0)
                add(aszScriptShortCode[i]);
        for (int i = 0; i < GeneralCategoryCount; ++i)
            if (m_categoryChecks[size_t(i)] > 0)
                add(aszGeneralShortCode[i]);
        // Codes that match no row could not be shown, so they are added back here; otherwise
        // saving would drop them.
        for (const std::string& code : m_unknownProps)
            add(code);
    } else {
        find = UnescapeString(Utf8ToU16(Text("IDC_EDIT_FIND")).c_str(), true);
    }
    const std::u16string treatAs =
        Check("IDC_RADIO_IGNORE") > 0 ? std::u16string() : UnescapeString(Utf8ToU16(Text("IDC_EDIT_TREAT_AS")).c_str(), true);
    CStrCharRange result;
    result.Set(int32_t(min), int32_t(max), props.c_str(), find.c_str(), treatAs.c_str(), r, m_bEnabled);
    // Replaced in one step after the controls have been read, so m_range never holds a half-edited
    // range.
    m_range = std::move(result);
    return true;
}

// Row i belongs to m_scriptChecks[i], so the rows must stay in table order, unsorted and
// unfiltered. CategoryRows and m_categoryChecks follow the same rule.
std::vector<std::string> OVStrCharRangeDialog::ScriptRows()
{
    std::vector<std::string> rows;
    for (int i = 0; i < ScriptCount; ++i)
        rows.push_back(std::string(aszScriptShortCode[i]) + " (" + aszScriptLongCode[i] + ")");
    return rows;
}

std::vector<std::string> OVStrCharRangeDialog::CategoryRows()
{
    std::vector<std::string> rows;
    for (int i = 0; i < GeneralCategoryCount; ++i)
        rows.push_back(std::string(aszGeneralShortCode[i]) + " (" + aszGeneralLongCode[i] + ")");
    return rows;
}

std::string OVStrCharRangeDialog::ScriptTitle()
{
    return TitleOf(ScriptTitleEntry, "Unicode Script");
}

std::string OVStrCharRangeDialog::CategoryTitle()
{
    return TitleOf(CategoryTitleEntry, "Unicode General Category");
}

const std::vector<std::string>& OVStrCharRangeDialog::ModelLabels()
{
    static const std::vector<std::string> labels = {"IDC_STATIC_MIN", "IDC_STATIC_MAX", "IDC_STATIC_TREAT_AS"};
    return labels;
}
