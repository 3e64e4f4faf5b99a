// The Find panel's batch commands in this process under Xvfb: over real documents against a
// reference written here (both replace forms in three tabs, one Ctrl+Z per document, a
// read-only tab stopping the run, the filter, bookmarks and extraction by all items, an
// extraction that finds nothing leaving no document, the one-pass rule for every mix of case and
// word rules on one worker and four, item after item with Undo and Redo against a seeded
// reference), and as a person uses them with real
// keys and clicks (xdotool): items pasted into the Batch Replace list and Replace All, Find
// Next of any item, the filter button and the filter bar's abort, a linked file deleted, the
// count of the items cancelled inside an item with Escape or a click on the progress panel's
// Cancel.

#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/batch_commands.h"
#include "app/find/batch_panel.h"
#include "app/find/find_errors.h"
#include "app/find/find_state.h"
#include "app/find/gtk/batch_list.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/filter_bar.h"
#include "app/find/gtk/find_panel.h"
#include "app/find/gtk/find_panel_batch.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/find/find_multi.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/replace/mt_mem/dispatch.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/search/regex_window.h"
#include "tests/support/text/said_in_words.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

// The X headers of the test support name a type Bool.
#ifdef Bool
#undef Bool
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::OVFindPanel;

struct CPair {
    std::string find, replace;
};

std::vector<OVBatchItem> ItemsOf(const std::vector<CPair>& pairs)
{
    std::vector<OVBatchItem> items;
    for (const CPair& pair : pairs) {
        OVBatchItem item = OVBatchItem::ItemWithFind(Utf8ToU16(pair.find), Utf8ToU16(pair.replace));
        item.matchCase = true;
        items.push_back(item);
    }
    return items;
}

/// ItemsOf's items, each a regular expression.
std::vector<OVBatchItem> ExpressionItemsOf(const std::vector<CPair>& pairs)
{
    std::vector<OVBatchItem> items = ItemsOf(pairs);
    for (OVBatchItem& item : items)
        item.regularExpression = true;
    return items;
}

/// Each item over the whole text in turn, every match left to right.
std::string EachReference(std::string text, const std::vector<CPair>& pairs)
{
    for (const CPair& pair : pairs) {
        std::string out;
        for (size_t at = 0; at < text.size();) {
            if (text.compare(at, pair.find.size(), pair.find) == 0) {
                out += pair.replace;
                at += pair.find.size();
            } else {
                out += text[at++];
            }
        }
        text = out;
    }
    return text;
}

