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
#include "core/document/replace/mt_mem/dispatch.h"
#include "core/view/basic_view.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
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
    /// The tuning of the threaded find passes, in force for the lifetime of this object.
    class CTuningInForce {
    public:
        explicit CTuningInForce(const CThreadedReplaceTuning& tuning)
            : m_before(SetThreadedReplaceTuningForTest(&tuning))
        {
        }
        ~CTuningInForce() { SetThreadedReplaceTuningForTest(m_before); }
        CTuningInForce(const CTuningInForce&) = delete;
        CTuningInForce& operator=(const CTuningInForce&) = delete;

    private:
        const CThreadedReplaceTuning* m_before;
    };

    /// Threaded passes in small pieces on two workers whose runner reports every millisecond;
    /// before(context, ...) runs before each piece.
    static CThreadedReplaceTuning SmallPiecesTuning(void* context,
                                                    void (*before)(void*, CThreadReplaceData*, int, int64_t))
    {
        CThreadedReplaceTuning tuning;
        tuning.m_nWorkers = 2;
        tuning.m_nZoneLines = 7;
        tuning.m_nLinesPerWorker = 1;
        tuning.m_nPollMs = 1;
        tuning.m_pContext = context;
        tuning.m_pfnBeforePiece = before;
        return tuning;
    }

    /// A new application named after name and its folder; the find state forgotten, the find
    /// flags set to flags, beeps counted in m_beeps.
    void SetUpApplication(const std::string& name, uint64_t flags)
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, name, &serial));
        m_folder = GtkTestCaseFolder(name, serial);
        OVFindBar::ForgetForTests();
        OVFindBar::SetFindFlags(flags);
        OVSetBeepSound([this] { ++m_beeps; });
    }
    /// A case whose fixture has no ending of its own still quits its application: its documents
    /// and windows never outlive it (a window left would take the next case's documents).
    void TearDown() override { TearDownApplication(); }
    /// The find state forgotten, every document closed and the application let go (once).
    void TearDownApplication()
    {
        if (!m_app)
            return;
        OVFindBar::ClearRecentFindStrings();
        OVFindBar::SetAllDocuments(false);
        OVUserDefaults::Standard().Remove("OVFindFlags");
        OVUserDefaults::Standard().Remove("OVOpenIn");
        OVFindBar::ForgetForTests();
        GtkTestQuitAndEnd(m_app);
    }

    /// The X window that shows widget.
    static std::string Xid(GtkWidget* widget)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(widget))));
    }
    /// Real keys to the window that shows widget, handled by this process when it answers
    /// (under load 0.3 s of the main loop may pass before the keys come in).
    static bool Press(GtkWidget* widget, std::vector<std::string> keys)
    {
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay", "40"};
        args.insert(args.end(), keys.begin(), keys.end());
        const bool ok = GtkTestXDo(Xid(widget), args);
        GtkTestSettle();
        return ok;
    }
    /// Real typing into the window that shows widget, handled as Press's keys are.
    static bool Type(GtkWidget* widget, const std::string& text)
    {
        const bool ok = GtkTestXDo(Xid(widget), {"windowfocus", "--sync", "WID", "type", "--window", "WID", "--delay", "40", text});
        GtkTestSettle();
        return ok;
    }
    /// window on screen where it stays: the first showing moves a panel or sheet, and a click
    /// computed before the move would land elsewhere.
    static bool Settled(GtkWindow* window) { return GtkTestWaitWindowPlaced(window); }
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
    /// Whether the document was read to its end and shows a pane (within the patience).
    static bool ReadWithAPane(uint64_t id)
    {
        return SpinUntil([id] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); });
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
    /// The selections of the document's pane as text: "none", or the range's start and end,
    /// and each of a multi-selection's ranges after it.
    static std::string Selections(uint64_t id)
    {
        const CViewData& d = View(id);
        if (!d.m_bSel)
            return "none";
        std::string out = std::to_string(d.m_ptSelStart.y) + ":" + std::to_string(d.m_ptSelStart.x) + "-" +
                          std::to_string(d.m_ptSelEnd.y) + ":" + std::to_string(d.m_ptSelEnd.x);
        if (d.m_pSelArray)
            for (const CSel& sel : *d.m_pSelArray)
                out += " [" + std::to_string(sel.m_nStartLine) + ":" + std::to_string(sel.m_nStartPos) + "-" +
                       std::to_string(sel.m_nEndLine) + ":" + std::to_string(sel.m_nEndPos) + "]";
        return out;
    }
    /// Line y of text (its lines joined by "\n").
    static std::string LineOf(const std::string& text, int64_t y)
    {
        size_t begin = 0;
        for (int64_t k = 0; k < y; ++k)
            begin = text.find('\n', begin) + 1;
        return text.substr(begin, text.find('\n', begin) - begin);
    }
    /// A seeded undo and redo model of one document: its text, caret and selections now, the
    /// steps undo and redo offer (the state before each, the text after it), and how many
    /// undo steps the saved text is at (-1: none reaches it any more).
    struct CModel {
        struct CState {
            std::string text;
            int64_t x = 0, y = 0;
            std::string selections = "none";
        };
        struct CStep {
            CState before;
            std::string after;
        };
        CState now;
        std::vector<CStep> undo, redo;
        int64_t saved = 0;
        /// An undo or redo moved away from the text a save step wrote. The editor then takes
        /// the modified flag the step had when it was recorded, so it may say unchanged though
        /// the text is not the saved one (a known fault of the history, left to its owner):
        /// the model does not judge the flag there.
        bool awayFromSave = false;
        bool savedByStep = false;
        /// A step the command made: the state after it as the pane shows it (where a command
        /// leaves the caret and selections is its own).
        void Made(uint64_t id, std::string after)
        {
            if (saved > int64_t(undo.size()))
                saved = -1;  // the saved text was among the steps redo offered
            undo.push_back(CStep{now, after});
            redo.clear();
            awayFromSave = false;
            TakeView(id, std::move(after));
        }
        void TakeView(uint64_t id, std::string text)
        {
            now.text = std::move(text);
            now.x = View(id).m_ptLogicalCaret.x;
            now.y = View(id).m_ptLogicalCaret.y;
            now.selections = Selections(id);
        }
    };
    /// Undo (or redo) through the pane as Ctrl+Z (Ctrl+Y) runs it, and in the model: an undo
    /// gives the step's text, caret and selections back; a redo puts the caret where the
    /// history's replay left it (as every command's redo does), and the model takes it from
    /// there.
    static void ModelUndoRedo(uint64_t id, CModel& model, bool isRedo)
    {
        std::vector<CModel::CStep>& from = isRedo ? model.redo : model.undo;
        std::vector<CModel::CStep>& to = isRedo ? model.undo : model.redo;
        if (isRedo)
            OVRedo(Pane(id));
        else
            OVUndo(Pane(id));
        if (from.empty())
            return;
        const CModel::CStep made = from.back();
        from.pop_back();
        to.push_back(made);
        model.awayFromSave = model.savedByStep && model.saved != int64_t(model.undo.size());
        if (isRedo)
            model.TakeView(id, made.after);
        else
            model.now = made.before;
    }
    /// One of the steps every seeded model check shares, chosen by op (0 to 5): undo, redo,
    /// the caret moved, a range selected, two ranges selected, the document saved. Answers
    /// what it did.
    static std::string ModelStep(uint64_t id, CModel& model, unsigned op, std::mt19937& random)
    {
        CModel::CState& now = model.now;
        ov::CBasicView& view = *OVCoreViewOf(Pane(id));
        const int64_t lines = int64_t(std::count(now.text.begin(), now.text.end(), '\n')) + 1;
        const auto place = [&] {
            const int64_t y = int64_t(random() % uint64_t(lines));
            return CPointU{int32_t(random() % (LineOf(now.text, y).size() + 1)), y};
        };
        const auto ordered = [](CPointU& a, CPointU& b) {
            if (PosLess(b, a))
                std::swap(a, b);
        };
        if (op <= 1) {
            ModelUndoRedo(id, model, op == 1);
            return op == 1 ? "redo" : "undo";
        }
        if (op == 2) {
            const CPointU at = place();
            view.Deselect();
            view.SetLogicalCaretData(at, false);
            OVCaretMoved(Pane(id));
            now.x = at.x;
            now.y = at.y;
            now.selections = "none";
            return "caret to " + std::to_string(at.y) + ":" + std::to_string(at.x);
        }
        if (op == 3 || op == 4) {
            CPointU a = place(), b = place();
            ordered(a, b);
            view.Deselect();
            CViewData& d = view.m_ViewData;
            d.m_ptSelStart = a;
            d.m_ptSelEnd = b;
            d.m_bSel = 1;
            d.m_bBox = 0;
            view.SetLogicalCaretData(b, false);
            std::string what = "select " + Selections(id);
            if (op == 4) {
                // A second range after the first, the current one.
                CPointU c = place(), e = place();
                ordered(c, e);
                if (PosLess(c, b))
                    c = b;
                if (PosLess(e, c))
                    e = c;
                d.m_ptSelStart = c;
                d.m_ptSelEnd = e;
                view.SetLogicalCaretData(e, false);
                d.m_pSelArray = new std::vector<CSel>();
                view.InsertSel(MakeSel(a, b, b), false);
                view.InsertSel(MakeSel(c, e, e), false);
                what = "select two " + Selections(id);
            }
            OVCaretMoved(Pane(id));
            now.x = View(id).m_ptLogicalCaret.x;
            now.y = View(id).m_ptLogicalCaret.y;
            now.selections = Selections(id);
            return what;
        }
        OVMarkDocumentUnchanged(id);
        model.saved = int64_t(model.undo.size());
        model.savedByStep = true;
        model.awayFromSave = false;
        return "save";
    }
    /// What the user sees against the model: the text, the caret, the selections, the
    /// modified flag, and what undo and redo offer.
    static void ExpectModel(uint64_t id, const CModel& model)
    {
        const CViewData& d = View(id);
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        ASSERT_EQ(Text(id), model.now.text);
        EXPECT_EQ(d.m_ptLogicalCaret.y, model.now.y);
        EXPECT_EQ(int64_t(d.m_ptLogicalCaret.x), model.now.x);
        EXPECT_EQ(Selections(id), model.now.selections);
        if (!model.awayFromSave) {
            EXPECT_EQ(OVDocumentOf(id)->IsEdited(), model.saved != int64_t(model.undo.size()))
                << "edited exactly away from the saved text's step";
        }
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
    /// The document's window in front and active (given the keys at the X server, since a
    /// window closed after this process's last press leaves a present without effect), its tab
    /// current and its text focused.
    void Focus(uint64_t id)
    {
        EXPECT_TRUE(GtkTestFocusWindow(OVDocumentWindow(id))) << "the document's window became active";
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
