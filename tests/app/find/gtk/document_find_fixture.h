#pragma once
// The fixture of the find bar owner's tests in this process under Xvfb: an application of its
// own with a folder for its files, the find state forgotten before and after, beeps counted;
// documents opened from bytes, their pane, view and selection, commands activated as their
// menu items are.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/find_state.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace ov::gtk::findtest {

// The open syntax popover of a menu button, and its row named name (an entry's insert
// text, "help" or an option's tag), null when absent.
inline GtkWidget* PopoverOf(GtkWidget* button)
{
    return GTK_WIDGET(g_object_get_data(G_OBJECT(button), "ov-syntax-popover"));
}
inline GtkWidget* RowNamed(GtkWidget* button, const std::string& name)
{
    GtkWidget* popover = PopoverOf(button);
    GtkWidget* scroller = popover ? gtk_popover_get_child(GTK_POPOVER(popover)) : nullptr;
    if (!scroller)
        return nullptr;
    GtkWidget* list = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scroller));
    if (GTK_IS_VIEWPORT(list))
        list = gtk_viewport_get_child(GTK_VIEWPORT(list));
    for (GtkWidget* row = gtk_widget_get_first_child(list); row; row = gtk_widget_get_next_sibling(row))
        if (GTK_IS_BUTTON(row) && name == gtk_widget_get_name(row))
            return row;
    return nullptr;
}

class CDocumentFindFixture : public ::testing::Test {
protected:
    /// A new application named after name and its folder; the find state forgotten, the find
    /// flags set to flags, beeps counted in m_beeps.
    void SetUpApplication(const std::string& name, uint64_t flags)
    {
        OV_REQUIRE_DISPLAY();
        static int serial = 0;
        const std::string id = "org.orvane.Test." + name + std::to_string(++serial);
        m_app = OVNewApplication(id.c_str(), {});
        GError* error = nullptr;
        ASSERT_TRUE(g_application_register(G_APPLICATION(m_app), nullptr, &error)) << (error ? error->message : "");
        g_application_activate(G_APPLICATION(m_app));
        m_folder = GtkTestRoot() / (name + std::to_string(serial));
        std::filesystem::create_directories(m_folder);
        OVFindBar::ForgetForTests();
        OVFindBar::SetFindFlags(flags);
        OVSetBeepSound([this] { ++m_beeps; });
    }
    /// The find state forgotten, every document closed and the application let go.
    void TearDownApplication()
    {
        OVFindBar::ClearRecentFindStrings();
        OVFindBar::SetAllDocuments(false);
        OVUserDefaults::Standard().Remove("OVFindFlags");
        OVUserDefaults::Standard().Remove("OVOpenIn");
        OVFindBar::ForgetForTests();
        if (!OVQuitOf(m_app).Terminated())
            OVQuitCheck(m_app);
        SpinUntil([] { return OVOpenDocuments().empty(); });
        g_object_unref(m_app);
    }

