#pragma once
// The separated-values converter bar (GTK 4): a side bar a document page docks, built from
// the template "IDD_CSV_CONVERTER" in a scrolled window. Its list names the targets (row 0
// fixed width, row i mode i); Convert converts the document (or, with "Entire group", every
// tab of its window) to the chosen row with the four option boxes; the widths field edits the
// fixed-width columns (applied a second after the last key, or when the field is left); Add
// Separators Automatically finds the columns of fixed-width text; the three quote buttons run
// the pane's quote commands. Whether the bar is shown is one setting of the application.

#include "core/runtime/platform/status.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _OvDialogView OvDialogView;

namespace ov::gtk {

class OVDialogList;

/// Option flags of the bar (as the conversion takes them).
inline constexpr uint32_t OVCsvConverterHalfWidth = 0x1;
inline constexpr uint32_t OVCsvConverterDiscardUndo = 0x2;
inline constexpr uint32_t OVCsvConverterTruncateUnfit = 0x4;
inline constexpr uint32_t OVCsvConverterPromptInvalid = 0x8;

class OVCsvConverterBar : public std::enable_shared_from_this<OVCsvConverterBar> {
public:
    /// `initWithDocument:` the bar of an open document (null when it is not open). The bar
    /// refreshes whenever the document's text changes.
    static std::shared_ptr<OVCsvConverterBar> InitWithDocument(uint64_t id);
    ~OVCsvConverterBar();
    OVCsvConverterBar(const OVCsvConverterBar&) = delete;
    OVCsvConverterBar& operator=(const OVCsvConverterBar&) = delete;

    /// The bar's widget: the scrolled window around the dialog view above the action row
    /// (Convert and the quote buttons), which always shows.
    GtkWidget* Widget() const { return m_root; }
    /// The scrolled window around the dialog view.
    GtkWidget* Scroller() const { return m_scroll; }
    OvDialogView* DialogView() const { return m_view; }
    uint64_t Document() const { return m_nDocument; }
    GtkWidget* Control(std::string_view id) const;
    /// The mode list over "IDC_LIST" (null without the template).
    OVDialogList* List() const { return m_list.get(); }
    /// `click:` presses a control through the bar's dispatch.
    void Click(std::string_view id);
    /// The selected row, -1 for none; selecting one runs ModeChosen.
    int64_t SelectedMode() const;
    void SetSelectedMode(int64_t row);
    /// The option flags of the four boxes.
    uint32_t Flags() const;

    void Refresh();
    void ShowHide();
    void ModeChosen();
    /// Applies the widths field to the document's positions; false when the text is invalid
    /// or the document is gone.
    bool SaveWidths();
    /// The documents a command acts on: the bar's, then with "IDC_ENTIRE_GROUP" on every other
    /// tab of its window in tab order.
    std::vector<uint64_t> Targets() const;
    void DialogCommand(const std::string& id, GtkWidget* sender);

    /// Whether the widths timer waits (a key typed less than a second ago).
    bool WidthsTimerPending() const { return m_widthsTimer != 0; }

private:
    explicit OVCsvConverterBar(uint64_t id) : m_nDocument(id) {}
    void Build();
    void WidthsChanged();
    /// A conversion over the targets, going on from each target's completion.
    struct CConvertRun {
        std::weak_ptr<OVCsvConverterBar> bar;
        std::vector<uint64_t> targets;
        size_t next = 0;
        int32_t mode = 0;
        uint32_t flags = 0;
        std::optional<std::vector<int32_t>> widths;
    };
    void RunConvert();
    static void ConvertNext(const std::shared_ptr<CConvertRun>& run);
    void RunQuoteCommand(int64_t tag);
    void AutoAdd();
    void SplitActionRow();

    uint64_t m_nDocument = 0;
    GtkWidget* m_root = nullptr;
    GtkWidget* m_scroll = nullptr;
    OvDialogView* m_view = nullptr;
    OvDialogView* m_actions = nullptr;  // the action row, below the scroller
    std::shared_ptr<OVDialogList> m_list;
    bool m_bRefreshed = false;
    bool m_bFilling = false;
    bool m_bWritingWidths = false;
    guint m_widthsTimer = 0;
    gulong m_textChanged = 0;
};

/// The class methods the bar shares with the rest of the application.
namespace OVCsvConverter {
/// Flips the shown setting ("OVCsvConverterShown") and emits "OVCsvConverterShownChanged".
void Toggle();
bool IsShown();
/// Whether the document may be converted to a separated-values mode: true with fixed-width
/// positions; else the question of entry 367 (Yes adds separators automatically; No answers
/// false and leaves cancel clear; Cancel answers false with cancel set).
bool NeedSeparators(uint64_t id, bool& cancel);
/// Converts the document to mode (0 fixed width) with the flags and widths (none: the
/// document's) as one job on its work queue: the panes go while it runs, the window's
/// reading row shows its progress with Stop, and the panes come back with their caret.
/// done(status) runs on the main loop when it ended (at once when it cannot start):
/// 0x80004005 when the document cannot be edited, is busy or mode is out of range;
/// 0x80004004 after a Stop (the old text kept); else the status of the conversion.
void Convert(uint64_t id, int32_t mode, uint32_t flags, std::optional<std::vector<int32_t>> widths,
             std::function<void(ov::HRESULT status)> done);
/// The bar docked in the document's page, null when none.
std::shared_ptr<OVCsvConverterBar> BarOf(uint64_t id);
/// A conversion or separator search that failed with status: nothing for 0 or more, or a
/// Stop (0x80004004); else the level-2 beep, and the window's words in an alert when the
/// file changed on disk (0x8007001E), memory ran out (0x8007000E) or the conversion failed
/// part-way keeping the lines it changed (0xA00000AD, 0xA00000A7).
void TellFailure(ov::HRESULT status);
}  // namespace OVCsvConverter

/// The object that emits "OVCsvConverterShownChanged" (no arguments).
GObject* OVCsvConverterNotifier();

/// Docks (or removes) the bars of every open document as the shown setting says, and of
/// every document page made later.
void OVInstallCsvConverterBars();

}  // namespace ov::gtk
