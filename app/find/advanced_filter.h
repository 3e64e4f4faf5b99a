#pragma once
// The Advanced Filter sheet without widgets (`OVAdvancedFilterSheet`): the ordered list of
// filter conditions it edits, the controls of the current condition ("IDD_ADVANCED_FILTER"),
// the list's cells, validation, and the apply, bookmark, abort and close actions; the list's
// own commands (menu, clipboard, "Filter.tsv" import and export, moves, adding, deleting,
// linked files, the list font). The GTK sheet (app/find/gtk/advanced_filter.h) binds it to
// widgets; what it asks of the toolkit (file choosers, the clipboard, alerts, questions)
// goes through COVAdvancedFilterHooks, so every rule runs under the headless host.
//
// The selection and the current row are the list model's: the current condition is the one
// of the first selected row. Main thread only.

#include "app/dialogs/model/dialog_model.h"
#include "app/dialogs/model/list_model.h"
#include "app/find/filter_conditions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What the sheet asks of its window. A hook left empty gives the answer a sheet without a
/// window gets: no alert (a beep instead), no file, no clipboard, the fuzzy options accepted.
struct COVAdvancedFilterHooks {
    /// Ends an edit in progress in a cell (its text reported first).
    std::function<void()> endEdit;
    /// Shows an alert with message and detail on the sheet's window; false when the window
    /// is not visible.
    std::function<bool(const std::string& message, const std::string& detail)> alert;
    /// Puts text on the clipboard as plain text.
    std::function<void(const std::string& text)> copyText;
    /// Reads the clipboard's plain text; done gets it (empty when there is none).
    std::function<void(std::function<void(std::string)> done)> readText;
    /// Asks for one file to open (list files with tsv true, any file otherwise); done gets
    /// its path, or nothing after cancel.
    std::function<void(bool tsv, std::function<void(std::optional<std::string>)> done)> chooseOpenFile;
    /// Asks where to save a list, proposing name; done gets the path, or nothing.
    std::function<void(const std::string& name, std::function<void(std::optional<std::string>)> done)> chooseSaveFile;
    /// Asks whether imported items replace the old ones: 1 yes, 0 no, -1 cancel.
    std::function<void(std::function<void(int)> done)> askRemoveOld;
    /// The fuzzy confirmation: done gets 1 when fuzzy find stays on, 0 after cancel.
    std::function<void(std::function<void(int)> done)> confirmFuzzy;
    /// Opens the fuzzy options sheet.
    std::function<void()> fuzzyOptions;
    /// Opens each path as a document.
    std::function<void(const std::vector<std::string>& paths)> openFiles;
    /// The list font changed: every cell is drawn again.
    std::function<void()> fontChanged;
    /// The model changed on its own (a chooser or a question answered later).
    std::function<void()> changedLater;
};

class OVAdvancedFilterSheet : public COVDialogModel, public std::enable_shared_from_this<OVAdvancedFilterSheet> {
public:
    using CHandler = std::function<void(const std::vector<OVFilterCondition>& conditions)>;

    /// initWithConditions:headings: over the template "IDD_ADVANCED_FILTER" (without it, no
    /// controls); row 0 selected when the list is not empty.
    static std::shared_ptr<OVAdvancedFilterSheet> InitWithConditionsHeadings(std::vector<OVFilterCondition> conditions,
                                                                             std::vector<std::string> headings);
    /// initWithConditions:columns: with the headings "1" to n.
    static std::shared_ptr<OVAdvancedFilterSheet> InitWithConditionsColumns(std::vector<OVFilterCondition> conditions,
                                                                            int32_t columns);
    OVAdvancedFilterSheet(const OVDialogTemplate& dialog, std::vector<OVFilterCondition> conditions,
                          std::vector<std::string> headings);
    /// Without a template: no controls.
    OVAdvancedFilterSheet(std::vector<OVFilterCondition> conditions, std::vector<std::string> headings);

    /// One core record per condition, in order, every field taken over unchanged.
    static std::vector<CFilterDlgItem> CoreItems(const std::vector<OVFilterCondition>& conditions);

    // ---- properties ---------------------------------------------------------------------
    const std::vector<OVFilterCondition>& Conditions() const { return m_conditions; }
    const std::vector<std::string>& Headings() const { return m_headings; }
    bool FilterOn() const { return !m_bAborted; }
    /// Sets whether a filter of this sheet is in force; the controls follow.
    void SetFilterOn(bool on);
    bool Bookmark() const { return m_bookmark; }
    bool Aborted() const { return m_aborted; }
    CHandler applyHandler;
    CHandler abortHandler;
    COVAdvancedFilterHooks hooks;

    /// The condition list: rows (Find, Columns, Conditions), one check per row (enabled),
    /// the selection.
    COVDialogListModel& List() { return m_list; }
    const COVDialogListModel& List() const { return m_list; }
    /// The current row, -1 for none; setSelectedIndex: selects one row (-1: none).
    int64_t SelectedIndex() const;
    void SetSelectedIndex(int64_t row);
    /// The current condition, null for none.
    const OVFilterCondition* Selected() const;
    /// A control's selected index, as the base answers it.
    using COVDialogModel::Selected;
    /// The conditions of the selected rows (rows past the list dropped).
    std::vector<OVFilterCondition> SelectedConditions() const;
    /// The items of "IDC_COMBO_COL": tag and title.
    const std::vector<std::pair<int32_t, std::string>>& ColumnItems() const { return m_columnItems; }
    /// Whether a custom range field ("IDC_BEGIN", "IDC_END") holds text that is no whole number.
    bool FieldMarked(std::string_view id) const { return m_marked.count(std::string(id)) != 0; }

