#pragma once
// The Join CSV dialog without a toolkit ("IDD_JOIN_CSV"): the two documents and their key
// columns, the join kind, the options, the separator and limit of the split kinds and the
// reorderable list of the result columns of both documents, with the join's values after
// OK and its macro text. It remembers its settings in the user defaults on every OK (the
// macro text and the export run OK too). Main thread only.

#include "app/csv/csv_dialogs.h"
#include "app/shell/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CBasicDoc;

/// A document the dialog offers: its id, display name, file path (empty when unsaved) and
/// core (null: a document without headings).
struct COVJoinCandidate {
    uint64_t id = 0;
    std::string displayName;
    std::string path;
    CBasicDoc* core = nullptr;
    /// Keeps the document (and so its core) alive while the dialog holds it.
    std::shared_ptr<void> owner;
    /// The name a macro gives it: its file path, else its display name, else empty.
    std::u16string MacroName() const;
};

/// The words of a join that failed at the dialog's OK for the failures of a join's own (a
/// document showing a filter's lines only, one opened as a large file, too little memory);
/// empty for the others, which the find's words tell.
std::string OVJoinFailureText(int32_t status);

/// The row of the match-case box, the fuzzy box and the fuzzy options button before the
/// limit box, fitted when the case label does not fit its frame: the font smaller by 0 to 3
/// points (both labels) and the three frames.
struct COVJoinCaseRow {
    COVRect caseBox, fuzzyBox, optionsButton;
    int smaller = 0;
};

class OVJoinCsvDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_JOIN_CSV"; }
    /// The row flags of the list: of document 2, combined with the previous included
    /// column, coalesced (bit 1, included, comes from the ticks at OK).
    static constexpr uint32_t RowSecond = 0x1;
    static constexpr uint32_t RowCombine = 0x4;
    static constexpr uint32_t RowCoalesce = 0x8;
    static constexpr int64_t MaxLimit = 1000000;
    /// The join kinds of "IDC_COMBO_WHERE", in order.
    static constexpr int32_t KindCount = 11;

    OVJoinCsvDialog(const OVDialogTemplate* dialog, std::vector<COVJoinCandidate> documents);
    /// initWithDocuments: null without documents or without the template.
    static std::shared_ptr<OVJoinCsvDialog> Make(std::vector<COVJoinCandidate> documents);

    /// The kind bits of a join kind index (0 for one outside 0..10), and the index stored
    /// flags give.
    static uint32_t KindBits(int32_t index);
    static int32_t KindIndex(uint32_t flags);
    /// The kind of a saved file: VBScript for the extension "vbov", JavaScript for "jsov",
    /// else the pop-up's choice (item 0 JavaScript).
    static bool ExportIsJavaScript(std::string_view fileName, int32_t popUpItem);
    /// The proposed name "Join.jsov" with the chosen kind's extension when it was not
    /// changed; any other name as it is (macroKindChanged: at the chooser's answer).
    static std::string ExportNameForKind(std::string_view name, int32_t popUpItem);
    /// Fits the row (frames in points): only when the case label's width at the system size
    /// exceeds its frame and the fuzzy box stands to its right, the first size (0 to 3
    /// points smaller) at which both labels, 4 and 2 points apart, and the button fit between
    /// the case box's left edge and 4 points before the limit box (else 3 smaller); none
    /// when nothing is to change. width(label, smaller): label 0 case, 1 fuzzy.
    static std::optional<COVJoinCaseRow> FitCaseRow(const COVJoinCaseRow& row, const COVRect& limitBox,
                                                    const std::function<double(int label, int smaller)>& width);

    ~OVJoinCsvDialog() override;
    COVCsvList* List(std::string_view id) override;
    std::vector<std::string> ListIds() const override { return {"IDC_LIST"}; }
    std::vector<std::string> PopUpIds() const override;
    std::vector<std::string> PopUpItems(std::string_view id) const override;
    bool ListKey(std::string_view id, char key) override;
    bool ListMovable(std::string_view id) const override { return id == "IDC_LIST"; }
    void ListRowsMoved(std::string_view id, const COVIndexSet& rows, int64_t to) override;
    OVColumnList* ColumnListOf(std::string_view id) override;
    void ShowHide() override;
    void DialogCommand(const std::string& id) override;
    bool DialogOK() override;
    /// Whether the split limit, when its option is on, is a number of at least 1 (OK brings
    /// one above `MaxLimit` down to it).
    bool LimitUsable();

    /// selectSecondDocument: makes the document (by id) document 2 when it is a candidate not
    /// chosen there already; its key column index kept (clamped); the list rebuilt.
    void SelectSecondDocument(uint64_t id);
    /// documentOf: the candidate chosen on side 0 or 1, null for none.
    const COVJoinCandidate* DocumentOf(int side) const;
    /// The headings of side 0 or 1.
    const std::vector<std::string>& Headings(int side) const { return m_headings[side ? 1 : 0]; }
    /// where: the selected join kind.
    int32_t Where() const { return Selected("IDC_COMBO_WHERE"); }
    bool CanMove(std::string_view id) const;
    void MoveSelected(std::string_view id);
    /// setRowFlag:on: the mask in the flag word of every selected row.
    void SetRowFlag(uint32_t mask, bool on);
    const std::vector<int32_t>& Cols() const;
    const std::vector<uint32_t>& FlagsOfRows() const;

    /// macroTextJScript: the statement of the current values; none when OK refuses.
    std::optional<std::u16string> MacroText(bool javaScript);

    /// The results of OK.
    const COVJoinCandidate* Document1() const { return m_document1 ? &*m_document1 : nullptr; }
    const COVJoinCandidate* Document2() const { return m_document2 ? &*m_document2 : nullptr; }
    int64_t Key1() const { return m_key1; }
    int64_t Key2() const { return m_key2; }
    uint32_t Flags() const { return m_flags; }
    const std::u16string& Separator() const { return m_separator; }
    int32_t Limit() const { return m_limit; }
    const std::vector<CSortInfo>& Columns() const { return m_columns; }

    /// The toolkit's side: asks the fuzzy options whether fuzzy search is turned on (done
    /// with false when not; none: it stays on), opens them, writes the macro file, and
    /// refills the pop-up's items after the model changed them.
    std::function<void(std::function<void(bool on)> done)> turnOnFuzzy;
    std::function<void()> fuzzyOptions;
    std::function<void()> exportMacro;
    std::function<void(const std::string& id)> popUpItemsChanged;

private:
    void ShowColumnsOf(int side, int32_t select);
    void ResetList();
    std::vector<int64_t> SelectedRows() const;
    bool IsSplitKind() const;

    std::vector<COVJoinCandidate> m_documents;
    std::vector<std::string> m_headings[2];
    std::vector<std::string> m_columnItems[2];
    /// The result columns: a row's flag word tells its document (RowSecond).
    std::unique_ptr<OVColumnList> m_list;
    uint32_t m_flags = 0;
    int32_t m_limit = 0;
    std::optional<COVJoinCandidate> m_document1;
    std::optional<COVJoinCandidate> m_document2;
    int64_t m_key1 = -1;
    int64_t m_key2 = -1;
    std::u16string m_separator;
    std::vector<CSortInfo> m_columns;
    /// Expires with the dialog: an answer of the fuzzy options after it is dropped.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
