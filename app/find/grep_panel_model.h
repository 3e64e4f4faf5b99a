#pragma once
// The find-in-files panel's state and rules, no toolkit: its fields and properties, the find
// flags its check boxes and advanced options make, the encoding choice, the settings it
// remembers, the checks before a run (the pattern, the bulk replace, the batch list, the find
// and folder texts), the folder list of a run with each folder's access, and the pieces of a
// core call (the item list, the folder-and-pattern string, the code-page word, the date
// bounds).
//
// The choices live in the controls of the panel's four views (find, replace, batch find,
// batch replace); the model reads and writes them through IOVGrepViews, which the window
// implements over its widgets and COVGrepDialogViews over four headless dialog models. A
// setter writes every view, a getter reads the current one. The window is
// app/find/gtk/grep_panel.h. Main thread only.

#include "app/dialogs/model/dialog_model.h"
#include "app/find/batch_items.h"
#include "app/find/filter_bar_model.h"
#include "app/shell/url_channel/grep_request.h"
#include "core/settings/list_records.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The four views, in the panel's order.
enum class EGrepView : int { Grep = 0, Replace = 1, BatchGrep = 2, BatchReplace = 3 };
inline constexpr std::array<const char*, 4> OVGrepTemplates = {"IDD_GREP", "IDD_REPLACE_FILES", "IDD_BATCH_FF",
                                                               "IDD_BATCH_RF"};

/// The panel's controls as the model sees them. view is an EGrepView as a number.
class IOVGrepViews {
public:
    virtual ~IOVGrepViews() = default;
    /// The view's template has the control.
    virtual bool Has(int view, std::string_view id) const = 0;
    /// The control exists and is not hidden.
    virtual bool Shown(int view, std::string_view id) const = 0;
    /// A check box or radio button is on (false for anything else).
    virtual bool Check(int view, std::string_view id) const = 0;
    virtual void SetCheck(int view, std::string_view id, bool on) = 0;
    /// A text field's text, empty without one.
    virtual std::string Text(int view, std::string_view id) const = 0;
    virtual void SetText(int view, std::string_view id, const std::string& text) = 0;
    virtual void SetEnabled(int view, std::string_view id, bool enabled) = 0;
    /// The control is a pop-up with tagged items.
    virtual bool IsPopUp(int view, std::string_view id) const = 0;
    /// The tag of a pop-up's selected item, none without a pop-up or a selection.
    virtual std::optional<int64_t> SelectedTag(int view, std::string_view id) const = 0;
    /// Selects the item tagged tag; false when the pop-up does not list it (nothing changes).
    virtual bool SelectTag(int view, std::string_view id, int64_t tag) = 0;

    /// The find and replace boxes of a view (the replace text is empty without a replace box).
    virtual std::u16string FindText(int view) const = 0;
    virtual void SetFindText(int view, const std::u16string& text) = 0;
    virtual bool HasReplace(int view) const = 0;
    virtual std::u16string ReplaceText(int view) const = 0;
    virtual void SetReplaceText(int view, const std::u16string& text) = 0;

    /// layOut: every view's boxes in the one-line or the multi-line form.
    virtual void LayOut(bool multiline) = 0;
    /// Makes the window's first responder nil (the field being edited commits its text).
    virtual void EndEditing() = 0;
    virtual bool WindowVisible() const = 0;
    /// Puts the focus into the current view's find box.
    virtual void FocusFindBox() {}
};

/// The four views over headless dialog models made from the templates (a missing template
/// gives an empty model). Pop-ups carry the tags given with SetPopUpTags; a multi-line box is
/// the text of "IDC_FIND_MULTI" / "IDC_FIND_MULTI_R" while the form is multi-line.
class COVGrepDialogViews : public IOVGrepViews {
public:
    COVGrepDialogViews();
    COVDialogModel& Model(int view) { return *m_models[size_t(view)]; }
    /// The items of a pop-up of every view that has the control: their tags in order.
    void SetPopUpTags(std::string_view id, std::vector<int64_t> tags);
    void SetWindowVisible(bool visible) { m_visible = visible; }
    int EndEditingCount() const { return m_endEditing; }
    bool Multiline() const { return m_multiline; }

