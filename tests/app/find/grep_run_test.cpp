// The run of a find in files from the panel, without a display: the title of a results
// document, the control dispatch and enabling rules of the panel, and the run over a core of
// the test's own in place of the document's find in files. That core walks a small seeded
// tree itself, writes one result line per hit in the form the flags choose, honours Stop and
// fails on demand; the test's reference walk over the same tree says which lines every
// display mode must give. It checks that the run hands every argument on exactly, shows the
// lines it gets in a results document titled with the find text and the folders, reports the
// count, stops at the k-th file with "Stopped." and the lines so far, and refuses a second
// request while one runs.

#include "app/find/grep_run.h"

#include "app/documents/document.h"
#include "app/find/batch_panel.h"
#include "app/find/extract_options.h"
#include "app/find/fuzzy_options.h"
#include "app/find/number_range.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/platform/status.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/app/find/grep_test_templates.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t Bit(int n)
{
    return uint64_t(1) << n;
}

// ---- the title ----------------------------------------------------------------------------

struct CTitleCase {
    const char* name;
    size_t findUnits, placeUnits;
    size_t keptUnits;  // of the find text
    bool ellipsis;
};

class SearchResultTitleTest : public ::testing::TestWithParam<CTitleCase> {};

TEST_P(SearchResultTitleTest, KeepsWhatFitsBeforeTheGlyphAndThePlace)
{
    const CTitleCase& c = GetParam();
    const std::u16string find(c.findUnits, u'f'), place(c.placeUnits, u'p');
    const std::u16string title = OVSearchResultTitle(find, place, 260);
    std::u16string expected(c.keptUnits, u'f');
    if (c.ellipsis)
        expected += u'\u2026';
    expected += u" \U0001F50E " + place;
    EXPECT_EQ(title, expected);
}

