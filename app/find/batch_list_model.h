#pragma once
// The batch list editor apart from the toolkit (`OVBatchList`'s rules): the rows of the batch
// find and batch replace lists (dialog list models, app/dialogs/model/list_model.h), the state
// of the pages' other controls (the enable-all box, the nine action controls, "Save to
// Batch", the cue), the context menu's enabling and option items, the keys, the moves, cut,
// copy, paste, import and export, and the owner protocol (`OVBatchListOwner`).
//
// The editor keeps no list of its own: every change replaces the shared list
// (OVBatchPanel::SetItems, which saves it) and both lists show it again; another editor's
// change shows here too. Main thread only.

#include "app/dialogs/model/list_model.h"
#include "app/find/batch_items.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct _GtkWindow;

/// What the batch list asks of the panel that shows it (the Find panel, the find-in-files
/// panel, a test window).
class OVBatchListOwner {
public:
    virtual ~OVBatchListOwner() = default;
    /// The owner shows its batch replace page (the replace list is current).
    virtual bool BatchListOfReplace() = 0;
    /// Commits the owner's text fields and option controls.
    virtual void BatchListTakeFields() = 0;
    virtual std::u16string BatchListFindString() = 0;
    virtual std::u16string BatchListReplaceString() = 0;
    virtual uint64_t BatchListFindFlags() = 0;
    /// Loads item into the owner's fields: its find string, in replace mode its replace
    /// string, and its option bits.
    virtual void BatchListSelectedItem(const OVBatchItem& item) = 0;
    /// The owner's window, for sheets and panels (null: none).
    virtual _GtkWindow* BatchListWindow() = 0;
};

/// The controls that need an enabled item.
inline constexpr std::array<std::string_view, 9> OVBatchActionControls = {
    "IDC_BATCH_FIND",      "IDC_BULK_FIND",    "IDC_BATCH_REPLACE_ALL", "IDC_MULTI_REPLACE_ALL", "IDC_MULTI_FIND_DOWN",
    "IDC_MULTI_FIND_UP",   "IDC_BATCH_EXTRACT", "IDC_FILTER_ALL",       "IDC_BATCH_BOOKMARK"};

/// The pages' controls beside the lists.
struct COVBatchPagesState {
    /// "IDC_ENABLE_ALL": 0 off (no item enabled), 1 on (all), -1 mixed.
    int enableAll = 0;
    /// The nine action controls: at least one item is enabled.
    bool actionsEnabled = false;
    /// "IDC_SAVE_TO_BATCH": the owner's fields were modified.
    bool saveEnabled = false;
    /// The cue labels: the list is empty.
    bool cueShown = true;
    bool operator==(const COVBatchPagesState&) const = default;
};

/// An option item of the context menu (titled by the owner's same-named check box).
struct COVBatchOptionItem {
    std::string id;
    bool checked = false;
    bool enabled = false;
    /// A separator comes before it.
    bool separatorBefore = false;
    bool operator==(const COVBatchOptionItem&) const = default;
};

/// The title of an option item whose check box the owner's view lacks ("Match case", ...;
/// localized), never the bare id.
std::string OVBatchOptionTitle(std::string_view id);

/// A key as the list sees it.
struct COVBatchKey {
    enum class ESpecial : uint8_t { None, Return, Delete, F2 };
    /// The character, lower-cased (0 for none).
    char32_t character = 0;
    /// The Ctrl key is down.
    bool command = false;
    ESpecial special = ESpecial::None;
};
/// The pseudo-command of Return and Enter: the selected row's item goes to the owner.
inline constexpr std::string_view OVBatchTakeItem = "take";

/// The menu commands the editor answers beside the template's: "New", "Add a Linked
/// File...", "Open".
inline constexpr std::string_view OVBatchNewItem = "newItem";
inline constexpr std::string_view OVBatchAddLinkedFile = "addLinkedFile";
inline constexpr std::string_view OVBatchOpenLinkedFiles = "openLinkedFiles";

/// Where the move commands put the selection.
enum class EOVBatchMove : uint8_t { Up, Down, Top, Bottom };

class OVBatchListModel {
public:
    /// Over the two pages' lists (they outlive the editor); owner held weakly. The lists'
    /// rows are the shared list's at once.
    OVBatchListModel(COVDialogListModel& findList, COVDialogListModel& replaceList, std::weak_ptr<OVBatchListOwner> owner);
    ~OVBatchListModel();
    OVBatchListModel(const OVBatchListModel&) = delete;
    OVBatchListModel& operator=(const OVBatchListModel&) = delete;

    /// The columns of the two lists (titles from the string table) and their shares.
    static std::vector<std::string> FindTitles();
    static std::vector<std::string> ReplaceTitles();
    static std::vector<double> FindWidths() { return {60, 20, 20}; }
    static std::vector<double> ReplaceWidths() { return {40, 40, 20}; }
    /// The cue text: string 855 with the "Add" button's title, its first two paragraphs, and
    /// the paragraph about dropping a file; at most maxUnits UTF-16 units (a pair kept whole).
    static std::string CueText(std::string_view addTitle, size_t maxUnits = 2000);