    /// The X window that shows widget.
    static std::string Xid(GtkWidget* widget)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(widget))));
    }
    /// Real keys to the window that shows widget.
    static bool Press(GtkWidget* widget, std::vector<std::string> keys)
    {
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay", "40"};
        args.insert(args.end(), keys.begin(), keys.end());
        const bool ok = GtkTestXDo(Xid(widget), args);
        SpinUntil([] { return false; }, 0.3);
        return ok;
    }
    /// Real typing into the window that shows widget.
    static bool Type(GtkWidget* widget, const std::string& text)
    {
        const bool ok = GtkTestXDo(Xid(widget), {"windowfocus", "--sync", "WID", "type", "--window", "WID", "--delay", "40", text});
        SpinUntil([] { return false; }, 0.3);
        return ok;
    }
    /// window on screen where it stays: the first showing moves a panel or sheet, and a click
    /// computed before the move would land elsewhere.
    static bool Settled(GtkWindow* window)
    {
        if (!window || !SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }))
            return false;
        COVRect last = OVWindowFrame(window);
        return SpinUntil([&] {
            SpinUntil([] { return false; }, 0.1);
            const COVRect now = OVWindowFrame(window);
            return std::exchange(last, now) == now && !now.Empty();
        });
    }
    /// The family the box draws its text in: its own text widget's Pango context.
    static std::string FamilyOf(GtkWidget* box)
    {
        GtkWidget* text = box;
        std::vector<GtkWidget*> stack = {box};
        while (!stack.empty()) {
            GtkWidget* w = stack.back();
            stack.pop_back();
            if (GTK_IS_TEXT(w)) {
                text = w;
                break;
            }
            for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
                stack.push_back(c);
        }
        const PangoFontDescription* font = pango_context_get_font_description(gtk_widget_get_pango_context(text));
        const char* family = font ? pango_font_description_get_family(font) : nullptr;
        return family ? family : "";
    }

    uint64_t Open(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        std::string error;
        const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
        EXPECT_NE(id, 0u) << error;
        return id;
    }
    static OvEditorView* Pane(uint64_t id) { return OVDocumentPanes(id).front(); }
    static const CViewData& View(uint64_t id) { return OVCoreViewOf(Pane(id))->m_ViewData; }
    /// The selection of the document's pane as "line:start-end" (one line), "none" without one.
    static std::string Selection(uint64_t id)
    {
        const CViewData& d = View(id);
        if (!d.m_bSel)
            return "none";
        return std::to_string(d.m_ptSelStart.y) + ":" + std::to_string(d.m_ptSelStart.x) + "-" +
               std::to_string(d.m_ptSelEnd.x);
    }
    /// The document's text, its lines joined by "\n".
    static std::string Text(uint64_t id)
    {
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        std::string text;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            text += (y ? "\n" : "") + U16ToUtf8(doc.GetLineText(y));
        return text;
    }
    /// A seeded undo and redo model of one document: its text and caret now, and the steps
    /// undo and redo offer (the text and caret before each, the text after it).
    struct CModel {
        struct CState {
            std::string text;
            int64_t x = 0, y = 0;
        };
        struct CStep {
            CState before;
            std::string after;
        };
        CState now;
        std::vector<CStep> undo, redo;
    };
    /// Undo (or redo) through the pane, and in the model: an undo gives the step's text and
    /// caret back; a redo puts the caret where the history's replay left it (as every
    /// command's redo does), and the model takes it from there.
    static void ModelUndoRedo(uint64_t id, CModel& model, bool isRedo)
    {
        std::vector<CModel::CStep>& from = isRedo ? model.redo : model.undo;
        std::vector<CModel::CStep>& to = isRedo ? model.undo : model.redo;
        EXPECT_EQ(OVCoreViewOf(Pane(id))->UndoRedo(isRedo), from.empty() ? 0 : 1) << (isRedo ? "redo" : "undo");
        if (from.empty())
            return;
        const CModel::CStep made = from.back();
        from.pop_back();
        to.push_back(made);
        if (isRedo) {
            model.now.text = made.after;
            model.now.x = View(id).m_ptLogicalCaret.x;
            model.now.y = View(id).m_ptLogicalCaret.y;
        } else {
            model.now = made.before;
        }
    }
    /// What the user sees against the model: the text, the caret, no selection, the
    /// modified flag, and what undo and redo offer.
    static void ExpectModel(uint64_t id, const CModel& model)
    {
        const CViewData& d = View(id);
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        ASSERT_EQ(Text(id), model.now.text);
        EXPECT_EQ(d.m_ptLogicalCaret.y, model.now.y);
        EXPECT_EQ(int64_t(d.m_ptLogicalCaret.x), model.now.x);
        EXPECT_FALSE(d.m_bSel);
        EXPECT_EQ(OVDocumentOf(id)->IsEdited(), !model.undo.empty()) << "edited exactly away from the saved text's step";
        EXPECT_EQ(doc.IsUndoEmpty(), model.undo.empty());
        EXPECT_EQ(doc.IsRedoEmpty(), model.redo.empty());
    }
    /// Activates the application action as the menu item of the same action does.
    bool Activate(const char* action)
    {
        OVUpdateCommandStates();
        if (!g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action))
            return false;
        const GVariantType* type = g_action_group_get_action_parameter_type(G_ACTION_GROUP(m_app), action);
        g_action_group_activate_action(G_ACTION_GROUP(m_app), action, type ? g_variant_new_int64(0) : nullptr);
        return true;
    }
    /// The document's window in front, its tab current and its text focused.
    void Focus(uint64_t id)
    {
        gtk_window_present(OVDocumentWindow(id));
        SpinUntil([&] { return gtk_application_get_active_window(GTK_APPLICATION(m_app)) == OVDocumentWindow(id); }, 2);
        OVSelectDocument(id);
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane(id))));
        OVUpdateCommandStates();
    }
    /// Two documents opened in one window and read, the first focused: 200,000 lines of "x"
    /// and one line "x x"; false when they did not end so.
    bool OpenManyAndFew(uint64_t& big, uint64_t& small)
    {
        OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
        std::string many;
        for (int i = 0; i < 200000; ++i)
            many += "x\n";
        big = Open("many.txt", many);
        small = Open("few.txt", "x x\n");
        OVUserDefaults::Standard().Remove("OVOpenIn");
        if (!big || !small || OVDocumentWindow(big) != OVDocumentWindow(small) ||
            !SpinUntil([&] { return !OVDocumentOf(big)->Reading() && !OVDocumentOf(small)->Reading(); }, 60))
            return false;
        Focus(big);
        return true;
    }

    OvApplication* m_app = nullptr;
    std::filesystem::path m_folder;
    int m_beeps = 0;
};

}  // namespace ov::gtk::findtest
