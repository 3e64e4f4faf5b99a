#pragma once
// The Find panel's batch commands, no toolkit: the check of the batch list before a run, the
// count of every item's matches, and the seven commands of the Batch Find and Batch Replace
// pages (find the next or previous match of any item, replace all items in one pass or item
// after item, bookmark, extract, filter and abort the filter). They work in the current
// document, or with "all documents" in every tab of its window, through what the panel, the
// document views and their panes offer (IOVBatchHost); the window's host is
// app/find/gtk/find_panel_batch.h. Main thread only.

#include "app/find/batch_items.h"
#include "app/find/filter_conditions.h"
#include "core/document/basic_doc.h"
#include "core/search/find_flags.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The panel's flags keep these bits before an item's own flags are or-ed in: case, escape
/// sequences, whole word, expression, number range and fuzzy always come from the item.
/// Checking and counting also drop the linked-file bit.
inline constexpr uint64_t OVBatchCheckMask = 0xffdeeffffffffeb9ull;
/// Replace or bookmark item after item in a document held in memory (selection only is kept,
/// unless all documents are searched).
inline constexpr uint64_t OVBatchEachMask = 0xfffeeffffffffeb9ull;
/// Replace item after item in a large-file document: selection only goes in the call instead.
inline constexpr uint64_t OVBatchLargeFileMask = 0xfffeeffffffffeb1ull;
/// Choosing an item in the list: the panel keeps fuzzy and the linked-file bit is not taken.
inline constexpr uint64_t OVBatchChooseMask = 0xffffeffffffffeb9ull;

/// What the batch commands ask of the panel, the document views and their panes. A document
/// view is named by its document's id (0: none).
class IOVBatchHost {
public:
    virtual ~IOVBatchHost() = default;

    // ---- the panel -----------------------------------------------------------------------
    /// The shared find flags (the panel's options taken).
    virtual uint64_t PanelFlags() = 0;
    /// Whether the current page's control of the identifier is on.
    virtual bool Option(std::string_view id) = 0;
    /// The Batch Replace page is shown.
    virtual bool ReplacePage() = 0;
    /// showMessage:error: the panel's message, also in the document's status bar.
    virtual void ShowMessage(const std::string& text, bool error) = 0;
    virtual void Beep() = 0;
    /// The rows of the list editor's table; selecting one alone scrolls it into view.
    virtual int64_t RowCount() = 0;
    virtual void SelectRow(int64_t row) = 0;
    /// The list editor's own controls (enable all, save, edit menu, import, export).
    virtual bool ListCommand(std::string_view id) = 0;
    /// The batch extract menu under the Extract button.
    virtual void PopUpExtractMenu() = 0;
    virtual void CloseIfFinished() = 0;
    /// The list shown again (the counts).
    virtual void ShowBatchItems() = 0;
    /// Whether checkBeforeSearch:flags: asks the CR question for find with flags.
    virtual bool AsksBeforeSearch(const std::u16string& find, uint64_t flags) = 0;
    /// Asks it; answered(true) to go on, answered(false) when the user declined.
    virtual void AskBeforeSearch(const std::u16string& find, uint64_t flags, std::function<void(bool go)> answered) = 0;
    /// enabledItemsShowingErrorIn: the panel's window: none when a linked file cannot be read
    /// (its error shown); the batch panel's message then says why.
    virtual std::optional<std::vector<OVBatchItem>> EnabledItems() = 0;
    virtual std::string BatchPanelMessage() = 0;

    // ---- document views ------------------------------------------------------------------
    /// The target document view; DocumentView beeps when there is none.
    virtual uint64_t DocumentView() = 0;
    virtual uint64_t DocumentViewOrNil() = 0;
    /// The views of the window's tabs from view on, wrapping round.
    virtual std::vector<uint64_t> GroupDocumentViews(uint64_t view) = 0;
    /// The focused pane has a selection or search range to work within.
    virtual bool HasSearchRange(uint64_t view) = 0;
    virtual void ShowFindError(uint64_t view, int32_t status) = 0;
    /// The document's status message emptied.
    virtual void ClearStatusMessage(uint64_t view) = 0;
    /// The document's status message after a command that set the find highlight and did its
    /// work (a find that found its match, the one-pass replace, the counts): message (empty:
    /// emptied), followed by why the highlight cannot show a line when the host says so.
    virtual void ShowFoundStatus(uint64_t view, const std::string& message = {})
    {
        if (message.empty())
            ClearStatusMessage(view);
    }
    /// The view's tab becomes current.
    virtual void SelectView(uint64_t view) = 0;

