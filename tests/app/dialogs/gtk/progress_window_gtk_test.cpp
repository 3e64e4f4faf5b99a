// The progress window under Xvfb: a scripted operation on the main thread that reports every
// 10 ms shows the panel with no focus; keys typed into another window meanwhile change
// nothing until the operation ends and are typed there after it, keys typed at the panel
// (Space too) press nothing and are typed into the window under it, Escape cancels, a click
// on the discard box sets the document's undo-skip flag until the turn ends,
// work posted during the operation runs only after it, and the panel is gone after the turn.
// The input comes from xdotool on a helper thread, as a user's would, while the main thread
// is inside the operation.

#include "app/commands/gtk/keyboard_service.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ov::gtk;

std::string XidOf(GtkWindow* window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface && GDK_IS_X11_SURFACE(surface) ? std::to_string(gdk_x11_surface_get_xid(surface)) : std::string();
}

class ProgressWindowGtkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        OVSetResourceFolders({std::string(OV_SHARE_DIR) + "/"});
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        OVLoadStringTable();
        OVInstallDialogToolkit();
        OVInstallDocumentToolkit();  // the main loop's poster
        OVInstallProgressWindow();
        m_window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_title(m_window, "main");
        gtk_window_set_default_size(m_window, 500, 400);
        m_entry = gtk_entry_new();
        gtk_window_set_child(m_window, m_entry);
        gtk_window_present(m_window);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_window)) != FALSE; }));
        gtk_widget_grab_focus(m_entry);
    }
    void TearDown() override
    {
        if (m_window)
            gtk_window_destroy(m_window);
        CProgressDlg::s_pWindow = nullptr;
        OVSetMainPoster(nullptr);
        OVSetResourceFolders({});
    }

    /// Runs op on the main thread from the main loop, as a command would (or, outsideLoop,
    /// from outside every dispatch, as a file given on the command line opens before the loop
    /// runs), while helper runs on its own thread; waits until both are done.
    void RunOperation(const std::function<void()>& op, const std::function<void()>& helper, bool outsideLoop = false)
    {
        if (outsideLoop) {
            std::thread thread(helper);
            op();
            thread.join();
            return;
        }
        std::atomic<bool> opDone {false};
        auto* work = new std::function<void()>([&] {
            op();
            opDone = true;
        });
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        }, work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        std::thread thread(helper);
        EXPECT_TRUE(SpinUntil([&] { return opDone.load(); }));
        thread.join();
    }

    /// Reports every 10 ms until a report says "stop" or the helper says it is done (at most
    /// GtkTestPatience seconds of reports); marks when the panel shows.
    bool Reports(CProgressDlg& progress, unsigned title, std::atomic<bool>& shown, std::atomic<bool>& enough,
                 const std::function<void()>& whileShown = {}, const std::function<void()>& eachReport = {})
    {
        progress.Begin(title, nullptr, false, false, false);
        progress.Start(1, 100000, 0, false);
        for (int64_t i = 0; i < int64_t(GtkTestPatience * 100); ++i) {
            g_usleep(10000);
            ++progress.m_nItems;
            if (!progress.SetPos(i, progress.m_nTotal))
                return false;
            if (eachReport)
                eachReport();

            if (OVProgressPanel() && !shown) {
                if (whileShown)
                    whileShown();
                shown = true;
            }
            if (enough)
                return true;
        }
        return true;
    }

    /// Inside an operation: pumps as its reports do until done (at most GtkTestPatience seconds).
    static bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(GtkTestPatience);
        while (!done() && std::chrono::steady_clock::now() < end) {
            OVPumpOperationEvents();
            g_usleep(2000);
        }
        return done();
    }

    /// Waits on the helper thread until flag is set (at most GtkTestPatience seconds).
    static bool WaitFor(const std::atomic<bool>& flag)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(GtkTestPatience);
        while (!flag && std::chrono::steady_clock::now() < end)
            g_usleep(2000);
        return flag;
    }

    /// On the helper thread: whether the panel showed (waited for); when it did not, a
    /// failure and the operation told it has had enough.
    static bool PanelShown(const std::atomic<bool>& shown, std::atomic<bool>& enough)
    {
        if (WaitFor(shown))
            return true;
        ADD_FAILURE() << "the panel did not show";
        enough = true;
        return false;
    }

    GtkWindow* m_window = nullptr;
    GtkWidget* m_entry = nullptr;
};

