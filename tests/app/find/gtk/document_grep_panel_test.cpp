// The find-in-files panel as a person uses it, in this process under Xvfb with real keys and
// clicks (xdotool): Ctrl+Shift+F opens it holding the active document's folder; what is typed
// and ticked survives the switches to replace, batch replace, batch find and back; the
// find box's menu turns multi-line on and off keeping the texts; the folder menu's Browse…
// chooser sets the folder; the terminal's "/fd" request fills the panel and shows it, running
// nothing. Find runs the search over a core of the test's own that holds the run until told:
// the button reads Stop meanwhile and the status line names the file being searched; the
// results document opens with the grep title and the count in its status bar. The replace
// buttons stay disabled with their tool tip. The options: the folder menu's Parent Folder, the
// file-type menu's extension, and the Advanced sheet's oldest date picked in its calendar
// reaching the panel.

#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/keys/key_strings.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/documents/document.h"
#include "app/documents/gtk/agent_documents.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/gtk/grep_advanced_dialog.h"
#include "app/find/gtk/grep_panel.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/settings/user_defaults.h"
#include "app/shell/cmdline/command_line_request.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/grep/grep_data.h"
#include "core/document/grep/grep_format.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/no_application_left.h"
#include "tests/app/shell/gtk/shown_key.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// The X headers of the test support name a type Bool.
#ifdef Bool
#undef Bool
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::findtest::PopoverOf;
using ov::gtk::findtest::RowNamed;

/// A core of the test's own in the panel's run while it lives: it searches the files of the
/// call's folder (not below) whose modification time is within the call's date bounds, as the
/// document's find in files would, naming each in the progress object and writing
/// "file(n): line" per line holding the find text. With hold on it waits after the first file
/// until Release or Stop; a stopped search answers E_ABORT. The panel's own core comes back
/// however the test ends.
class CHeldCore {
public:
    explicit CHeldCore(bool hold) : m_hold(hold)
    {
        OVGrepPanel::Shared().Run().SetCore([this](CBasicDoc& doc, const COVGrepCall& call, int64_t& count) {
            return Search(doc, call, count);
        });
    }
    ~CHeldCore()
    {
        Release();
        SpinUntil([] { return !OVGrepPanel::Shared().Run().Searching(); });
        OVGrepPanel::Shared().Run().SetCore(OVGrepWithDocument);
    }
    bool WaitInside()
    {
        return SpinUntil([this] {
            std::lock_guard lock(m_mutex);
            return m_inside;
        });
    }
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
    }
    COVGrepCall Call()
    {
        std::lock_guard lock(m_mutex);
        return m_call;
    }

private:
    int32_t Search(CBasicDoc& doc, const COVGrepCall& call, int64_t& count)
    {
        namespace fs = std::filesystem;
        const std::string path = U16ToUtf8(call.path);
        const fs::path folder = path.substr(0, path.rfind('/'));
        const std::string find = U16ToUtf8(call.items.front().m_strFind);
        std::string out;
        int64_t found = 0;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            doc.GetProgress()->SetText(Utf8ToU16(file.string()).c_str());
            {
                std::unique_lock lock(m_mutex);
                m_call = call;
                m_inside = true;
                // Stop sets the cancel flag without a notice: it is looked at every 10 ms.
                while (m_hold && !m_release && !doc.GetProgress()->m_bCancel)
                    m_changed.wait_for(lock, std::chrono::milliseconds(10));
            }
            if (doc.GetProgress()->m_bCancel)
                return int32_t(ov::E_ABORT);
            struct stat st {};
            const uint64_t written = stat(file.c_str(), &st) == 0 ? (uint64_t(st.st_mtime) + 11644473600ull) * 10000000ull : 0;
            if ((call.dateMin && written < call.dateMin) || (call.dateMax && written > call.dateMax))
                continue;
            std::ifstream in(file);
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                if (line.find(find) != std::string::npos) {
                    out += file.string() + "(" + std::to_string(n) + "): " + line + "\n";
                    ++found;
                }
        }
        doc.NewDocument(2);
        CPointU at;
        const std::u16string text = Utf8ToU16(out);
        doc.InsertStringLogical(at, text.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions {});
        count = found;
        return 0;
    }

    const bool m_hold;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false, m_release = false;
    COVGrepCall m_call;
};