    bool Has(int view, std::string_view id) const override;
    bool Shown(int view, std::string_view id) const override;
    bool Check(int view, std::string_view id) const override;
    void SetCheck(int view, std::string_view id, bool on) override;
    std::string Text(int view, std::string_view id) const override;
    void SetText(int view, std::string_view id, const std::string& text) override;
    void SetEnabled(int view, std::string_view id, bool enabled) override;
    bool IsPopUp(int view, std::string_view id) const override;
    std::optional<int64_t> SelectedTag(int view, std::string_view id) const override;
    bool SelectTag(int view, std::string_view id, int64_t tag) override;
    std::u16string FindText(int view) const override;
    void SetFindText(int view, const std::u16string& text) override;
    bool HasReplace(int view) const override;
    std::u16string ReplaceText(int view) const override;
    void SetReplaceText(int view, const std::u16string& text) override;
    void LayOut(bool multiline) override { m_multiline = multiline; }
    void EndEditing() override { ++m_endEditing; }
    bool WindowVisible() const override { return m_visible; }

private:
    std::array<std::unique_ptr<COVDialogModel>, 4> m_models;
    std::map<std::string, std::vector<int64_t>, std::less<>> m_tags;
    bool m_multiline = false;
    bool m_visible = false;
    int m_endEditing = 0;
};

/// A local calendar date and time as seconds since 1970-01-01 UTC.
using OVGrepDate = int64_t;

/// What a click asks of the window once the model did its part (`controlClicked:`).
enum class EGrepAction {
    None,
    /// `findClicked:` (Find, Batch Find, Bulk Find): stops a run or starts one.
    Find,
    /// `findWithCompletion:extract:` with extract on.
    Extract,
    /// The pop-ups under the clicked button: batch extract, extract, add to batch.
    BatchExtractMenu,
    ExtractMenu,
    AddBatchMenu,
    /// A plain click on "IDC_ADD_BATCH" with a find string: the window adds the item.
    AddBatch,
    /// `showReplace:batch:` with the click's replace and batch.
    ShowView,
    /// The options side's folder, file-type and syntax menus and the advanced dialog.
    PathMenu,
    FileMenu,
    SyntaxMenu,
    ReplaceSyntaxMenu,
    Advanced,
    /// The fuzzy options sheet (the model opened it when it had a window).
    FuzzyOptions,
    /// Replace in files and its backup folder: not offered yet.
    Unavailable,
    /// "IDCANCEL": a running search stops and the panel hides.
    Cancel,
};

struct COVGrepClick {
    EGrepAction action = EGrepAction::None;
    bool replace = false, batch = false;
    bool operator==(const COVGrepClick&) const = default;
};

/// What the model asks of the world around it; every hook may be left empty.
struct COVGrepPanelHooks {
    /// showMessage:error: shows the message on the active document's status bar.
    std::function<void(const std::string& text, bool error)> statusMessage;
    /// showResult:in:'s message in the status bar of a given document.
    std::function<void(uint64_t document, const std::string& text)> documentMessage;
    /// Orders the panel window out.
    std::function<void()> hide;
    /// tell:informative: an alert over the panel.
    std::function<void(const std::string& text, const std::string& informative)> tell;
    /// OVBeep at level 2.
    std::function<void()> beep;
    /// showHide (the window's enabled states).
    std::function<void()> showHide;
    /// resizeTo: the current view's content, while the window is visible.
    std::function<void()> resize;
    /// The batch items of a run (enabledItemsShowingErrorIn:), none when a linked file failed;
    /// empty hook: the shared batch panel's.
    std::function<std::optional<std::vector<OVBatchItem>>()> batchItems;
    /// The batch panel's message after a failure; empty hook: the shared batch panel's.
    std::function<std::string()> batchMessage;
    /// Whether a folder may be read (OVFolderAccess::IsGranted when empty).
    std::function<bool(const std::string& folder)> isGranted;
    /// Asks for a folder (OVFolderAccess::RequestFolder when empty).
    std::function<void(const std::string& folder, const std::string& reason, std::function<void(bool)> done)> requestFolder;
    /// The batch list was edited (`setModified:` of the embedded batch list).
    std::function<void()> batchModified;
    /// The panel window the option sheets go over (null: none).
    std::function<void*()> window;
};

