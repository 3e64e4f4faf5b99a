// The keys after a window over a document closes, without a window manager, in this process
// under Xvfb with real keys and clicks (xdotool): About (Help > About Orvane) and a template
// dialog shown over the document's window (the fuzzy options sheet), each closed with Escape
// or with its button while the pointer rests over it; the document's alert answered with
// Enter; an alert over no window answered with Enter; two alerts over the document answered in
// turn with Enter, the one left on top taking the keys (three: one question to the X server);
// the colour panel closed with Escape, also after the sheet under it was hidden; the alert left
// in a frame of another client that goes while the editor asks about it; an alert over
// a template dialog answered with Escape, then the dialog closed with its own, or both ended by
// the dialog's end. The letters typed next land in the document, whose window is active again.

#include "app/dialogs/gtk/alerts.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/gtk/modal.h"
#include "app/documents/document_record.h"
#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/fuzzy_options.h"
#include "app/find/gtk/range_sheets.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/gtk/about_window.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/menu_bar_app_start.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A reparenting window manager as this process's X calls see it: a frame of another client
// holds a window, and the manager drops the frame (the window back on the root first) just
// after the editor asked the server for the window's parent and before it asks for the
// frame's, as a manager may at any moment between two requests.
struct CFrameDroppedMidQuery {
    Display* other = nullptr;  // the manager's own connection
    Window framed = 0;         // the editor's window held in the frame
    Window frame = 0;
    bool armed = false;        // the next question about the framed window drops the frame
    int drops = 0;             // frames dropped mid-query
    uint64_t queriesAtDrop = 0;  // the editor's stacking questions when it dropped
};
CFrameDroppedMidQuery g_frameDrop;

}  // namespace

// Every XQueryTree of the process (the editor's, the toolkit's) passes through to the library's;
// one asking for the parent of the framed window drops the frame once it has the answer.
extern "C" Status XQueryTree(Display* display, Window window, Window* root, Window* parent, Window** children,
                             unsigned int* count)
{
    using TQueryTree = Status (*)(Display*, Window, Window*, Window*, Window**, unsigned int*);
    static const auto real = reinterpret_cast<TQueryTree>(dlsym(RTLD_NEXT, "XQueryTree"));
    const Status status = real(display, window, root, parent, children, count);
    CFrameDroppedMidQuery& drop = g_frameDrop;
    if (status && drop.armed && drop.other && drop.frame && window == drop.framed && *parent == drop.frame) {
        XReparentWindow(drop.other, drop.framed, DefaultRootWindow(drop.other), 0, 0);
        XDestroyWindow(drop.other, drop.frame);
        XSync(drop.other, False);
        drop.frame = 0;
        drop.armed = false;
        ++drop.drops;
        drop.queriesAtDrop = ov::gtk::OVStackingQueriesForTests();
    }
    return status;
}