class GrepPanelWindowTest : public ov::gtk::findtest::CDocumentFindFixture {
protected:
    void SetUp() override
    {
        SetUpApplication("GrepPanel", 0);
        ForgetKeys();
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        // An advanced sheet left up ends as its Cancel button ends it.
        if (GtkWidget* cancel = OVGrepAdvancedControl("IDCANCEL"))
            gtk_widget_activate(cancel);
        if (OVGrepPanel* panel = OVGrepPanel::IfMade()) {
            // A chooser left up is cancelled as its Cancel button does: the panel lets it go.
            if (GtkNativeDialog* chooser = panel->FolderChooser()) {
                gtk_native_dialog_hide(chooser);
                g_signal_emit_by_name(chooser, "response", int(GTK_RESPONSE_CANCEL));
                EXPECT_EQ(panel->FolderChooser(), nullptr);
            }
            if (panel->Model().Multiline())
                panel->ToggleMultiline();
            panel->ShowReplace(false, false);
            gtk_widget_set_visible(GTK_WIDGET(panel->Window()), FALSE);
            // Back to the first state for the next case.
            panel->Model().SetFindString(u"");
            panel->Model().SetReplaceString(u"");
            panel->Model().SetFolder("");
            panel->Model().SetFileSpec("*.*");
            panel->Model().SetFindFlags(0x600);
            panel->Model().SetDateMin(std::nullopt);
            panel->Model().SetDateMax(std::nullopt);
            panel->Model().SetKeepOpen(false);
            panel->Model().SetCloseWhenFinished(true);
            panel->Model().ShowMessage("", false);
        }
        ForgetKeys();
        OVUserDefaults::Standard().Remove("OVFindEditorFont");
        TearDownApplication();
    }
    static void ForgetKeys()
    {
        for (const std::string& key : OVUserDefaults::Standard().Keys())
            if (key.starts_with("OVGrep"))
                OVUserDefaults::Standard().Remove(key);
    }
    static GtkWidget* Current(const char* id) { return OVGrepPanel::Shared().CurrentControl(id); }
    /// A real click on a control of the current view, once it can take one.
    static bool Click(GtkWidget* control)
    {
        if (!control || !SpinUntil([&] { return gtk_widget_get_mapped(control) && gtk_widget_is_sensitive(control); }))
            return false;
        const bool ok = GtkTestClickMiddle(control);
        GtkTestSettle();
        return ok;
    }
    static bool Click(const char* id) { return Click(Current(id)); }
    /// A real click on a menu button of the current view and its popover of rows on screen.
    static bool PopUp(GtkWidget* button)
    {
        return Click(button) && SpinUntil([&] { return PopoverOf(button) && gtk_widget_get_mapped(PopoverOf(button)); });
    }
    static bool IsFocusInside(GtkWidget* box)
    {
        GtkRoot* root = box ? gtk_widget_get_root(box) : nullptr;
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        return focus && (focus == box || gtk_widget_is_ancestor(focus, box));
    }
    /// A real click into a field of the current view, its text selected, then text typed.
    static bool TypeInto(const char* id, const std::string& text)
    {
        GtkWidget* field = Current(id);
        return Click(field) && SpinUntil([&] { return IsFocusInside(field); }) && Press(field, {"ctrl+a"}) && Type(field, text);
    }
    /// The panel made (the key that asks for it may still wait in the queue) and settled.
    static bool PanelShown()
    {
        OVGrepPanel* panel = nullptr;
        return SpinUntil([&] { return (panel = OVGrepPanel::IfMade()) != nullptr; }) && Settled(panel->Window());
    }
    GtkWidget* TextWidget(uint64_t id) { return GTK_WIDGET(OVTextViewOf(Pane(id))); }
    /// Ctrl+Shift+F in the document's pane and the panel settled on screen.
    bool OpenPanel(uint64_t id)
    {
        Focus(id);
        return Press(TextWidget(id), {"ctrl+shift+f"}) && PanelShown();
    }
    static std::string Title() { return gtk_window_get_title(OVGrepPanel::Shared().Window()); }
    /// The folder "searched" of the test's folder holding one.txt with text.
    std::filesystem::path SearchedFolder(const std::string& text)
    {
        const std::filesystem::path folder = m_folder / "searched";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "one.txt") << text;
        return folder;
    }
    /// The open document other than id (the results of a run), 0 when none.
    static uint64_t ResultsDocument(uint64_t id)
    {
        uint64_t results = 0;
        SpinUntil([&] {
            for (const COVQuitDocument& doc : OVOpenDocuments())
                if (doc.id != id)
                    results = doc.id;
            return results != 0;
        });
        return results;
    }
    /// Every open document other than id closed.
    static void CloseResults(uint64_t id)
    {
        for (const COVQuitDocument& doc : OVOpenDocuments())
            if (doc.id != id)
                OVCloseDocument(doc.id);
    }
    /// The button (or check button) under root whose label reads text, else null.
    static GtkWidget* ButtonLabelled(GtkWidget* root, const std::string& text)
    {
        std::vector<GtkWidget*> stack = {root};
        while (!stack.empty()) {
            GtkWidget* w = stack.back();
            stack.pop_back();
            if (GTK_IS_BUTTON(w) && gtk_widget_get_mapped(w)) {
                if (gtk_button_get_label(GTK_BUTTON(w)) && text == gtk_button_get_label(GTK_BUTTON(w)))
                    return w;
                if (GtkLabel* label = TextLabelOf(w); label && text == gtk_label_get_text(label))
                    return w;
            }
            for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
                stack.push_back(c);
        }
        return nullptr;
    }
    static GtkWindow* ChooserOnScreen()
    {
        GtkWindow* found = nullptr;
        SpinUntil([&] {
            GListModel* toplevels = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
                GtkWidget* w = GTK_WIDGET(g_list_model_get_item(toplevels, i));
                if (gtk_widget_get_mapped(w) && GTK_IS_FILE_CHOOSER(w))
                    found = GTK_WINDOW(w);
                g_object_unref(w);
            }
            return found != nullptr;
        });
        return found;
    }
};

// Search > Find in Files… (Ctrl+Shift+F) opens the find view holding the active document's
// folder, the focus in the find box; Find is enabled, the replace buttons are disabled with
// their tool tip.
TEST_F(GrepPanelWindowTest, CtrlShiftFOpensThePanelHoldingTheDocumentsFolder)
{
    const uint64_t id = Open("grep.txt", "alpha\n");
    ASSERT_TRUE(OpenPanel(id)) << "Ctrl+Shift+F";
    OVGrepPanel& panel = OVGrepPanel::Shared();
    EXPECT_EQ(Title(), "Find in Files");
    EXPECT_FALSE(panel.Model().ShowsReplace());
    EXPECT_EQ(panel.Model().Folder(), m_folder.string());
    EXPECT_EQ(panel.Model().FileSpec(), "*.*");
    EXPECT_TRUE(SpinUntil([&] { return IsFocusInside(panel.FindBox()); }));
    EXPECT_EQ(gtk_window_get_transient_for(panel.Window()), OVDocumentWindow(id));
    ASSERT_NE(Control(panel.PageView(0), "IDOK"), nullptr);
    EXPECT_TRUE(gtk_widget_get_sensitive(Control(panel.PageView(0), "IDOK")));
    EXPECT_EQ(gtk_widget_get_tooltip_text(Control(panel.PageView(0), "IDOK")), nullptr);
    // The replace views' Replace All and the batch replaces come with replace in files.
    for (int v = 0; v < 4; ++v)
        for (const char* run : {"IDOK", "IDC_BATCH_REPLACE_ALL", "IDC_MULTI_REPLACE_ALL"})
            if (GtkWidget* button = Control(panel.PageView(v), run); button && (v % 2 == 1)) {
                EXPECT_FALSE(gtk_widget_get_sensitive(button)) << run << " " << v;
                EXPECT_STREQ(gtk_widget_get_tooltip_text(button), "Not available yet") << run << " " << v;
            }
    // Escape hides it; Replace in Files opens its replace view.
    ASSERT_TRUE(Press(panel.FindBox(), {"Escape"}));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(panel.Window())); }));
    ASSERT_TRUE(Activate("showReplaceInFiles"));
    ASSERT_TRUE(PanelShown());
    EXPECT_EQ(Title(), "Replace in Files");
    EXPECT_TRUE(panel.Model().ShowsReplace());
}

// The first widget under root (depth first) that wanted accepts, else null.
GtkWidget* FirstUnder(GtkWidget* root, const std::function<bool(GtkWidget*)>& wanted)
{
    std::vector<GtkWidget*> stack = {root};
    while (!stack.empty()) {
        GtkWidget* w = stack.back();
        stack.pop_back();
        if (wanted(w))
            return w;
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            stack.push_back(c);
    }
    return nullptr;
}

// The label reading text in the open list of the drop-down under root (a popover's), else null.
GtkWidget* ListLabel(GtkWidget* root, const std::string& text)
{
    return FirstUnder(root, [&](GtkWidget* w) {
        return GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w)) && gtk_widget_get_mapped(w) &&
               gtk_widget_get_ancestor(w, GTK_TYPE_POPOVER);
    });
}