class OVGrepPanelModel {
public:
    /// The largest maximum number of matches, the stepper's maximum.
    static constexpr int64_t MaxMatchesLimit = 2147483647;

    /// Over the views; the settings are not read yet (ReadSettings does).
    explicit OVGrepPanelModel(IOVGrepViews& views, COVGrepPanelHooks hooks = {});

    IOVGrepViews& Views() { return m_views; }
    COVGrepPanelHooks& Hooks() { return m_hooks; }

    // ---- modes -----------------------------------------------------------------------------
    bool ShowsReplace() const { return m_bReplace; }
    bool ShowsBatch() const { return m_bBatch; }
    static int ViewOf(bool replace, bool batch) { return int(replace) + 2 * int(batch); }
    int CurrentView() const { return ViewOf(m_bReplace, m_bBatch); }
    int CurrentReplaceView() const { return m_bBatch ? 3 : 1; }
    /// Sets the mode fields only (the window shows the view).
    void SetMode(bool replace, bool batch);
    /// copyFrom:to: what was typed in one view into the other.
    void CopyFrom(int from, int to);
    /// showReplace:batch: steps 2 to 4 (keep the replace string, copy, use batch, the mode);
    /// false when the mode is already shown.
    bool SwitchTo(bool replace, bool batch);

    bool Multiline() const { return m_bMultiline; }
    /// setMultiline: keeping the find and replace texts.
    void SetMultiline(bool multiline);
    /// The form before the first layout ("OVGrepMultiline").
    void SetMultilineField(bool multiline) { m_bMultiline = multiline; }

    // ---- properties -----------------------------------------------------------------------
    std::u16string FindString() const;
    void SetFindString(const std::u16string& text);
    std::u16string ReplaceString() const;
    void SetReplaceString(const std::u16string& text);
    uint64_t FindFlags() const;
    void SetFindFlags(uint64_t flags);
    std::string FileSpec() const;
    void SetFileSpec(const std::string& text);
    std::string Folder() const;
    void SetFolder(const std::string& text);
    bool FileTypesRegex() const { return m_bFileRegex; }
    void SetFileTypesRegex(bool on) { m_bFileRegex = on; }
    uint32_t CodePage() const;
    void SetCodePage(uint32_t codePage);
    void SetCommandLineCodePage(uint32_t codePage);
    /// A click on the encoding or a detection box: the settings may be saved, the command
    /// line's code page is forgotten.
    void EncodingTouched();
    bool CanSaveSettings() const { return m_bCanSaveSettings; }
    uint32_t OtherCodePage() const { return m_nOtherCodePage; }
    uint32_t GivenCodePage() const { return m_nGivenCodePage; }
    uint32_t DetectFlags() const;
    void SetDetectFlags(uint32_t flags);
    bool UseBatch() const { return m_bUseBatch; }
    void SetUseBatch(bool on);
    bool BulkFind() const { return m_bulkFind; }
    void SetBulkFind(bool on) { m_bulkFind = on; }
    bool BulkReplace() const { return m_bulkReplace; }
    void SetBulkReplace(bool on) { m_bulkReplace = on; }
    /// commandLineRunning: set and cleared by the command-line handler around a run it
    /// started; the panel only stores it.
    bool CommandLineRunning() const { return m_commandLineRunning; }
    void SetCommandLineRunning(bool on) { m_commandLineRunning = on; }
    /// commandLineFind: the options of a run the command line asked for (a copy), consumed by
    /// the next run that reaches the search.
    const std::optional<COVGrepRequest>& CommandLineFind() const { return m_commandLineFind; }
    void SetCommandLineFind(std::optional<COVGrepRequest> request) { m_commandLineFind = std::move(request); }
    /// 0 while "IDC_ENABLE_MAX_MATCHES" is off; else the number field read saturating to 1 …
    /// 2,147,483,647 (a text that is not a number counts as 1).
    int64_t MaxMatches() const;
    void SetMaxMatches(int64_t value);
    bool CloseWhenFinished() const;
    void SetCloseWhenFinished(bool on);
    std::optional<std::string> BackupFolder() const;
    void SetBackupFolder(const std::optional<std::string>& folder);
    bool KeepOpen() const;
    void SetKeepOpen(bool on);
    std::string FilesToIgnoreText() const;
    void SetFilesToIgnoreText(const std::string& text) { m_filesToIgnore = text; }
    /// The ignore patterns for the core: empty while bit 14 is off or none are set.
    std::u16string FilesToIgnore() const;
    std::optional<OVGrepDate> DateMin() const { return m_dateMin; }
    std::optional<OVGrepDate> DateMax() const { return m_dateMax; }
    void SetDateMin(std::optional<OVGrepDate> date);
    void SetDateMax(std::optional<OVGrepDate> date);
    uint64_t AdvancedFlags() const { return m_advancedFlags; }
    int64_t OutputHow() const;
    /// Whether a destination is offered yet.
    static bool OutputHowOffered(int64_t how);
    /// Stores and selects the destination; 1 (the output bar), 2 and 3 (the files opened)
    /// are not offered yet and store 0.
    void SetOutputHow(int64_t how);
    int64_t OutputDisplay() const;
    void SetOutputDisplay(int64_t display);
    bool OutputToBar() const { return OutputHow() == 1; }
    const std::string& Message() const { return m_sMessage; }

