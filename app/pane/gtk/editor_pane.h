#pragma once
// The state of one editor pane behind OvEditorView and OvTextView (internal to the pane's
// GTK files): the pane object and its window adapter, the row layout, the laid-out rows,
// the font, the input method's composition and the mouse's drag.

#include "app/commands/keys/key_strings.h"
#include "app/pane/font_metrics.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_draw.h"
#include "app/pane/line_numbers.h"
#include "app/pane/pane_layout.h"
#include "app/pane/pane_row_ends.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "core/view/basic_view.h"
#include "core/view/fill_command.h"

#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <string>

namespace ov::gtk {

struct COVPane;

/// The pane object's window: forwards to the pane state that owns it (whichever widget the
/// state is bound to), and to nothing while the pane object goes.
class CPaneWindow final : public ov::IBasicViewWindow {
public:
    explicit CPaneWindow(COVPane* pane) : m_pane(pane) {}
    CPaneWindow(const CPaneWindow&) = delete;
    CPaneWindow& operator=(const CPaneWindow&) = delete;

    void OnTextEdited() override;
    void OnLinesEdited(int64_t first, int64_t end) override;
    void OnCaretMoved(bool scroll) override;
    void InvalidateText() override;
    void ScrollPage(bool down) override;
    void ScrollToColumn(int32_t column) override;
    void Beep() override;
    bool AskClearReadOnlyHeadings() override { return false; }
    void ReportError(HRESULT status) override;
    /// Tells a failure in the given words: a beep and the status bar's message.
    void ReportText(const std::string& message);
    void ShowMessage(const std::u16string& text) override;

private:
    COVPane* Pane() const;
    COVPane* m_pane;
};

/// The state of a pane, bound to one editor view at a time: a window keeps its pane widgets
/// across tab switches and gives them the state of the document shown (OVSwapPaneStates).
/// The widget fields (editor to im, and what the text last told assistive tools) name the
/// widgets the state is bound to now.
struct COVPane {
    OvEditorView* editor = nullptr;
    OvTextView* text = nullptr;
    GtkWidget* vbar = nullptr;
    GtkWidget* hbar = nullptr;
    GtkAdjustment* hadj = nullptr;
    GtkAdjustment* vadj = nullptr;

    /// Names the state across time (an asynchronous read, the live primary selection, a
    /// command waiting for work): it follows the state from widget to widget and is never given
    /// to another state (OVRefEditorOfPane).
    uint64_t serial = 0;
    std::shared_ptr<CBasicDoc> doc;
    std::unique_ptr<CPaneWindow> window;
    std::unique_ptr<ov::CBasicView> view;
    std::string name;
    /// What the text last told assistive technologies (label, description, read-only; -1:
    /// nothing yet): the same again is not set (GTK would send no events for it, but still
    /// convert and compare the values).
    std::string accessibleLabel;
    std::string accessibleDescription;
    int accessibleReadOnly = -1;

    CPaneLayout layout;
    CPaneRowCache cache;
    CPaneRowTexts rowTexts;
    CPaneRowEnds rowEnds;
    CPaneLineTexts lineTexts;
    uint64_t generation = 1;
    /// The edits of the document the pane followed (TextEdited calls).
    uint64_t editsFollowed = 0;
    bool showLineNumbers = true;
    bool numberViewLines = false;
    int32_t wrapMode = 0;
    CLineNumberFormat format;
    std::shared_ptr<COVFontWidths> font;
    PangoFontDescription* fontDesc = nullptr;
    /// Adjustments are being written by the pane: their value-changed is its own.
    bool syncing = false;
    /// The extracts take their context lines and separator from the extract options of the
    /// display mode their flags hold (`setExtractDisplayOfFlags:`).
    bool extractDisplayOfFlags = false;

    GObjectPtr<GtkIMContext> im;
    std::string preedit;
    int32_t preeditCursor = 0;
    std::shared_ptr<PangoAttrList> preeditAttrs;