// The results pop-up lists the output bar and the two direct openings, which come later,
// dimmed under their own names: a real click on one chooses nothing and does not beep.
TEST_F(GrepPanelWindowTest, OutputChoicesNotAvailableYetCannotBeChosen)
{
    const uint64_t id = Open("how.txt", "alpha\n");
    ASSERT_TRUE(OpenPanel(id));
    OVGrepPanel& panel = OVGrepPanel::Shared();
    GtkWidget* how = Current("IDC_OUTPUT_HOW");
    ASSERT_TRUE(how && OV_IS_DIALOG_POP_UP(how));
    GtkDropDown* list = DropDownOf(OV_DIALOG_POP_UP(how));
    ASSERT_EQ(gtk_drop_down_get_selected(list), 0u);
    ASSERT_TRUE(Click(how));
    GtkWidget* direct = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (direct = ListLabel(how, "Open Directly")) != nullptr; })) << "the list is open";
    for (const char* title : {"Output Bar", "Open Directly", "Open Directly with Filter"}) {
        GtkWidget* label = ListLabel(how, title);
        ASSERT_NE(label, nullptr) << title << ": its own name";
        EXPECT_FALSE(gtk_widget_get_sensitive(label)) << title;
    }
    ASSERT_NE(ListLabel(how, "Document"), nullptr);
    EXPECT_TRUE(gtk_widget_get_sensitive(ListLabel(how, "Document")));
    const int beeps = m_beeps;
    ASSERT_TRUE(GtkTestClickMiddle(direct));
    GtkTestSettle();
    EXPECT_EQ(gtk_drop_down_get_selected(list), 0u) << "nothing chosen";
    EXPECT_EQ(panel.Model().OutputHow(), 0);
    EXPECT_EQ(m_beeps, beeps) << "no beep";
    // The list closes with Escape, leaving the panel up.
    GtkWidget* popover = gtk_widget_get_ancestor(direct, GTK_TYPE_POPOVER);
    GtkTestXDo(Xid(popover), {"key", "Escape"});
    const bool closed = SpinUntil([&] { return !gtk_widget_get_visible(popover); });
    if (!closed)
        gtk_popover_popdown(GTK_POPOVER(popover));  // never left open for the next case
    EXPECT_TRUE(closed) << "the list closed";
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(panel.Window())));
}

// The maximum number of matches steps up to 2,147,483,647, the largest value it is read as:
// a real click on the stepper's Up button after a value typed in.
TEST_F(GrepPanelWindowTest, TheMaximumMatchesStepperGoesUpTo2147483647)
{
    struct CCase {
        const char* text;
        const char* after;
    };
    const CCase cases[] = {{"5000000", "5000001"}, {"2147483647", "2147483647"}, {"999999", "1000000"}};
    const uint64_t id = Open("max.txt", "alpha\n");
    ASSERT_TRUE(OpenPanel(id));
    OVGrepPanel& panel = OVGrepPanel::Shared();
    panel.SetCheck(0, "IDC_ENABLE_MAX_MATCHES", true);
    panel.ShowHide();
    GtkWidget* spin = Current("IDC_SPIN_MAX_MATCHES");
    ASSERT_NE(spin, nullptr);
    GtkWidget* up = gtk_widget_get_first_child(spin);
    ASSERT_TRUE(GTK_IS_BUTTON(up));
    for (const CCase& c : cases) {
        ASSERT_TRUE(TypeInto("IDC_MAX_MATCHES", c.text)) << c.text;
        ASSERT_TRUE(Click(up)) << c.text;
        EXPECT_TRUE(SpinUntil([&] { return panel.Text(0, "IDC_MAX_MATCHES") == c.after; }))
            << c.text << " gave " << panel.Text(0, "IDC_MAX_MATCHES");
    }
    EXPECT_EQ(panel.Model().MaxMatches(), 1000000);
}

// With "Use editor font" on (the Find panel's menu sets it) Ctrl+Shift+F shows the find and
// replace boxes of every view in the family of the document's pane, the multi-line boxes in
// its font; with it off, in their own.
TEST_F(GrepPanelWindowTest, TheEditorFontSettingPutsThePanesFontInTheBoxes)
{
    const uint64_t id = Open("font.txt", "alpha\n");
    const COVPane* pane = OVPaneOf(Pane(id));
    ASSERT_TRUE(pane && pane->fontDesc);
    const std::string editor = pango_font_description_get_family(pane->fontDesc);
    OVGrepPanel& panel = OVGrepPanel::Shared();
    GtkWidget* find = Control(panel.PageView(0), "IDC_FIND");
    GtkWidget* replace = Control(panel.PageView(1), "IDC_REPLACE");
    ASSERT_TRUE(find && replace);
    const std::string own = FamilyOf(find);
    ASSERT_NE(own, editor) << "the test needs an editor font other than the boxes' own";
    for (const bool on : {true, false}) {
        OVUserDefaults::Standard().SetBool("OVFindEditorFont", on);
        ASSERT_TRUE(OpenPanel(id)) << "Ctrl+Shift+F";
        EXPECT_TRUE(SpinUntil([&] { return FamilyOf(find) == (on ? editor : own); })) << FamilyOf(find) << (on ? " on" : " off");
        // The replace view's box, once its view is shown by its button.
        ASSERT_TRUE(Click("IDC_REPLACE_DLG"));
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(replace); }));
        EXPECT_TRUE(SpinUntil([&] { return FamilyOf(replace) == (on ? editor : own); }))
            << FamilyOf(replace) << (on ? " on" : " off");
        ASSERT_TRUE(Press(panel.FindBox(), {"Escape"}));
        ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(panel.Window())); }));
    }
}

