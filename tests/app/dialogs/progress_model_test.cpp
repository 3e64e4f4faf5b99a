// The progress window's rules on a fake panel and a fake clock: when it opens, what its label,
// message line, bar and percentage show, what Escape, Cancel and the discard boxes do, what
// each report answers, and that the undo-skip flag comes back after the turn.

#include "app/dialogs/progress/progress_model.h"

#include "core/document/basic_doc.h"
#include "core/document/frequency/frequency_engine.h"
#include "core/runtime/host/host_settings.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ov;

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

/// A panel that records what it shows; input is scripted as work the pump runs.
class CFakeUi final : public IOVProgressUi {
public:
    int64_t Now() override { return now; }
    bool MacroRunning() override { return macro; }
    CDocCore* DocumentOf(CDocProgress*) override { return doc; }
    std::u16string String(unsigned id) override
    {
        static const std::map<unsigned, std::u16string> table = {
            {170, u"Working"}, {555, u"Comparing"}, {534, u"Replacing"}, {609, u"Always discard"},
            {349, u"Stopping."}, {343, u"Please wait."}, {701, u"Freeing undo."},
            {202, u"Line %s: %s of %s"}, {670, u"Line %s: %s found of %s"}, {900, u"%s of %s lines"}};
        auto it = table.find(id);
        return it == table.end() ? u"" : it->second;
    }
    void SaveHostSettings() override { ++saves; }
    void HoldOperation() override { ++holds; }
    void ScheduleEndOfTurn(std::function<void()> task) override { endOfTurn.push_back(std::move(task)); }
    bool OpenPanel() override
    {
        if (!templateFound)
            return false;
        open = true;
        ++opened;
        texts.clear();
        visible.clear();
        enabled.clear();
        checked.clear();
        return true;
    }
    void ClosePanel() override { open = false; }
    void SetTitle(const std::u16string& t) override { title = Narrow(t); }
    void SetText(std::string_view id, const std::u16string& t) override { texts[std::string(id)] = Narrow(t); }
    void SetVisible(std::string_view id, bool v) override { visible[std::string(id)] = v; }
    void SetEnabled(std::string_view id, bool e) override { enabled[std::string(id)] = e; }
    void SetChecked(std::string_view id, bool c) override { checked[std::string(id)] = c; }
    bool Checked(std::string_view id) override { return checked[std::string(id)]; }
    void SetBarFraction(double f) override { bar = f; }
    void Present() override { ++presented; }
    void Redraw() override {}
    void PumpEvents() override
    {
        std::vector<std::function<void()>> now;
        now.swap(input);
        for (auto& event : now)
            event();
    }

    /// The operation returns to the main loop.
    void ReturnToLoop()
    {
        std::vector<std::function<void()>> tasks;
        tasks.swap(endOfTurn);
        for (auto& task : tasks)
            task();
    }
    bool Enabled(const std::string& id) { return !enabled.count(id) || enabled[id]; }
    bool Visible(const std::string& id) { return !visible.count(id) || visible[id]; }

    int64_t now = 1000;
    bool macro = false;
    bool templateFound = true;
    CDocCore* doc = nullptr;
    bool open = false;
    int opened = 0, presented = 0, saves = 0, holds = 0;
    std::string title;
    std::map<std::string, std::string> texts;
    std::map<std::string, bool> visible, enabled, checked;
    double bar = 0;
    std::vector<std::function<void()>> endOfTurn;
    std::vector<std::function<void()>> input;
};

