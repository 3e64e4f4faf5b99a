#pragma once
// The Find panel's batch commands in the window: the host of OVFindPanelBatch
// (app/find/batch_commands.h) over the panel, its batch list editor, the document windows'
// tabs, their panes' batch entries (findBatch:next:around:, replaceBatch:flags:count:,
// extractBatch:replace:flags:separator:into:count: and the find-all entries), the filter bar,
// new extraction documents and the progress frame of the count. Main thread only.

#include "app/find/batch_commands.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>

class COVDocument;
class CProgressDlg;

namespace ov::gtk {

class OVFindPanel;

class COVFindPanelBatchHost final : public IOVBatchHost {
public:
    explicit COVFindPanelBatchHost(OVFindPanel& panel);
    ~COVFindPanelBatchHost() override;

    /// The control whose click is being handled (the split arrow, the list editor's sender).
    void SetSender(GtkWidget* sender) { m_sender = sender; }
    GtkWidget* Sender() const { return m_sender; }

    uint64_t PanelFlags() override;
    bool Option(std::string_view id) override;
    bool ReplacePage() override;
    void ShowMessage(const std::string& text, bool error) override;
    void Beep() override;
    int64_t RowCount() override;
    void SelectRow(int64_t row) override;
    bool ListCommand(std::string_view id) override;
    void PopUpExtractMenu() override;
    void CloseIfFinished() override;
    void ShowBatchItems() override;
    bool AsksBeforeSearch(const std::u16string& find, uint64_t flags) override;
    void AskBeforeSearch(const std::u16string& find, uint64_t flags, std::function<void(bool go)> answered) override;
    std::optional<std::vector<OVBatchItem>> EnabledItems() override;
    std::string BatchPanelMessage() override;

    uint64_t DocumentView() override;
    uint64_t DocumentViewOrNil() override;
    std::vector<uint64_t> GroupDocumentViews(uint64_t view) override;
    bool HasSearchRange(uint64_t view) override;
    void ShowFindError(uint64_t view, int32_t status) override;
    void ClearStatusMessage(uint64_t view) override;
    void ShowFoundStatus(uint64_t view, const std::string& message) override;
    void SelectView(uint64_t view) override;

    int32_t FindBatch(uint64_t view, const std::vector<CBasicDoc::CMultiItem>& items, bool next, bool around) override;
    int32_t ReplaceBatch(uint64_t view, const std::vector<CBasicDoc::CMultiItem>& items, uint64_t flags,
                         int64_t* count) override;
    int32_t BookmarkAllString(uint64_t view, const std::u16string& find, uint64_t flags, int64_t* count) override;
    int32_t ReplaceAllString(uint64_t view, const std::u16string& find, const std::u16string& replace, uint64_t flags,
                             int64_t* count) override;
    int32_t CountString(uint64_t view, const std::u16string& find, uint64_t flags, int64_t* count) override;
    int32_t BeginCombinedUndo(uint64_t view, std::function<void()>& end) override;
    uint64_t NewExtractDocument(uint64_t view) override;
    int32_t ExtractBatch(uint64_t view, const std::vector<CBasicDoc::CMultiItem>& items, bool replace, uint64_t flags,
                         const std::u16string& separator, uint64_t into, int64_t* count) override;
    bool ShowExtracted(uint64_t document) override;
    void DropExtracted(uint64_t document) override;
    std::optional<std::u16string> BatchSeparator() override;

    bool FilterBarShown(uint64_t view) override;
    void ShowFilterBar(uint64_t view) override;
    void SetFilterConditions(uint64_t view, std::optional<std::vector<OVFilterCondition>> conditions) override;
    void AbortFilter(uint64_t view) override;
    void ApplyFilter(uint64_t view) override;
    std::string FilterMessage(uint64_t view) override;

    void BeginCountProgress(size_t items) override;
    bool CountStep(size_t index) override;
    void EndCountProgress() override;

    /// The documents made for extractions and not yet shown or dropped (tests).
    size_t PendingExtractions() const { return m_extracts.size(); }

private:
    OVFindPanel& m_panel;
    GtkWidget* m_sender = nullptr;
    std::map<uint64_t, std::shared_ptr<COVDocument>> m_extracts;
    std::unique_ptr<CProgressDlg> m_progress;
};

}  // namespace ov::gtk