    // ---- the view's pane -----------------------------------------------------------------
    virtual int32_t FindBatch(uint64_t view, const std::vector<CBasicDoc::CMultiItem>& items, bool next, bool around) = 0;
    virtual int32_t ReplaceBatch(uint64_t view, const std::vector<CBasicDoc::CMultiItem>& items, uint64_t flags,
                                 int64_t* count) = 0;
    virtual int32_t BookmarkAllString(uint64_t view, const std::u16string& find, uint64_t flags, int64_t* count) = 0;
    virtual int32_t ReplaceAllString(uint64_t view, const std::u16string& find, const std::u16string& replace,
                                     uint64_t flags, int64_t* count) = 0;
    /// In the view's focused pane.
    virtual int32_t CountString(uint64_t view, const std::u16string& find, uint64_t flags, int64_t* count) = 0;
    /// Opens one undo step on the view's document; end becomes what closes that same step (on
    /// the document found here, never looked up again), empty when none was opened. Answers 0,
    /// or 0x8007000E when memory ran out (nothing opened, nothing changed).
    virtual int32_t BeginCombinedUndo(uint64_t view, std::function<void()>& end) = 0;
    /// A new unshown document for an extraction (0: none, the failure told).
    virtual uint64_t NewExtractDocument(uint64_t view) = 0;
    virtual int32_t ExtractBatch(uint64_t view, const std::vector<CBasicDoc::CMultiItem>& items, bool replace,
                                 uint64_t flags, const std::u16string& separator, uint64_t into, int64_t* count) = 0;
    /// showExtracted: false when the document could not be shown.
    virtual bool ShowExtracted(uint64_t document) = 0;
    /// Closes a document made by NewExtractDocument that will not be shown.
    virtual void DropExtracted(uint64_t document) = 0;
    /// The separator before each item's results of an extraction, none when switched off.
    virtual std::optional<std::u16string> BatchSeparator() = 0;

    // ---- the filter bar ------------------------------------------------------------------
    virtual bool FilterBarShown(uint64_t view) = 0;
    virtual void ShowFilterBar(uint64_t view) = 0;
    virtual void SetFilterConditions(uint64_t view, std::optional<std::vector<OVFilterCondition>> conditions) = 0;
    /// The filter bar's abort (filterBarAbort:): the filter, the conditions and the flags
    /// that filter without text cleared, every line shown again.
    virtual void AbortFilter(uint64_t view) = 0;
    virtual void ApplyFilter(uint64_t view) = 0;
    virtual std::string FilterMessage(uint64_t view) = 0;

    // ---- the count's progress frame --------------------------------------------------------
    virtual void BeginCountProgress(size_t items) = 0;
    /// Before item index: false when the user cancelled.
    virtual bool CountStep(size_t index) = 0;
    virtual void EndCountProgress() = 0;
};

/// The batch commands over a host. The host outlives the object and any question it asks.
class OVFindPanelBatch {
public:
    explicit OVFindPanelBatch(IOVBatchHost& host) : m_host(host) {}

    /// checkBatch: the list may run: done(true); an invalid item selects its row with a beep
    /// and the message; a declined CR question selects its row; done(false) then. The flags
    /// are taken once, before the walk; done may run later (after the CR question).
    void CheckBatch(bool checkReplace, std::function<void(bool ok)> done);
    /// countBatch: every item's count (-1 disabled, linked-file or empty items, and items not
    /// reached when the user cancelled; 0 no match), in Batch Find with counting on. Each
    /// count sets the find highlight to its item: true when an item was counted so.
    bool CountBatch();
    /// batchCommand:sender: true when the command was the list editor's or a batch command
    /// (splitArrow: the click was on the Extract button's arrow).
    bool BatchCommand(std::string_view id, bool splitArrow);

    void FindAny(bool next);
    void ReplaceOnePass();
    /// Replace (or bookmark) item after item.
    void ReplaceEach(bool bookmark);
    void Extract();
    void Filter(bool abort);

    /// The engine's items of batch items: find, replace and item flags or orFlags.
    static std::vector<CBasicDoc::CMultiItem> MultiItems(const std::vector<OVBatchItem>& items, uint64_t orFlags = 0);
    /// The flags of one item: the panel's under mask, or the item's.
    static uint64_t ItemFlags(uint64_t panelFlags, uint64_t mask, uint64_t itemFlags)
    {
        return (panelFlags & mask) | itemFlags;
    }
    /// The find flags once an item of the list is chosen: the panel's under OVBatchChooseMask
    /// (its fuzzy bit kept), the item's without the linked-file bit.
    static uint64_t ChosenFlags(uint64_t panelFlags, uint64_t itemFlags)
    {
        return (panelFlags & OVBatchChooseMask) | (itemFlags & ~ovExFindLinkFile);
    }
    /// The flags of the item-after-item replace or bookmark in a document held in memory.
    static uint64_t EachFlags(uint64_t panelFlags, uint64_t itemFlags, bool allDocuments);
    /// The filter conditions of the items, joined by OR.
    static std::vector<OVFilterCondition> FilterConditions(const std::vector<OVBatchItem>& items);
    /// A count with its thousands grouped, as the list's count column shows it.
    static std::string GroupedCount(int64_t count);
    /// "%lld string was replaced." or "%lld strings were replaced.", grouped.
    static std::string ReplacedText(int64_t total);
    static std::string FoundText(int64_t total);

private:
    struct CRun {
        uint64_t view = 0;
        std::vector<OVBatchItem> items;
    };
    /// The target view and the items of a command, or none (the beep or the linked file's
    /// message given).
    std::optional<CRun> Start();
    void CheckFrom(size_t index, bool checkReplace, uint64_t base, std::function<void(bool)> done);
    void StopAt(size_t index, const std::string& message);
    /// The views a command works on: the tabs with all documents, else the current one.
    std::vector<uint64_t> Views(uint64_t view);
    /// The error of a replace that stopped in a view after total replacements before it.
    void ShowStopped(uint64_t view, uint64_t first, int32_t status, int64_t total);

    IOVBatchHost& m_host;
};