TEST_F(ProgressWindowGtkTest, KeysWaitForTheEndOfTheOperationAndEscapeCancels)
{
    const std::string main = XidOf(m_window);
    ASSERT_FALSE(main.empty());
    CProgressDlg progress;
    std::atomic<bool> shown {false}, enough {false};
    bool goOn = true;
    bool postedRanInside = false, deferredRanInside = false, inside = false;
    bool postedRan = false, deferredRan = false;
    std::string panelTitle;
    double barWhileShown = 0;
    RunOperation(
        [&] {
            inside = true;
            goOn = Reports(progress, 0, shown, enough, [&] {
                panelTitle = gtk_window_get_title(OVProgressPanel());
                barWhileShown = OVProgressBarFraction();
                OVPostToMain([&] {
                    postedRan = true;
                    postedRanInside = inside;
                });
                OVRunWhenIdleOfOperations([&] {
                    deferredRan = true;
                    deferredRanInside = inside;
                });
            });
            inside = false;
        },
        [&] {
            if (!PanelShown(shown, enough))
                return;
            EXPECT_TRUE(GtkTestXDo(main, {"windowfocus", "--sync", "WID", "type", "--delay", "20", "abc"}));
            EXPECT_TRUE(GtkTestXDo(main, {"key", "Escape"}));
        });
    EXPECT_FALSE(goOn);  // cancelled by Escape
    EXPECT_EQ(panelTitle, "Working");
    EXPECT_GT(barWhileShown, 0.0) << "the bar shows the reported share";
    EXPECT_LT(barWhileShown, 0.5);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(m_entry)), "") << "nothing typed during the operation";
    EXPECT_TRUE(SpinUntil([&] { return postedRan && deferredRan && !OVProgressPanel(); }));
    EXPECT_FALSE(postedRanInside);
    EXPECT_FALSE(deferredRanInside);
    EXPECT_EQ(OVProgressBarFraction(), 0.0) << "no bar once the panel has gone";
    progress.End();

    // The letters typed during the operation are typed once it has ended, and typing after
    // it reaches the entry behind them.
    EXPECT_TRUE(GtkTestXDo(main, {"windowfocus", "--sync", "WID", "type", "--delay", "20", "z"}));
    EXPECT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(m_entry))) == "abcz"; }))
        << gtk_editable_get_text(GTK_EDITABLE(m_entry));
}

TEST_F(ProgressWindowGtkTest, ClickOnTheDiscardBoxSetsTheFlagUntilTheTurnEnds)
{
    CBasicDoc doc(nullptr, nullptr);
    COVProgress progress;
    progress.m_pDoc = &doc;
    std::atomic<bool> shown {false}, enough {false};
    std::atomic<int> boxX {0}, boxY {0};
    std::atomic<bool> flagSeen {false};
    bool flagDuring = false;
    RunOperation(
        [&] {
            Reports(progress, 534, shown, enough, [&] {
                // Where the box is on the screen, once the panel has its place.
                GtkWindow* panel = OVProgressPanel();
                GtkWidget* box = nullptr;
                for (GtkWidget* child = gtk_window_get_child(panel); child && !box;
                     child = gtk_widget_get_first_child(child))
                    if (OV_IS_DIALOG_VIEW(child))
                        box = Control(OV_DIALOG_VIEW(child), "IDC_DISCARD_UNDO");
                ASSERT_NE(box, nullptr);
                // The operation runs: the loop turns only through its pump.
                ASSERT_TRUE(PumpUntil([&] { return !OVWindowFrame(panel).Empty(); }));
                double x = 0, y = 0;
                gtk_widget_translate_coordinates(box, GTK_WIDGET(panel), 8, gtk_widget_get_height(box) / 2.0, &x, &y);
                const COVRect frame = OVWindowFrame(panel);
                boxX = int(std::lround(frame.x + x));
                boxY = int(std::lround(frame.y + y));
            }, [&] {
                if (doc.GetEditState().m_bHistoryOff)
                    flagSeen = true;
            });
            flagDuring = doc.GetEditState().m_bHistoryOff;
        },
        [&] {
            if (!PanelShown(shown, enough))
                return;
            EXPECT_TRUE(GtkTestXDo("", {"mousemove", std::to_string(boxX.load()), std::to_string(boxY.load()), "click", "1"}));
            // The box acts during the next report; then the operation may end.
            EXPECT_TRUE(WaitFor(flagSeen)) << "the click set no undo-skip flag";
            enough = true;
        });
    EXPECT_TRUE(flagDuring);
    // After the operation has returned to the loop the flag has its old value again.
    EXPECT_TRUE(SpinUntil([&] { return !OVProgressPanel(); }));
    EXPECT_FALSE(doc.GetEditState().m_bHistoryOff);
    progress.End();
}