    /// Work on another thread changes the document (OVFreezePane): the pane draws its last
    /// frame, takes no input and reads nothing of the document until it thaws.
    bool frozen = false;
    /// An allocation came while frozen: the thaw lays the pane out again.
    bool resizeWhenThawed = false;
    bool dragging = false;
    bool boxDrag = false;
    bool addedDrag = false;
    /// The drag moves cells' selection (cell selection mode) or a column boundary.
    bool cellDrag = false;
    bool separatorDrag = false;
    /// The drag selects whole columns from the column heading band, from headerAnchor.
    bool headerDrag = false;
    int32_t headerAnchor = -1;
    /// A press on selected cells (cell selection mode) or inside a stream selection waits
    /// for the drag threshold: past it the cells or the text are dragged, released before
    /// it the press is an ordinary click at pressPos.
    bool movePending = false;
    /// Selected cells are being dragged: dropTarget is the cell they would land on,
    /// dropSide how (0 cells, 1 columns, 2 rows), drawn as an outline.
    bool cellMoving = false;
    CPointU pressPos{0, 0};
    double pressX = 0, pressY = 0;
    CPointU dropTarget{0, 0};
    int32_t dropSide = 0;
    /// The pane's own stream selection is being dragged as text (a drop here moves it);
    /// textDropped: it was dropped here, moved, copied or refused (the drag's end deletes
    /// nothing).
    bool textDragging = false;
    bool textDropped = false;
    /// The document's change count and the selection's bounds when the text drag began:
    /// its end and a drop here move the text only while both still hold (else it is copied).
    uint64_t dragChanges = 0;
    CPointU dragTop{0, 0}, dragBottom{0, 0};
    /// Where the drop target last saw a dragged pointer, in pane coordinates.
    double dropSeenX = -1, dropSeenY = -1;
    /// The fill handle is being dragged (pressX, pressY: where it was pressed).
    bool fillDrag = false;
    /// The time of the press being handled, and of the last single press on the fill
    /// handle (0: none), for its double click.
    uint32_t pressTime = 0;
    uint32_t fillPressTime = 0;
    /// The pointer's cursor: 0 text, 1 column resize, 2 the fill handle's cross, 3 the
    /// arrow over the column heading band.
    int pointerCursor = 0;
    double dragX = 0, dragY = 0;
    guint autoscroll = 0;
    double scrollRest = 0;

    /// The fill the fill dialog prepared (`OVAutoFillBegin`), until it is applied.
    std::unique_ptr<CAutoFillDialog> fillDialog;

    std::string message;
    CSignalConnection settingsChanged;
    /// The text the drag began with still stands: same change count, same selection.
    bool DraggedTextStands() const;
    /// The theme's signal on the application; dark: the view is dark (OVViewIsDark).
    CSignalConnection themeChanged;
    bool dark = false;

    // ---- layout and follow-ups (ov_editor_view.cpp) -------------------------------------
    /// Layout from the document (view lines, width, gutter), then the adjustments; redraw.
    void Sync();
    void SyncAdjustments();
    /// The widget's size changed: the layout, the pane object's window size and the
    /// window-width wrap follow.
    void Resize(int32_t width, int32_t height);
    void ScrollCaretIntoView();
    /// The top line moved: the pane object's scroll, the scroll range widened to the rows
    /// now in view, the adjustments and a redraw.
    void Scrolled();
    void CaretMoved(bool scroll);
    void TextEdited();
    void Redraw();
    void Beep();
    void UpdateAccessible();
    /// The state the drawing function takes.
    CPaneDrawState DrawState();