    /// The replace list while the owner is in replace mode, else the find list.
    COVDialogListModel& List();
    bool IsReplace();
    COVDialogListModel& FindList() { return m_find; }
    COVDialogListModel& ReplaceList() { return m_replace; }

    /// Refills both lists from the shared list and tells pagesChanged.
    void ShowItems();
    COVBatchPagesState PagesState() const;
    std::function<void(const COVBatchPagesState&)> pagesChanged;

    bool ShowsCount() const { return m_bCount; }
    /// Shows or hides the find list's count column (countShown tells the view); the same
    /// value does nothing.
    void SetShowsCount(bool on);
    std::function<void(bool)> countShown;
    bool Modified() const { return m_bModified; }
    void SetModified(bool modified);

    // ---- the context menu and keys ------------------------------------------------------------
    /// The current list's selected rows that are items.
    COVIndexSet Selection();
    /// The template's commands that are enabled now.
    std::set<std::string> EnabledCommands(bool pasteHasText);
    bool CanOpenLinkedFiles();
    /// The option items for the selection now.
    std::vector<COVBatchOptionItem> OptionItems();
    /// The command a key picks: a menu command, OVBatchTakeItem, or "" (not the list's).
    static std::string CommandOfKey(const COVBatchKey& key);

    // ---- operations (each replaces the shared list when it changes it) -----------------------
    /// The check boxes of list were clicked: items take their rows' checks.
    void ListChanged(COVDialogListModel& list);
    /// A cell was edited: column 0 the find string, 1 the replace string.
    void ItemOfRowColumnTyped(int64_t row, int64_t column, const std::string& text);
    /// The owner receives the row's item.
    void TakeItemOfRow(int64_t row);
    /// Rows dragged to destination (clamped by the list) as one block, selected.
    void MoveRows(const COVIndexSet& rows, int64_t destination);
    /// "IDC_ENABLE_ALL" clicked, its box showing state (-1 mixed becomes on): every item takes it.
    void EnableAll(int state);
    /// "IDC_SAVE_TO_BATCH".
    void SaveToBatch();
    /// The selected items as batch-list text; false with refusal when one cannot be written.
    bool Copy(std::u16string& text, std::string& refusal);
    /// Copy, then the selected items go (not when the copy was refused).
    bool Cut(std::u16string& text, std::string& refusal);
    /// The items of text after the last selected row (or at the end), selected; false (no
    /// item: nothing changes) for text that gives none.
    bool Paste(std::u16string_view text);
    /// The selected items go; nothing selected afterwards.
    void DeleteSelected();
    /// Starts editing the first selected row.
    void Rename();
    void SelectAll();
    void Move(EOVBatchMove move);
    /// Appends an empty item and starts editing its row.
    void NewItem();
    /// Appends a linked-file item per path that is not a folder, with the owner's match case
    /// (a drop on the list, its Add a Linked File's file panel). A path whose bytes are not
    /// UTF-8 adds nothing: the words of the first such path (OVLinkedPathText) are returned,
    /// else an empty string.
    [[nodiscard]] std::string AddLinkedFiles(const std::vector<std::string>& paths);
    /// AddLinkedFiles into the shared batch list with matchCase, for the find and grep panels'
    /// Add a Linked File, which have no list model.
    [[nodiscard]] static std::string AddLinkedFilesToPanel(const std::vector<std::string>& paths, bool matchCase);
    /// An option item chosen (checked: its check mark) for rows.
    void OptionChosen(std::string_view id, bool checked, const COVIndexSet& rows);
    /// The expanded paths of the selected linked-file items.
    std::vector<std::string> SelectedLinkedPaths();

    // ---- import and export ----------------------------------------------------------------------
    /// The items of a list file's bytes, or none with message ("The file has no batch items."
    /// or that it cannot be read as a list). Decoded first, before anything is asked.
    static std::optional<std::vector<OVBatchItem>> ImportItemsOf(std::string_view bytes, std::string& message);
    /// Whether the import must ask Yes (replace), No (append) or Cancel: the list has items.
    bool ImportAsks() const;
    /// Applies an import: answer 1 replaces the list, 0 appends, -1 changes nothing. The
    /// new items are selected.
    void FinishImport(std::vector<OVBatchItem> items, int answer);
    /// The list file of all items; false with refusal when one cannot be written.
    bool ExportData(std::string& bytes, std::string& refusal) const;

private:
    std::shared_ptr<OVBatchListOwner> Owner() const { return m_owner.lock(); }
    /// The list becomes items (saved), both lists show it, then selected is selected in the
    /// current list.
    void Replace(std::vector<OVBatchItem> items, std::optional<COVIndexSet> selected = std::nullopt);
    void TellPages();

    COVDialogListModel& m_find;
    COVDialogListModel& m_replace;
    std::weak_ptr<OVBatchListOwner> m_owner;
    uint64_t m_listener = 0;
    bool m_bModified = false;
    bool m_bCount = false;
};

/// Writes bytes over the file at path through a safe replacement (the old file stays whole
/// when anything fails); the error in words, empty on success.
std::string OVReplaceFileContents(const std::string& path, std::string_view bytes);