/// One pass over items of one kind (all matching case, no whole words), as the engine scans:
/// at the leftmost place where any item matches, the shortest item that matches there.
std::string OnePassReference(const std::string& text, const std::vector<CPair>& pairs)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const CPair* best = nullptr;
        for (const CPair& pair : pairs)
            if (text.compare(at, pair.find.size(), pair.find) == 0 && (!best || pair.find.size() < best->find.size()))
                best = &pair;
        if (best) {
            out += best->replace;
            at += best->find.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

/// Whether a line holds any item.
bool Holds(const std::string& line, const std::vector<CPair>& pairs)
{
    for (const CPair& pair : pairs)
        if (line.find(pair.find) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

/// A one-pass item with its case and word rules.
struct CRuleItem {
    std::string find, replace;
    bool matchCase = true, wholeWord = false;
};

/// The one-pass replace's rule, naively: at the leftmost place where any item matches, the
/// items are tried by their kind in this order: match case, ignore case, whole word matching
/// case, whole word ignoring case (a whole-word kind only where a word starts, its match
/// ending a word); within a kind the shortest item, of equal find texts the first given.
/// Letters and digits are word units. Lines are searched apart.
std::string OnePassRuleReference(const std::string& text, const std::vector<CRuleItem>& items, int64_t& count)
{
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    const auto lower = [](std::string t) {
        for (char& c : t)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    std::vector<std::pair<std::string, std::string>> kinds[4];
    for (const CRuleItem& item : items) {
        auto& kind = kinds[(item.matchCase ? 0 : 1) + (item.wholeWord ? 2 : 0)];
        const std::string find = item.matchCase ? item.find : lower(item.find);
        if (std::none_of(kind.begin(), kind.end(), [&](const auto& e) { return e.first == find; }))
            kind.emplace_back(find, item.replace);
    }
    for (auto& kind : kinds)
        std::stable_sort(kind.begin(), kind.end(), [](const auto& a, const auto& b) {
            return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
        });
    std::string out;
    for (const std::string& line : Lines(text)) {
        const std::string low = lower(line);
        std::string rewritten;
        for (size_t p = 0; p < line.size();) {
            const std::pair<std::string, std::string>* hit = nullptr;
            for (int k = 0; k < 4 && !hit; ++k) {
                if (k >= 2 && !(p == 0 || !word(line[p - 1]) || !word(line[p])))
                    continue;
                const std::string& src = (k & 1) ? low : line;
                for (const auto& e : kinds[k]) {
                    const size_t end = p + e.first.size();
                    if (end > src.size() || src.compare(p, e.first.size(), e.first) != 0)
                        continue;
                    if (k >= 2 && !(end == src.size() || !word(src[end]) || !word(src[end - 1])))
                        continue;
                    hit = &e;
                    break;
                }
            }
            if (hit) {
                rewritten += hit->second;
                p += hit->first.size();
                ++count;
            } else {
                rewritten += line[p++];
            }
        }
        out += rewritten + "\n";
    }
    out.pop_back();
    return out;
}

/// The progress window as a user meets it: every call goes on to the application's own window;
/// it marks which item the count of the items is at, and, once the shown panel has stayed at
/// one place over a run of reports, where its Cancel button is on the screen.
class CWatchedProgressWindow final : public IProgressWindow {
public:
    CWatchedProgressWindow() : m_real(CProgressDlg::s_pWindow.load()), m_main(std::this_thread::get_id())
    {
        CProgressDlg::s_pWindow = this;
    }
    ~CWatchedProgressWindow() { CProgressDlg::s_pWindow = m_real; }
    CWatchedProgressWindow(const CWatchedProgressWindow&) = delete;
    CWatchedProgressWindow& operator=(const CWatchedProgressWindow&) = delete;

    void Begin(CDocProgress* progress, const char16_t* text, bool hideDiscard, bool hideCancel,
               bool discardForced) override
    {
        if (text && std::u16string_view(text) == u"Counting the matches") {
            m_count = progress;
            m_stage = 0;
        }
        m_real->Begin(progress, text, hideDiscard, hideCancel, discardForced);
    }
    void End(CDocProgress* progress) override
    {
        if (progress == m_count)
            m_stage = -1;
        m_real->End(progress);
    }
    void Show(CDocProgress* progress) override { m_real->Show(progress); }
    void SetText(CDocProgress* progress, const char16_t* text) override { m_real->SetText(progress, text); }
    void SaveText(CDocProgress* progress) override { m_real->SaveText(progress); }
    void RestoreText(CDocProgress* progress) override { m_real->RestoreText(progress); }
    void EnableCancel(CDocProgress* progress, bool enable, bool update) override
    {
        m_real->EnableCancel(progress, enable, update);
    }
    void ForceDiscardUndo(CDocProgress* progress) override { m_real->ForceDiscardUndo(progress); }
    void SetFraction(CDocProgress* progress, uint32_t fraction) override { m_real->SetFraction(progress, fraction); }
    bool Step(CDocProgress* progress) override { return m_real->Step(progress); }
    void NextStage(CDocProgress* progress, int64_t basePos) override
    {
        if (progress == m_count)
            ++m_stage;
        m_real->NextStage(progress, basePos);
    }
    void PrevStage(CDocProgress* progress) override { m_real->PrevStage(progress); }
    bool CheckCancel(CDocProgress* progress) override { return m_real->CheckCancel(progress); }
    bool SetPos(CDocProgress* progress, int64_t pos, uint32_t part, bool usePart) override
    {
        const bool goOn = m_real->SetPos(progress, pos, part, usePart);
        if (std::this_thread::get_id() == m_main && !m_shown)
            Watch();
        return goOn;
    }

    /// The item the count is at (0 the first), -1 outside the count.
    std::atomic<int> m_stage{-1};
    /// The panel is shown and still; its Cancel button's centre on the screen.
    std::atomic<bool> m_shown{false};
    std::atomic<int> m_cancelX{0}, m_cancelY{0};

private:
    void Watch()
    {
        GtkWindow* panel = OVProgressPanel();
        if (!panel)
            return;
        GtkWidget* cancel = nullptr;
        for (GtkWidget* child = gtk_window_get_child(panel); child && !cancel; child = gtk_widget_get_first_child(child))
            if (OV_IS_DIALOG_VIEW(child))
                cancel = Control(OV_DIALOG_VIEW(child), "IDCANCEL");
        const COVRect frame = OVWindowFrame(panel);
        double x = 0, y = 0;
        if (!cancel || frame.Empty() || !gtk_widget_get_mapped(cancel) ||
            !gtk_widget_translate_coordinates(cancel, GTK_WIDGET(panel), gtk_widget_get_width(cancel) / 2.0,
                                              gtk_widget_get_height(cancel) / 2.0, &x, &y))
            return;
        // The first showing places the panel: the same place over 50 reports (each pumps).
        m_still = frame == m_frame ? m_still + 1 : 0;
        m_frame = frame;
        if (m_still < 50)
            return;
        m_cancelX = int(std::lround(frame.x + x));
        m_cancelY = int(std::lround(frame.y + y));
        m_shown = true;
    }

    IProgressWindow* const m_real;
    const std::thread::id m_main;
    CDocProgress* m_count = nullptr;
    COVRect m_frame;
    int m_still = 0;
};

class FindBatchWindowTest : public ov::gtk::findtest::CDocumentFindFixture {
protected:
    void SetUp() override
    {
        SetUpApplication("FindBatch", 0);
        for (const char* key : {"OVFindCountMatches", "OVFindCloseWhenFinished", "OVFindAllDocuments", "OVShowFilterBar"})
            OVUserDefaults::Standard().Remove(key);
        OVBatchPanel::Shared().SetItems({});
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        if (OVFindPanel* panel = OVFindPanel::IfMade())
            panel->Close();
        OVFindBar::SetAllDocuments(false);
        OVBatchPanel::Shared().SetItems({});
        TearDownApplication();
    }
    /// Three documents in the tabs of one window, read, the first current.
    std::vector<uint64_t> OpenTabs(const std::vector<std::string>& texts)
    {
        OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
        std::vector<uint64_t> ids;
        for (size_t k = 0; k < texts.size(); ++k)
            ids.push_back(Open("tab" + std::to_string(k) + ".txt", texts[k]));
        OVUserDefaults::Standard().Remove("OVOpenIn");
        EXPECT_TRUE(SpinUntil([&] {
            for (uint64_t id : ids)
                if (!OVDocumentOf(id) || OVDocumentOf(id)->Reading() || OVDocumentPanes(id).empty())
                    return false;
            return true;
        }));
        Focus(ids.front());
        return ids;
    }
    /// The panel on a batch page with items, the document current.
    static OVFindPanel& BatchPage(bool replace, const std::vector<OVBatchItem>& items)
    {
        OVBatchPanel::Shared().SetItems(items);
        OVFindPanel& panel = OVFindPanel::Shared();
        panel.ShowPage(replace, true);
        return panel;
    }
    /// Ticks or clears the current page's check box of the identifier.
    static void Tick(const char* id, bool on)
    {
        GtkWidget* box = OVFindPanel::Shared().CurrentControl(id);
        ASSERT_TRUE(GTK_IS_CHECK_BUTTON(box)) << id;
        gtk_check_button_set_active(GTK_CHECK_BUTTON(box), on);
        ASSERT_EQ(OVFindPanel::Shared().Option(id), on) << id;
    }
    static std::string Shown(uint64_t id)
    {
        const CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        std::string out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out += doc.IsHiddenLine(y) ? '0' : '1';
        return out;
    }
    static std::string Xid(GtkWidget* widget)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(widget))));
    }
    static bool Press(GtkWidget* widget, std::vector<std::string> keys)
    {
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay", "40"};
        args.insert(args.end(), keys.begin(), keys.end());
        return GtkTestXDo(Xid(widget), args);
    }
    /// The document's window in front and active, its text focused.
    bool Front(uint64_t id)
    {
        Focus(id);
        GtkWindow* window = OVDocumentWindow(id);
        return SpinUntil([&] {
            return gtk_window_is_active(window) &&
                   gtk_application_get_active_window(GTK_APPLICATION(m_app)) == window;
        });
    }
    /// Waits until the window of widget stays at one place of the screen (a window shown again
    /// is placed by the X server after GTK maps it; GtkTestWaitWindowPlaced).
    static bool StillOnScreen(GtkWidget* widget)
    {
        GtkNative* native = gtk_widget_get_native(widget);
        return native && GTK_IS_WINDOW(native) && GtkTestWaitWindowPlaced(GTK_WINDOW(native));
    }
    /// A real click on the panel's control of the current page, once the panel is active and
    /// the control is shown, enabled and laid out where it stays.
    static bool ClickPanel(const char* id)
    {
        OVFindPanel& panel = OVFindPanel::Shared();
        GtkWidget* control = panel.CurrentControl(id);
        if (!control) {
            ADD_FAILURE() << "the panel has no " << id;
            return false;
        }
        // The panel takes the focus at the X server's time (a present alone can be refused).
        if (!gtk_window_is_active(panel.Window()))
            GtkTestFocusWindow(panel.Window());
        if (!SpinUntil([&] {
                return gtk_window_is_active(panel.Window()) && gtk_widget_get_mapped(control) &&
                       gtk_widget_is_sensitive(control);
            })) {
            ADD_FAILURE() << "the panel active " << gtk_window_is_active(panel.Window()) << ", " << id << " mapped "
                          << gtk_widget_get_mapped(control) << ", enabled " << gtk_widget_is_sensitive(control);
            return false;
        }
        if (!GtkTestWaitUntilStill(control) || !StillOnScreen(GTK_WIDGET(panel.Window()))) {
            ADD_FAILURE() << id << " or the panel did not stay at one place";
            return false;
        }
        // The click is over once the button says so: no press is left pending for a later test.
        int clicked = 0;
        const gulong handler = g_signal_connect_swapped(control, "clicked", G_CALLBACK(+[](int* n) { ++*n; }), &clicked);
        const bool sent = GtkTestClickMiddle(control);
        const bool ok = sent && SpinUntil([&] { return clicked > 0; });
        g_signal_handler_disconnect(control, handler);
        if (!ok)
            ADD_FAILURE() << "the click on " << id << (sent ? " was sent but not taken" : " could not be sent");
        return ok;
    }
};