const CTitleCase TitleCases[] = {
    {"HundredAgainstTwenty", 100, 20, 80, true},
    {"PlaceOf255", 30, 255, 0, true},
    {"EmptyFind", 0, 20, 0, false},
    {"ShortFindWhole", 12, 20, 12, false},
    {"RoomOf200Gives80", 85, 60, 80, true},
    {"RoomOf20Gives12", 40, 240, 12, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, SearchResultTitleTest, ::testing::ValuesIn(TitleCases),
                         [](const ::testing::TestParamInfo<CTitleCase>& info) { return std::string(info.param.name); });

TEST(SearchResultTitleCutTest, NeverSplitsASurrogatePair)
{
    // Room of 88 gives 80 units; the pair stands at units 79 and 80.
    const std::u16string find = std::u16string(79, u'f') + u"\U0001F600" + u"tail";
    const std::u16string title = OVSearchResultTitle(find, u"p", 260);
    EXPECT_EQ(title, std::u16string(79, u'f') + u"\u2026 \U0001F50E p");
}

TEST(GrepCountTextTest, OneMatchAndOthers)
{
    EXPECT_EQ(OVGrepCountText(1), "1 match was found.");
    EXPECT_EQ(OVGrepCountText(0), "0 matches were found.");
    EXPECT_EQ(OVGrepCountText(12345), "12,345 matches were found.");
}

// ---- the panel over headless views --------------------------------------------------------

/// One hit of the reference walk.
struct CHit {
    std::string file;
    int64_t line;
    std::string text, matched;
};

/// The files of the tree in name order, their lines, and the hits of a literal.
std::vector<std::string> TreeFiles(const fs::path& root)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<CHit> HitsIn(const std::string& file, const std::string& find)
{
    std::vector<CHit> hits;
    std::ifstream in(file);
    std::string line;
    for (int64_t n = 0; std::getline(in, line); ++n)
        if (!find.empty() && line.find(find) != std::string::npos)
            hits.push_back({file, n, line, find});
    return hits;
}

/// The output mode the flags choose (the core's rule).
int ModeOfFlags(uint64_t flags)
{
    if (flags & Bit(23))
        return flags & Bit(11) ? 5 : 4;
    const int k = 2 * int((flags >> 25) & 1) + int((flags >> 11) & 1);
    return k == 0 && (flags & Bit(15)) ? 6 : k;
}

/// A result line as the core writes it in a mode.
std::string LineOf(const CHit& hit, int mode)
{
    switch (mode) {
    case 1: return hit.file + ": ";
    case 2: return hit.text;
    case 3: return hit.matched;
    case 4: return hit.file + "(" + std::to_string(hit.line + 1) + "): " + hit.matched;
    case 5: return hit.file + ": " + hit.matched;
    default: return hit.file + "(" + std::to_string(hit.line + 1) + "): " + hit.text;
    }
}

/// The reference: every display mode's lines of the tree (file names once per file).
std::vector<std::string> ReferenceLines(const fs::path& root, const std::string& find, int mode)
{
    std::vector<std::string> lines;
    for (const std::string& file : TreeFiles(root)) {
        const std::vector<CHit> hits = HitsIn(file, find);
        if (mode == 1 && !hits.empty())
            lines.push_back(LineOf(hits.front(), 1));
        else if (mode != 1)
            for (const CHit& hit : hits)
                lines.push_back(LineOf(hit, mode));
    }
    return lines;
}

/// The test's core: walks the folders of the call's path, writes a line per hit in the mode
/// of the first item's flags, reports each file to the progress object, and stops when it
/// was cancelled (before the next file).
class CTestCore {
public:
    std::vector<COVGrepCall> calls;
    int32_t fail = 0;  // a status to answer instead of searching
    std::function<void(size_t file)> onFile;

    OVGrepCoreCall Call()
    {
        return [this](CBasicDoc& doc, const COVGrepCall& call, int64_t& count) -> int32_t {
            calls.push_back(call);
            if (fail)
                return fail;
            const std::u16string& path = call.path;
            const size_t slash = path.rfind(u'/');
            std::vector<std::string> folders;
            std::string all = U16ToUtf8(path.substr(0, slash));
            for (size_t start = 0;;) {
                const size_t bar = all.find('|', start);
                folders.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
                if (bar == std::string::npos)
                    break;
                start = bar + 1;
            }
            const int mode = ModeOfFlags(call.items.front().m_nFlags);
            std::string text;
            int64_t found = 0;
            size_t index = 0;
            int32_t result = ov::S_OK;
            for (const std::string& folder : folders)
                for (const std::string& file : TreeFiles(folder)) {
                    if (onFile)
                        onFile(index);
                    ++index;
                    if (doc.GetProgress()->m_bCancel.load()) {
                        result = ov::E_ABORT;
                        break;
                    }
                    doc.GetProgress()->SetText(Utf8ToU16(file).c_str());
                    for (const CFindReplacePair& item : call.items) {
                        const std::vector<CHit> hits = HitsIn(file, U16ToUtf8(item.m_strFind));
                        found += int64_t(hits.size());
                        if (mode == 1 && !hits.empty())
                            text += LineOf(hits.front(), 1) + "\n";
                        else if (mode != 1)
                            for (const CHit& hit : hits)
                                text += LineOf(hit, mode) + "\n";
                    }
                }
            doc.NewDocument(2);
            CPointU at;
            const std::u16string units = Utf8ToU16(text);
            doc.InsertStringLogical(at, units.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions {});
            if (result >= 0)
                count = found;
            return result;
        };
    }
};

/// The panel's model and run over the shipped templates, with hooks that record and a
/// thread that runs the core at once on the test's thread (its results wait in the test's
/// main loop).
struct CRunPanel {
    explicit CRunPanel(CTestCore& core)
    {
        views.SetPopUpTags("IDC_COMBO_CODE", {2031081, 65001, 1252, 932});
        views.SetPopUpTags("IDC_OUTPUT_HOW", {0, 1, 2, 3});
        views.SetPopUpTags("IDC_OUTPUT_DISPLAY", {0, 1, 2, 3, 4, 5, 6});
        COVGrepPanelHooks hooks;
        hooks.statusMessage = [this](const std::string& text, bool error) { messages.push_back((error ? "!" : "") + text); };
        hooks.documentMessage = [this](uint64_t, const std::string& text) { documentMessages.push_back(text); };
        hooks.hide = [this] { ++hides; };
        hooks.beep = [this] { ++beeps; };
        hooks.batchItems = [this]() -> std::optional<std::vector<OVBatchItem>> { return batch; };
        hooks.isGranted = [](const std::string&) { return true; };
        hooks.batchModified = [this] { ++batchModified; };
        hooks.showHide = [this] { model->ApplyShowHide(run && run->Searching()); };
        model = std::make_unique<OVGrepPanelModel>(views, std::move(hooks));
        COVGrepRunHooks runHooks;
        runHooks.newResultsDocument = [this](std::string&) {
            ++newDocuments;
            return COVDocument::NewUnnumbered();
        };
        runHooks.setRunning = [this](bool running) { buttons.push_back(running ? "Stop" : "Find"); };
        runHooks.startTimer = [this](std::function<void()> tick) {
            timerTick = std::move(tick);
            return uint64_t(++timers);
        };
        runHooks.stopTimer = [this](uint64_t id) {
            stoppedTimers.push_back(id);
            timerTick = nullptr;
        };
        runHooks.showResults = [this](const std::shared_ptr<COVDocument>& doc) {
            shown.push_back(doc);
            return doc->Id();
        };
        runHooks.startThread = [this](std::function<void()> work) {
            if (deferThread)
                deferred = std::move(work);
            else
                work();
        };
        runHooks.now = [] { return 100.0; };
        run = std::make_shared<COVGrepRun>(*model, std::move(runHooks), core.Call());
        model->ReadSettings();
    }
    /// findWithCompletion:extract: and the main loop drained; the completion's answers.
    void Find(CTestMainLoop& loop, bool extract = false)
    {
        completions.clear();
        run->FindWithCompletion(
            [this](std::shared_ptr<COVDocument> doc, bool ok) { completions.push_back({doc, ok}); }, extract);
        EXPECT_TRUE(loop.RunUntil([this] { return !run->Searching(); }));
    }
    /// The lines of the shown results document, without its last empty line.
    std::vector<std::string> ShownLines() const
    {
        std::vector<std::string> lines;
        if (shown.empty())
            return lines;
        CBasicDoc& doc = *shown.back()->CoreDocument();
        for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
            lines.push_back(U16ToUtf8(doc.GetLineText(y)));
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }

    COVGrepDialogViews views;
    std::unique_ptr<OVGrepPanelModel> model;
    std::shared_ptr<COVGrepRun> run;
    std::vector<std::string> messages, documentMessages, buttons;
    std::vector<std::shared_ptr<COVDocument>> shown;
    std::vector<std::pair<std::shared_ptr<COVDocument>, bool>> completions;
    std::optional<std::vector<OVBatchItem>> batch = std::vector<OVBatchItem>();
    std::function<void()> timerTick;
    std::vector<uint64_t> stoppedTimers;
    bool deferThread = false;
    std::function<void()> deferred;
    int timers = 0, hides = 0, beeps = 0, batchModified = 0, newDocuments = 0;
};

class GrepRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartCoreOnce();
        OVUseShippedGrepTemplates(m_home);
        OVSetBeepSound([] {});
        // The seeded tree: files in two folders, some with hits of "needle".
        m_root = m_home.ConfigFolder().parent_path() / "tree";
        std::mt19937 random(20261230);
        const char* words[] = {"needle", "hay", "straw", "Needle", "needles"};
        for (int f = 0; f < 9; ++f) {
            const fs::path folder = m_root / (f < 5 ? "a" : "b");
            fs::create_directories(folder);
            std::ofstream out(folder / ("f" + std::to_string(f) + ".txt"));
            for (int line = 0; line < 12; ++line) {
                for (int w = 0; w < 3; ++w)
                    out << words[random() % 5] << ' ';
                out << line << '\n';
            }
        }
        m_panel = std::make_unique<CRunPanel>(m_core);
        m_panel->model->SetFindString(u"needle");
        m_panel->model->SetFolder(m_root.string());
        m_panel->model->SetFileSpec("*.txt");
        m_panel->model->SetFindFlags(0x400 | 0x2 | 0x200);
    }
    void TearDown() override
    {
        m_panel.reset();
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        OVSetBeepSound(nullptr);
    }

    CSettingsTestHome m_home;
    CTestMainLoop m_loop;
    CTestCore m_core;
    fs::path m_root;
    std::unique_ptr<CRunPanel> m_panel;
};

