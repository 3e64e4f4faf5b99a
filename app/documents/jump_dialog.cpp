/*
 * Fills two number fields from a caret position and turns the typed text back into numbers when
 * the user confirms. Both constructors end in Init, which supplies absent controls before writing
 * the texts. DialogOK parses the fields through ReadNumber and stores the results that the
 * header's getters hand out, so those mean something only after it returned true.
 */
#include "app/documents/jump_dialog.h"

#include "app/shell/beep.h"
#include "app/shell/strings.h"

#include <algorithm>

namespace {

constexpr int RefusedBeep = 2;
/// More digits could pass the 64-bit range.
constexpr size_t MaxDigits = 18;

void AddField(COVDialogModel& model, const char* id, OVControlKind kind)
{
    // A control the template already brought stays as it is; only absent ones are added.
    if (model.Value(id))
        return;
    COVControlValue value;
    value.kind = kind;
    value.isDefault = std::string_view(id) == "IDOK";
    model.AddControl(id, std::move(value));
}

}  // namespace

OVJumpDialog::OVJumpDialog(const OVDialogTemplate& dialog, int64_t line, int64_t column, bool zeroBase)
    : COVDialogModel(dialog), m_bZeroBase(zeroBase)
{
    Init(line, column);
}

OVJumpDialog::OVJumpDialog(int64_t line, int64_t column, bool zeroBase) : m_bZeroBase(zeroBase)
{
    Init(line, column);
}

std::shared_ptr<OVJumpDialog> OVJumpDialog::Make(int64_t line, int64_t column, bool zeroBase)
{
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed("IDD_JUMP");
    if (!dialog)
        return nullptr;
    return std::make_shared<OVJumpDialog>(*dialog, line, column, zeroBase);
}

void OVJumpDialog::Init(int64_t line, int64_t column)
{
    AddField(*this, "IDC_LINE", OVControlKind::Edit);
    AddField(*this, "IDC_COLUMN", OVControlKind::Edit);
    AddField(*this, "IDOK", OVControlKind::Button);
    AddField(*this, "IDCANCEL", OVControlKind::Button);
    // Clamped before the base is applied: a line of 0 becomes 1 and shows as 0 with zero base,
    // never as -1.
    line = std::max<int64_t>(line, 1);
    SetText("IDC_LINE", std::to_string(m_bZeroBase ? line - 1 : line));
    SetText("IDC_COLUMN", std::to_string(std::max<int64_t>(column, 1)));
}

std::optional<int64_t> OVJumpDialog::ReadNumber(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // Leading zeros count towards the length, so nineteen zeros are refused too.
    if (text.empty() || text.size() > MaxDigits)
        return std::nullopt;
    int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool OVJumpDialog::DialogOK()
{
    const std::optional<int64_t> line = ReadNumber(Text("IDC_LINE"));
    const std::string columnText = Text("IDC_COLUMN");
    // Only the column may be blank; a blank line field makes ReadNumber return nothing and OK is
    // refused.
    const bool noColumn = columnText.find_first_not_of(" \t") == std::string::npos;
    const std::optional<int64_t> column = noColumn ? std::optional<int64_t>(1) : ReadNumber(columnText);
    if (!line || !column) {
        OVBeep(RefusedBeep);
        return false;
    }
    // Reached only when both fields parsed, so a refused OK leaves the earlier values.
    m_nTyped = *line;
    m_nColumn = std::max<int64_t>(*column, 1);
    return true;
}

std::string OVJumpOutOfRangeText(int64_t typedLine)
{
    return OVLocalizedWith("There is no line %s in this document.", typedLine);
}
