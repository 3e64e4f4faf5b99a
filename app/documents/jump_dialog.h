#pragma once
// The Go To dialog's model: a line and a column typed as numbers, prefilled from the caret,
// lines counted from one or from zero as the line numbers are shown. OK takes only whole
// numbers of at most 18 digits (a line of 0 or past the end is told by the command, in words,
// after the dialog closed); a field that holds anything else keeps the dialog open with a beep.

#include "app/dialogs/model/dialog_model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class OVJumpDialog : public COVDialogModel {
public:
    /// initWithLine:column:zeroBase: over the template's controls: the fields show the line
    /// (1-based, shown from 0 with zeroBase) and the column (1-based).
    OVJumpDialog(const OVDialogTemplate& dialog, int64_t line, int64_t column, bool zeroBase);
    /// The same without a template: the model makes the controls the sheet reads.
    OVJumpDialog(int64_t line, int64_t column, bool zeroBase);
    /// Over the localized template "IDD_JUMP"; null when it cannot be loaded.
    static std::shared_ptr<OVJumpDialog> Make(int64_t line, int64_t column, bool zeroBase);

    /// The field's number, or nothing when it is not one: blanks around it are allowed, a
    /// sign, grouping or more than 18 digits are not. An empty column field reads as 1.
    static std::optional<int64_t> ReadNumber(std::string_view text);

    /// dialogOK: both fields hold numbers (else a beep and the dialog stays).
    bool DialogOK() override;

    /// After OK: the line as the user typed it (in the shown base), the 1-based line it
    /// names, and the 1-based column.
    int64_t TypedLine() const { return m_nTyped; }
    int64_t Line() const { return m_bZeroBase ? m_nTyped + 1 : m_nTyped; }
    int64_t Column() const { return m_nColumn; }
    /// lineBase: 0 or 1, the number the first line is shown with.
    int64_t LineBase() const { return m_bZeroBase ? 0 : 1; }

private:
    void Init(int64_t line, int64_t column);

    bool m_bZeroBase;
    int64_t m_nTyped = 0;
    int64_t m_nColumn = 1;
};

/// The words of a line the document does not have, the number as typed with its thousands
/// grouped: "There is no line 1,234 in this document."
std::string OVJumpOutOfRangeText(int64_t typedLine);