/// The panel's discard box (null when its view has none).
GtkWidget* DiscardBox(GtkWindow* panel)
{
    for (GtkWidget* child = gtk_window_get_child(panel); child; child = gtk_widget_get_first_child(child))
        if (OV_IS_DIALOG_VIEW(child))
            return Control(OV_DIALOG_VIEW(child), "IDC_DISCARD_UNDO");
    return nullptr;
}

// Keys typed at the panel while its discard box shows: the panel and its controls have no
// focus, so Space presses no box and no button; the keys are kept for the window under the
// panel and typed there once the operation has ended ("a", Space, "b" give "a b"), and the
// document's undo-skip flag is never set.
TEST_F(ProgressWindowGtkTest, SpaceTypedAtThePanelTogglesNoBoxAndIsTypedAfterTheOperation)
{
    CBasicDoc doc(nullptr, nullptr);
    COVProgress progress;
    progress.m_pDoc = &doc;
    std::atomic<bool> shown {false}, enough {false}, taken {false};
    std::mutex mutex;
    std::string panelXid;  // under mutex, once the panel shows
    bool focusWhileShown = true, boxShown = false, boxChecked = false, flagSeen = false;
    RunOperation(
        [&] {
            Reports(progress, 534, shown, enough, [&] {
                GtkWindow* panel = OVProgressPanel();
                // The panel stands over the window whose keys it takes (a document window in
                // the editor; this window here).
                gtk_window_set_transient_for(panel, m_window);
                focusWhileShown = gtk_root_get_focus(GTK_ROOT(panel)) != nullptr;
                if (GtkWidget* box = DiscardBox(panel))
                    boxShown = gtk_widget_is_visible(box) && !gtk_widget_get_focusable(box);
                std::lock_guard lock(mutex);
                panelXid = XidOf(panel);
            }, [&] {
                flagSeen = flagSeen || doc.GetEditState().m_bHistoryOff;
                if (GtkWindow* panel = OVProgressPanel()) {
                    focusWhileShown = focusWhileShown || gtk_root_get_focus(GTK_ROOT(panel)) != nullptr;
                    if (GtkWidget* box = DiscardBox(panel))
                        boxChecked = boxChecked || gtk_check_button_get_active(GTK_CHECK_BUTTON(box));
                }
                if (OVHeldKeyCount() >= 3)
                    taken = true;
            });
        },
        [&] {
            if (!PanelShown(shown, enough))
                return;
            std::string xid;
            {
                std::lock_guard lock(mutex);
                xid = panelXid;
            }
            EXPECT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--delay", "20", "a", "space", "b"}));
            EXPECT_TRUE(WaitFor(taken)) << "the pump took the keys";
            enough = true;
        });
    EXPECT_FALSE(focusWhileShown) << "no control of the panel has the focus";
    EXPECT_TRUE(boxShown) << "the discard box shows and takes no focus";
    EXPECT_FALSE(boxChecked) << "Space toggled the discard box";
    EXPECT_FALSE(flagSeen) << "the undo-skip flag was set";
    EXPECT_FALSE(progress.m_bCancel) << "a key pressed Cancel";
    EXPECT_TRUE(SpinUntil([&] { return !OVProgressPanel() && OVHeldKeyCount() == 0; }));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(m_entry)), "a b");
    EXPECT_FALSE(doc.GetEditState().m_bHistoryOff);
    progress.End();
}

/// A field letters are typed into during an operation: how it is made before the keys, what
/// changes once they are held (before they are typed), the keys held for it and its text at
/// the end.
struct CFieldCase {
    const char* name;
    void (*before)(GtkWidget* entry);
    void (*onceHeld)(GtkWidget* entry);
    size_t held;
    const char* text;
};