TEST_F(GrepRunTest, EveryDisplayModeShowsTheLinesTheCoreGaveAndTheCount)
{
    for (int display = 0; display <= 6; ++display) {
        SCOPED_TRACE(display);
        m_panel->model->SetOutputDisplay(display);
        m_panel->Find(m_loop);
        const std::vector<std::string> expected = ReferenceLines(m_root, "needle", display);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(m_panel->ShownLines(), expected);
        int64_t hits = 0;
        for (const std::string& file : TreeFiles(m_root))
            hits += int64_t(HitsIn(file, "needle").size());
        // The count, and the elapsed time when that option is on.
        EXPECT_EQ(m_panel->documentMessages.back().rfind(OVGrepCountText(hits), 0), 0u) << m_panel->documentMessages.back();
        EXPECT_EQ(m_panel->shown.back()->GrepTitle(),
                  U16ToUtf8(OVSearchResultTitle(u"needle", Utf8ToU16(m_root.string() + "/*.txt"), 260)));
        ASSERT_EQ(m_panel->completions.size(), 1u);
        EXPECT_TRUE(m_panel->completions.front().second);
        EXPECT_EQ(m_panel->completions.front().first, m_panel->shown.back());
    }
    // Every run turned the button into Stop and back, and removed its timer.
    EXPECT_EQ(m_panel->buttons.size(), 14u);
    EXPECT_EQ(m_panel->stoppedTimers.size(), 7u);
    // "Close when finished" is on by default: every successful run hid the panel.
    EXPECT_EQ(m_panel->hides, 7);
}

TEST_F(GrepRunTest, TheRunHandsEveryArgumentOnExactly)
{
    OVGrepPanelModel& model = *m_panel->model;
    model.SetFindFlags(0x400 | 0x40 | 0x4000 | 0x200);
    model.SetFilesToIgnoreText("*.bak;_*");
    model.SetMaxMatches(77);
    model.SetCodePage(1252);
    model.SetDetectFlags(0x80000);
    model.SetDateMin(OVGrepDateOfRequest({2024, 3, 1}));
    model.SetDateMax(OVGrepDateOfRequest({2024, 3, 9}));
    model.SetOutputDisplay(4);
    m_panel->Find(m_loop);
    ASSERT_EQ(m_core.calls.size(), 1u);
    COVGrepCall expected;
    expected.items = {CFindReplacePair(u"needle", u"", (0x400 | 0x40 | 0x4000 | 0x200) | 0x800000)};
    expected.path = Utf8ToU16(m_root.string()) + u"/*.txt";
    expected.codePage = 1252 | 0x80000 | 0x20000;
    expected.ignore = u"*.bak;_*";
    expected.maxMatches = 77;
    expected.dateMin = OVGrepPanelModel::DateBound(OVGrepDateOfRequest({2024, 3, 1}));
    expected.dateMax = OVGrepPanelModel::DateBound(OVGrepDateOfRequest({2024, 3, 9}));
    EXPECT_EQ(m_core.calls.front(), expected);

    // Extract: the extract options' display, context lines and separator; no title.
    OVUserDefaults::Standard().SetInt("OVGrepExtractOutputDisplay", 0);
    OVUserDefaults::Standard().SetInt("OVExtractLinesAbove", 2);
    OVUserDefaults::Standard().SetInt("OVExtractLinesBelow", 1);
    OVUserDefaults::Standard().SetString("OVExtractSeparator", "~~~");
    m_panel->Find(m_loop, true);
    ASSERT_EQ(m_core.calls.size(), 2u);
    expected.items.front().m_nFlags = 0x400 | 0x40 | 0x4000 | 0x200;
    expected.above = 2;
    expected.below = 1;
    expected.separator = u"~~~";
    EXPECT_EQ(m_core.calls.back(), expected);
    EXPECT_FALSE(m_panel->run->LastTitle());

    // The command line's options take the place of the panel's, once.
    COVGrepRequest line;
    line.display = 2;
    line.frequency = true;
    line.ignoreBinary = true;
    line.max = 5;
    line.above = 3;
    line.below = 4;
    line.separator = "--";
    line.ignore = "*.log";
    line.dateMin = COVRequestDate {2025, 1, 2};
    model.SetCommandLineFind(line);
    m_panel->Find(m_loop);
    ASSERT_EQ(m_core.calls.size(), 3u);
    COVGrepCall fromLine = expected;
    fromLine.items.front().m_nFlags = (0x400 | 0x40 | 0x4000 | 0x200) | 0x2000000 | Bit(51) | Bit(7);
    fromLine.maxMatches = 5;
    fromLine.above = 3;
    fromLine.below = 4;
    fromLine.separator = u"--";
    fromLine.ignore = u"*.log";
    fromLine.dateMin = OVGrepPanelModel::DateBound(OVGrepDateOfRequest({2025, 1, 2}));
    fromLine.dateMax = 0;
    EXPECT_EQ(m_core.calls.back(), fromLine);
    EXPECT_FALSE(model.CommandLineFind());
}