// Texts typed and a box ticked in the find view come along to the replace view, the batch
// views and back; the replace text survives the visit to the find views.
TEST_F(GrepPanelWindowTest, SwitchingViewsKeepsTheTextsAndOptions)
{
    const uint64_t id = Open("modes.txt", "alpha\n");
    ASSERT_TRUE(OpenPanel(id));
    OVGrepPanel& panel = OVGrepPanel::Shared();
    ASSERT_TRUE(TypeInto("IDC_FIND", "needle"));
    ASSERT_TRUE(TypeInto("IDC_FILE", "*.cpp"));
    ASSERT_TRUE(TypeInto("IDC_PATH", "/src|/lib"));
    ASSERT_TRUE(Click("IDC_CASE"));
    ASSERT_TRUE(Click("IDC_REG_EXP"));
    const auto expectKept = [&](const char* where) {
        EXPECT_EQ(panel.Model().FindString(), u"needle") << where;
        EXPECT_EQ(panel.Model().FileSpec(), "*.cpp") << where;
        EXPECT_EQ(panel.Model().Folder(), "/src|/lib") << where;
        EXPECT_TRUE(panel.Check(panel.Model().CurrentView(), "IDC_CASE")) << where;
        EXPECT_TRUE(panel.Check(panel.Model().CurrentView(), "IDC_REG_EXP")) << where;
        EXPECT_EQ(panel.Model().FindFlags() & 0x102u, 0x102u) << where;
    };
    ASSERT_TRUE(Click("IDC_REPLACE_DLG"));
    ASSERT_TRUE(SpinUntil([&] { return Title() == "Replace in Files"; }));
    expectKept("replace");
    ASSERT_TRUE(TypeInto("IDC_REPLACE", "thread"));
    ASSERT_TRUE(Click("IDC_KEEP_OPEN"));
    ASSERT_TRUE(Click("IDC_BATCH_REPLACE_DLG"));
    ASSERT_TRUE(SpinUntil([&] { return Title() == "Batch Replace in Files"; }));
    expectKept("batch replace");
    EXPECT_EQ(panel.Model().ReplaceString(), u"thread");
    EXPECT_TRUE(panel.Model().KeepOpen());
    EXPECT_TRUE(panel.Model().UseBatch());
    ASSERT_TRUE(Click("IDC_BATCH_FIND_DLG"));
    ASSERT_TRUE(SpinUntil([&] { return Title() == "Batch Find in Files"; }));
    expectKept("batch find");
    ASSERT_TRUE(Click("IDC_FIND_DLG"));
    ASSERT_TRUE(SpinUntil([&] { return Title() == "Find in Files"; }));
    expectKept("find");
    EXPECT_FALSE(panel.Model().UseBatch());
    ASSERT_TRUE(Click("IDC_REPLACE_DLG"));
    ASSERT_TRUE(SpinUntil([&] { return Title() == "Replace in Files"; }));
    EXPECT_EQ(panel.Model().ReplaceString(), u"thread") << "kept through the find views";
    EXPECT_EQ(U16ToUtf8(panel.ReplaceText(1)), "thread");
}

// Multiline from the find box's "..." menu shows the multi-line boxes holding the texts;
// a line typed there stays; turning it off keeps a one-line text.
TEST_F(GrepPanelWindowTest, MultilineKeepsTheTexts)
{
    const uint64_t id = Open("multi.txt", "alpha\n");
    ASSERT_TRUE(OpenPanel(id));
    OVGrepPanel& panel = OVGrepPanel::Shared();
    ASSERT_TRUE(TypeInto("IDC_FIND", "first"));
    ASSERT_TRUE(Click("IDC_REPLACE_DLG"));
    ASSERT_TRUE(SpinUntil([&] { return panel.Model().ShowsReplace(); }));
    ASSERT_TRUE(TypeInto("IDC_REPLACE", "other"));
    GtkWidget* menu = Current("IDC_BROWSE_REG_EXP");
    for (const bool on : {true, false}) {
        ASSERT_TRUE(Click(menu));
        ASSERT_TRUE(SpinUntil([&] { return PopoverOf(menu) && gtk_widget_get_mapped(PopoverOf(menu)); }));
        GtkWidget* row = RowNamed(menu, "1000");
        ASSERT_NE(row, nullptr) << "Multiline";
        ASSERT_TRUE(Click(row));
        ASSERT_TRUE(SpinUntil([&] { return panel.Model().Multiline() == on; })) << on;
        EXPECT_EQ(OVUserDefaults::Standard().Bool("OVGrepMultiline"), on);
        GtkWidget* box = panel.FindBox();
        EXPECT_EQ(GTK_IS_TEXT_VIEW(box), on);
        EXPECT_TRUE(gtk_widget_get_mapped(box) || SpinUntil([&] { return gtk_widget_get_mapped(box); }));
        EXPECT_EQ(panel.Model().FindString(), on ? u"first" : u"firstsecond");
        EXPECT_EQ(panel.Model().ReplaceString(), u"other");
        if (on) {
            // Typed at the end of the multi-line box.
            ASSERT_TRUE(Click(box) && SpinUntil([&] { return IsFocusInside(box); }));
            ASSERT_TRUE(Press(box, {"ctrl+End"}));
            ASSERT_TRUE(Type(box, "second"));
            ASSERT_TRUE(SpinUntil([&] { return panel.Model().FindString() == u"firstsecond"; }));
        }
    }
}

// The Browse button's chooser: the folder typed there becomes the folder text.
TEST_F(GrepPanelWindowTest, BrowseSetsTheChosenFolder)
{
    const std::filesystem::path chosen = m_folder / "chosen";
    std::filesystem::create_directories(chosen);
    const uint64_t id = Open("browse.txt", "alpha\n");
    ASSERT_TRUE(OpenPanel(id));
    OVGrepPanel& panel = OVGrepPanel::Shared();
    // The folder's "..." button opens the folder menu; its Browse… item the chooser.
    GtkWidget* menu = Current("IDC_BROWSE");
    ASSERT_TRUE(PopUp(menu));
    ASSERT_NE(RowNamed(menu, "98"), nullptr) << "Browse…";
    ASSERT_TRUE(Click(RowNamed(menu, "98")));
    GtkWindow* chooser = ChooserOnScreen();
    ASSERT_NE(chooser, nullptr) << "the folder chooser";
    EXPECT_EQ(gtk_window_get_transient_for(chooser), panel.Window());
    EXPECT_TRUE(gtk_window_get_modal(chooser));
    ASSERT_TRUE(Settled(chooser));
    ASSERT_TRUE(Press(GTK_WIDGET(chooser), {"ctrl+l"}));
    ASSERT_TRUE(SpinUntil([&] {
        GtkWidget* focus = gtk_window_get_focus(chooser);
        return focus && GTK_IS_EDITABLE(focus) && gtk_widget_get_mapped(focus);
    }));
    ASSERT_TRUE(Press(GTK_WIDGET(chooser), {"ctrl+a"}));
    ASSERT_TRUE(Type(GTK_WIDGET(chooser), chosen.string()));
    GtkWidget* choose = ButtonLabelled(GTK_WIDGET(chooser), "Choose");
    ASSERT_NE(choose, nullptr) << "the chooser's Choose button";
    ASSERT_TRUE(Click(choose));
    ASSERT_TRUE(SpinUntil([&] { return panel.FolderChooser() == nullptr; }));
    EXPECT_EQ(panel.Model().Folder(), chosen.string());
    EXPECT_EQ(panel.Text(0, "IDC_PATH"), chosen.string()) << "every view";
    EXPECT_EQ(panel.Text(3, "IDC_PATH"), chosen.string());
}