const CFieldCase FieldCases[] = {
    {"a field takes the letters", nullptr, nullptr, 2, "ab"},
    {"the letters replace the field's selection",
     [](GtkWidget* entry) {
         gtk_editable_set_text(GTK_EDITABLE(entry), "old");
         gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
     },
     nullptr, 2, "ab"},
    {"a read-only field takes none", [](GtkWidget* entry) { gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE); },
     nullptr, 1, ""},
    {"a field that captures keys for an assignment takes none",
     [](GtkWidget* entry) { OVKeyboardCaptureKeysInField(entry, [](const OVKeyString&) {}); }, nullptr, 1, ""},
    {"a field made read-only before the letters are typed takes none", nullptr,
     [](GtkWidget* entry) { gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE); }, 2, ""},
    {"a field disabled before the letters are typed takes none", nullptr,
     [](GtkWidget* entry) {
         gtk_window_set_focus(GTK_WINDOW(gtk_widget_get_root(entry)), nullptr);  // as a window that disables it does
         gtk_widget_set_sensitive(entry, FALSE);
     },
     2, ""},
};

// Letters typed into a field during an operation are held only where a typed key would put
// text (not a read-only field, not one that captures keys for an assignment), are typed only
// if the field still takes text once the operation has ended, and replace its selection.
TEST_F(ProgressWindowGtkTest, HeldLettersGoOnlyWhereTypingWould)
{
    const std::string main = XidOf(m_window);
    ASSERT_FALSE(main.empty());
    for (const CFieldCase& row : FieldCases) {
        SCOPED_TRACE(row.name);
        GtkWidget* entry = gtk_entry_new();
        gtk_window_set_focus(m_window, nullptr);  // the field before goes without the focus
        gtk_window_set_child(m_window, entry);
        m_entry = entry;
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(entry) != FALSE; }));
        gtk_widget_grab_focus(entry);
        if (row.before)
            row.before(entry);
        CProgressDlg progress;
        std::atomic<bool> shown {false}, enough {false}, taken {false};
        RunOperation(
            [&] {
                Reports(progress, 0, shown, enough, {}, [&] {
                    if (!taken && OVHeldKeyCount() >= row.held) {
                        if (row.onceHeld)
                            row.onceHeld(entry);
                        taken = true;
                    }
                });
            },
            [&] {
                if (!PanelShown(shown, enough))
                    return;
                EXPECT_TRUE(GtkTestXDo(main, {"windowfocus", "--sync", "WID", "type", "--delay", "20", "ab"}));
                EXPECT_TRUE(WaitFor(taken)) << "the pump took the keys";
                enough = true;
            });
        EXPECT_TRUE(SpinUntil([&] { return !OVProgressPanel() && OVHeldKeyCount() == 0; })) << OVHeldKeyCount();
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), row.text);
        progress.End();
    }
}