// Both replace forms over three tabs with all documents on: each text as the reference has
// it, the totals, and one Ctrl+Z per document for the item-after-item replace.
TEST_F(FindBatchWindowTest, BothReplaceFormsInThreeTabsMatchTheReferenceAndUndoOncePerDocument)
{
    const std::vector<std::string> texts = {"abcab xbx\naaa b", "bbb abc\nc", "cab\nabcd abab"};
    const std::vector<CPair> pairs = {{"a", "b"}, {"b", "c"}, {"abc", "Z"}};
    struct CCase {
        const char* command;
        std::string (*reference)(const std::string&, const std::vector<CPair>&);
    };
    const CCase cases[] = {
        {"IDC_BATCH_REPLACE_ALL", [](const std::string& t, const std::vector<CPair>& p) { return EachReference(t, p); }},
        {"IDC_MULTI_REPLACE_ALL", OnePassReference},
    };
    const std::vector<uint64_t> ids = OpenTabs(texts);
    ASSERT_EQ(ids.size(), 3u);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.command);
        OVFindPanel& panel = BatchPage(true, ItemsOf(pairs));
        Tick("IDC_OPEN_DOC", true);
        Focus(ids.front());
        ASSERT_TRUE(panel.Batch().BatchCommand(c.command, false));
        int64_t total = 0;
        for (size_t k = 0; k < ids.size(); ++k) {
            const std::string want = c.reference(texts[k], pairs);
            EXPECT_EQ(Text(ids[k]), want) << "tab " << k;
        }
        // The total: the replacements the reference makes (counted the same way).
        for (const std::string& text : texts) {
            if (std::string(c.command) == "IDC_MULTI_REPLACE_ALL") {
                for (size_t at = 0; at < text.size();) {
                    size_t best = 0;
                    for (const CPair& p : pairs)
                        if (text.compare(at, p.find.size(), p.find) == 0 && (!best || p.find.size() < best))
                            best = p.find.size();
                    at += best ? best : 1;
                    total += best ? 1 : 0;
                }
            } else {
                std::string t = text;
                for (const CPair& p : pairs) {
                    for (size_t at = t.find(p.find); at != std::string::npos; at = t.find(p.find, at + p.find.size()))
                        ++total;
                    t = EachReference(t, {p});
                }
            }
        }
        EXPECT_EQ(panel.Message(), OVFindPanelBatch::ReplacedText(total));
        for (size_t k = 0; k < ids.size(); ++k) {
            OVUndo(Pane(ids[k]));
            EXPECT_EQ(Text(ids[k]), texts[k]) << "one undo gives tab " << k << " back";
        }
    }
}