// The terminal's "Orvane --cmdline /fd /ri x folder": the panel filled and shown in its
// find view (match case off, as "/ri" asks), nothing run.
TEST_F(GrepPanelWindowTest, TheCommandLineFillsAndShowsThePanel)
{
    const std::filesystem::path folder = SearchedFolder("x\n");
    const uint64_t id = Open("cmd.txt", "alpha\n");
    Focus(id);
    OVGrepPanel::Shared().Model().SetFindFlags(0x602);
    std::vector<std::string> handoff;
    ASSERT_EQ(OVRunCommandLineRequest("Orvane", {"/fd", "/ri", "x", folder.string()}, handoff), 0);
    OVRunCommandLine(m_app, handoff, "/");
    ASSERT_TRUE(PanelShown()) << "shown";
    OVGrepPanel& panel = OVGrepPanel::Shared();
    EXPECT_FALSE(panel.Model().ShowsReplace());
    EXPECT_EQ(Title(), "Find in Files");
    EXPECT_EQ(panel.Model().FindString(), u"x");
    EXPECT_FALSE(panel.Check(0, "IDC_CASE"));
    EXPECT_EQ(panel.Model().Folder(), folder.string());
    EXPECT_EQ(panel.Model().FileSpec(), "*.*");
    EXPECT_EQ(panel.Model().Message(), "") << "nothing ran";
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->GetLineText(0), u"alpha");
    EXPECT_EQ(OVOpenDocuments().size(), 1u) << "no results document";
    // The document a run will write into: untitled, empty, not shown.
    const std::shared_ptr<COVDocument> scratch = OVGrepPanel::NewScratchDocument();
    ASSERT_TRUE(scratch);
    EXPECT_TRUE(scratch->IsEmptyUntitled());
    EXPECT_TRUE(scratch->Path().empty());
    EXPECT_EQ(OVOpenDocuments().size(), 1u);
}

// Ctrl+Shift+F, the find text and the folder typed, a real click on Find: while the core holds
// the run the button reads Stop and the status line names the file being searched; then the
// results document opens titled with the find text and the folder, holding the core's line,
// with the count in its status bar, and the panel (close when finished) hides.
TEST_F(GrepPanelWindowTest, FindRunsTheSearchWithStopAndOpensTheResults)
{
    const uint64_t id = Open("grep.txt", "alpha\nneedle here\n");
    const std::filesystem::path searched = SearchedFolder("a needle\n");
    OVGrepPanel& panel = OVGrepPanel::Shared();
    CHeldCore core(true);
    ASSERT_TRUE(OpenPanel(id)) << "Ctrl+Shift+F";
    ASSERT_TRUE(TypeInto("IDC_FIND", "needle"));
    ASSERT_TRUE(TypeInto("IDC_PATH", searched.string()));
    GtkWidget* find = Current("IDOK");
    ASSERT_NE(find, nullptr);
    const std::string findTitle = gtk_label_get_text(TextLabelOf(find));
    const std::string findKey = AccessKeyOfControl(panel.PageView(0), find);
    EXPECT_EQ(findKey, "f");
    ASSERT_TRUE(Click(find));
    EXPECT_TRUE(core.WaitInside());
    EXPECT_TRUE(SpinUntil([&] { return std::string(gtk_label_get_text(TextLabelOf(find))) == "Stop"; }));
    EXPECT_EQ(AccessKeyOfControl(panel.PageView(0), find), "s") << "Stop's own access key";
    EXPECT_TRUE(panel.Run().Searching());
    // The timer names the file being searched in the document's status line.
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "Searching one.txt"; })) << OVStatusMessage(id);
    core.Release();
    ASSERT_TRUE(SpinUntil([&] { return !panel.Run().Searching(); }));
    EXPECT_EQ(gtk_label_get_text(TextLabelOf(find)), findTitle);
    EXPECT_EQ(AccessKeyOfControl(panel.PageView(0), find), findKey);
    const std::u16string givenPath = core.Call().path;
    EXPECT_EQ(givenPath, Utf8ToU16(searched.string()) + u"/*.*");
    const uint64_t results = ResultsDocument(id);
    ASSERT_NE(results, 0u);
    const std::string title = U16ToUtf8(OVSearchResultTitle(u"needle", givenPath, 260));
    EXPECT_EQ(OVGrepTitle(results), title);
    EXPECT_EQ(U16ToUtf8(OVDocumentOf(results)->CoreDocument()->GetLineText(0)), (searched / "one.txt").string() + "(1): a needle");
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(results).rfind("1 match was found.", 0) == 0; })) << OVStatusMessage(results);
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(panel.Window())); }));
}

/// The document object's own find in files is a stand-in that refuses in words: while it
/// lives, the panel's run searches through the core's walk and batch find instead (what the
/// document object will call), over the call's folder and pattern with recursion, writing
/// the core's result lines into the results document.
class CCoreSearch {
public:
    CCoreSearch()
    {
        OVGrepPanel::Shared().Run().SetCore([](CBasicDoc& doc, const COVGrepCall& call, int64_t& count) {
            const size_t slash = call.path.rfind(u'/');
            const std::u16string folder = call.path.substr(0, slash + 1), spec = call.path.substr(slash + 1);
            CGrepData run;
            run.m_nOutputFormat = GrepFormat::FileAndLine;
            run.m_nRunFlags = (call.items.empty() ? 0 : call.items.front().m_nFlags) | GrepRecursive;
            // The system's code page with detection, as the core's own find tests search.
            constexpr uint32_t Detected = 0x10303;
            run.m_nCodePage = Detected;
            run.m_pszFileSpec = spec.c_str();
            std::vector<std::u16string> folders;
            ov::HRESULT status = doc.GrepEnumFiles(run, folder.c_str(), folders);
            if (!ov::Failed(status))
                status = doc.GrepMakeFileInfo(run, Detected);
            if (!ov::Failed(status))
                status = doc.GrepFindBatchArray(run, call.items.data(), int32_t(call.items.size()));
            count = run.m_nFound.load();
            return ov::Failed(status) ? int32_t(status) : 0;
        });
    }
    ~CCoreSearch()
    {
        SpinUntil([] { return !OVGrepPanel::Shared().Run().Searching(); });
        OVGrepPanel::Shared().Run().SetCore(OVGrepWithDocument);
    }
};