TEST_F(GrepRunTest, BatchAndBulkFindSearchEveryItemUnderTheMultiSearchTitle)
{
    m_panel->batch = std::vector<OVBatchItem> {OVBatchItem::ItemWithFind(u"needle", u""), OVBatchItem::ItemWithFind(u"hay", u"")};
    m_panel->model->SetOutputDisplay(0);
    for (const bool bulk : {false, true}) {
        SCOPED_TRACE(bulk);
        m_panel->model->SetUseBatch(true);
        m_panel->model->SetBulkFind(bulk);
        m_panel->Find(m_loop);
        const COVGrepCall& call = m_core.calls.back();
        ASSERT_EQ(call.items.size(), 2u);
        for (const CFindReplacePair& item : call.items) {
            EXPECT_EQ(bool(item.m_nFlags & Bit(52)), bulk);
            if (bulk) {
                EXPECT_FALSE(item.m_nFlags & Bit(19));
            }
        }
        EXPECT_EQ(call.batchSeparator, OVBatchOptions::BatchSeparator());
        EXPECT_EQ(m_panel->shown.back()->GrepTitle(),
                  U16ToUtf8(OVSearchResultTitle(u"Multi-search", call.path, 260)));
        std::vector<std::string> expected;
        for (const std::string& file : TreeFiles(m_root))
            for (const char* word : {"needle", "hay"})
                for (const CHit& hit : HitsIn(file, word))
                    expected.push_back(LineOf(hit, 0));
        EXPECT_EQ(m_panel->ShownLines(), expected);
    }
}

TEST_F(GrepRunTest, StopAtTheKthFileShowsStoppedAndTheLinesSoFarWithoutACount)
{
    m_panel->model->SetOutputDisplay(0);
    const std::vector<std::string> files = TreeFiles(m_root);
    for (size_t k : {size_t(0), size_t(3), files.size() - 1}) {
        SCOPED_TRACE(k);
        m_core.onFile = [this, k](size_t file) {
            if (file == k)
                m_panel->run->FindClicked();  // Find reads Stop while the search runs
        };
        m_panel->Find(m_loop);
        std::vector<std::string> expected;
        for (size_t f = 0; f < k; ++f)
            for (const CHit& hit : HitsIn(files[f], "needle"))
                expected.push_back(LineOf(hit, 0));
        EXPECT_EQ(m_panel->ShownLines(), expected);
        EXPECT_EQ(m_panel->documentMessages.back(), "Stopped.");
        EXPECT_EQ(m_panel->messages.back(), "Stopped.");
        ASSERT_EQ(m_panel->completions.size(), 1u);
        EXPECT_FALSE(m_panel->completions.front().second);
    }
    EXPECT_EQ(m_panel->hides, 0);
}

TEST_F(GrepRunTest, ASecondRequestWhileOneRunsIsRefusedWithItsReason)
{
    m_panel->deferThread = true;
    m_panel->run->FindWithCompletion({}, false);
    ASSERT_TRUE(m_panel->run->Searching());
    EXPECT_EQ(m_panel->buttons, std::vector<std::string> {"Stop"});
    int answers = 0;
    std::shared_ptr<COVDocument> second = COVDocument::NewUnnumbered();
    m_panel->run->FindWithCompletion(
        [&](std::shared_ptr<COVDocument> doc, bool ok) {
            ++answers;
            second = doc;
            EXPECT_FALSE(ok);
        },
        false);
    m_loop.RunUntil([&] { return answers > 0; });
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(m_panel->messages.back(), "!A search in files is already running.");
    // The first run goes on and ends as usual.
    m_panel->deferred();
    ASSERT_TRUE(m_loop.RunUntil([&] { return !m_panel->run->Searching(); }));
    EXPECT_EQ(m_core.calls.size(), 1u);
    EXPECT_EQ(m_panel->buttons, (std::vector<std::string> {"Stop", "Find"}));
}