    // ---- settings -------------------------------------------------------------------------
    /// The remembered settings in their order (find, replace, file types, folder, flags,
    /// files to ignore, dates, code page, batch, backup folder and backup, keep open, close
    /// when finished, detection flags, maximum matches with its check box).
    void ReadSettings();
    /// withFolder: step 3: every setting written before any check.
    void SaveSettings();

    // ---- checks and runs ------------------------------------------------------------------
    /// The text of the first problem of the patterns, none when there is none.
    std::optional<std::string> InvalidPattern() const;
    /// False (after the message) for a batch bulk replace without keep open.
    bool CheckBulkReplace();
    /// The folders of a folder text: split at "|", trimmed, a leading tilde expanded, empty
    /// pieces skipped.
    static std::vector<std::string> SplitFolders(const std::string& text);
    /// The folders searched once each: resolved paths compared, repeats dropped, and with
    /// subfolders on, folders inside another listed folder dropped; the user's order kept.
    static std::vector<std::string> DistinctFolders(const std::vector<std::string>& folders, bool recursive);
    /// withFolder: the preamble of every run: done gets the first folder, or none when the
    /// run must not go on (exactly once).
    void WithFolder(std::function<void(std::optional<std::string> folder)> done);
    /// grantFolders:from:window:completion: one folder at a time from index.
    void GrantFolders(std::vector<std::string> folders, size_t index, std::function<void(bool)> done);
    /// The folders of the run being prepared (empty until granted).
    const std::vector<std::string>& Folders() const { return m_folders; }
    /// fileOfFolder: the folder-and-pattern string.
    std::u16string FileOfFolder(const std::string& folder) const;
    /// The item list of the run.
    std::vector<CFindReplacePair> Pairs() const;
    /// The code-page word.
    uint32_t CoreCodePage() const;
    /// A date as 100-ns intervals since 1601 (0 for none).
    static uint64_t DateBound(std::optional<OVGrepDate> date);
    /// The start of the local day of a date.
    static OVGrepDate StartOfDay(OVGrepDate date);