// The one-pass replace with items that ignore case or match whole words only: at the leftmost
// place where any item matches, the shortest item of the kind matching there (the order of the
// kinds is the next test's); regular expressions come after every plain item at one place, in
// the order of the list.
TEST_F(FindBatchWindowTest, TheOnePassReplaceTakesTheShortestItemAtTheLeftmostPlace)
{
    struct CItem {
        const char* find;
        const char* replace;
        bool matchCase, wholeWord;
        bool regex = false;
    };
    struct CCase {
        const char* name;
        std::string text;
        std::vector<CItem> items;
        std::string want;
    };
    const CCase cases[] = {
        {"case ignored", "AB ab aB", {{"ab", "X", false, false}}, "X X X"},
        {"whole words only", "cat cats cat", {{"cat", "D", true, true}}, "D cats D"},
        {"the shortest at the leftmost place", "Ab ab", {{"ab", "2", false, false}, {"a", "1", false, false}}, "1b 1b"},
        {"a word item passes inside a word", "ab abc", {{"abc", "3", true, true}, {"ab", "2", true, true}}, "2 3"},
        {"a plain item before a longer expression at one place", "abc",
         {{"a.c", "R", true, false, true}, {"ab", "P", true, false}}, "Pc"},
        {"an expression where no plain item matches", "x1 ab", {{"[0-9]", "N", true, false, true}, {"ab", "P", true, false}},
         "xN P"},
        {"expressions at one place in the list's order", "ab ab", {{"a.", "1", true, false, true}, {"a", "2", true, false, true}},
         "1 1"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = Open(std::string("onepass") + std::to_string(&c - cases) + ".txt", c.text);
        ASSERT_TRUE(ReadWithAPane(id));
        std::vector<OVBatchItem> items;
        for (const CItem& each : c.items) {
            OVBatchItem item = OVBatchItem::ItemWithFind(Utf8ToU16(each.find), Utf8ToU16(each.replace));
            item.matchCase = each.matchCase;
            item.matchWord = each.wholeWord;
            item.regularExpression = each.regex;
            items.push_back(item);
        }
        OVFindPanel& panel = BatchPage(true, items);
        Focus(id);
        ASSERT_TRUE(panel.Batch().BatchCommand("IDC_MULTI_REPLACE_ALL", false));
        EXPECT_EQ(Text(id), c.want);
    }
}

// The one-pass replace's exact rule when the items differ in case and word rules: at the
// leftmost place, match-case items before ignore-case items before the whole-word kinds
// (in that order), the shortest only within one kind. As a table, then seeded batches of
// every mix against the naive reference, on one worker and on four.
TEST_F(FindBatchWindowTest, TheOnePassReplaceTriesTheKindsInOrderAndTheShortestWithinAKind)
{
    struct CCase {
        const char* name;
        std::string text;
        std::vector<CRuleItem> items;
        std::string want;
    };
    const CCase cases[] = {
        {"match case before ignore case, the longer wins", "AB ab", {{"ab", "2", true, false}, {"a", "1", false, false}}, "1B 2"},
        {"match case before ignore case, the shorter wins", "ab Ab", {{"ab", "2", false, false}, {"a", "1", true, false}}, "1b 2"},
        {"ignore case before whole word", "ab ab", {{"ab", "W", true, true}, {"a", "1", false, false}}, "1b 1b"},
        {"whole word where no other kind matches", "ab abc", {{"ab", "W", true, true}, {"c", "C", true, false}}, "W abC"},
        {"whole word matching case before whole word ignoring case", "Ab ab", {{"ab", "I", false, true}, {"Ab", "M", true, true}}, "M I"},
        {"a whole-word item that ends no word lets a longer one of its kind", "abc", {{"ab", "2", true, true}, {"abc", "3", true, true}}, "3"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t count = 0;
        EXPECT_EQ(OnePassRuleReference(c.text, c.items, count), c.want) << "the reference itself";
    }
    const CFindMultiWorkerRule savedRule = g_FindMultiWorkerRule;
    struct CRestore {
        CFindMultiWorkerRule rule;
        ~CRestore() { g_FindMultiWorkerRule = rule; }
    } restore{savedRule};
    const auto run = [&](const std::string& name, const std::string& text, const std::vector<CRuleItem>& rules) {
        int64_t want = 0;
        const std::string after = OnePassRuleReference(text, rules, want);
        const uint64_t id = Open(name, text);
        ASSERT_TRUE(ReadWithAPane(id));
        std::vector<OVBatchItem> items;
        for (const CRuleItem& rule : rules) {
            OVBatchItem item = OVBatchItem::ItemWithFind(Utf8ToU16(rule.find), Utf8ToU16(rule.replace));
            item.matchCase = rule.matchCase;
            item.matchWord = rule.wholeWord;
            items.push_back(item);
        }
        OVFindPanel& panel = BatchPage(true, items);
        for (int workers : {1, 4}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            g_FindMultiWorkerRule.m_nWorkers = workers;
            g_FindMultiWorkerRule.m_nMinLinesPerWorker = workers > 1 ? 2 : 0;
            Focus(id);
            EXPECT_TRUE(panel.Batch().BatchCommand("IDC_MULTI_REPLACE_ALL", false));
            EXPECT_EQ(Text(id), after);
            EXPECT_EQ(panel.Message(), OVFindPanelBatch::ReplacedText(want));
            if (want > 0) {
                OVUndo(Pane(id));
                EXPECT_EQ(Text(id), text) << "one undo";
            }
        }
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
        SpinUntil([] { return OVOpenDocuments().empty(); });
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        run(std::string("kinds") + std::to_string(&c - cases) + ".txt", c.text, c.items);
    }
    const char units[] = {'a', 'b', 'A', 'B', ' ', '.'};
    const char* const replacements[] = {"", "1", "22", "x"};
    std::mt19937 random(208);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string text;
        const int lines = 8 + int(random() % 6);
        for (int l = 0; l < lines; ++l) {
            if (l)
                text += '\n';
            const int length = int(random() % 14);
            for (int k = 0; k < length; ++k)
                text += units[random() % std::size(units)];
        }
        std::vector<CRuleItem> rules;
        const int count = 1 + int(random() % 6);
        for (int i = 0; i < count; ++i) {
            CRuleItem rule;
            const int length = 1 + int(random() % 3);
            for (int k = 0; k < length; ++k)
                rule.find += units[random() % 4];
            rule.replace = replacements[random() % std::size(replacements)];
            rule.matchCase = random() % 2;
            rule.wholeWord = random() % 3 == 0;
            rules.push_back(rule);
        }
        run("mix" + std::to_string(round) + ".txt", text, rules);
    }
}

// Item after item (Replace All of each item in turn) with Undo and Redo against a simple
// reference, seeded: after every step the text, the caret, no selection, the modified flag and
// what undo and redo offer. One Replace All is one step; one that replaces nothing makes none.
// Undo and redo are the pane's (as Ctrl+Z and Ctrl+Y run them).
TEST_F(FindBatchWindowTest, ItemAfterItemReplaceWithUndoAndRedoFollowsTheReference)
{
    const std::vector<std::vector<CPair>> batches = {
        {{"a", "b"}, {"b", "c"}}, {{"ab", ""}, {"c", "ab"}}, {{"ba", "a"}}, {{"cc", "x"}, {"x", "cc"}, {"zz", "q"}}};
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::string text;
        for (int line = 0; line < 3; ++line) {
            if (line)
                text += '\n';
            const int length = int(random() % 8);
            for (int k = 0; k < length; ++k)
                text += "abc"[random() % 3];
        }
        const uint64_t id = Open("each" + std::to_string(seed) + ".txt", text);
        ASSERT_TRUE(ReadWithAPane(id));
        CModel model;
        model.now = {text, 0, 0};
        for (int step = 0; step < 30; ++step) {
            const unsigned op = random() % 8;
            std::string what;
            if (op <= 1) {
                const std::vector<CPair>& pairs = batches[random() % batches.size()];
                what = "replace all of " + std::to_string(pairs.size()) + " items from " + pairs.front().find;
                OVFindPanel& panel = BatchPage(true, ItemsOf(pairs));
                // The panel ticks "In selection only" itself when it opens over a selection of
                // more than one line (unless all documents are searched, which an earlier test
                // may have left on): the reference replaces in the whole text, so the box is
                // cleared as a user would, whatever the earlier tests left.
                ASSERT_NO_FATAL_FAILURE(Tick("IDC_SEL_ONLY", false));
                Focus(id);
                ASSERT_TRUE(panel.Batch().BatchCommand("IDC_BATCH_REPLACE_ALL", false)) << what;
                const std::string after = EachReference(model.now.text, pairs);
                // A step whenever something was replaced, also when a later item wrote the
                // text back ("cc" to "x" to "cc").
                bool replaced = false;
                std::string t = model.now.text;
                for (const CPair& pair : pairs) {
                    replaced = replaced || t.find(pair.find) != std::string::npos;
                    t = EachReference(t, {pair});
                }
                if (replaced)
                    model.Made(id, after);
            } else {
                what = ModelStep(id, model, op - 2, random);
            }
            SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
            ASSERT_NO_FATAL_FAILURE(ExpectModel(id, model));
        }
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
        SpinUntil([] { return OVOpenDocuments().empty(); });
    }
}

// Only the batch page's own boxes decide: the find bar's all documents leaves the other tabs
// alone until the page's box is ticked; the page's selection only gives the item-after-item
// and the one-pass replace the same text, inside the selection.
TEST_F(FindBatchWindowTest, OnlyTheBatchPagesOwnBoxesChooseTheTabsAndTheSelection)
{
    const std::vector<uint64_t> ids = OpenTabs({"a a", "a", "a"});
    ASSERT_EQ(ids.size(), 3u);
    OVFindPanel& panel = BatchPage(true, ItemsOf({{"a", "b"}}));
    Tick("IDC_OPEN_DOC", false);
    OVFindBar::SetAllDocuments(true);  // as the find bar's own box does
    Focus(ids.front());
    ASSERT_TRUE(panel.Batch().BatchCommand("IDC_BATCH_REPLACE_ALL", false));
    EXPECT_EQ(Text(ids[0]), "b b");
    EXPECT_EQ(Text(ids[1]), "a") << "the find bar's setting is not the page's";
    EXPECT_EQ(Text(ids[2]), "a");
    Tick("IDC_OPEN_DOC", true);
    Focus(ids.front());
    ASSERT_TRUE(panel.Batch().BatchCommand("IDC_BATCH_REPLACE_ALL", false));
    EXPECT_EQ(Text(ids[1]), "b");
    EXPECT_EQ(Text(ids[2]), "b");
    Tick("IDC_OPEN_DOC", false);
    OVFindBar::SetAllDocuments(false);

    // Selection only: characters 2 to 5 of "a a a a" selected.
    const uint64_t id = Open("selection.txt", "a a a a");
    ASSERT_TRUE(ReadWithAPane(id));
    std::vector<std::string> results;
    for (const char* command : {"IDC_BATCH_REPLACE_ALL", "IDC_MULTI_REPLACE_ALL"}) {
        SCOPED_TRACE(command);
        Focus(id);
        ov::CBasicView& view = *OVCoreViewOf(Pane(id));
        CViewData& d = view.m_ViewData;
        d.m_bSel = 1;
        d.m_bBox = 0;
        d.m_ptSelStart = CPointU{2, 0};
        d.m_ptSelEnd = CPointU{5, 0};
        view.SetLogicalCaretData(CPointU{5, 0}, false);
        Tick("IDC_SEL_ONLY", true);
        ASSERT_TRUE(panel.Batch().BatchCommand(command, false));
        results.push_back(Text(id));
        OVUndo(Pane(id));
        EXPECT_EQ(Text(id), "a a a a");
    }
    EXPECT_EQ(results, (std::vector<std::string>{"a b b a", "a b b a"}));
    Tick("IDC_SEL_ONLY", false);
}