// Find in files over a folder holding a file whose name is not UTF-8 ("caf\xE9.txt", Latin-1),
// by real keys and clicks, searched by the core's walk and find (CCoreSearch): the file is
// searched, its result line names it readably (U+FFFD for the byte), and the tag jump's key
// on that line opens the file by its own bytes at the line.
TEST_F(GrepPanelWindowTest, AFileNamedInBytesThatAreNotUtf8IsFoundShownReadableAndOpenedByTheTagJumpKey)
{
    const uint64_t id = Open("grep.txt", "alpha\n");
    const std::filesystem::path searched = m_folder / "searched";
    std::filesystem::create_directories(searched);
    const std::filesystem::path raw = searched / "caf\xE9.txt";
    std::ofstream(raw, std::ios::binary) << "first\na needle\n";
    const std::string key = ov::gtk::test::GtkTestShownKeyOf("tagJump:");
    ASSERT_FALSE(key.empty());
    CCoreSearch core;
    ASSERT_TRUE(OpenPanel(id)) << "Ctrl+Shift+F";
    ASSERT_TRUE(TypeInto("IDC_FIND", "needle"));
    ASSERT_TRUE(TypeInto("IDC_PATH", searched.string()));
    ASSERT_TRUE(Click("IDOK")) << "Find";
    uint64_t results = 0;
    ASSERT_TRUE(SpinUntil([&] { return !OVGrepPanel::Shared().Run().Searching() && (results = ResultsDocument(id)) != 0; }))
        << "the results open";
    CBasicDoc& doc = *OVDocumentOf(results)->CoreDocument();
    ASSERT_TRUE(SpinUntil([&] { return !doc.IsReading(); }));
    const std::u16string want = Utf8ToU16(searched.string()) + u"/caf\uFFFD.txt(2): a needle";
    int64_t at = -1;
    for (int64_t line = 0; line < doc.GetLineCount() && at < 0; ++line)
        if (doc.GetLineText(line) == want)
            at = line;
    ASSERT_GE(at, 0) << "the result line shows the name readably: " << U16ToUtf8(doc.GetLineText(0)) << " / "
                     << U16ToUtf8(doc.GetLineText(1));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(results).rfind("1 match was found.", 0) == 0; })) << OVStatusMessage(results);

    // The tag jump's key on the result line, sent by the X server.
    Focus(results);
    OVSetCaretLogical(Pane(results), 0, at, false);
    ASSERT_TRUE(SpinUntil([&] {
        return View(results).m_ptLogicalCaret.y == at && gtk_widget_has_focus(TextWidget(results)) &&
               gtk_window_is_active(GTK_WINDOW(OVDocumentWindow(results)));
    })) << "the result line's caret, in the focused text of the active window";
    ASSERT_TRUE(Press(TextWidget(results), {key}));
    uint64_t opened = 0;
    ASSERT_TRUE(SpinUntil([&] {
        for (const COVQuitDocument& d : OVOpenDocuments())
            if (const auto document = OVDocumentOf(d.id); document && document->Path() == raw.string())
                opened = d.id;
        return opened != 0;
    })) << "the raw-named file opens; the results say: " << OVStatusMessage(results);
    EXPECT_TRUE(SpinUntil([&] { return !OVDocumentOf(opened)->CoreDocument()->IsReading(); }));
    EXPECT_EQ(Text(opened), "first\na needle\n");
    EXPECT_TRUE(SpinUntil([&] { return View(opened).m_ptLogicalCaret.y == 1; })) << "at the result's line";
    EXPECT_EQ(OVDocumentOf(opened)->DisplayName(), "caf\xEF\xBF\xBD.txt");
    for (const COVQuitDocument& d : OVOpenDocuments())
        EXPECT_EQ(OVDocumentOf(d.id)->Path().find("\xEF\xBF\xBD"), std::string::npos) << "no document under a converted name";
}


// The panel outlives an application that ended: a search through it in a second application
// of the same process finds and opens its results, and the button reads Find again (the first
// one's end left its run quitting: nothing was found and the button kept reading Stop).
TEST_F(GrepPanelWindowTest, ASearchInAnApplicationAfterOneThatEndedFindsAndOpensItsResults)
{
    const uint64_t first = Open("grep.txt", "alpha\n");
    ASSERT_TRUE(OpenPanel(first)) << "Ctrl+Shift+F in the first application";
    OVQuitCheck(m_app);
    ASSERT_TRUE(SpinUntil([] { return OVOpenDocuments().empty(); }));
    GtkTestEndApplication(G_APPLICATION(std::exchange(m_app, nullptr)));
    ASSERT_FALSE(HasFailure()) << "the first application ended";

    SetUpApplication("GrepPanelAfterAnEnd", 0);
    const uint64_t id = Open("grep.txt", "alpha\nneedle here\n");
    const std::filesystem::path searched = SearchedFolder("a needle\n");
    CHeldCore core(false);
    ASSERT_TRUE(OpenPanel(id)) << "Ctrl+Shift+F in the second application";
    ASSERT_TRUE(TypeInto("IDC_FIND", "needle"));
    ASSERT_TRUE(TypeInto("IDC_PATH", searched.string()));
    GtkWidget* find = Current("IDOK");
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(Click(find));
    uint64_t results = 0;
    ASSERT_TRUE(SpinUntil([&] { return !OVGrepPanel::Shared().Run().Searching() && (results = ResultsDocument(id)) != 0; }))
        << "the results open";
    EXPECT_EQ(U16ToUtf8(OVDocumentOf(results)->CoreDocument()->GetLineText(0)), (searched / "one.txt").string() + "(1): a needle");
    EXPECT_EQ(std::string(gtk_label_get_text(TextLabelOf(find))), "Find");
}