/// A progress object that reports to the model under test.
class ProgressModelTest : public testing::Test {
public:
    void SetUp() override
    {
        m_locale = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        m_discardLengthy = g_HostSettings.m_bDiscardLengthyUndo;
        g_HostSettings.m_bDiscardLengthyUndo = false;
        CProgressDlg::s_pWindow = &m_model;
    }
    void TearDown() override
    {
        m_progress.End();
        CProgressDlg::s_pWindow = nullptr;
        g_HostSettings.m_bDiscardLengthyUndo = m_discardLengthy;
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_locale, status);
    }
    /// Begins an operation at the fake clock's now, as the core does.
    void Begin(unsigned title, int64_t total = 600, uint16_t message = 0, bool restartable = false)
    {
        m_progress.Begin(title, nullptr, false, false, false);
        m_progress.m_nStartTime = m_progress.m_nLastTime = m_ui.now;
        m_progress.Start(100, total, message, restartable);
    }
    /// A report after ms more milliseconds with count items done.
    bool Report(int64_t ms, int64_t count, int64_t pos = 0)
    {
        m_ui.now += ms;
        m_progress.m_nItems = count;
        const bool goOn = m_model.SetPos(&m_progress, pos, 0, false);
        m_progress.m_nLastPos = pos;
        m_progress.m_nLastTime = m_ui.now;
        return goOn;
    }

    CFakeUi m_ui;
    COVProgressModel m_model {m_ui};
    CProgressDlg m_progress;
    CBasicDoc m_doc {nullptr, nullptr};
    icu::Locale m_locale;
    bool m_discardLengthy = false;
};

TEST(ProgressMessageTest, NumbersGoIntoTheFirstPlaceholdersWithGrouping)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale before = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    struct Case {
        std::u16string format;
        std::vector<int64_t> numbers;
        std::string expected;
    };
    const Case cases[] = {
        {u"%s of %s", {1234567, 10000000}, "1,234,567 of 10,000,000"},
        {u"%s of %s", {5}, "5 of %s"},
        {u"only %s", {1, 2, 3}, "only 1"},
        {u"none", {7}, "none"},
        {u"%s%s", {1000, 2000}, "1,0002,000"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.format;
        if (c.numbers.size() == 1)
            text = OVProgressMessage(c.format, {c.numbers[0]});
        else if (c.numbers.size() == 2)
            text = OVProgressMessage(c.format, {c.numbers[0], c.numbers[1]});
        else
            text = OVProgressMessage(c.format, {c.numbers[0], c.numbers[1], c.numbers[2]});
        EXPECT_EQ(Narrow(text), c.expected) << Narrow(c.format);
    }
    icu::Locale::setDefault(before, status);
}