// A read-only second tab stops the item-after-item replace: the first tab keeps its
// replacements, the message counts them, the read-only tab comes forward, the third is untouched.
TEST_F(FindBatchWindowTest, AReadOnlySecondTabStopsTheRunAndTheMessageCountsTheFirstTabs)
{
    const std::vector<uint64_t> ids = OpenTabs({"a a a", "a", "a"});
    ASSERT_EQ(ids.size(), 3u);
    OVDocumentOf(ids[1])->CoreDocument()->m_bReadOnly |= 1;
    OVFindPanel& panel = BatchPage(true, ItemsOf({{"a", "b"}}));
    Tick("IDC_OPEN_DOC", true);
    Focus(ids.front());
    ASSERT_TRUE(panel.Batch().BatchCommand("IDC_BATCH_REPLACE_ALL", false));
    EXPECT_EQ(Text(ids[0]), "b b b");
    EXPECT_EQ(Text(ids[1]), "a");
    EXPECT_EQ(Text(ids[2]), "a");
    EXPECT_EQ(panel.Message(), "3 strings were replaced before the error: The document cannot be changed.");
    EXPECT_EQ(OVCurrentDocumentId(), ids[1]);
    OVDocumentOf(ids[1])->CoreDocument()->m_bReadOnly &= ~1;
}

// Memory running out as the second tab's one undo step opens stops the item-after-item replace
// there: that tab is untouched, its history as it was, the message says in words what happened
// after the first tab's replacements, and one Ctrl+Z still gives the first tab back.
TEST_F(FindBatchWindowTest, MemoryRunningOutAsTheUndoStepOpensStopsTheRunAndChangesNothingThere)
{
    const std::vector<uint64_t> ids = OpenTabs({"a a", "a", "a"});
    ASSERT_EQ(ids.size(), 3u);
    CBasicDoc& second = *OVDocumentOf(ids[1])->CoreDocument();
    const bool undoEmpty = second.IsUndoEmpty(), redoEmpty = second.IsRedoEmpty();
    ov::CBasicView& view = *OVCoreViewOf(Pane(ids[1]));
    const CPointU caret = view.m_ViewData.m_ptLogicalCaret;
    view.m_bReplaceNoMemoryForTest = true;
    OVFindPanel& panel = BatchPage(true, ItemsOf({{"a", "b"}}));
    Tick("IDC_OPEN_DOC", true);
    Focus(ids.front());
    m_beeps = 0;
    ASSERT_TRUE(panel.Batch().BatchCommand("IDC_BATCH_REPLACE_ALL", false));
    view.m_bReplaceNoMemoryForTest = false;
    EXPECT_EQ(Text(ids[0]), "b b");
    EXPECT_EQ(Text(ids[1]), "a");
    EXPECT_EQ(Text(ids[2]), "a");
    const std::string words = OVReplaceErrorText(int32_t(0x8007000Eu));
    EXPECT_EQ(panel.Message(), "2 strings were replaced before the error: " + words);
    EXPECT_NE(words.find("memory"), std::string::npos) << words;
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(OVCurrentDocumentId(), ids[1]);
    EXPECT_EQ(second.IsUndoEmpty(), undoEmpty);
    EXPECT_EQ(second.IsRedoEmpty(), redoEmpty);
    EXPECT_FALSE(OVDocumentOf(ids[1])->IsEdited());
    EXPECT_EQ(view.m_ViewData.m_ptLogicalCaret.x, caret.x);
    EXPECT_EQ(view.m_ViewData.m_ptLogicalCaret.y, caret.y);
    EXPECT_EQ(second.GetEditState().m_nCombineUndo, 0) << "no step is left open";
    Tick("IDC_OPEN_DOC", false);
    // The second tab takes a replace again; the first tab's one undo gives its text back.
    Focus(ids[1]);
    ASSERT_TRUE(panel.Batch().BatchCommand("IDC_BATCH_REPLACE_ALL", false));
    EXPECT_EQ(Text(ids[1]), "b");
    OVUndo(Pane(ids[1]));
    EXPECT_EQ(Text(ids[1]), "a");
    OVUndo(Pane(ids[0]));
    EXPECT_EQ(Text(ids[0]), "a a");
}