// Tabs off: the results open in a window of their own as the panel closes when finished; that
// window keeps the keys (the panel does not hand them back to the window it followed), and a
// letter typed next lands in the results. Escape closing the panel over a document gives the
// keys back to its window. The search runs over the test's core: the document's own find in
// files is not built and refuses in an alert.
TEST_F(GrepPanelWindowTest, ThePanelClosingGivesTheKeysToTheWindowShownLast)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "0"}}));
    CHeldCore core(false);
    const uint64_t id = Open("keys.txt", "alpha\n");
    const std::filesystem::path searched = SearchedFolder("a needle\n");
    OVGrepPanel& panel = OVGrepPanel::Shared();
    GtkWindow* window = OVDocumentWindow(id);
    {
        ASSERT_TRUE(OpenPanel(id)) << "Ctrl+Shift+F";
        ASSERT_TRUE(GtkTestClickMiddle(Current("IDC_FIND"))) << "the pointer over the panel";
        ASSERT_TRUE(Press(Current("IDC_FIND"), {"Escape"}));
        ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(panel.Window())); }));
        EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(window); })) << "Escape: the document's window took the keys back";
        ASSERT_TRUE(GtkTestXDo("", {"type", "--delay", "40", "x"}));
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == "xalpha\n"; })) << Text(id);
    }
    ASSERT_TRUE(OpenPanel(id)) << "Ctrl+Shift+F";
    ASSERT_TRUE(TypeInto("IDC_FIND", "needle"));
    ASSERT_TRUE(TypeInto("IDC_PATH", searched.string()));
    ASSERT_TRUE(Click("IDOK"));
    const uint64_t results = ResultsDocument(id);
    ASSERT_NE(results, 0u);
    EXPECT_TRUE(SpinUntil([&] { return !panel.Run().Searching() && !gtk_widget_get_visible(GTK_WIDGET(panel.Window())); }));
    GtkWindow* shown = OVDocumentWindow(results);
    ASSERT_NE(shown, window) << "tabs off: a window of its own";
    EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(shown); })) << "the results' window holds the keys";
    EXPECT_FALSE(gtk_window_is_active(window));
    const std::string before = Text(results);
    ASSERT_TRUE(GtkTestXDo("", {"type", "--delay", "40", "y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(results).size() == before.size() + 1 && Text(results).find('y') != std::string::npos; }))
        << Text(results);
    EXPECT_EQ(Text(id), "xalpha\n") << "nothing typed into the window the panel followed";
    CloseResults(id);
    ASSERT_TRUE(OVSetArgumentDomain({}));
}

// Cancel, clicked or pressed as Escape, while the core holds the search: the search is
// stopped, the panel hides, and the results so far open with "Stopped.".
TEST_F(GrepPanelWindowTest, CancelAndEscapeStopARunningSearch)
{
    const uint64_t id = Open("cancel.txt", "alpha\n");
    const std::filesystem::path searched = SearchedFolder("a needle\n");
    OVGrepPanel& panel = OVGrepPanel::Shared();
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        CHeldCore core(true);
        ASSERT_TRUE(OpenPanel(id)) << "Ctrl+Shift+F";
        ASSERT_TRUE(TypeInto("IDC_FIND", "needle"));
        ASSERT_TRUE(TypeInto("IDC_PATH", searched.string()));
        ASSERT_TRUE(Click("IDOK"));
        ASSERT_TRUE(core.WaitInside());
        std::shared_ptr<CGrepProgress> progress = panel.Run().Progress();
        ASSERT_TRUE(progress);
        if (escape)
            ASSERT_TRUE(Press(Current("IDC_FIND"), {"Escape"}));
        else
            ASSERT_TRUE(Click("IDCANCEL"));
        EXPECT_TRUE(progress->m_bCancel.load());
        EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(panel.Window())); }));
        ASSERT_TRUE(SpinUntil([&] { return !panel.Run().Searching(); }));
        const uint64_t results = ResultsDocument(id);
        ASSERT_NE(results, 0u);
        EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(results) == "Stopped."; })) << OVStatusMessage(results);
        CloseResults(id);
    }
}

// "/fi" from the terminal runs a search with the request's options, opens the results and
// hides the panel; a second request while a search runs is refused with its reason and
// leaves no options behind for the user's next find.
TEST_F(GrepPanelWindowTest, TheCommandLinesFindRunsAndHidesThePanel)
{
    const std::filesystem::path folder = SearchedFolder("a needle\n");
    const uint64_t id = Open("cmdfind.txt", "alpha\n");
    Focus(id);
    OVGrepPanel& panel = OVGrepPanel::Shared();
    {
        CHeldCore core(false);
        std::vector<std::string> handoff;
        ASSERT_EQ(OVRunCommandLineRequest("Orvane", {"/fi", "needle", "/max", "5", "/fu", "*.o", folder.string()}, handoff), 0);
        OVRunCommandLine(m_app, handoff, "/");
        ASSERT_TRUE(SpinUntil([&] { return ResultsDocument(id) != 0; })) << panel.Model().Message();
        EXPECT_EQ(core.Call().maxMatches, 5);
        EXPECT_EQ(core.Call().ignore, u"*.o");
        EXPECT_EQ(core.Call().path, Utf8ToU16(folder.string()) + u"/*.*");
        EXPECT_TRUE(SpinUntil([&] { return !panel.Run().Searching() && !gtk_widget_get_visible(GTK_WIDGET(panel.Window())); }));
        EXPECT_EQ(panel.Model().CommandLineFind(), std::nullopt);
        CloseResults(id);
    }
    CHeldCore core(true);
    ASSERT_TRUE(OpenPanel(id));
    ASSERT_TRUE(TypeInto("IDC_FIND", "needle"));
    ASSERT_TRUE(TypeInto("IDC_PATH", folder.string()));
    ASSERT_TRUE(Click("IDOK"));
    ASSERT_TRUE(core.WaitInside());
    std::vector<std::string> handoff;
    ASSERT_EQ(OVRunCommandLineRequest("Orvane", {"/fi", "other", "/max", "9", folder.string()}, handoff), 0);
    OVRunCommandLine(m_app, handoff, "/");
    EXPECT_TRUE(SpinUntil([&] { return panel.Model().Message() == "A search in files is already running."; }))
        << panel.Model().Message();
    EXPECT_EQ(panel.Model().FindString(), u"needle") << "the running search keeps its fields";
    EXPECT_EQ(panel.Model().CommandLineFind(), std::nullopt);
    core.Release();
    ASSERT_TRUE(SpinUntil([&] { return !panel.Run().Searching(); }));
    EXPECT_EQ(core.Call().maxMatches, panel.Model().MaxMatches());
}

// ---- the options: folder and file-type menus, the Advanced sheet ----------------------------

// The folder's "..." menu: the four policies of the document's folder enabled, Parent Folder
// puts the parent into the folder box of every view.
TEST_F(GrepPanelWindowTest, TheFolderMenusParentFolderSetsTheParent)
{
    const uint64_t id = Open("parent.txt", "alpha\n");
    ASSERT_TRUE(OpenPanel(id));
    OVGrepPanel& panel = OVGrepPanel::Shared();
    GtkWidget* menu = Current("IDC_BROWSE");
    ASSERT_TRUE(PopUp(menu));
    for (const char* tag : {"1", "2", "3", "4"})
        EXPECT_TRUE(RowNamed(menu, tag) && gtk_widget_get_sensitive(RowNamed(menu, tag))) << tag;
    for (const char* tag : {"5", "6"})
        EXPECT_TRUE(RowNamed(menu, tag) && !gtk_widget_get_sensitive(RowNamed(menu, tag))) << tag;
    ASSERT_TRUE(Click(RowNamed(menu, "2")));
    const std::string parent = m_folder.parent_path().string();
    ASSERT_TRUE(SpinUntil([&] { return panel.Model().Folder() == parent; })) << panel.Model().Folder();
    EXPECT_EQ(panel.Text(0, "IDC_PATH"), parent);
    EXPECT_EQ(panel.Text(2, "IDC_PATH"), parent);
    EXPECT_FALSE(gtk_widget_get_mapped(PopoverOf(menu)));
    // Save as Default was off: nothing is remembered.
    EXPECT_FALSE(OVUserDefaults::Standard().Contains("OVGrepPathInit"));
}