namespace {

using namespace ov::gtk;

class DialogKeysWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(ov::gtk::test::StartWithMenuBarWindow("DialogKeys", 1000, m_app, m_doc, m_window));
    }
    void TearDown() override
    {
        OVHideFloatingPanels();
        OVAboutWindowController::Shared().Close();
        if (GtkWindow* sheet = OVFuzzyOptionsWindow(); sheet && gtk_widget_get_visible(GTK_WIDGET(sheet)))
            if (GtkWidget* cancel = Control(OV_DIALOG_VIEW(gtk_window_get_child(sheet)), "IDCANCEL"))
                gtk_widget_activate(cancel);
        if (!m_app)
            return;
        GtkTestQuitAndEnd(m_app);
    }
    static std::string Xid(GtkWidget* widget)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(widget))));
    }
    std::string Text() const { return U16ToUtf8(OVDocumentOf(m_doc)->CoreDocument()->GetText()); }
    // The document's window takes the keys back: a letter typed to whatever holds the X
    // server's focus, as a person types on, lands in the document.
    void ExpectTypingLandsInTheDocument(std::string& text)
    {
        EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window); })) << "the document's window took the keys back";
        ASSERT_TRUE(GtkTestXDo("", {"type", "--delay", "40", "x"}));
        text += "x";
        EXPECT_TRUE(SpinUntil([&] { return Text() == text; })) << Text();
        text = Text();
    }

    // What an answer holds until its alert is answered.
    static constexpr int Unanswered = 2;
    // The alert asking whether to remove old items, over over (null: over no window), shown;
    // its answer's code into answer. Held in alert, so that it outlives its close for the checks.
    static void OpenAlert(GtkWindow* over, int& answer, GObjectPtr<GtkWindow>& alert)
    {
        alert = GObjectPtr<GtkWindow>::Ref(OVAskRemoveOldItems(over, [&answer](int code) { answer = code; }));
        ASSERT_TRUE(alert) << "the alert";
        GtkWidget* shown = GTK_WIDGET(alert.Get());
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(shown); })) << "the alert on screen";
    }
    // The fuzzy options sheet over the document's window, holding the keys; held in sheet (its
    // window goes with its controller once it closed).
    void OpenSheetWithTheKeys(GObjectPtr<GtkWindow>& sheet)
    {
        OVFuzzyOptions::BeginSheetForWindow(m_window, nullptr);
        sheet = GObjectPtr<GtkWindow>::Ref(OVFuzzyOptionsWindow());
        ASSERT_TRUE(sheet) << "the fuzzy options sheet";
        ASSERT_TRUE(GtkTestFocusWindow(sheet.Get()));
    }
    // The fuzzy options sheet with the keys (OpenSheetWithTheKeys) and the alert over it
    // (OpenAlert).
    void OpenAlertOverTheSheet(GObjectPtr<GtkWindow>& sheet, int& answer, GObjectPtr<GtkWindow>& alert)
    {
        ASSERT_NO_FATAL_FAILURE(OpenSheetWithTheKeys(sheet));
        ASSERT_NO_FATAL_FAILURE(OpenAlert(sheet.Get(), answer, alert));
    }
    // A real key press to whatever holds the X server's focus, then the main loop turned until
    // answer is no longer Unanswered; whether both came.
    static ::testing::AssertionResult PressAndWaitForTheAnswer(const char* key, const int& answer)
    {
        if (!GtkTestXDo("", {"key", key}))
            return ::testing::AssertionFailure() << key << " could not be pressed";
        if (!SpinUntil([&] { return answer != Unanswered; }))
            return ::testing::AssertionFailure() << key << " was pressed and no answer came";
        return ::testing::AssertionSuccess();
    }

    OvApplication* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    uint64_t m_doc = 0;
};

// Each window opened over the document, a real click inside it (the pointer stays over it),
// closed with Escape or its button; then a letter typed to whatever holds the X server's focus.
TEST_F(DialogKeysWindowTest, ClosingAWindowOverTheDocumentGivesTheKeysBack)
{
    struct CCase {
        const char* name;
        std::function<GtkWindow*()> open;
        const char* button;  // the button clicked to close it; null: Escape
    };
    const auto about = [this]() -> GtkWindow* {
        if (!GtkTestClickMenu(m_window, {"Help", "About Orvane"}))
            return nullptr;
        return OVAboutWindowController::Shared().Window();
    };
    const auto fuzzy = [this]() -> GtkWindow* {
        OVFuzzyOptions::BeginSheetForWindow(m_window, nullptr);
        return OVFuzzyOptionsWindow();
    };
    const CCase cases[] = {
        {"About, Escape", about, nullptr},
        {"About, OK", about, "IDOK"},
        {"the fuzzy options sheet, Escape", fuzzy, nullptr},
        {"the fuzzy options sheet, Cancel", fuzzy, "IDCANCEL"},
    };
    std::string text;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        GtkWindow* window = c.open();
        ASSERT_NE(window, nullptr);
        // A sheet's window goes with its controller once it closed: held for the checks.
        const GObjectPtr<GtkWindow> held = GObjectPtr<GtkWindow>::Ref(window);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
        ASSERT_TRUE(GtkTestWaitUntilStill(gtk_window_get_child(window)));
        ASSERT_TRUE(GtkTestFocusWindow(window));
        OvDialogView* view = OV_DIALOG_VIEW(gtk_window_get_child(window));
        if (c.button) {
            GtkWidget* button = Control(view, c.button);
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(GtkTestClickMiddle(button));
        } else {
            // The pointer over the window, then Escape.
            ASSERT_TRUE(GtkTestClickMiddle(GTK_WIDGET(view)));
            ASSERT_TRUE(GtkTestXDo(Xid(GTK_WIDGET(window)), {"key", "--window", "WID", "Escape"}));
        }
        ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
        EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window); })) << "the document's window took the keys back";
        // Typed to the window that holds the X focus, as a person types on.
        ASSERT_TRUE(GtkTestXDo("", {"type", "--delay", "40", "x"}));
        text += "x";
        EXPECT_TRUE(SpinUntil([&] { return Text() == text; })) << Text();
        text = Text();
    }
}