// Filter, bookmark and extract by all items against the lines the reference keeps; an
// extraction that finds nothing leaves no document behind.
TEST_F(FindBatchWindowTest, FilterBookmarkAndExtractByAllItemsMatchTheReference)
{
    const std::string text = "alpha one\nbeta two\ngamma\nalpha beta\ndelta";
    const std::vector<CPair> pairs = {{"alpha", ""}, {"two", ""}};
    const uint64_t id = Open("lines.txt", text);
    ASSERT_TRUE(ReadWithAPane(id));
    Focus(id);
    const std::vector<std::string> lines = Lines(text);
    std::string keep;
    std::vector<std::pair<int64_t, int64_t>> marks;
    for (size_t y = 0; y < lines.size(); ++y) {
        keep += Holds(lines[y], pairs) ? '1' : '0';
        if (Holds(lines[y], pairs))
            marks.push_back({int64_t(y), int64_t(y)});
    }
    OVFindPanel& panel = BatchPage(false, ItemsOf(pairs));
    Focus(id);
    // Bookmarks.
    ASSERT_TRUE(panel.Batch().BatchCommand("IDC_BATCH_BOOKMARK", false));
    std::vector<std::pair<int64_t, int64_t>> got;
    OVDocumentOf(id)->CoreDocument()->GetBookmarks(&got);
    std::vector<std::pair<int64_t, int64_t>> single;
    for (const auto& [first, last] : got)
        for (int64_t y = first; y <= last; ++y)
            single.push_back({y, y});
    EXPECT_EQ(single, marks);
    // Extract: each item's heading, then its lines.
    OVBatchOptions::Store(true, u"== $(Find) ==");
    std::set<uint64_t> before;
    for (const COVQuitDocument& doc : OVOpenDocuments())
        before.insert(doc.id);
    ASSERT_TRUE(panel.Batch().BatchCommand("IDC_BATCH_EXTRACT", false));
    uint64_t made = 0;
    for (const COVQuitDocument& doc : OVOpenDocuments())
        if (!before.count(doc.id))
            made = doc.id;
    ASSERT_NE(made, 0u) << "the extraction is shown";
    std::string want;
    for (const CPair& pair : pairs) {
        want += "== " + pair.find + " ==\n";
        for (const std::string& line : lines)
            if (line.find(pair.find) != std::string::npos)
                want += line + "\n";
    }
    EXPECT_EQ(Text(made), want) << "an empty last line ends it";
    // Nothing found: no document stays, shown or not.
    Focus(id);
    OVBatchPanel::Shared().SetItems(ItemsOf({{"absent", ""}}));
    const size_t open = OVOpenDocuments().size();
    ASSERT_TRUE(panel.Batch().BatchCommand("IDC_BATCH_EXTRACT", false));
    EXPECT_EQ(OVOpenDocuments().size(), open);
    EXPECT_EQ(panel.BatchHost().PendingExtractions(), 0u);
    EXPECT_EQ(panel.Message(), "0 matches were found.");
    // The filter keeps exactly the lines holding an item.
    OVBatchPanel::Shared().SetItems(ItemsOf(pairs));
    Focus(id);
    ASSERT_TRUE(panel.Batch().BatchCommand("IDC_FILTER_ALL", false));
    EXPECT_TRUE(SpinUntil([&] { return Shown(id) == keep; })) << Shown(id) << " want " << keep;
    OVUserDefaults::Standard().Remove("OVBatchSepEnabled");
    OVUserDefaults::Standard().Remove("OVBatchSep");
}

// Three items pasted into the Batch Replace list with Ctrl+V, a click on Replace All: the
// text as the reference has it, the total in the status bar, and Ctrl+Z gives it back.
TEST_F(FindBatchWindowTest, PastedItemsReplaceAllWithAClickAndCtrlZRestores)
{
    const std::string text = "red green blue\ngreen red\nblue";
    const std::vector<CPair> pairs = {{"red", "R"}, {"green", "G"}, {"blue", "B"}};
    const uint64_t id = Open("colours.txt", text);
    ASSERT_TRUE(ReadWithAPane(id));
    Focus(id);
    std::u16string listText;
    std::string refusal;
    ASSERT_TRUE(OVBatchTextOfItems(ItemsOf(pairs), listText, refusal)) << refusal;
    OVFindPanel& panel = BatchPage(true, {});
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(panel.Window())), U16ToUtf8(listText).c_str());
    GtkWidget* table = GTK_WIDGET(panel.BatchList()->ReplaceList().Table());
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(table); }));
    ASSERT_TRUE(GtkTestFocusWindow(panel.Window()));
    // A real click into the empty list gives it the keys.
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(table) > 0 && gtk_widget_get_height(table) > 0; }));
    ASSERT_TRUE(GtkTestWaitUntilStill(table) && StillOnScreen(table));
    ASSERT_TRUE(GtkTestClickMiddle(table));
    ASSERT_TRUE(SpinUntil([&] {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(panel.Window()));
        return focus && (focus == table || gtk_widget_is_ancestor(focus, table));
    })) << "the click focuses the list";
    ASSERT_TRUE(Press(table, {"ctrl+v"}));
    ASSERT_TRUE(SpinUntil([] { return OVBatchPanel::Shared().Count() == 3; })) << "the three items pasted";
    ASSERT_TRUE(ClickPanel("IDC_BATCH_REPLACE_ALL"));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == EachReference(text, pairs); })) << Text(id);
    EXPECT_EQ(OVStatusMessage(id), "6 strings were replaced.");
    ASSERT_TRUE(Front(id));
    ASSERT_TRUE(Press(GTK_WIDGET(OVTextViewOf(Pane(id))), {"ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == text; })) << "one Ctrl+Z: " << Text(id);
}

// Find Next of any item walks the matches in document order, clicked.
TEST_F(FindBatchWindowTest, FindNextOfAnyItemWalksTheMatchesInDocumentOrder)
{
    const uint64_t id = Open("walk.txt", "b a\nc a b\n");
    ASSERT_TRUE(ReadWithAPane(id));
    ASSERT_TRUE(Front(id));
    OVFindPanel& panel = BatchPage(false, ItemsOf({{"a", ""}, {"b", ""}}));
    // Enter on the page runs Find Next: it is the page's default button.
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(panel.CurrentControl("IDC_MULTI_FIND_DOWN")); }));
    EXPECT_EQ(gtk_window_get_default_widget(panel.Window()), panel.CurrentControl("IDC_MULTI_FIND_DOWN"));
    ASSERT_TRUE(ClickPanel("IDC_MULTI_FIND_DOWN"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "0:0-1"; })) << Selection(id);
    for (const char* want : {"0:2-3", "1:2-3", "1:4-5"}) {
        ASSERT_TRUE(ClickPanel("IDC_MULTI_FIND_DOWN"));
        EXPECT_TRUE(SpinUntil([&] { return Selection(id) == want; })) << Selection(id) << " want " << want;
    }
    ASSERT_TRUE(ClickPanel("IDC_MULTI_FIND_DOWN"));
    EXPECT_TRUE(SpinUntil([] {
        return OVFindPanel::Shared().Message() == "None of the strings can be found below the current position.";
    })) << OVFindPanel::Shared().Message();
}

// An expression item over a line longer than the engine's window (lowered to 64 units in this
// process, where the batch commands run): Find Next, clicked, walks the matches at the start,
// across the window's edge and at the end of the line; an item without a bound on its matches
// is refused in words, and its Replace All changes nothing, the short line above included.
TEST_F(FindBatchWindowTest, AnExpressionItemOverALineLongerThanTheEnginesWindowFindsAcrossItsEdges)
{
    const ov::test::CRegexWindowGuard window(64);
    const std::string line = ov::test::LineOfX(300, {{0, "abc"}, {62, "abbc"}, {296, "abbc"}});
    const std::string text = "abbc one\n" + line + "\n";
    const uint64_t id = Open("long.txt", text);
    ASSERT_TRUE(ReadWithAPane(id));
    ASSERT_TRUE(Front(id));
    BatchPage(false, ExpressionItemsOf({{"ab{1,3}c", ""}}));
    ASSERT_TRUE(ClickPanel("IDC_MULTI_FIND_DOWN"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "0:0-4"; })) << Selection(id);
    for (const char* want : {"1:0-3", "1:62-66", "1:296-300"}) {
        ASSERT_TRUE(ClickPanel("IDC_MULTI_FIND_DOWN"));
        EXPECT_TRUE(SpinUntil([&] { return Selection(id) == want; })) << Selection(id) << " want " << want;
    }
    ASSERT_TRUE(Front(id));
    ASSERT_TRUE(Press(GTK_WIDGET(OVTextViewOf(Pane(id))), {"ctrl+Home"}));
    BatchPage(false, ExpressionItemsOf({{"ab+c", ""}}));
    ASSERT_TRUE(ClickPanel("IDC_MULTI_FIND_DOWN"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "0:0-4"; })) << "the short line first: " << Selection(id);
    ASSERT_TRUE(ClickPanel("IDC_MULTI_FIND_DOWN"));
    const std::string words = OVFindErrorText(int32_t(0xA0000035u));
    EXPECT_NE(words.find("too long"), std::string::npos) << words;
    EXPECT_TRUE(SpinUntil([&] {
        return OVFindPanel::Shared().Message() == words || OVStatusMessage(id) == words;
    })) << OVFindPanel::Shared().Message() << " / " << OVStatusMessage(id);
    BatchPage(true, ExpressionItemsOf({{"ab+c", "#"}}));
    ASSERT_TRUE(ClickPanel("IDC_BATCH_REPLACE_ALL"));
    EXPECT_TRUE(SpinUntil([&] {
        return OVFindPanel::Shared().Message() == words || OVStatusMessage(id) == words;
    })) << OVFindPanel::Shared().Message() << " / " << OVStatusMessage(id);
    EXPECT_EQ(Text(id), text) << "nothing replaced";
    OVMarkDocumentUnchanged(id);
}