// The file types' "..." menu: Current File Extension puts "*.md" into the file types.
TEST_F(GrepPanelWindowTest, TheFileTypeMenuPutsItsPattern)
{
    const uint64_t id = Open("notes.md", "alpha\n");
    ASSERT_TRUE(OpenPanel(id));
    OVGrepPanel& panel = OVGrepPanel::Shared();
    GtkWidget* menu = Current("IDC_FILE_POPUP");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(PopUp(menu));
    ASSERT_NE(RowNamed(menu, "4"), nullptr);
    ASSERT_TRUE(Click(RowNamed(menu, "4")));
    ASSERT_TRUE(SpinUntil([&] { return panel.Model().FileSpec() == "*.md"; })) << panel.Model().FileSpec();
    EXPECT_EQ(panel.Text(0, "IDC_FILE"), "*.md");
    EXPECT_FALSE(panel.Model().FileTypesRegex());
}

// The replace box's syntax menu's Swap in the replace view, while the replace box or the find
// box is being edited: the texts change places and the focus goes back to the box that was
// being edited (the "..." buttons do not take it).
TEST_F(GrepPanelWindowTest, SwapReturnsTheFocusToTheBoxBeingEdited)
{
    const uint64_t id = Open("swap.txt", "alpha\n");
    ASSERT_TRUE(OpenPanel(id));
    OVGrepPanel& panel = OVGrepPanel::Shared();
    panel.ShowReplace(true, false);
    ASSERT_TRUE(PanelShown());
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replace box" : "find box");
        const char* box = replace ? "IDC_REPLACE" : "IDC_FIND";
        ASSERT_TRUE(TypeInto(replace ? "IDC_FIND" : "IDC_REPLACE", replace ? "one" : "two"));
        ASSERT_TRUE(TypeInto(box, replace ? "two" : "one"));
        GtkWidget* button = Current("IDC_BROWSE_REG_EXP_R");
        ASSERT_FALSE(gtk_widget_get_focus_on_click(button));
        ASSERT_TRUE(PopUp(button));
        GtkWidget* swap = RowNamed(button, "1001");
        if (!swap)
            gtk_popover_popdown(GTK_POPOVER(PopoverOf(button)));
        ASSERT_NE(swap, nullptr) << "Swap";
        ASSERT_TRUE(Click(swap));
        ASSERT_TRUE(SpinUntil([&] { return panel.Model().FindString() == u"two"; })) << U16ToUtf8(panel.Model().FindString());
        EXPECT_EQ(panel.Model().ReplaceString(), u"one");
        EXPECT_TRUE(SpinUntil([&] { return IsFocusInside(Current(box)); })) << box;
        EXPECT_FALSE(gtk_widget_get_mapped(PopoverOf(button)));
    }
}

// The mapped label of the calendar under root that reads day in the month it shows.
GtkWidget* CalendarDay(GtkWidget* root, const std::string& day)
{
    return FirstUnder(root, [&](GtkWidget* w) {
        return GTK_IS_LABEL(w) && day == gtk_label_get_text(GTK_LABEL(w)) && gtk_widget_get_mapped(w) &&
               !gtk_widget_has_css_class(w, "other-month") && gtk_widget_has_css_class(w, "day-number");
    });
}

// Advanced…: the oldest date's check box and a day clicked in its calendar, then OK: the
// panel keeps that day's midnight, which is the lower bound a run hands the core; a Find over
// files all written before that day gives 0 matches.
TEST_F(GrepPanelWindowTest, TheAdvancedSheetsCalendarDateReachesThePanel)
{
    const uint64_t id = Open("dates.txt", "alpha\n");
    ASSERT_TRUE(OpenPanel(id));
    OVGrepPanel& panel = OVGrepPanel::Shared();
    ASSERT_EQ(panel.Model().DateMin(), std::nullopt);
    ASSERT_TRUE(Click("IDC_ADVANCED"));
    ASSERT_TRUE(SpinUntil([] { return OVGrepAdvancedWindow() && Settled(OVGrepAdvancedWindow()); })) << "the sheet";
    GtkWindow* sheet = OVGrepAdvancedWindow();
    EXPECT_EQ(gtk_window_get_transient_for(sheet), panel.Window());
    GtkWidget* check = OVGrepAdvancedDateCheck(false);
    GtkWidget* day = OVGrepAdvancedDateButton(false);
    ASSERT_TRUE(check && day);
    EXPECT_FALSE(gtk_widget_get_sensitive(day));
    ASSERT_TRUE(Click(check));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(day); }));
    ASSERT_TRUE(Click(day));
    GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(day));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); })) << "the calendar";
    GtkWidget* fifteenth = CalendarDay(GTK_WIDGET(popover), "15");
    ASSERT_NE(fifteenth, nullptr);
    ASSERT_TRUE(Click(fifteenth));
    GtkCalendar* calendar = GTK_CALENDAR(gtk_popover_get_child(popover));
    const auto shown = [&](const char* part) {
        int value = 0;
        g_object_get(calendar, part, &value, nullptr);
        return value;
    };
    ASSERT_TRUE(SpinUntil([&] { return shown("day") == 15; }));
    ASSERT_TRUE(SpinUntil([&] { return OVGrepAdvancedModel()->Row(false).on; }));
    // Escape closes the calendar, then OK.
    ASSERT_TRUE(Press(GTK_WIDGET(calendar), {"Escape"}));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(popover)); }));
    tm chosen {};
    chosen.tm_year = shown("year") - 1900;
    chosen.tm_mon = shown("month");
    chosen.tm_mday = 15;
    chosen.tm_isdst = -1;
    const OVGrepDate midnight = OVGrepDate(mktime(&chosen));
    ASSERT_TRUE(Click(OVGrepAdvancedControl("IDOK")));
    ASSERT_TRUE(SpinUntil([] { return OVGrepAdvancedWindow() == nullptr; }));
    EXPECT_EQ(panel.Model().DateMin(), midnight);
    EXPECT_EQ(panel.Model().DateMax(), std::nullopt);
    EXPECT_EQ(OVGrepPanelModel::DateBound(panel.Model().DateMin()), uint64_t(midnight + 11644473600LL) * 10000000ull);
    EXPECT_EQ(OVUserDefaults::Standard().Double("OVGrepDateMin"), double(midnight));
    // Every file was written before that day: Find gives 0 matches.
    const std::filesystem::path searched = m_folder / "searched";
    std::filesystem::create_directories(searched);
    std::ofstream(searched / "old.txt") << "a needle\n";
    std::filesystem::last_write_time(searched / "old.txt", std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
    CHeldCore core(false);
    ASSERT_TRUE(TypeInto("IDC_FIND", "needle"));
    ASSERT_TRUE(TypeInto("IDC_PATH", searched.string()));
    ASSERT_TRUE(Click("IDOK"));
    const uint64_t results = ResultsDocument(id);
    ASSERT_NE(results, 0u);
    EXPECT_EQ(core.Call().dateMin, OVGrepPanelModel::DateBound(midnight));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(results).rfind("0 matches were found.", 0) == 0; })) << OVStatusMessage(results);
}

}  // namespace