    // ---- the sheet ----------------------------------------------------------------------
    /// columnText: the Columns cell of a condition.
    std::string ColumnText(const OVFilterCondition& condition) const;
    /// The Conditions cell: the flag letters, white space trimmed at both ends.
    static std::string FlagsText(uint64_t flags);
    /// showSelected: the controls show the current condition.
    void ShowSelected();
    /// showEnableAll: "IDC_ENABLE_ALL" on, off or mixed.
    void ShowEnableAll();
    /// takeFlags:id: a flag box or kind button into the targets.
    void TakeFlags(std::string_view id);
    /// takeRange: the custom range fields into the current condition and the selected ones
    /// of custom range.
    void TakeRange();
    /// validateAll: number ranges parse, linked files are readable regular files, range
    /// fields hold whole numbers; the first failure selects its row and is shown.
    bool ValidateAll();
    /// endWithResponse: 1 OK, 0 cancel, -1001 abort; a second end does nothing.
    void EndWithResponse(int response);
    /// The cells of every row again (reloadSelectedRow and reloadData).
    void ReloadRows();

    // ---- the list commands --------------------------------------------------------------
    /// The identifiers the list menu enables now.
    std::set<std::string> ListMenuEnabled() const;
    /// Runs a list menu item (its identifier, or "New", "AddLinkedFile", "Open", "EditorFont").
    void ListMenuCommand(std::string_view id);
    void CopyConditions();
    /// pasteConditions: the clipboard's text, when not empty, inserted. A text over
    /// OVFolderAccess::MaxFileBytes is refused in words, nothing read.
    void PasteConditions();
    /// insertConditionsOfText: records before the current row (at the end without one); the
    /// first of them selected alone. False (a beep, words where the text was refused) when the
    /// text gives none, the list would pass OVFilterConditionsMaxRecords or memory runs out;
    /// the list is then as it was.
    bool InsertConditionsOfText(std::u16string_view text);
    void ImportConditions();
    /// Reads a chosen list file: decoded first, then, when it gives conditions and the list is
    /// not empty, the question whether they replace the old ones.
    void ImportFile(const std::string& path);
    void ExportConditions();
    /// Writes the whole list to path atomically; false (a beep) when writing failed.
    bool ExportTo(const std::string& path);
    /// -1 up one, 1 down one, -2 to the top, 2 to the bottom.
    void MoveSelected(int direction);
    void AddCondition();
    void DeleteCondition();
    /// The row's check box now shows on.
    void EnabledClicked(int64_t row, bool on);
    /// The row's Find cell was edited.
    void FindEdited(int64_t row, const std::string& text);
    void ChooseLinkedFile();
    void AddLinkedFile();
    /// Appends a linked-file condition for the file whose path is text (OVLinkedPathText's
    /// result), with the selected condition's match case, and selects it.
    void AddLinkedFileURL(std::u16string text);
    void OpenLinkedFiles();
    void ToggleEditorFont();
    /// "OVAdvancedFilterFont": the list uses the editor's font face.
    static bool UseEditorFont();
    /// The files whose access the linked-file commands started (only added, never removed).
    static const std::set<std::string>& GrantedFiles();

    // ---- COVDialogModel -----------------------------------------------------------------
    void DialogCommand(const std::string& id) override;
    /// "IDOK": whether the sheet closes with response 1.
    bool DialogOK() override;
    /// A field of the template was typed into.
    void TextChanged(std::string_view id);

private:
    struct CNoted {
        size_t index;
        uint64_t flags;
    };
    /// OK and Bookmark All: whether the sheet is to close with response 1.
    bool OkClicked(bool bookmark);
    void AbortClicked();
    void Alert(const std::string& message, const std::string& detail);
    /// A refused command: one beep, and the words on the sheet when it is shown.
    void Refuse(const std::string& message, const std::string& detail);
    void EndEdit();
    std::vector<size_t> SelectedIndexes() const;
    void SelectOnly(int64_t row);
    void ChangedLater();
    void Init(std::vector<OVFilterCondition> conditions, std::vector<std::string> headings);
    void ListChanged();
    /// Inserts records before the current row (at the end without one), the first selected;
    /// false, refused in words and the list as it was, past the record bound or out of memory.
    bool InsertRecords(const std::vector<CFilterDlgItem>& items);
    bool ExportText(const std::string& path, const std::u16string& text);
    void Grant(const std::string& path);
    std::weak_ptr<OVAdvancedFilterSheet> Weak() { return weak_from_this(); }

    std::vector<OVFilterCondition> m_conditions;
    std::vector<std::string> m_headings;
    COVDialogListModel m_list{3, true};
    std::vector<std::pair<int32_t, std::string>> m_columnItems;
    std::set<std::string> m_marked;
    bool m_bFilling = false;
    bool m_bAborted = true;
    bool m_aborted = false;
    bool m_bookmark = false;
    bool m_bReloading = false;
};

/// The flag check boxes of the sheet and their bits, in template order.
struct COVFilterFlagBox {
    const char* id;
    uint64_t bit;
};
const std::vector<COVFilterFlagBox>& OVFilterFlagBoxes();
