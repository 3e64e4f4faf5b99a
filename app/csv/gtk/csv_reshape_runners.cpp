// The runners and makers of the Pivot Table, Unpivot, Numbering and Auto Fill dialogs (see
// csv_dialogs.h).

#include "app/csv/gtk/csv_dialogs.h"

#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <utility>

namespace ov::gtk {

namespace {

// Opens the reshaping dialogs over a CSV pane and, once the user accepts, hands the dialog's
// answers back to that pane. Each runner first checks that the pane can take the command and beeps
// if not, then starts the dialog from the pane's state and gives OVShowCsvSheet a completion. The
// completion holds pane and dialog by shared pointer, so both outlive the runner, and it asks
// Gone() before it changes the pane. The makers build the same dialogs without a pane, from fixed
// starting values.
constexpr int CheckBeep = 2;
constexpr int64_t DefaultNumberingLines = 10;

}  // namespace

std::shared_ptr<COVCsvDialog> OVCsvDialogs::PivotDialogWithHeadingsUnpivot(std::vector<std::string> headings, bool unpivot)
{
    if (unpivot)
        return OVUnpivotDialog::Make(std::move(headings), 1);
    return OVPivotTableDialog::Make(std::move(headings), 1);
}

std::shared_ptr<OVNumberingDialog> OVCsvDialogs::NumberingDialog()
{
    return OVNumberingDialog::Make(DefaultNumberingLines, 0, 0);
}

std::shared_ptr<OVAutoFillDialog> OVCsvDialogs::AutoFillDialog()
{
    return OVAutoFillDialog::Make(1, 10, 1, 2, false, true);
}

void OVCsvDialogs::PivotOfUnpivot(std::shared_ptr<IOVCsvPane> pane, bool unpivot)
{
    const std::vector<std::string> headings = pane ? pane->CsvHeadings() : std::vector<std::string>{};
    // A null pane gives an empty list above, so the first test ends the condition before the pane
    // is dereferenced. Unpivot needs two headings: a single column beeps here, while a pivot table
    // accepts it.
    if (headings.empty() || !pane->Window() || !pane->Document() || (unpivot && headings.size() < 2)) {
        OVBeep(CheckBeep);
        return;
    }
    const int32_t header = pane->HeadingLines();
    if (unpivot) {
        // Unpivot gets a header count of at least 1, so a pane with 0 heading lines still passes
        // 1; the pivot table below gets the count as it is.
        const std::shared_ptr<OVUnpivotDialog> dialog = OVUnpivotDialog::Make(headings, std::max(header, 1));
        OVShowCsvSheet(pane, dialog, [pane, dialog](bool ok) {
            if (!ok)
                return;
            // The step is recorded even when the pane has gone meanwhile.
            OVMacroRecordUnpivot(dialog->DataPointer());
            if (!pane->Gone())
                pane->Unpivot(*dialog->DataPointer());
        });
        return;
    }
    const std::shared_ptr<OVPivotTableDialog> dialog = OVPivotTableDialog::Make(headings, header);
    OVShowCsvSheet(pane, dialog, [pane, dialog](bool ok) {
        if (!ok)
            return;
        OVMacroRecordPivotTable(dialog->DataPointer());
        if (!pane->Gone())
            pane->PivotTable(*dialog->DataPointer());
    });
}

void OVCsvDialogs::NumberingOf(std::shared_ptr<IOVCsvPane> pane)
{
    if (!pane || !pane->Window()) {
        OVBeep(CheckBeep);
        return;
    }
    int64_t lines = OVUserDefaults::Standard().Int("OVNumberingLines").value_or(DefaultNumberingLines);
    uint32_t flags = 0;
    int64_t upperLimit = 0;
    pane->NumberingLinesFlagsUpperLimit(lines, flags, upperLimit);
    const std::shared_ptr<OVNumberingDialog> dialog = OVNumberingDialog::Make(lines, flags, upperLimit);
    OVShowCsvSheet(pane, dialog, [pane, dialog](bool ok) {
        if (ok && !pane->Gone())
            pane->InsertNumberingFromIncrementLinesFlags(Utf8ToU16(dialog->First()), Utf8ToU16(dialog->Increment()),
                                                         dialog->Lines(), dialog->Flags());
    });
}

void OVCsvDialogs::AutoFillOf(std::shared_ptr<IOVCsvPane> pane)
{
    int64_t diff = 0, lines = 0;
    int32_t dir = 1, type = 0;
    bool multiple = false, cells = false;
    // AutoFillBegin is asked last, so it runs only with a pane and a window; when it answers
    // false, no dialog opens and AutoFillEnd is not called.
    if (!pane || !pane->Window() || !pane->AutoFillBegin(diff, lines, dir, type, multiple, cells)) {
        OVBeep(CheckBeep);
        return;
    }
    const std::shared_ptr<OVAutoFillDialog> dialog = OVAutoFillDialog::Make(diff, lines, dir, type, multiple, cells);
    if (dialog)
        dialog->SetDocumentLines(pane->LineCount());
    OVShowCsvSheet(pane, dialog, [pane, dialog](bool ok) {
        if (ok && !pane->Gone())
            pane->AutoFillEnd(dialog->Diff(), dialog->Lines(), dialog->Dir(), dialog->Type());
    });
}

}  // namespace ov::gtk