    // ---- input (ov_text_view.cpp) --------------------------------------------------------
    bool KeyPressed(const OVKeyString& key);
    void Commit(const std::string& utf8);
    /// The logical position under widget (x, y); rowEnd receives the end of a wrapped row.
    CPointU PositionAt(double x, double y, bool* rowEnd) const;
    void Pressed(int button, int count, double x, double y, GdkModifierType state);
    void DragTo(double x, double y, GdkModifierType state = GdkModifierType(0));
    /// state: the modifiers at the release (Ctrl copies dragged cells).
    void DragEnded(GdkModifierType state = GdkModifierType(0));
    /// A press on the column heading band: on a column boundary it drags the boundary, on a
    /// column's label it selects that whole column (Shift: from the column selected before
    /// to it) and a drag goes on selecting to the column under the pointer; in the corner
    /// over the line numbers it selects everything.
    void PressedOnHeadings(int count, double x, GdkModifierType state);
    /// Selects the whole columns from headerAnchor to column, heading lines included.
    void SelectHeadingColumns(int32_t column);
    /// The press at pos lies on the selected cells or inside the stream selection.
    bool PressOnSelection(CPointU pos) const;
    /// The dragged cells begin to move (cells filling whole rows move as rows).
    void BeginCellMove();
    /// The cell under widget (x, y) and the side dragged cells would drop on there.
    void UpdateCellDrop(double x, double y, GdkModifierType state);
    /// Text dropped at widget (x, y): the pane's own dragged selection (moved, or copied
    /// with copy), else text from elsewhere pasted there.
    bool DropTextAt(const std::u16string& text, double x, double y, bool copy);
    /// Why text dropped at pos (copied with copy) is refused: its words, "" for a drop that
    /// does nothing unsaid (the pane's own text onto itself), nullptr when it goes in. The
    /// one answer for the drop target's motion and for the drop.
    const char* DropRefusal(CPointU pos, bool copy) const;
    /// The document and caret shown after a drop, even when memory runs out telling them.
    void ShowDrop();
    /// A drop refused: the words become the pane's message, with a beep; false.
    bool RefuseDrop(const char* words);
    /// The view column of the column boundary under widget x (within a few pixels), -1
    /// when none is there or the document shows no separated values.
    int32_t SeparatorColumnAt(double x) const;
    /// A press at x on a column boundary begins its drag; true when it did.
    bool BeginBoundaryDrag(double x);
    /// The pointer moved over the text: the cursor follows what a press would do.
    void PointerMoved(double x, double y);
    /// Widget (x, y) lies within reach of the fill handle, or on the options button of the
    /// last fill.
    bool PointOnFillHandle(double x, double y) const;
    bool PointOnFillOptions(double x, double y) const;
    /// Pops up the menu of the options button: how the last fill was done, and going on.
    void ShowFillOptions();

    // ---- clipboard (pane_clipboard.cpp) --------------------------------------------------
    bool Copy(bool cut);
    void Paste(GdkClipboard* clipboard, bool primary, CPointU at, std::function<void(bool)> done);
    /// The primary selection follows a non-empty selection.
    void ClaimPrimary();
    void PasteText(const std::u16string& text, uint32_t kind);

    /// What accessibleDescription was made of (the caret's line, the document's change count
    /// and line count, the display mode; all 0: nothing yet): the same again is not read.
    std::array<uint64_t, 4> accessibleLineKey{};
};

/// A content provider of text in the pane's private form (with its kind) and as plain text.
GdkContentProvider* OVNewPaneTextContent(const std::u16string& text, uint32_t kind);
/// The same, taking the text over (no second copy of a large text).
GdkContentProvider* OVNewPaneTextContent(std::unique_ptr<std::u16string> text, uint32_t kind);

/// Text dropped from elsewhere as the bytes of its MIME type ("text/plain;charset=utf-8" or
/// "text/plain", read as UTF-8 as a paste reads them), so a U+0000 and what follows it
/// arrive too. A value of OVDroppedTextType holds one reference to it: a copy of the value
/// adds a reference, never a copy of the bytes.
struct COVDroppedText {
    /// How the read ended: whole, past the memory limit, out of memory, or failed (the
    /// bytes were let go in all but the first).
    enum EState { Whole, TooLarge, NoMemory, ReadFailed };
    std::string bytes;
    EState state = Whole;
    /// Why the read failed (ReadFailed).
    std::string error;
};
/// The boxed type a drop target asks for to be given COVDroppedText; its first call makes
/// the toolkit read those MIME types into it.
GType OVDroppedTextType();
/// A new empty dropped text holding one reference, for a value of OVDroppedTextType to take
/// (g_value_take_boxed).
COVDroppedText* OVNewDroppedText();
/// The words a drop that did not read its text whole tells ("" for a whole one).
std::string OVDroppedTextFailure(const COVDroppedText& dropped);

/// The pane state of serial goes (its widget's disposal).
void OVForgetPaneSerial(uint64_t serial);

/// The pane behind a text view or an editor view (null after disposal).
COVPane* OVPaneOf(OvTextView* text);
COVPane* OVPaneOf(OvEditorView* editor);
/// Makes the text view of a pane (ov_text_view.cpp).
OvTextView* OVNewTextView(COVPane* pane);
/// The pane is going: the text view (which someone may still hold) forgets it.
void OVDetachTextView(OvTextView* text);
/// The text view is given another pane state (OVSwapPaneStates): it draws and takes input for
/// that pane from now on.
void OVRebindTextView(OvTextView* text, COVPane* pane);

}  // namespace ov::gtk
