#pragma once
// A borderless window with two editor panes over two test documents, driven by xdotool
// under Xvfb (the pane widget tests share it).

#include "app/commands/gtk/key_event.h"
#include "app/commands/keys/key_table.h"
#include "app/documents/document_record.h"
#include "app/documents/main_queue.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/pane_keys.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// From GDK's X11 header, whose macros (None, Bool ...) clash with GoogleTest's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace pane_test {

inline std::shared_ptr<CPaneDoc> MakeDoc(const std::vector<std::u16string>& lines)
{
    auto doc = std::make_shared<CPaneDoc>();
    doc->Load(lines);
    return doc;
}

inline std::string Utf8(const std::u16string& s)
{
    gchar* text = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(s.data()), glong(s.size()), nullptr, nullptr,
                                  nullptr);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

/// While it lives, work posted to the main thread runs from the main loop's idle turns (the
/// work held back during an operation, the typing of keys kept for a frozen pane); the poster
/// is taken away however the case ends.
class CMainLoopPoster {
public:
    CMainLoopPoster()
    {
        OVSetMainPoster([](std::function<void()> work) {
            g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            }, new std::function<void()>(std::move(work)), [](gpointer data) {
                delete static_cast<std::function<void()>*>(data);
            });
        });
    }
    ~CMainLoopPoster() { OVSetMainPoster(nullptr); }
    CMainLoopPoster(const CMainLoopPoster&) = delete;
    CMainLoopPoster& operator=(const CMainLoopPoster&) = delete;
};

/// The pane commands of the key table's Windows-style keys (the keyboard service's map of a
/// document window without the application's menu): key string to pane command.
/// The alerts the editor shows while it lives, taken in place of dialogs (each answered 1).
class CAlertsTaken {
public:
    CAlertsTaken()
    {
        messages.reserve(16);
        OVSetAlertRunner([this](const COVAlert& a) {
            messages.push_back(a.message);
            return 1;
        });
    }
    ~CAlertsTaken() { OVSetAlertRunner(nullptr); }
    CAlertsTaken(const CAlertsTaken&) = delete;
    CAlertsTaken& operator=(const CAlertsTaken&) = delete;

    std::vector<std::string> messages;
};

inline const std::map<OVKeyString, std::string_view>& PaneCommandKeys()
{
    static const std::map<OVKeyString, std::string_view> keys = [] {
        std::map<OVKeyString, std::string_view> made;
        const auto table = OVKeyTableKeys(true);
        for (const std::string_view command : OVKeyTableCommands()) {
            if (OVPaneCommandId(command) == 0)
                continue;
            for (const OVKeyString& key : table.find(command)->second) {
                const auto native = OVKeyTableNativeKeys().find(key);
                if (native == OVKeyTableNativeKeys().end() || native->second != command)
                    made.emplace(key, command);
            }
        }
        return made;
    }();
    return keys;
}

/// A borderless window with two panes side by side over two documents; keys of pane
/// commands reach the focused pane as the keyboard service gives them in a document window.
class CPaneWindowTest : public ::testing::Test {
protected:
    void Open(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b)
    {
        docA = MakeDoc(a);
        docB = MakeDoc(b);
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_decorated(window, FALSE);
        gtk_window_set_default_size(window, 800, 300);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
        paneA = ov::gtk::OVNewEditorView(docA, "a.txt");
        paneB = ov::gtk::OVNewEditorView(docB, "b.txt");
        gtk_box_append(GTK_BOX(box), GTK_WIDGET(paneA));
        gtk_box_append(GTK_BOX(box), GTK_WIDGET(paneB));
        gtk_window_set_child(window, box);
        GtkEventController* keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey* controller, guint, guint,
                                                            GdkModifierType, gpointer self) -> gboolean {
                             auto* test = static_cast<CPaneWindowTest*>(self);
                             const std::optional<OVKeyString> key = ov::gtk::OVKeyOfEvent(
                                 gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller)));
                             const auto command = key ? PaneCommandKeys().find(*key) : PaneCommandKeys().end();
                             if (command == PaneCommandKeys().end())
                                 return FALSE;
                             OvEditorView* pane =
                                 gtk_widget_has_focus(GTK_WIDGET(ov::gtk::OVTextViewOf(test->paneB))) ? test->paneB : test->paneA;
                             return ov::gtk::OVRunPaneCommand(pane, command->second) ? TRUE : FALSE;
                         }),
                         this);
        gtk_widget_add_controller(GTK_WIDGET(window), keys);
        gtk_window_present(window);
        ASSERT_TRUE(SpinUntil([&] {
            return gtk_widget_get_mapped(GTK_WIDGET(ov::gtk::OVTextViewOf(paneB))) &&
                   ov::gtk::OVPaneOf(paneB)->layout.Width() > 100;
        }));
        GtkTestSettle();
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
        ASSERT_NE(std::string(G_OBJECT_TYPE_NAME(surface)).find("X11"), std::string::npos);
        xid = std::to_string(gdk_x11_surface_get_xid(surface));
    }

    void TearDown() override
    {
        if (window)
            gtk_window_destroy(window);
        GtkTestSettle();
    }

    /// Runs xdotool with the arguments (WID is replaced by the window's id), handled by the
    /// time it returns (GtkTestXDoHandled).
    void XDo(std::vector<std::string> args) { ASSERT_TRUE(GtkTestXDoHandled(xid, std::move(args))); }

    /// The middle of a logical position's cell in a pane, in its text's own coordinates.
    static std::pair<double, double> CellPoint(OvEditorView* pane, int64_t x, int64_t line)
    {
        const CPaneLayout& l = ov::gtk::OVPaneOf(pane)->layout;
        return {l.WidgetX((double(x) + 0.3) * l.ColumnWidth()), l.RowY(line) + l.RowHeight() / 2.0};
    }
    /// Window coordinates of the middle of a logical position's cell in a pane.
    std::pair<std::string, std::string> Point(OvEditorView* pane, int64_t x, int64_t line)
    {
        const auto [wx, wy] = CellPoint(pane, x, line);
        int px = 0, py = 0;
        EXPECT_TRUE(GtkTestWindowPoint(GTK_WIDGET(ov::gtk::OVPaneOf(pane)->text), wx, wy, px, py));
        return {std::to_string(px), std::to_string(py)};
    }

    /// A real click in the middle of a logical position's cell in a pane (GtkTestClickAt: button
    /// 1, or the xdotool steps of click), handled by the time it returns.
    void Click(OvEditorView* pane, int64_t x, int64_t line, const std::vector<std::string>& click = {"click", "1"})
    {
        const auto [wx, wy] = CellPoint(pane, x, line);
        ASSERT_TRUE(GtkTestClickAt(GTK_WIDGET(ov::gtk::OVPaneOf(pane)->text), wx, wy, click));
    }

    std::shared_ptr<CPaneDoc> docA, docB;
    GtkWindow* window = nullptr;
    OvEditorView* paneA = nullptr;
    OvEditorView* paneB = nullptr;
    std::string xid;
};

}  // namespace pane_test
