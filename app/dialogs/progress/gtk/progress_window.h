#pragma once
// The progress window of long core operations: CProgressWindow, the one IProgressWindow of the
// process behind every CProgressDlg. An operation on the main thread that reports more than
// 500 ms after its start shows a panel from "IDD_SEARCHING" over the main window (the action,
// the message line, a bar and the percentage, Cancel and the two discard-undo boxes); the
// rules are COVProgressModel's (progress_model.h).
//
// While a report pumps the main loop, the operation guard (OVCoreOperationRunning) is up and a
// capture handler on every toplevel window takes the input: a press on a visible, enabled
// button of the panel and Escape or Control+period act. The panel's controls take no focus, so
// no key presses them (Space and Return typed at the panel are keys like the others). The other
// keys are kept, in one queue in the order they came, for the widget that had the keys (keys
// typed at the panel: the one of the window under it) and typed there once no operation runs,
// before any later key or click. A key the widget does not take (a command the keyboard service
// runs or a key it blocks, a dead key, any key under an input method that composes or, in a
// pane, while its input method composes) ends what is kept for that widget, and the status bar
// of that widget's document names the key. Text is held only for a field the user can type into
// (not read-only, not disabled, not one that captures keys for an assignment), and replaces its
// selection as typing does. Each key notes the document it was typed into: if its pane shows
// another one (or its field no longer takes text) when the keys are typed, it and the later
// keys of that document are not typed, and its document's status bar says so. Everything else
// is dropped. The pump only dispatches what is ready and never waits; work that reads documents
// waits for the end of the operation (OVRunWhenIdleOfOperations), which holds it back from its
// first report until the loop that called it turns again. A question the operation asks in
// between (an alert's loop, modal) takes its own input.
//
// A pane frozen while work of another thread changes its document takes its keys the same way
// with no operation running: they are kept and typed at its thaw (the keys the keyboard
// service takes still go to it, unless keys are kept for that pane already: they come after
// those). A pane that goes while frozen drops what is kept for it; the keys of other widgets
// never wait for a frozen pane.
//
// Reports from other threads touch no widget: they answer by the cancelled flag, and a
// document that reads in the background keeps its page's reading row (the document window's
// progress area), which they still feed.

#include "app/commands/keys/key_strings.h"
#include "core/runtime/host/progress_hooks.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov::gtk {

/// Makes the one CProgressWindow the core's progress window (CProgressDlg::s_pWindow), with
/// background as the area that shows operations of other threads (null: none). Calling it
/// again only changes that area. The calling thread is the main thread.
void OVInstallProgressWindow(IProgressWindow* background = nullptr);
/// The progress panel while one is shown, else null.
GtkWindow* OVProgressPanel();
/// The shown bar's fraction, 0 when none is shown.
double OVProgressBarFraction();
/// Test seam: the progress window opens ms milliseconds into an operation from now on (0: at
/// its first report), as "-OVProgressDelay" sets it at the start.
void OVSetProgressShowDelayForTest(int64_t ms);

/// The event pump of a report: with the operation guard up, dispatches what the main loop has
/// ready (input goes to the capture handlers) without waiting.
void OVPumpOperationEvents();

/// A key held for a widget while an operation ran or its pane was frozen: text it types (utf8),
/// or a key of the widget's key road (key: Return, Tab, BackSpace, a move). pressed is the key
/// as the keyboard service names it (for text too), read by the typer's check. Held keys skip
/// the input method.
struct COVHeldInput {
    std::string utf8;
    std::optional<OVKeyString> key;
    OVKeyString pressed;
};
/// What a typer did with a held key: typed it, or not now (its pane is frozen: the key and the
/// later keys of the same widget wait for OVTypeHeldInput; the other widgets' keys go on).
enum class OVHeldTyped : uint8_t { Typed, Later };
/// Whether a typer's widget takes a held key: yes; no (a key its key road does not take, any
/// key under an input method that composes); or no because the keyboard service takes that key
/// itself (a command, or a native key it blocks: the key is not replayed as a built-in move or
/// edit).
enum class OVHeldTake : uint8_t { Takes, Refuses, Service };
/// What a widget answers of itself for the held keys, in one query: whether it is one of the
/// typer's (else an editable takes text at its cursor without a key, and no other key);
/// whether its pane is frozen now (its keys wait, also with no operation running); the
/// document it shows (0: none; the words about a key not taken then go to the current
/// document of its window); and, asked of a key, whether it takes that key (asked as the key
/// comes).
struct COVHeldWidget {
    bool mine = false;
    bool frozen = false;
    uint64_t document = 0;
    OVHeldTake take = OVHeldTake::Refuses;
};
/// The typer of widgets that are no editable text (the editor's text view):
/// - ask: the one query of a widget, of the key input (null: only whether the widget is the
///   typer's and its pane frozen, the cheap part asked of every key typed);
/// - begin: once per run of the held keys, before the first key typed into the widget;
/// - type: types the key.
struct COVHeldInputTyper {
    COVHeldWidget (*ask)(GtkWidget* widget, const COVHeldInput* input) = nullptr;
    void (*begin)(GtkWidget* widget) = nullptr;
    OVHeldTyped (*type)(GtkWidget* widget, const COVHeldInput& input) = nullptr;
};
void OVSetHeldInputTyper(COVHeldInputTyper typer);
/// Types the keys still held once no operation runs (a pane's thaw and its end call it).
void OVTypeHeldInput();
/// Every toplevel window takes its keys through the handler of held keys first (a pane about
/// to freeze calls it: keys typed into the pane are kept for its thaw).
void OVHoldKeysOfFrozenPanes();
/// The bound of the keys held at once (0: the default, 100,000); a key past it is not taken,
/// in words.
void OVSetMaxHeldKeysForTest(size_t n);
/// The keys held now, a run of text counting each character (tests wait on it).
size_t OVHeldKeyCount();
/// The words of a key not taken and the keys after it ("%s": the key's name).
std::string OVHeldKeysNotTypedText(std::string_view keyName);

/// OvProgressBar: the bar of the panel, a 6-point rounded track and its fill.
GtkWidget* OVNewProgressBar();
void OVSetProgressBarFraction(GtkWidget* bar, double fraction);
/// Draws the bar of width × height at fraction (shared by the widget and offscreen tests).
void OVDrawProgressBar(GtkSnapshot* snapshot, double width, double height, double fraction, const GdkRGBA& track,
                       const GdkRGBA& fill);

/// OVProgressTarget: the action of every control of the panel; acts only while an object is
/// shown.
struct OVProgressTarget {
    static void ControlClicked(std::string_view id);
};

}  // namespace ov::gtk