TEST_F(GrepRunTest, FailuresSayWhatFailedAndTheStandInSaysItIsNotBuilt)
{
    m_core.fail = int32_t(ov::E_FAIL);
    m_panel->Find(m_loop);
    EXPECT_EQ(m_panel->messages.back(), "!The files cannot be searched.");
    EXPECT_EQ(m_panel->shown.size(), 1u);
    m_panel->model->SetFindFlags(m_panel->model->FindFlags() | 0x100);
    m_panel->Find(m_loop);
    EXPECT_EQ(m_panel->messages.back(), "!The regular expression is not valid.");
    // A find text whose escapes give U+0000, refused by the core: the document's find words
    // (also for an expression), and no results window for a search that did not run.
    m_core.fail = int32_t(0xA0000063u);
    m_panel->Find(m_loop);
    EXPECT_EQ(m_panel->messages.back(), "!The find text holds a character that cannot be used (U+0000).");
    EXPECT_EQ(m_panel->shown.size(), 2u);
    // The document's find in files that stands in: its words, and no empty results window.
    m_core.fail = int32_t(0x80004001u);
    m_panel->model->SetFindFlags(m_panel->model->FindFlags() & ~uint64_t(0x100));
    m_panel->Find(m_loop);
    EXPECT_EQ(m_panel->messages.back(), "!" + U16ToUtf8(c_szDocumentGrepNotBuilt));
    EXPECT_EQ(m_panel->shown.size(), 2u);
    ASSERT_EQ(m_panel->completions.size(), 1u);
    EXPECT_EQ(m_panel->completions.front().first, nullptr);
    EXPECT_EQ(m_panel->buttons.back(), "Find");
    EXPECT_EQ(m_panel->hides, 0);
}

// A find text whose escapes give U+0000, alone or as any item of a batch (also one run by
// the bulk find), is refused in the document's find words before anything starts: no
// results document is made, the Find button never reads Stop, no timer or search thread
// starts, the core is not called, and the completion gets no document.
TEST_F(GrepRunTest, AFindTextWhoseEscapesGiveANulIsRefusedBeforeAResultsDocumentOrTheSearchStarts)
{
    OVBatchItem nul = OVBatchItem::ItemWithFind(u"a\\x00", u"");
    nul.escapeSequence = true;
    struct CCase {
        const char* name;
        bool batch, bulk;
    };
    for (const CCase& c : {CCase{"alone", false, false}, CCase{"batch", true, false}, CCase{"bulk", true, true}}) {
        SCOPED_TRACE(c.name);
        m_panel->model->SetFindString(u"a\\x00");
        m_panel->model->SetFindFlags(m_panel->model->FindFlags() | Bit(2));
        m_panel->batch = std::vector<OVBatchItem> {OVBatchItem::ItemWithFind(u"needle", u""), nul};
        m_panel->model->SetUseBatch(c.batch);
        m_panel->model->SetBulkFind(c.bulk);
        const size_t calls = m_core.calls.size(), shown = m_panel->shown.size(), buttons = m_panel->buttons.size();
        const int documents = m_panel->newDocuments, timers = m_panel->timers;
        m_panel->Find(m_loop);
        EXPECT_EQ(m_panel->messages.back(), "!The find text holds a character that cannot be used (U+0000).");
        EXPECT_EQ(m_panel->newDocuments, documents);
        EXPECT_EQ(m_panel->buttons.size(), buttons);
        EXPECT_EQ(m_panel->timers, timers);
        EXPECT_EQ(m_core.calls.size(), calls);
        EXPECT_EQ(m_panel->shown.size(), shown);
        EXPECT_FALSE(m_panel->run->Searching());
        ASSERT_EQ(m_panel->completions.size(), 1u);
        EXPECT_EQ(m_panel->completions.front().first, nullptr);
        EXPECT_FALSE(m_panel->completions.front().second);
    }
    // Without the escapes the same text is searched as it is typed.
    m_panel->model->SetUseBatch(false);
    m_panel->model->SetFindFlags(m_panel->model->FindFlags() & ~Bit(2));
    const size_t calls = m_core.calls.size();
    m_panel->Find(m_loop);
    EXPECT_EQ(m_core.calls.size(), calls + 1);
}

// A Stop that comes after the core came back whole changes nothing: the count stands. A Stop
// while the stand-in's words are up opens no results window.
TEST_F(GrepRunTest, AStopAfterTheCoreCameBackKeepsTheCountAndTheStandInOpensNothing)
{
    const OVGrepCoreCall inner = m_core.Call();
    m_panel->run->SetCore([&](CBasicDoc& doc, const COVGrepCall& call, int64_t& count) {
        const int32_t result = inner(doc, call, count);
        m_panel->run->Stop();
        return result;
    });
    m_panel->model->SetOutputDisplay(0);
    m_panel->Find(m_loop);
    int64_t hits = 0;
    for (const std::string& file : TreeFiles(m_root))
        hits += int64_t(HitsIn(file, "needle").size());
    EXPECT_EQ(m_panel->documentMessages.back().rfind(OVGrepCountText(hits), 0), 0u) << m_panel->documentMessages.back();
    ASSERT_EQ(m_panel->completions.size(), 1u);
    EXPECT_TRUE(m_panel->completions.front().second);
    const size_t shown = m_panel->shown.size();
    m_core.fail = int32_t(0x80004001u);
    m_panel->Find(m_loop);
    EXPECT_EQ(m_panel->messages.back(), "!" + U16ToUtf8(c_szDocumentGrepNotBuilt));
    EXPECT_EQ(m_panel->shown.size(), shown);
    ASSERT_EQ(m_panel->completions.size(), 1u);
    EXPECT_EQ(m_panel->completions.front().first, nullptr);
}