// A question the operation asks in its middle runs a loop of its own: the question takes its
// keys (the windows there before it take none), but the work held back for the operation's end stays held (the end of the turn that
// would give the document its undo-skip flag back and forget the cancel, posted and deferred
// work); after the question the operation is still cancelled, and everything runs once it has
// returned to the loop. The same holds for an operation that runs before the loop does (from
// outside every dispatch, where its loops and the main loop have the same depth).
TEST_F(ProgressWindowGtkTest, AQuestionInTheMiddleOfAnOperationLeavesItsTurnAlone)
{
    for (const bool outsideLoop : {false, true}) {
        SCOPED_TRACE(outsideLoop ? "from outside every dispatch" : "from the main loop");
        const std::string main = XidOf(m_window);
        ASSERT_FALSE(main.empty());
        CBasicDoc doc(nullptr, nullptr);
        COVProgress progress;
        progress.m_pDoc = &doc;
        std::atomic<bool> shown {false}, enough {false};
        std::mutex mutex;
        std::string alertXid;  // under mutex, once the question shows
        std::atomic<bool> alertUp {false};
        bool inside = false, postedRan = false, deferredRan = false, ranInside = false;
        bool flagAfterQuestion = false, cancelAfterQuestion = false, goOnAfterQuestion = true, panelAfterQuestion = false;
        int answer = 0;
        RunOperation(
            [&] {
                inside = true;
                Reports(progress, 534, shown, enough, [&] {
                    progress.ForceDiscardUndo();  // the document's undo-skip flag is on
                    OVProgressTarget::ControlClicked("IDCANCEL");
                    enough = true;
                });
                OVPostToMain([&] {
                    postedRan = true;
                    ranInside = ranInside || inside;
                });
                OVRunWhenIdleOfOperations([&] {
                    deferredRan = true;
                    ranInside = ranInside || inside;
                });
                // Once the question is on the screen, the helper answers it with a key.
                g_timeout_add_full(G_PRIORITY_DEFAULT, 10, [](gpointer data) -> gboolean {
                    auto* publish = static_cast<std::function<bool()>*>(data);
                    return (*publish)() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
                }, new std::function<bool()>([&] {
                    GtkWidget* alert = OVOpenAlert();
                    if (!alert || !gtk_widget_get_mapped(alert))
                        return false;
                    std::lock_guard lock(mutex);
                    alertXid = XidOf(GTK_WINDOW(alert));
                    alertUp = true;
                    return true;
                }), [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
                answer = OVRunAlert(COVAlert("A question in the middle of the operation"));
                flagAfterQuestion = doc.GetEditState().m_bHistoryOff;
                cancelAfterQuestion = progress.m_bCancel;
                panelAfterQuestion = OVProgressPanel() != nullptr;
                ++progress.m_nItems;
                goOnAfterQuestion = progress.SetPos(1, progress.m_nTotal);
                inside = false;
            },
            [&] {
                if (!WaitFor(alertUp)) {
                    ADD_FAILURE() << "the question did not show";
                    return;
                }
                std::string xid;
                {
                    std::lock_guard lock(mutex);
                    xid = alertXid;
                }
                // Keys typed into a window that was there when the operation began change
                // nothing; the question takes its own.
                EXPECT_TRUE(GtkTestXDo(main, {"windowfocus", "--sync", "WID", "type", "--delay", "20", "q"}));
                EXPECT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "Return"}));
            },
            outsideLoop);
        EXPECT_EQ(answer, 1) << "the question took its key";
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(m_entry)), "") << "the older window took none";
        EXPECT_TRUE(flagAfterQuestion) << "the undo-skip flag stays on while the operation runs";
        EXPECT_TRUE(cancelAfterQuestion) << "the cancel stays";
        EXPECT_FALSE(goOnAfterQuestion) << "the next report still says stop";
        EXPECT_TRUE(panelAfterQuestion) << "the turn has not ended";
        EXPECT_TRUE(SpinUntil([&] { return postedRan && deferredRan && !OVProgressPanel(); }));
        EXPECT_FALSE(ranInside);
        EXPECT_FALSE(doc.GetEditState().m_bHistoryOff) << "given back after the operation";
        progress.End();
    }
}

// The bar's drawing, offscreen: a 6-point track across the width centred in the height, and a
// fill over it at least 6 wide once the fraction is above 0, never wider than the track.
TEST(ProgressBarGtkTest, TrackAndFillAreSixPointRoundedBars)
{
    OV_REQUIRE_DISPLAY();
    struct Case {
        double fraction;
        double fillWidth;  // 0: no fill
    };
    const Case cases[] = {{0, 0}, {0.001, 6}, {0.5, 100}, {1, 200}, {3, 200}, {-1, 0}};
    const GdkRGBA track {0.5f, 0.5f, 0.5f, 0.2f}, fill {0.2f, 0.4f, 0.9f, 1};
    for (const Case& c : cases) {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        OVDrawProgressBar(snapshot, 200, 21, c.fraction, track, fill);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        ASSERT_NE(node, nullptr);
        std::vector<GskRenderNode*> bars;
        if (gsk_render_node_get_node_type(node) == GSK_CONTAINER_NODE) {
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
                bars.push_back(gsk_container_node_get_child(node, i));
        } else {
            bars.push_back(node);
        }
        ASSERT_EQ(bars.size(), c.fillWidth > 0 ? 2u : 1u) << c.fraction;
        for (size_t i = 0; i < bars.size(); ++i) {
            ASSERT_EQ(gsk_render_node_get_node_type(bars[i]), GSK_ROUNDED_CLIP_NODE);
            const GskRoundedRect* clip = gsk_rounded_clip_node_get_clip(bars[i]);
            EXPECT_FLOAT_EQ(clip->bounds.origin.x, 0);
            EXPECT_FLOAT_EQ(clip->bounds.origin.y, 7);  // floor((21 - 6) / 2)
            EXPECT_FLOAT_EQ(clip->bounds.size.height, 6);
            EXPECT_FLOAT_EQ(clip->bounds.size.width, i == 0 ? 200 : float(c.fillWidth)) << c.fraction;
            EXPECT_FLOAT_EQ(clip->corner[0].width, 3);
        }
        gsk_render_node_unref(node);
    }
}

}  // namespace