// Find Next of the batch, clicked, with an expression item without a bound on its matches
// over a document whose last line is longer than the engine's window (lowered to 64 units):
// the match on the short line above is found, and the status bar says that the highlight the
// batch set shows no match on the long line, as a find of one string does; a bounded item
// found clears the words.
TEST_F(FindBatchWindowTest, AFindOfTheBatchWhoseHighlightCannotShowALineTooLongSaysWhy)
{
    const ov::test::CRegexWindowGuard window(64);
    const std::string line = ov::test::LineOfX(300, {{62, "abbc"}});
    const uint64_t id = Open("longbatch.txt", "abbc one\nabbc two\n" + line + "\n");
    ASSERT_TRUE(ReadWithAPane(id));
    ASSERT_TRUE(Front(id));
    ASSERT_TRUE(Press(GTK_WIDGET(OVTextViewOf(Pane(id))), {"ctrl+Home"}));
    BatchPage(false, ExpressionItemsOf({{"ab+c", ""}}));
    ASSERT_TRUE(ClickPanel("IDC_MULTI_FIND_DOWN"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "0:0-4"; })) << Selection(id);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == OVHighlightTooLongText(); })) << OVStatusMessage(id);
    EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << "words, no hexadecimal code";

    BatchPage(false, ExpressionItemsOf({{"ab{1,3}c", ""}}));
    ASSERT_TRUE(ClickPanel("IDC_MULTI_FIND_DOWN"));
    EXPECT_TRUE(SpinUntil([&] { return Selection(id) == "1:0-4"; })) << Selection(id);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id).empty(); })) << OVStatusMessage(id);
}

// The one-pass replace of the batch in the selection, clicked, with an expression item without
// a bound on its matches, next to a line longer than the engine's window (lowered to 64
// units), the lines selected with real keys: two lines down to column 0 of the long line, or
// from its end to the end of the next, hold none of its text, so their matches are replaced
// (on one undo step) and the status says how many, then that the highlight the batch set shows
// no match on the long line. One holding a unit of it is refused before anything changes.
TEST_F(FindBatchWindowTest, AOnePassReplaceInASelectionNextToALineTooLongReplacesItAndSaysWhy)
{
    const ov::test::CRegexWindowGuard window(64);
    std::string line(300, 'x');
    line.replace(62, 4, "abbc");
    const std::string before = "abbc one\nx abc y\n" + line + "\nabc end\n";
    const uint64_t id = Open("longbatchsel.txt", before);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
    std::vector<OVBatchItem> items = ItemsOf({{"ab+c", "Q"}});
    items.front().regularExpression = true;
    BatchPage(true, items);
    ASSERT_NO_FATAL_FAILURE(Tick("IDC_SEL_ONLY", true));
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(Pane(id)));
    const auto replaceIn = [&](std::vector<std::string> keys, const char* selected) {
        ASSERT_TRUE(Front(id));
        ASSERT_TRUE(Press(text, std::move(keys)));
        ASSERT_TRUE(SpinUntil([&] { return Selections(id) == selected; })) << Selections(id);
        ASSERT_TRUE(ClickPanel("IDC_MULTI_REPLACE_ALL"));
    };
    const std::string words = OVHighlightTooLongText();
    ASSERT_NO_FATAL_FAILURE(replaceIn({"ctrl+Home", "shift+Down", "shift+Down"}, "0:0-2:0"));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "Q one\nx Q y\n" + line + "\nabc end\n"; })) << Text(id);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "2 strings were replaced. " + words; }))
        << OVStatusMessage(id);
    EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << "words, no hexadecimal code";
    OVUndo(Pane(id));
    ASSERT_EQ(Text(id), before) << "one undo step";

    ASSERT_NO_FATAL_FAILURE(replaceIn({"ctrl+Home", "Down", "Down", "End", "shift+Down", "shift+End"}, "2:300-3:7"));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "abbc one\nx abc y\n" + line + "\nQ end\n"; })) << Text(id);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "1 string was replaced. " + words; }))
        << OVStatusMessage(id);
    OVUndo(Pane(id));
    ASSERT_EQ(Text(id), before);

    // From the second line into the long line's first unit: the line above is not replaced.
    ASSERT_NO_FATAL_FAILURE(replaceIn({"ctrl+Home", "Down", "shift+Down", "shift+Right"}, "1:0-2:1"));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id).find("too long") != std::string::npos; }))
        << OVStatusMessage(id);
    EXPECT_EQ(Text(id), before) << "all or nothing";
    Tick("IDC_SEL_ONLY", false);
    OVMarkDocumentUnchanged(id);
}

// The Filter button filters by the three items; the filter bar's abort shows every line again.
TEST_F(FindBatchWindowTest, TheFilterButtonFiltersByTheItemsAndAbortShowsEveryLine)
{
    const std::string text = "one\ntwo\nthree\nfour\nfive";
    const uint64_t id = Open("filter.txt", text);
    ASSERT_TRUE(ReadWithAPane(id));
    ASSERT_TRUE(Front(id));
    BatchPage(false, ItemsOf({{"one", ""}, {"three", ""}, {"ive", ""}}));
    ASSERT_TRUE(ClickPanel("IDC_FILTER_ALL"));
    ASSERT_TRUE(SpinUntil([&] { return Shown(id) == "10101"; })) << Shown(id);
    OvFilterBar* bar = OVFilterBarOf(id);
    ASSERT_TRUE(bar && OVFilterBarShown(id));
    GtkWidget* abort = OVFilterBarButtonOf(bar, "ID_FILTERBAR_ABORT");
    ASSERT_TRUE(abort && SpinUntil([&] { return gtk_widget_get_mapped(abort) && gtk_widget_get_child_visible(abort); }));
    OVFindPanel::Shared().Close();
    ASSERT_TRUE(SpinUntil([] { return !gtk_widget_get_mapped(GTK_WIDGET(OVFindPanel::Shared().Window())); }));
    ASSERT_TRUE(Front(id));
    ASSERT_TRUE(GtkTestWaitUntilStill(abort));
    ASSERT_TRUE(GtkTestClickMiddle(abort));
    EXPECT_TRUE(SpinUntil([&] { return Shown(id) == "11111"; })) << Shown(id);
}