// The command line's options are for the one find they came with: an extract takes none and
// clears them; an output bar asked for is told to be unavailable in the report.
TEST_F(GrepRunTest, CommandLineOptionsServeOneFindAndTheOutputBarIsToldUnavailable)
{
    COVGrepRequest request;
    request.max = 7;
    request.above = 2;
    request.bar = true;
    m_panel->model->SetCommandLineFind(request);
    m_panel->Find(m_loop, true);
    EXPECT_EQ(m_panel->model->CommandLineFind(), std::nullopt);
    ASSERT_FALSE(m_core.calls.empty());
    EXPECT_NE(m_core.calls.back().maxMatches, 7);
    m_panel->model->SetCommandLineFind(request);
    m_panel->Find(m_loop);
    EXPECT_EQ(m_panel->model->CommandLineFind(), std::nullopt);
    EXPECT_EQ(m_core.calls.back().maxMatches, 7);
    EXPECT_EQ(m_core.calls.back().above, 2);
    const std::string report = m_panel->documentMessages.back();
    EXPECT_NE(report.find("the output bar is not available yet"), std::string::npos) << report;
    // The next find of the user's own uses the panel's options again.
    m_panel->Find(m_loop);
    EXPECT_EQ(m_core.calls.back().maxMatches, m_panel->model->MaxMatches());
    EXPECT_EQ(m_panel->documentMessages.back().find("output bar"), std::string::npos);
}

// Quitting while a search runs on the run's own thread: it is stopped and its thread waited
// for; nothing is shown afterwards.
TEST_F(GrepRunTest, QuittingStopsTheSearchAndWaitsForItsThread)
{
    std::atomic<bool> inside {false}, left {false};
    auto run = std::make_shared<COVGrepRun>(*m_panel->model, m_panel->run->Hooks(),
                                            [&](CBasicDoc& doc, const COVGrepCall&, int64_t&) -> int32_t {
                                                inside = true;
                                                while (!doc.GetProgress()->m_bCancel.load())
                                                    std::this_thread::yield();
                                                left = true;
                                                return int32_t(ov::E_ABORT);
                                            });
    run->Hooks().startThread = nullptr;
    int answers = 0;
    run->FindWithCompletion([&](std::shared_ptr<COVDocument> doc, bool) { answers += doc ? 10 : 1; }, false);
    while (!inside)
        std::this_thread::yield();
    const size_t shown = m_panel->shown.size();
    run->Shutdown();
    EXPECT_TRUE(left.load());
    m_loop.RunUntil([&] { return answers > 0; });
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(m_panel->shown.size(), shown);
    EXPECT_FALSE(run->Searching());
}

TEST_F(GrepRunTest, TheRealThreadReportsTheFileBeingSearchedAndStops)
{
    // The run's own thread with a core that waits inside the search until told.
    CTestCore blocking;
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, release = false;
    auto run = std::make_shared<COVGrepRun>(*m_panel->model, m_panel->run->Hooks(),
                                            [&](CBasicDoc& doc, const COVGrepCall&, int64_t& count) -> int32_t {
                                                doc.GetProgress()->SetText(u"/x/y/searched.txt");
                                                std::unique_lock lock(mutex);
                                                inside = true;
                                                changed.notify_all();
                                                changed.wait(lock, [&] { return release; });
                                                count = 3;
                                                return doc.GetProgress()->m_bCancel.load() ? int32_t(ov::E_ABORT) : 0;
                                            });
    run->Hooks().startThread = nullptr;
    run->Hooks().startTimer = [&](std::function<void()> tick) {
        m_panel->timerTick = std::move(tick);
        return uint64_t(1);
    };
    run->FindWithCompletion({}, false);
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inside; });
    }
    ASSERT_TRUE(run->Searching());
    m_panel->timerTick();
    EXPECT_EQ(m_panel->messages.back(), "Searching searched.txt");
    run->FindClicked();
    EXPECT_TRUE(run->Progress()->m_bCancel.load());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(m_loop.RunUntil([&] { return !run->Searching(); }));
    EXPECT_EQ(m_panel->messages.back(), "Stopped.");
}

// The run's own thread is joined as the search's end reaches the main thread, searched through
// or stopped, so no thread outlives its search (a program ending without the application's
// quit left the last one unjoined). A run whose searches go to another starter holds none.
TEST_F(GrepRunTest, TheRealThreadIsJoinedAsItsSearchEnds)
{
    std::atomic<bool> holdIt {false};
    auto run = std::make_shared<COVGrepRun>(*m_panel->model, m_panel->run->Hooks(),
                                            [&](CBasicDoc& doc, const COVGrepCall&, int64_t& count) -> int32_t {
                                                while (holdIt.load() && !doc.GetProgress()->m_bCancel.load())
                                                    std::this_thread::yield();
                                                count = 1;
                                                return doc.GetProgress()->m_bCancel.load() ? int32_t(ov::E_ABORT) : 0;
                                            });
    run->Hooks().startThread = nullptr;
    for (const bool stop : {false, true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "searched through");
        holdIt = stop;
        int answers = 0;
        run->FindWithCompletion([&](std::shared_ptr<COVDocument>, bool) { ++answers; }, false);
        ASSERT_TRUE(run->Searching());
        if (stop)
            run->FindClicked();
        ASSERT_TRUE(m_loop.RunUntil([&] { return answers > 0; }));
        EXPECT_EQ(answers, 1);
        EXPECT_FALSE(run->Searching());
        EXPECT_FALSE(run->HoldsThread());
    }
    m_panel->Find(m_loop);
    EXPECT_FALSE(m_panel->run->HoldsThread());
}