    /// showMessage:error:.
    void ShowMessage(const std::string& text, bool error);
    /// showResult:in: the message (no error), also in the status bar of document when one is
    /// given (0: the active document's only).
    void ShowResult(const std::string& text, uint64_t document = 0);
    /// closeIfFinished: hides the panel when "close when finished" is on.
    void CloseIfFinished();

    // ---- control dispatch and enabling -----------------------------------------------------
    /// `controlClicked:` steps 3 to 7 for a click on the control id of the current view: the
    /// encoding touched, showHide, the batch list marked modified, the batch list's own
    /// controls (batchCommand answers whether it handled the click), then the table of
    /// actions. splitArrow: the click was on a split button's arrow; fuzzyOn: "IDC_FUZZY" is
    /// on after the click; searching: a run is in progress.
    COVGrepClick ControlClicked(std::string_view id, bool splitArrow, bool searching,
                                const std::function<bool()>& batchCommand = {});
    /// `showHide`: every view's enabled states by the panel's rules (the replace buttons,
    /// "IDC_BROWSE_BACKUP" and the run buttons while searching are disabled).
    void ApplyShowHide(bool searching);
    /// `maxMatchesChanged`.
    void MaxMatchesChanged();
    /// Whether the advanced options differ from their defaults (only "IDC_SHOW_IGNORED" on,
    /// no dates): the Advanced button's title gets " *".
    bool AdvancedMarked() const;
    /// The Advanced button's title: base, and " *" when marked; empty base stays empty.
    static std::string AdvancedTitle(const std::string& base, bool marked);
    /// `boxTextChanged:` (the batch views' boxes) and `textDidChange:` (the multi-line boxes,
    /// in a batch mode only).
    void BoxTextChanged();
    void TextDidChange();
    /// The controls of replace in files (not offered yet; the replace views' "IDOK" too).
    static constexpr const char* ReplaceButtons[] = {"IDC_REPLACE_ALL", "IDC_BATCH_REPLACE_ALL", "IDC_MULTI_REPLACE_ALL",
                                                     "IDC_BROWSE_BACKUP"};

    // ---- batch list owner -----------------------------------------------------------------
    /// The flags after a batch item was chosen: the panel's without bits 1, 2, 6, 8 and 44,
    /// with the item's without bit 53.
    static uint64_t FlagsWithBatchItem(uint64_t flags, uint64_t itemFlags);
    void BatchListSelectedItem(const OVBatchItem& item);

    /// The advanced bits of the flags.
    static constexpr uint64_t AdvancedMask = 0x200720014280ull;
    /// Find texts longer than the histories keep are used whole but not remembered.
    static constexpr size_t MaxRememberedUnits = OVFilterHistoryMaxUnits;
    static constexpr uint32_t AutoDetect = 2031081;

private:
    void ShowHide();
    void StoreDate(const char* key, std::optional<OVGrepDate> date, std::optional<OVGrepDate>& field);
    void EnableOutputDisplay();
    std::optional<std::vector<OVBatchItem>> BatchItems() const;
    void Refuse(const std::string& text, bool alert);

    IOVGrepViews& m_views;
    COVGrepPanelHooks m_hooks;
    bool m_bReplace = false;
    bool m_bBatch = false;
    bool m_bMultiline = false;
    uint32_t m_nOtherCodePage = 0;
    int64_t m_nOtherCodePageTag = 0;
    bool m_bFileRegex = false;
    std::vector<std::string> m_folders;
    uint64_t m_advancedFlags = 0;
    std::optional<std::string> m_filesToIgnore;
    std::optional<OVGrepDate> m_dateMin, m_dateMax;
    std::string m_sMessage;
    bool m_bUseBatch = false;
    std::u16string m_sReplace;
    bool m_bCanSaveSettings = false;
    uint32_t m_nGivenCodePage = 0;
    bool m_bulkFind = false;
    bool m_bulkReplace = false;
    bool m_commandLineRunning = false;
    std::optional<COVGrepRequest> m_commandLineFind;
    /// Grants in progress belong to this run (a later run makes the older completions void).
    uint64_t m_run = 0;
};