// The window's cases as one table: each row runs one operation from Begin and checks what the
// panel shows and what the reports answer.
TEST_F(ProgressModelTest, CasesOfTheWindow)
{
    struct Case {
        const char* name;
        std::function<void(ProgressModelTest&)> run;
    };
    const Case cases[] = {
        {"nothing under 500 ms, shown at 600 ms",
         [](ProgressModelTest& t) {
             t.Begin(534);
             EXPECT_TRUE(t.Report(400, 10));
             EXPECT_FALSE(t.m_ui.open);
             EXPECT_TRUE(t.Report(200, 20));
             EXPECT_TRUE(t.m_ui.open);
             EXPECT_EQ(t.m_ui.presented, 1);
             EXPECT_EQ(t.m_ui.title, "Replacing");
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_ACTION"], "Replacing");
             EXPECT_FALSE(t.m_ui.Visible("IDC_PROGRESS"));
         }},
        {"with no delay (the launch option a test gives) the first report shows it",
         [](ProgressModelTest& t) {
             t.m_model.SetShowDelay(0);
             t.Begin(534);
             EXPECT_TRUE(t.Report(0, 1));
             EXPECT_TRUE(t.m_ui.open);
             EXPECT_EQ(t.m_ui.presented, 1);
             t.m_model.SetShowDelay(OVProgressDefaultDelayMs);
         }},
        {"Escape with Cancel disabled does nothing",
         [](ProgressModelTest& t) {
             t.Begin(534);
             t.m_progress.EnableCancel(false, true);
             EXPECT_TRUE(t.Report(600, 10));
             t.m_ui.input.push_back([&t] { EXPECT_FALSE(t.m_model.KeyCancel()); });
             EXPECT_TRUE(t.Report(10, 20));
             EXPECT_FALSE(t.m_progress.m_bCancel);
             EXPECT_FALSE(t.m_ui.Enabled("IDCANCEL"));
         }},
        {"Escape with Cancel enabled stops the report it arrives in",
         [](ProgressModelTest& t) {
             t.Begin(534);
             EXPECT_TRUE(t.Report(600, 10));
             t.m_ui.input.push_back([&t] { EXPECT_TRUE(t.m_model.KeyCancel()); });
             EXPECT_FALSE(t.Report(10, 20));
             EXPECT_TRUE(t.m_progress.m_bCancel);
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_ACTION"], "Stopping. Please wait.");
             EXPECT_FALSE(t.m_ui.Enabled("IDCANCEL"));
             // A cancelled object keeps answering "stop" for the rest of the turn.
             EXPECT_FALSE(t.m_model.Step(&t.m_progress));
         }},
        {"Escape is ignored while Cancel is hidden",
         [](ProgressModelTest& t) {
             t.m_progress.Begin(534, nullptr, false, true, false);
             t.m_progress.m_nStartTime = t.m_ui.now;
             t.m_progress.Start(100, 600, 0, false);
             EXPECT_TRUE(t.Report(600, 10));
             EXPECT_FALSE(t.m_ui.Visible("IDCANCEL"));
             t.m_ui.input.push_back([&t] { EXPECT_FALSE(t.m_model.KeyCancel()); });
             EXPECT_TRUE(t.Report(10, 20));
         }},
        {"the discard box sets the undo-skip flag until the turn ends",
         [](ProgressModelTest& t) {
             t.m_ui.doc = &t.m_doc;
             t.Begin(534);
             EXPECT_TRUE(t.Report(600, 10));
             EXPECT_TRUE(t.m_ui.Visible("IDC_DISCARD_UNDO"));
             t.m_ui.input.push_back([&t] {
                 t.m_ui.checked["IDC_DISCARD_UNDO"] = true;
                 t.m_model.ControlClicked("IDC_DISCARD_UNDO");
             });
             EXPECT_TRUE(t.Report(10, 20));
             EXPECT_TRUE(t.m_doc.GetEditState().m_bHistoryOff);
             EXPECT_FALSE(t.m_ui.Enabled("IDC_DISCARD_UNDO"));
             t.m_ui.ReturnToLoop();
             EXPECT_FALSE(t.m_doc.GetEditState().m_bHistoryOff);
             EXPECT_TRUE(t.m_doc.GetEditState().m_bHistoryLost);  // older steps went with it
             EXPECT_FALSE(t.m_ui.open);
             EXPECT_EQ(t.m_model.Shown(), nullptr);
         }},
        {"the lengthy box stores the setting and discards now",
         [](ProgressModelTest& t) {
             t.m_ui.doc = &t.m_doc;
             t.Begin(534);
             EXPECT_TRUE(t.Report(600, 10));
             t.m_ui.input.push_back([&t] {
                 t.m_ui.checked["IDC_DISCARD_LENGTHY_UNDO"] = true;
                 t.m_model.ControlClicked("IDC_DISCARD_LENGTHY_UNDO");
             });
             EXPECT_TRUE(t.Report(10, 20));
             EXPECT_TRUE(g_HostSettings.m_bDiscardLengthyUndo);
             EXPECT_EQ(t.m_ui.saves, 1);
             EXPECT_TRUE(t.m_ui.checked["IDC_DISCARD_UNDO"]);
             EXPECT_TRUE(t.m_doc.GetEditState().m_bHistoryOff);
             t.m_progress.End();
             EXPECT_FALSE(t.m_doc.GetEditState().m_bHistoryOff);
         }},
        {"host.discardLengthyUndo stops a restartable operation without a window",
         [](ProgressModelTest& t) {
             g_HostSettings.m_bDiscardLengthyUndo = true;
             t.m_ui.doc = &t.m_doc;
             t.Begin(534, 600, 0, true);
             EXPECT_TRUE(t.Report(400, 10));
             EXPECT_FALSE(t.Report(200, 20));
             EXPECT_TRUE(t.m_doc.GetEditState().m_bHistoryOff);
             EXPECT_EQ(t.m_ui.opened, 0);
             t.m_progress.End();
             EXPECT_FALSE(t.m_doc.GetEditState().m_bHistoryOff);
         }},
        {"host.discardLengthyUndo discards at the first shown report of another operation",
         [](ProgressModelTest& t) {
             g_HostSettings.m_bDiscardLengthyUndo = true;
             t.m_ui.doc = &t.m_doc;
             t.Begin(534);
             EXPECT_TRUE(t.Report(600, 10));
             EXPECT_TRUE(t.m_ui.open);
             EXPECT_TRUE(t.m_ui.checked["IDC_DISCARD_UNDO"]);
             EXPECT_TRUE(t.m_doc.GetEditState().m_bHistoryOff);
         }},
        {"message 202 shows base + position, the count and the total, grouped",
         [](ProgressModelTest& t) {
             t.Begin(534, 2000000, 202);
             t.m_progress.NextStage(1000000);
             t.m_progress.m_nStage = 0;
             EXPECT_TRUE(t.Report(600, 1500, 234567));
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_PATH"], "Line 1,234,567: 1,500 of 2,000,000");
         }},
        {"message 670 does not limit the count",
         [](ProgressModelTest& t) {
             t.Begin(534, 1000, 670);
             EXPECT_TRUE(t.Report(600, 2500, 7));
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_PATH"], "Line 7: 2,500 found of 1,000");
         }},
        {"another message shows the count and the total; a count above the total shows the total",
         [](ProgressModelTest& t) {
             t.Begin(534, 10000, 900);
             EXPECT_TRUE(t.Report(600, 2500, 1));
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_PATH"], "2,500 of 10,000 lines");
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_PERCENT"], "25 %");
             EXPECT_TRUE(t.Report(10, 12000, 2));
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_PATH"], "10,000 of 10,000 lines");
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_PERCENT"], "100 %");
         }},
        {"three stages: 21845 + 10922 and 49 %",
         [](ProgressModelTest& t) {
             t.Begin(534, 600);
             t.m_progress.m_nStages = 3;
             t.m_progress.m_nStage = 1;
             EXPECT_TRUE(t.Report(600, 300, 5));
             EXPECT_EQ(t.m_progress.m_nFraction, 32767u);
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_PERCENT"], "49 %");
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_ACTION"], "Replacing (2/3)");
             EXPECT_DOUBLE_EQ(t.m_model.Fraction(), 32767.0 / 65536);
         }},
        {"title 555 shows no discard boxes even with a document",
         [](ProgressModelTest& t) {
             t.m_ui.doc = &t.m_doc;
             t.Begin(555);
             EXPECT_TRUE(t.Report(600, 10));
             EXPECT_FALSE(t.m_ui.Visible("IDC_DISCARD_UNDO"));
             EXPECT_FALSE(t.m_ui.Visible("IDC_DISCARD_LENGTHY_UNDO"));
             EXPECT_EQ(t.m_ui.title, "Comparing");
         }},
        {"101 steps fill the bar",
         [](ProgressModelTest& t) {
             t.Begin(534);
             t.m_ui.now += 600;
             for (int i = 0; i < 101; ++i)
                 EXPECT_TRUE(t.m_progress.Step());
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_PERCENT"], "100 %");
             EXPECT_DOUBLE_EQ(t.m_ui.bar, 1.0);
         }},
        {"a worker's report while shown answers by the cancelled flag only",
         [](ProgressModelTest& t) {
             t.Begin(534);
             EXPECT_TRUE(t.Report(600, 10));
             bool first = false, second = true;
             std::thread([&] { first = t.m_model.SetPos(&t.m_progress, 1, 0, false); }).join();
             t.m_progress.m_bCancel = true;
             std::thread([&] { second = t.m_model.CheckCancel(&t.m_progress); }).join();
             EXPECT_TRUE(first);
             EXPECT_FALSE(second);
             EXPECT_EQ(t.m_ui.texts["IDC_STATIC_ACTION"], "Replacing");  // the worker touched nothing
         }},
        {"a missing template leaves the operation without a window",
         [](ProgressModelTest& t) {
             t.m_ui.templateFound = false;
             t.Begin(534);
             EXPECT_TRUE(t.Report(600, 10));
             EXPECT_EQ(t.m_model.Shown(), nullptr);
             t.m_progress.m_bCancel = true;
             EXPECT_FALSE(t.Report(10, 20));
         }},
        {"a new turn restarts the clock and forgets a cancel",
         [](ProgressModelTest& t) {
             t.Begin(534);
             EXPECT_TRUE(t.Report(600, 10));
             t.m_progress.m_bCancel = true;
             t.m_ui.ReturnToLoop();
             EXPECT_FALSE(t.m_ui.open);
             // The same object reports in the next turn without Begin: it starts afresh.
             EXPECT_TRUE(t.Report(10, 20));
             EXPECT_FALSE(t.m_progress.m_bCancel);
             EXPECT_FALSE(t.m_ui.open);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ui = CFakeUi();
        g_HostSettings.m_bDiscardLengthyUndo = false;
        m_doc.GetEditState().m_bHistoryOff = false;
        m_doc.GetEditState().m_bHistoryLost = false;
        c.run(*this);
        m_progress.End();
        m_ui.ReturnToLoop();
        EXPECT_EQ(m_model.Shown(), nullptr);
        EXPECT_EQ(m_progress.m_pWindowState, nullptr);
    }
}

// "-OVProgressDelay": whole milliseconds within bounds, nothing else.
TEST(ProgressDelayTest, OnlyWholeMillisecondsWithinBoundsAreTaken)
{
    const struct {
        const char* text;
        std::optional<int64_t> ms;
    } cases[] = {
        {"0", 0}, {"500", 500}, {"60000", 60000}, {"60001", std::nullopt}, {"-1", std::nullopt},
        {"+5", std::nullopt}, {"", std::nullopt}, {"5ms", std::nullopt}, {" 5", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OVParseProgressDelay(c.text), c.ms) << '"' << c.text << '"';
}

TEST_F(ProgressModelTest, SaveTextAndRestoreTextAndStages)
{
    m_progress.Begin(534, u"file.txt", false, false, false);
    m_progress.m_nStartTime = m_ui.now;
    m_progress.Start(100, 600, 0, false);
    EXPECT_TRUE(Report(600, 10));
    EXPECT_EQ(m_ui.texts["IDC_STATIC_ACTION"], "Replacing: file.txt");
    m_progress.SaveText();
    EXPECT_EQ(m_ui.texts["IDC_STATIC_ACTION"], "Replacing: Please wait. Freeing undo.");
    m_progress.RestoreText();
    EXPECT_EQ(m_ui.texts["IDC_STATIC_ACTION"], "Replacing: file.txt");
    m_progress.m_nStages = 2;
    m_progress.NextStage(0);
    EXPECT_EQ(m_ui.texts["IDC_STATIC_ACTION"], "Replacing (2/2): file.txt");
    EXPECT_EQ(m_ui.texts["IDC_STATIC_PERCENT"], "50 %");
    m_progress.m_nStage = 5;
    m_progress.NextStage(0);  // limited to the stage count
    EXPECT_EQ(m_progress.m_nStage, 2);
    m_progress.m_nStage = 0;
    m_progress.PrevStage();  // raised to 0
    EXPECT_EQ(m_progress.m_nStage, 0);
    EXPECT_EQ(m_ui.texts["IDC_STATIC_PATH"], "");
    EXPECT_EQ(m_ui.texts["IDC_STATIC_ACTION"], "Replacing (1/2): file.txt");
}

// Reports from 15 workers while the main thread shows the window and cancels: the workers
// only read the cancelled flag (run under ThreadSanitizer), and each stops once it is set.
TEST_F(ProgressModelTest, WorkersReportWhileTheMainThreadCancels)
{
    Begin(534);
    EXPECT_TRUE(Report(600, 10));
    ASSERT_EQ(m_model.Shown(), &m_progress);
    std::atomic<int> started {0};
    std::atomic<int64_t> reports {0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 15; ++t)
        workers.emplace_back([&, t] {
            ++started;
            for (int64_t i = 0;; ++i) {
                reports.fetch_add(1, std::memory_order_relaxed);
                if (!m_model.SetPos(&m_progress, i * 15 + t, 0, false) || !m_model.CheckCancel(&m_progress) ||
                    !m_model.Step(&m_progress))
                    break;
            }
        });
    while (started < 15)
        std::this_thread::yield();
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(Report(1, 10 + i));
    m_ui.input.push_back([this] { EXPECT_TRUE(m_model.KeyCancel()); });
    EXPECT_FALSE(Report(1, 200));
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_GE(reports.load(), 15);
    EXPECT_EQ(m_ui.texts["IDC_STATIC_ACTION"], "Stopping. Please wait.");
}

// A stop asked from outside the panel (an MCP client's cancel of the call that runs the
// operation) takes the panel's Cancel road at the next report of the main thread; under the
// next call's scope in the same turn the cancel is gone, and without a scope's ask nothing
// stops. Reports of workers answer by the flag the main thread set.
TEST_F(ProgressModelTest, AStopAskedFromOutsideCancelsAsThePanelsCancelDoes)
{
    bool asked = false;
    {
        CProgressCancelScope call([&] { return asked; });
        Begin(534);
        EXPECT_TRUE(Report(600, 10));
        ASSERT_EQ(m_model.Shown(), &m_progress);
        EXPECT_TRUE(Report(1, 11));
        asked = true;
        EXPECT_FALSE(Report(1, 12));
        EXPECT_TRUE(call.Stopped());
        EXPECT_EQ(m_ui.texts["IDC_STATIC_ACTION"], "Stopping. Please wait.");
        EXPECT_FALSE(m_ui.Enabled("IDCANCEL"));
        bool worker = true;
        std::thread([&] { worker = m_model.SetPos(&m_progress, 5, 0, false); }).join();
        EXPECT_FALSE(worker);
    }
    // The next call, in the same turn, on the same progress object: not cancelled.
    asked = false;
    CProgressCancelScope next([&] { return asked; });
    EXPECT_TRUE(Report(1, 13));
    EXPECT_TRUE(Report(1, 14));
    EXPECT_FALSE(next.Stopped());
}

// A scope learns its ask stopped the operation only from a report that answered "stop": an
// ask while the operation's cancel is disabled lets it go on, and the scope says no stop (its
// call then keeps the operation's own answer, an out-of-memory failure say); once the cancel
// is enabled again, the next report stops it and the scope says so.
TEST_F(ProgressModelTest, AnAskWhileTheCancelIsDisabledIsNoStop)
{
    CProgressCancelScope call([] { return true; });
    Begin(534);
    m_progress.EnableCancel(false, true);
    EXPECT_TRUE(Report(600, 10));
    EXPECT_TRUE(Report(1, 11));
    EXPECT_FALSE(call.Stopped());
    m_progress.EnableCancel(true, true);
    EXPECT_FALSE(Report(1, 12));
    EXPECT_TRUE(call.Stopped());
}

}  // namespace

namespace {

// The operation holds the main loop's work back at every report of the main thread (the hold
// lasts until the loop that called it turns again, also through loops the operation runs for a
// question); reports of other threads hold nothing.
TEST_F(ProgressModelTest, EveryReportHoldsTheLoopsWork)
{
    Begin(534);
    EXPECT_EQ(m_ui.holds, 0) << "Begin reports nothing";
    const struct {
        const char* name;
        std::function<bool(ProgressModelTest&)> report;
    } reports[] = {
        {"SetPos", [](ProgressModelTest& t) { return t.Report(600, 10); }},
        {"Step", [](ProgressModelTest& t) { return t.m_model.Step(&t.m_progress); }},
        {"CheckCancel", [](ProgressModelTest& t) {
             t.m_ui.now += 600;
             return t.m_model.CheckCancel(&t.m_progress);
         }},
    };
    for (const auto& r : reports) {
        const int before = m_ui.holds;
        EXPECT_TRUE(r.report(*this)) << r.name;
        EXPECT_EQ(m_ui.holds, before + 1) << r.name;
    }
    const int before = m_ui.holds;
    std::thread worker([this] {
        EXPECT_TRUE(m_model.SetPos(&m_progress, 1, 0, false));
        EXPECT_TRUE(m_model.Step(&m_progress));
        m_model.Begin(&m_progress, nullptr, false, false, false);
    });
    worker.join();
    EXPECT_EQ(m_ui.holds, before);
}

}  // namespace

namespace {

/// The fraction the window showed at each reporting point of a count, read through the
/// count's clock, which moves the fake panel's clock on by 600 ms at each call.
CFakeUi* g_pCountUi = nullptr;
COVProgressModel* g_pCountModel = nullptr;
std::vector<double> g_aCountFractions;

int64_t CountClock()
{
    g_aCountFractions.push_back(g_pCountModel->Fraction());
    g_pCountUi->now += 600;
    return g_pCountUi->now;
}

}  // namespace

// The frequent items' count as the second of its command's two stages moves the window's
// bar from one half to the whole, never back, and the label names the stage.
TEST_F(ProgressModelTest, AFrequentItemsCountMovesTheBarOverItsStage)
{
    m_progress.Begin(0, u"Counting", true, false, false);
    m_progress.m_nStartTime = m_progress.m_nLastTime = m_ui.now;
    m_progress.m_nStages = 2;
    m_progress.NextStage(0);
    // The words are placed as the words of a list are (their length before them).
    CWordHeap heap;
    CWordStore store(heap);
    CWordList words;
    std::set<std::u16string> distinct;
    for (int i = 0; i < 40000; ++i) {
        const std::u16string t =
            u"w" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(1, char16_t(u'a' + i % 331 % 26));
        PushWord(words, t.data(), int64_t(t.size()), store);
        distinct.insert(t);
    }
    CFrequencyTuning tuning{16, 1, -1, 0, 0, 0, 8};
    tuning.nReportMs = 0;
    tuning.pfnClockForTest = CountClock;
    g_pCountUi = &m_ui;
    g_pCountModel = &m_model;
    g_aCountFractions.clear();
    std::vector<CWordCount> pairs;
    EXPECT_EQ(CountFrequentWords(words, pairs, tuning, &m_progress), 0);
    g_aCountFractions.push_back(m_model.Fraction());
    g_pCountUi = nullptr;
    g_pCountModel = nullptr;
    EXPECT_EQ(pairs.size(), distinct.size());
    ASSERT_GE(g_aCountFractions.size(), 4u);
    EXPECT_EQ(m_model.Shown(), &m_progress);
    for (size_t i = 2; i < g_aCountFractions.size(); ++i) {
        EXPECT_GE(g_aCountFractions[i], g_aCountFractions[i - 1]) << "report " << i;
        EXPECT_GE(g_aCountFractions[i], 0.5) << "report " << i;
    }
    EXPECT_GT(g_aCountFractions.back(), g_aCountFractions[2]);
    EXPECT_DOUBLE_EQ(g_aCountFractions.back(), 1.0);
    EXPECT_NE(m_ui.texts["IDC_STATIC_ACTION"].find("(2/2)"), std::string::npos) << m_ui.texts["IDC_STATIC_ACTION"];
}