// ---- control dispatch and enabling --------------------------------------------------------

class GrepDispatchTest : public GrepRunTest {};

TEST_F(GrepDispatchTest, TheClickTableAsksTheWindowForItsPart)
{
    OVGrepPanelModel& model = *m_panel->model;
    struct CClick {
        const char* id;
        bool split, searching;
        EGrepAction action;
    };
    const CClick clicks[] = {
        {"IDOK", false, false, EGrepAction::Find},
        {"IDOK", false, true, EGrepAction::Find},
        {"IDC_BATCH_FIND", true, false, EGrepAction::BatchExtractMenu},
        {"IDC_BATCH_FIND", false, false, EGrepAction::Find},
        {"IDC_BULK_FIND", false, false, EGrepAction::Find},
        {"IDC_EXTRACT_ALL", true, false, EGrepAction::ExtractMenu},
        {"IDC_EXTRACT_ALL", false, false, EGrepAction::Extract},
        {"IDC_EXTRACT_ALL", false, true, EGrepAction::None},
        {"IDC_REPLACE_ALL", false, false, EGrepAction::Unavailable},
        {"IDC_BROWSE_BACKUP", false, false, EGrepAction::Unavailable},
        {"IDC_BROWSE", false, false, EGrepAction::PathMenu},
        {"IDC_FILE_POPUP", false, false, EGrepAction::FileMenu},
        {"IDC_BROWSE_REG_EXP", false, false, EGrepAction::SyntaxMenu},
        {"IDC_BROWSE_REG_EXP_R", false, false, EGrepAction::ReplaceSyntaxMenu},
        {"IDC_ADVANCED", false, false, EGrepAction::Advanced},
        {"IDC_ADD_BATCH", true, false, EGrepAction::AddBatchMenu},
        {"IDC_ADD_BATCH", false, false, EGrepAction::AddBatch},
        {"IDCANCEL", false, false, EGrepAction::Cancel},
        {"IDC_CASE", false, false, EGrepAction::None},
    };
    // In the replace views the default button is Replace All.
    model.SetMode(true, false);
    EXPECT_EQ(model.ControlClicked("IDOK", false, false).action, EGrepAction::Unavailable);
    model.SetMode(false, false);
    for (const CClick& c : clicks)
        EXPECT_EQ(model.ControlClicked(c.id, c.split, c.searching).action, c.action) << c.id << c.split << c.searching;
    EXPECT_EQ(model.ControlClicked("IDC_REPLACE_DLG", false, false), (COVGrepClick {EGrepAction::ShowView, true, false}));
    EXPECT_EQ(model.ControlClicked("IDC_FIND_DLG", false, false), (COVGrepClick {EGrepAction::ShowView, false, false}));
    EXPECT_EQ(model.ControlClicked("IDC_BATCH_FIND_DLG", false, false), (COVGrepClick {EGrepAction::ShowView, false, true}));
    EXPECT_EQ(model.ControlClicked("IDC_BATCH_REPLACE_DLG", false, false), (COVGrepClick {EGrepAction::ShowView, true, true}));

    // Batch Find and Bulk Find choose the batch and the bulk; Find and Extract leave the batch;
    // while a search runs none of them changes them.
    model.ControlClicked("IDC_BULK_FIND", false, false);
    EXPECT_TRUE(model.UseBatch());
    EXPECT_TRUE(model.BulkFind());
    model.ControlClicked("IDOK", false, true);
    EXPECT_TRUE(model.UseBatch());
    model.ControlClicked("IDC_BATCH_FIND", false, false);
    EXPECT_FALSE(model.BulkFind());
    model.ControlClicked("IDOK", false, false);
    EXPECT_FALSE(model.UseBatch());
    // An empty find string adds nothing and beeps.
    model.SetFindString(u"");
    EXPECT_EQ(model.ControlClicked("IDC_ADD_BATCH", false, false).action, EGrepAction::None);
    EXPECT_EQ(m_panel->beeps, 1);
}

TEST_F(GrepDispatchTest, TheBatchViewsMarkTheListModified)
{
    OVGrepPanelModel& model = *m_panel->model;
    model.SetMode(false, true);
    // A click on "IDC_CASE" marks it even when the batch list does not handle the click.
    bool offered = false;
    model.ControlClicked("IDC_CASE", false, false, [&] {
        offered = true;
        return false;
    });
    EXPECT_TRUE(offered);
    EXPECT_EQ(m_panel->batchModified, 1);
    // A click the batch list handles ends there.
    EXPECT_EQ(model.ControlClicked("IDOK", false, false, [] { return true; }).action, EGrepAction::None);
    model.BoxTextChanged();
    model.TextDidChange();
    EXPECT_EQ(m_panel->batchModified, 3);
    model.SetMode(false, false);
    model.ControlClicked("IDC_CASE", false, false);
    model.TextDidChange();
    EXPECT_EQ(m_panel->batchModified, 3);
}