// A linked item whose file was deleted stops the run with the file's error; nothing changes.
TEST_F(FindBatchWindowTest, ALinkedItemWhoseFileWasDeletedStopsTheRunWithItsError)
{
    const uint64_t id = Open("linked.txt", "a b");
    ASSERT_TRUE(ReadWithAPane(id));
    ASSERT_TRUE(Front(id));
    const std::filesystem::path pairs = m_folder / "pairs.tsv";
    std::ofstream(pairs, std::ios::binary) << "a\tx\n";
    std::vector<OVBatchItem> items = ItemsOf({{"b", "y"}});
    items.push_back(OVBatchItem::ItemWithLinkedFile(Utf8ToU16(pairs.string()), true));
    std::filesystem::remove(pairs);
    BatchPage(true, items);
    ASSERT_TRUE(ClickPanel("IDC_BATCH_REPLACE_ALL"));
    GtkWindow* alert = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
            GtkWindow* w = GTK_WINDOW(g_list_model_get_item(windows, i));
            g_object_unref(w);
            if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)))
                alert = w;
        }
        return alert != nullptr;
    })) << "the error over the panel";
    EXPECT_EQ(Text(id), "a b") << "nothing ran";
    const std::string message = OVBatchPanel::Shared().Message();
    EXPECT_NE(message.find("pairs.tsv"), std::string::npos) << message;
    EXPECT_EQ(OVFindPanel::Shared().Message(), message);
    gtk_window_destroy(alert);
}

// Count ticked, a click on Find Next: the count of the second item runs in pieces on two
// workers, those past its first thousand lines held until it stops; the progress panel shows,
// and Escape, or a real click on its Cancel, stops it inside that item: the first item keeps
// its count, it and the third are left uncounted (their cells empty), the panel goes, the
// document has its own progress object again, and nothing beeps or says an error.
TEST_F(FindBatchWindowTest, ACancelOfTheCountInsideAnItemLeavesItAndTheRestUncounted)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "alpha beta gamma\n";
    const uint64_t id = Open("count.txt", text);
    ASSERT_TRUE(ReadWithAPane(id));
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    CDocProgress* const own = core.GetProgress();
    struct CHold {
        CWatchedProgressWindow* window = nullptr;
        std::atomic<bool> held{false};
    } hold;
    const auto beforePiece = [](void* context, CThreadReplaceData* data, int, int64_t first) {
        auto* h = static_cast<CHold*>(context);
        if (first < 1000 || !h->window || h->window->m_stage.load() != 1 || !data->m_pszFind ||
            std::u16string_view(data->m_pszFind) != u"beta")
            return;
        h->held = true;
        // A give-up only against a count that is never stopped (the test then fails on it).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!data->Aborted() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    };
    const CThreadedReplaceTuning tuning = SmallPiecesTuning(&hold, beforePiece);
    const CTuningInForce inForce(tuning);
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "a click on Cancel" : "Escape");
        ASSERT_TRUE(Front(id));
        OVFindPanel& panel = BatchPage(false, ItemsOf({{"alpha", ""}, {"beta", ""}, {"gamma", ""}}));
        Tick("IDC_COUNT", true);
        m_beeps = 0;
        hold.held = false;
        CWatchedProgressWindow window;
        hold.window = &window;
        const std::string mainXid = Xid(GTK_WIDGET(OVDocumentWindow(id)));
        std::thread user([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(GtkTestPatience);
            while (!(hold.held && window.m_shown) && std::chrono::steady_clock::now() < end)
                g_usleep(2000);
            if (!(hold.held && window.m_shown)) {
                ADD_FAILURE() << "the count of the second item held " << hold.held << ", the panel shown "
                              << window.m_shown;
                return;
            }
            if (click)
                EXPECT_TRUE(GtkTestXDo("", {"mousemove", std::to_string(window.m_cancelX.load()),
                                            std::to_string(window.m_cancelY.load()), "click", "1"}));
            else
                EXPECT_TRUE(GtkTestXDo(mainXid, {"key", "Escape"}));
        });
        const bool clicked = ClickPanel("IDC_MULTI_FIND_DOWN");
        user.join();
        hold.window = nullptr;
        ASSERT_TRUE(clicked);
        const std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].Count(), 2000);
        EXPECT_EQ(items[1].Count(), -1) << "cancelled inside the item";
        EXPECT_EQ(items[2].Count(), -1);
        const IOVListRows& rows = *panel.BatchList()->FindList().Model().Rows();
        ASSERT_EQ(rows.Count(), 3);
        EXPECT_EQ(rows.Cell(0, 2), OVFindPanelBatch::GroupedCount(2000));
        EXPECT_EQ(rows.Cell(1, 2), "");
        EXPECT_EQ(rows.Cell(2, 2), "");
        EXPECT_TRUE(SpinUntil([] { return !OVProgressPanel(); })) << "the panel goes";
        EXPECT_EQ(core.GetProgress(), own) << "the document's own progress is back";
        EXPECT_EQ(m_beeps, 0);
        EXPECT_EQ(panel.Message(), "") << "a cancel says nothing";
        EXPECT_EQ(Selection(id), click ? "0:6-10" : "0:0-5") << "Find Next found the next match before the count";
        Tick("IDC_COUNT", false);
    }
}

// A closed panel whose all documents box was left ticked takes nothing from the find bar: the
// bar's selection only, turned on after the bar's own all documents was turned off, stays on,
// and Replace All without a selection says so and changes no tab.
TEST_F(FindBatchWindowTest, AClosedPanelsAllDocumentsLeavesTheFindBarsSelectionOnlyAlone)
{
    constexpr int64_t NoSelectionStatus = int64_t(int32_t(0xA0000012u));
    const std::vector<uint64_t> ids = OpenTabs({"a b a", "a"});
    ASSERT_EQ(ids.size(), 2u);
    BatchPage(true, ItemsOf({{"a", "b"}}));
    Tick("IDC_OPEN_DOC", true);
    OVFindPanel::Shared().Close();
    OVFindBar::SetAllDocuments(false);  // as the find bar's own box does
    OVFindBar::SetFindString(u"a");
    OVFindBar::SetReplaceString(u"X");
    OVFindBar::SetFindFlags(ovFindReplaceCase | ovFindReplaceSelOnly);  // as the bar's selection only does
    EXPECT_NE(OVFindBar::FindFlags() & ovFindReplaceSelOnly, 0u) << "the hidden panel took the option away";
    EXPECT_EQ(OVReplaceAllMatches(ids[0], false), NoSelectionStatus);
    EXPECT_EQ(Text(ids[0]), "a b a");
    EXPECT_EQ(Text(ids[1]), "a");
    OVFindBar::SetFindFlags(0);
}

}  // namespace