// The windows closed from code or from their answer, each holding the keys when it closes.
TEST_F(DialogKeysWindowTest, ClosingAnAlertAPanelOrNestedDialogsGivesTheKeysBack)
{
    struct CCase {
        const char* name;
        std::function<void()> run;  // opens the windows, gives the top one the keys, closes them
    };
    const auto alertAnsweredWithEnter = [this] {
        // The alert runs its own loop until answered: the key is pressed from inside it.
        bool pressed = false;
        const guint poll = g_timeout_add(50, +[](gpointer data) -> gboolean {
            GtkWidget* alert = OVOpenAlert();
            if (!alert || !gtk_widget_get_mapped(alert))
                return G_SOURCE_CONTINUE;
            *static_cast<bool*>(data) = GtkTestFocusWindow(GTK_WINDOW(alert)) && GtkTestXDo("", {"key", "Return"});
            return G_SOURCE_REMOVE;
        }, &pressed);
        COVAlert alert("A message over the document");
        alert.overDocument = m_doc;
        EXPECT_EQ(OVRunAlert(alert), 1) << "Enter answers OK";
        if (!pressed)
            g_source_remove(poll);
        EXPECT_TRUE(pressed);
    };
    const auto colourPanelEscape = [this] {
        GtkWindow* panel = OVShowColorPanelOver(m_window);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(GtkTestFocusWindow(panel));
        ASSERT_TRUE(GtkTestXDo("", {"key", "Escape"}));
        ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(panel)); }));
    };
    const auto alertOverASheetEndedWithIt = [this] {
        GObjectPtr<GtkWindow> held, heldAlert;
        int answer = Unanswered;
        ASSERT_NO_FATAL_FAILURE(OpenAlertOverTheSheet(held, answer, heldAlert));
        GtkWindow *sheet = held.Get(), *alert = heldAlert.Get();
        // Listed over the sheet as the modal dialogs are: the sheet's end (its document's window
        // closed, the editor quitting) ends it as Cancel.
        EXPECT_EQ(OVModalDialogWindows().back(), alert);
        ASSERT_TRUE(GtkTestFocusWindow(alert));
        OVCloseWindowModal(sheet);
        EXPECT_EQ(answer, -1) << "the alert ended as Cancel";
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(alert))) << "the alert went with the sheet";
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(sheet)));
    };
    const auto alertOverASheetAnsweredWithEscape = [this] {
        GObjectPtr<GtkWindow> held, heldAlert;
        int answer = Unanswered;
        ASSERT_NO_FATAL_FAILURE(OpenAlertOverTheSheet(held, answer, heldAlert));
        GtkWindow *sheet = held.Get(), *alert = heldAlert.Get();
        ASSERT_TRUE(GtkTestFocusWindow(alert));
        // Escape answers Cancel once; the sheet takes the keys back and stays.
        ASSERT_TRUE(PressAndWaitForTheAnswer("Escape", answer));
        EXPECT_EQ(answer, -1);
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(alert)));
        EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(sheet); })) << "the sheet took the keys back";
        EXPECT_EQ(OVModalDialogWindows().back(), sheet) << "the alert left the list";
        // The sheet's own Escape then closes it.
        ASSERT_TRUE(GtkTestXDo("", {"key", "Escape"}));
        ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(sheet)); }));
        EXPECT_EQ(answer, -1) << "answered once";
    };
    const auto panelOverAHiddenSheet = [this] {
        GObjectPtr<GtkWindow> held;
        ASSERT_NO_FATAL_FAILURE(OpenSheetWithTheKeys(held));
        GtkWindow* sheet = held.Get();
        GtkWindow* panel = OVShowColorPanelOver(sheet);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(GtkTestFocusWindow(panel));
        // The window under the panel hidden directly: the keys go on to the window under it.
        gtk_widget_set_visible(GTK_WIDGET(sheet), FALSE);
        ASSERT_TRUE(GtkTestXDo("", {"key", "Escape"}));
        ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(panel)); }));
    };
    const auto twoAlertsAnsweredInTurn = [this] {
        int first = Unanswered, second = Unanswered;
        GObjectPtr<GtkWindow> heldUnder, heldTop;
        ASSERT_NO_FATAL_FAILURE(OpenAlert(m_window, first, heldUnder));
        ASSERT_NO_FATAL_FAILURE(OpenAlert(m_window, second, heldTop));
        GtkWindow* under = heldUnder.Get();
        ASSERT_TRUE(GtkTestFocusWindow(heldTop.Get()));
        // Return answers the top one (No, the default); the one under it, still shown over the
        // document, takes the keys and stays on top of the document's window.
        ASSERT_TRUE(PressAndWaitForTheAnswer("Return", second));
        EXPECT_EQ(second, 0) << "Return answered the top alert";
        EXPECT_EQ(first, Unanswered) << "the alert under it is not answered yet";
        EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(under); })) << "the alert left took the keys";
        EXPECT_FALSE(gtk_window_is_active(m_window));
        Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(m_window)));
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        ASSERT_TRUE(XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count));
        const auto place = [&](GtkWindow* window) {
            const Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
            for (unsigned int i = 0; i < count; ++i)
                if (children[i] == xid)
                    return int(i);
            return -1;
        };
        const int alertPlace = place(under), documentPlace = place(m_window);
        if (children)
            XFree(children);
        EXPECT_GT(alertPlace, documentPlace) << "the document's window was not raised over the alert left";
        ASSERT_TRUE(PressAndWaitForTheAnswer("Return", first)) << "the alert left was never answered";
        EXPECT_EQ(first, 0);
    };
    const auto freeAlertAnsweredWithEnter = [this] {
        // Shown over no window: the keys go to the document window on top, as a window manager
        // gives them.
        int answer = Unanswered;
        GObjectPtr<GtkWindow> held;
        ASSERT_NO_FATAL_FAILURE(OpenAlert(nullptr, answer, held));
        GtkWindow* alert = held.Get();
        EXPECT_EQ(gtk_window_get_transient_for(alert), nullptr);
        ASSERT_TRUE(GtkTestFocusWindow(alert));
        ASSERT_TRUE(PressAndWaitForTheAnswer("Return", answer));
        EXPECT_EQ(answer, 0) << "Return answered No";
    };
    const auto threeAlertsTheTopAnswered = [this] {
        // Two alerts stand over the document when the top one is answered: the X server is
        // asked for its stacking order once for them both, and the newer one takes the keys.
        int answers[3] = {Unanswered, Unanswered, Unanswered};
        GObjectPtr<GtkWindow> alerts[3];
        for (int i = 0; i < 3; ++i)
            ASSERT_NO_FATAL_FAILURE(OpenAlert(m_window, answers[i], alerts[i]));
        ASSERT_TRUE(GtkTestFocusWindow(alerts[2].Get()));
        const uint64_t asked = OVStackingQueriesForTests();
        ASSERT_TRUE(PressAndWaitForTheAnswer("Return", answers[2]));
        EXPECT_EQ(OVStackingQueriesForTests() - asked, 1u) << "one question served both windows";
        EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(alerts[1].Get()); })) << "the newer alert left took the keys";
        for (int i : {1, 0})
            ASSERT_TRUE(PressAndWaitForTheAnswer("Return", answers[i])) << "alert " << i << " was never answered";
        EXPECT_EQ(answers[0] + answers[1] + answers[2], 0) << "each answered No by Return";
    };
    const auto twoAlertsTheFrameOfTheOneLeftDropped = [this] {
        // The alert left stands in a frame of another client (no window manager lists its
        // windows here: the editor finds the frame as the root window's child holding it); the
        // frame goes between the editor's two questions about it. The server's error for the
        // gone frame ends nothing: the alert, ranked newest, takes the keys.
        int first = Unanswered, second = Unanswered;
        GObjectPtr<GtkWindow> heldUnder, heldTop;
        ASSERT_NO_FATAL_FAILURE(OpenAlert(m_window, first, heldUnder));
        ASSERT_NO_FATAL_FAILURE(OpenAlert(m_window, second, heldTop));
        GtkWindow *under = heldUnder.Get(), *top = heldTop.Get();
        CFrameDroppedMidQuery& drop = g_frameDrop;
        drop = {};
        drop.other = XOpenDisplay(gdk_display_get_name(gtk_widget_get_display(GTK_WIDGET(m_window))));
        ASSERT_NE(drop.other, nullptr);
        // However the case ends (an assertion may fail while it is armed), the interposer is
        // disarmed before the connection closes and its state is cleared: later cases' queries
        // pass through untouched.
        struct CClose {
            ~CClose()
            {
                g_frameDrop.armed = false;
                if (g_frameDrop.frame)
                    XDestroyWindow(g_frameDrop.other, g_frameDrop.frame);
                XCloseDisplay(g_frameDrop.other);
                g_frameDrop = {};
            }
        } close;
        drop.framed = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(under)));
        const Window root = DefaultRootWindow(drop.other);
        drop.frame = XCreateSimpleWindow(drop.other, root, 0, 0, 600, 300, 0, 0, 0);
        XMapWindow(drop.other, drop.frame);
        XReparentWindow(drop.other, drop.framed, drop.frame, 0, 0);
        XSync(drop.other, False);
        GdkSurface* underSurface = gtk_native_get_surface(GTK_NATIVE(under));
        ASSERT_TRUE(SpinUntil([&] { return gdk_surface_get_mapped(underSurface); })) << "the alert shown in its frame";
        ASSERT_TRUE(GtkTestFocusWindow(top));
        const uint64_t asked = OVStackingQueriesForTests();
        drop.armed = true;
        ASSERT_TRUE(PressAndWaitForTheAnswer("Return", second));
        EXPECT_EQ(second, 0) << "Return answered the top alert";
        EXPECT_EQ(drop.drops, 1) << "the frame went while the editor asked about it";
        EXPECT_EQ(drop.queriesAtDrop, asked + 1) << "inside the hand-over's one question of the stacking order";
        EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(under); })) << "the alert left took the keys";
        ASSERT_TRUE(PressAndWaitForTheAnswer("Return", first)) << "the alert left was never answered";
        EXPECT_EQ(first, 0);
    };
    const CCase cases[] = {
        {"an alert over no window, Enter", freeAlertAnsweredWithEnter},
        {"two alerts over the document, the frame of the one left dropped as the keys go", twoAlertsTheFrameOfTheOneLeftDropped},
        {"three alerts over the document, the top one answered", threeAlertsTheTopAnswered},
        {"the document's alert, Enter", alertAnsweredWithEnter},
        {"two alerts over the document, each answered with Enter", twoAlertsAnsweredInTurn},
        {"the colour panel over the sheet, the sheet hidden, Escape", panelOverAHiddenSheet},
        {"the colour panel, Escape", colourPanelEscape},
        {"an alert over the fuzzy options sheet, Escape, then the sheet's Escape", alertOverASheetAnsweredWithEscape},
        // The sheet ended from under its controller: the next open shows a new sheet (a repeated
        // run of the group begins with one).
        {"an alert over the fuzzy options sheet, the sheet ended", alertOverASheetEndedWithIt},
    };
    std::string text = Text();
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        if (HasFatalFailure())
            return;
        ExpectTypingLandsInTheDocument(text);
    }
}

}  // namespace