TEST_F(GrepDispatchTest, TheNumberRangeAndFuzzySheetsFollowTheirOptions)
{
    OVGrepPanelModel& model = *m_panel->model;
    int sheets = 0;
    OVNumberRange::SetPresenter({[](const std::u16string& range) { return std::make_shared<OVNumberRangeDialog>(range); },
                                 [&](void*, std::shared_ptr<OVNumberRangeDialog>, std::function<void(bool)> done) {
                                     ++sheets;
                                     done(false);
                                     return true;
                                 }});
    // With the number-range dialog disabled the click only switches the radio group.
    OVNumberRange::SetShowsDialog(false);
    model.SetFindFlags(model.FindFlags() | Bit(44));
    model.ControlClicked("IDC_NUMBER_RANGE", false, false);
    EXPECT_EQ(sheets, 0);
    EXPECT_TRUE(model.FindFlags() & Bit(44));
    // With it enabled, cancelling the sheet takes number ranges back.
    OVNumberRange::SetShowsDialog(true);
    model.ControlClicked("IDC_NUMBER_RANGE", false, false);
    EXPECT_EQ(sheets, 1);
    EXPECT_FALSE(model.FindFlags() & Bit(44));
    OVNumberRange::SetPresenter({});

    // Turning fuzzy on and cancelling its options turns it off again; turning it off opens
    // nothing.
    int fuzzySheets = 0;
    int window = 0;
    model.Hooks().window = [&]() -> void* { return &window; };
    OVFuzzyOptions::SetPresenter({[] { return std::make_shared<OVFuzzyOptionsDialog>(); },
                                  [&](void*, std::shared_ptr<OVFuzzyOptionsDialog>, std::function<void(bool)> done) {
                                      ++fuzzySheets;
                                      done(false);
                                      return true;
                                  },
                                  {},
                                  {}});
    const int v = model.CurrentView();
    m_panel->views.SetCheck(v, "IDC_FUZZY", true);
    model.ControlClicked("IDC_FUZZY", false, false);
    EXPECT_FALSE(m_panel->views.Check(v, "IDC_FUZZY"));
    const int opened = fuzzySheets;
    model.ControlClicked("IDC_FUZZY", false, false);
    EXPECT_EQ(fuzzySheets, opened);
    OVFuzzyOptions::SetPresenter({});
}

TEST_F(GrepDispatchTest, EnablingFollowsTheRules)
{
    OVGrepPanelModel& model = *m_panel->model;
    COVGrepDialogViews& views = m_panel->views;
    const auto enabled = [&](int view, const char* id) {
        const COVControlValue* value = views.Model(view).Value(id);
        return value && value->enabled;
    };
    // Detection boxes: a fixed encoding enables them, automatic detection disables them.
    model.SetCodePage(65001);
    model.ApplyShowHide(false);
    EXPECT_TRUE(enabled(0, "IDC_DETECT_ALL"));
    model.SetCodePage(2031081);
    model.ApplyShowHide(false);
    EXPECT_FALSE(enabled(0, "IDC_DETECT_UTF8"));
    // "IDC_SAVE_SETTINGS" waits for a click on the encoding or a detection box.
    EXPECT_FALSE(enabled(0, "IDC_SAVE_SETTINGS"));
    model.ControlClicked("IDC_DETECT_CHARSET", false, false);
    model.ApplyShowHide(false);
    EXPECT_TRUE(enabled(0, "IDC_SAVE_SETTINGS"));
    // Word and fuzzy follow the radio group; the replace buttons stay disabled; extract and
    // the batch buttons wait while a search runs.
    model.SetFindFlags((model.FindFlags() & ~uint64_t(0x100)) | Bit(44));
    model.ApplyShowHide(true);
    EXPECT_FALSE(enabled(0, "IDC_ONLY_WORD"));
    EXPECT_FALSE(enabled(0, "IDC_FUZZY"));
    EXPECT_FALSE(enabled(1, "IDC_REPLACE_ALL"));
    EXPECT_FALSE(enabled(1, "IDC_BROWSE_BACKUP"));
    EXPECT_TRUE(enabled(0, "IDOK"));
    EXPECT_FALSE(enabled(1, "IDOK"));  // the replace view's Replace All
    EXPECT_EQ(model.ControlClicked("IDC_BROWSE_BACKUP", false, false).action, EGrepAction::Unavailable);
    model.SetFindFlags(model.FindFlags() & ~Bit(44));
    model.ApplyShowHide(false);
    EXPECT_TRUE(enabled(0, "IDC_ONLY_WORD"));
    EXPECT_TRUE(enabled(0, "IDC_FUZZY"));
    // Advanced: only "IDC_SHOW_IGNORED" (0x200) and no dates is the plain title.
    EXPECT_FALSE(model.AdvancedMarked());
    EXPECT_EQ(OVGrepPanelModel::AdvancedTitle("Advanced...", false), "Advanced...");
    model.SetFindFlags(model.FindFlags() | 0x4000);
    EXPECT_TRUE(model.AdvancedMarked());
    model.SetFindFlags(model.FindFlags() & ~uint64_t(0x4000));
    model.SetDateMax(OVGrepDateOfRequest({2024, 1, 1}));
    EXPECT_TRUE(model.AdvancedMarked());
    EXPECT_EQ(OVGrepPanelModel::AdvancedTitle("Advanced...", true), "Advanced... *");
    EXPECT_EQ(OVGrepPanelModel::AdvancedTitle("", true), "");
}

}  // namespace
