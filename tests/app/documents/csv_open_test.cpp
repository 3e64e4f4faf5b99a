// A file opened from disk takes the first separated-values mode its configuration's detection
// mask lets fit, laid out in columns; a record whose quotes hold line breaks becomes one line
// with no undo step; the document stays unedited and saves to the file's bytes. Files that do
// not fit, or whose configuration detects nothing, open as plain text.

#include "app/documents/csv_mode_switch.h"
#include "app/documents/document.h"
#include "app/documents/encodings.h"

#include "app/settings/config/config_files.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/csv/validate_run.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/sep_layout_doc.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class CsvOpenTest : public testing::Test {
protected:
    void SetUp() override
    {
        StartCoreOnce();
        ASSERT_GE(g_SVArray.size(), 2u) << "comma and tab modes";
    }
    /// Stores the Text configuration with the detection mask.
    static void SetTextMask(uint8_t mask)
    {
        CConfigCore config;
        bool own = false;
        OVLoadConfiguration(u"Text", config, own);
        config.m_CustomizeInfo.m_byteDetectSV = mask;
        ASSERT_TRUE(OVSaveConfiguration(config, own));
    }

    /// The open as the window runs it: the read, then the column step as a job on the
    /// document's work queue, the document busy until it ended; the mode it found.
    uint8_t OpenFile(COVDocument& doc, const std::string& path)
    {
        std::string error;
        EXPECT_TRUE(doc.Open(path, OVAutoDetectCodePage, error)) << error;
        if (!doc.PrepareColumnsStep())
            return 0;
        std::optional<uint8_t> found;
        doc.LayOutColumnsAtOpen([&found](bool, uint8_t mode) { found = mode; });
        EXPECT_TRUE(doc.Reading()) << "busy while the job runs";
        EXPECT_TRUE(m_loop.RunUntil([&] { return found.has_value(); }));
        EXPECT_FALSE(doc.Reading());
        return found.value_or(0);
    }

    CAppTestHome m_home;
    CTestMainLoop m_loop;
    CTestFolder m_folder;
};

TEST_F(CsvOpenTest, TheFirstModeTheMaskLetsFitIsTakenAndTheTextStaysTheFile)
{
    struct CCase {
        const char* name;
        const char* file;
        std::string bytes;
        int mask;  // -1: the Text configuration as it comes
        uint8_t mode;
        int64_t lines;     // logical lines after the open
        size_t positions;  // separator positions laid out
    };
    const CCase cases[] = {
        {"three lines", "a.csv", "a,b,c\n1,2,3\n4,5,6\n", -1, 1, 4, 3},
        {"no line break after the last", "b.csv", "a,b\n1,2\n3,4", -1, 1, 3, 2},
        {"two lines with an empty last", "c.csv", "a,b\n", -1, 0, 2, 0},
        {"mask 0", "d.csv", "a,b,c\n1,2,3\n4,5,6\n", 0, 0, 4, 0},
        {"tab-separated under Text", "e.tsv", "a\tb\n1\t2\n3\t4\n", -1, 0, 4, 0},
        {"tab-separated with the tab bit", "f.tsv", "a\tb\n1\t2\n3\t4\n", 3, 2, 4, 2},
        {"comma and tab bits, comma first", "g.csv", "a,b\n1,2\n3,4\n", 3, 1, 4, 2},
        {"cells differ in number", "h.csv", "a,b,c\n1,2\n3,4,5\n", -1, 0, 4, 0},
        {"a quoted line break joins its record", "i.csv", "a,b\n\"x\ny\",2\n3,4\n5,6\n", -1, 1, 5, 2},
        {"CR LF and a quoted CR LF", "j.csv", "a,b\r\n\"x\r\ny\",2\r\n3,4\r\n", -1, 1, 4, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mask >= 0)
            SetTextMask(uint8_t(c.mask));
        const std::string path = m_folder.Write(c.file, c.bytes);
        std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
        std::string error;
        EXPECT_EQ(OpenFile(*doc, path), c.mode);
        CBasicDoc& core = *doc->CoreDocument();
        EXPECT_EQ(core.m_nCsvMode, c.mode);
        EXPECT_EQ(core.GetLogicalLines(), c.lines);
        EXPECT_EQ(core.m_anSepPos.size(), c.positions);
        EXPECT_FALSE(doc->IsEdited()) << "the open is no edit";
        EXPECT_TRUE(core.IsUndoEmpty()) << "no undo step on the fresh history";
        EXPECT_TRUE(core.IsRedoEmpty());
        EXPECT_EQ(core.m_bCsvCellMode != 0, c.mode != 0) << "AutoCsvCell is on by default";
        const std::string copy = m_folder.Path(std::string("saved-") + c.file);
        ASSERT_TRUE(doc->SaveCopy(copy, doc->CodePage(), doc->Signature(), 0, error)) << error;
        EXPECT_EQ(CAppTestHome::Read(copy), c.bytes) << "the text is the file's";
        doc->Close();
        if (c.mask >= 0)
            SetTextMask(1);
    }
}

// The column step's job runs only when it has something to do: the detection of the first
// lines is tried at once after every read, so a file that fits no mode is shown without the
// job and one that fits has its mode before the job lays it out; a detection that would read
// many lines, and a file read again in its mode, are left to the job.
TEST_F(CsvOpenTest, TheJobRunsOnlyForAModeFoundOrLeftToIt)
{
    CSV& comma = *GetSVFromMode(1);
    const CSV saved = comma;
    struct CCase {
        const char* name;
        std::string bytes;
        int32_t maxDetectLines;  // 0: as it comes
        bool readAgain;          // the document already has the mode
        bool job;
        uint8_t modeBefore;  // the mode when the job is queued
        uint8_t found;       // the mode after the open
    };
    const std::string log = "12:00 started\n12:01 running\n12:02 stopped\n";
    const std::string csv = "a,b\n1,2\n3,4\n";
    const CCase cases[] = {
        {"a log fitting no mode", log, 0, false, false, 0, 0},
        {"a CSV", csv, 0, false, true, 1, 1},
        {"a wide detection left to the job", csv, 5000, false, true, 0, 1},
        {"a wide detection fitting nothing", log, 5000, false, true, 0, 0},
        {"read again in its mode", csv, 0, true, true, 1, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        comma.m_nMaxDetectLines = c.maxDetectLines ? c.maxDetectLines : saved.m_nMaxDetectLines;
        const std::string path = m_folder.Write("job.csv", c.bytes);
        std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
        std::string error;
        ASSERT_TRUE(doc->Open(path, OVAutoDetectCodePage, error)) << error;
        CBasicDoc& core = *doc->CoreDocument();
        if (c.readAgain)
            core.ChangeCsvMode(1);
        EXPECT_EQ(doc->PrepareColumnsStep(), c.job);
        EXPECT_EQ(core.m_nCsvMode, c.modeBefore);
        if (c.job) {
            std::optional<std::pair<bool, uint8_t>> done;
            doc->LayOutColumnsAtOpen([&done](bool ran, uint8_t mode) { done.emplace(ran, mode); });
            ASSERT_TRUE(m_loop.RunUntil([&] { return done.has_value(); }));
            EXPECT_TRUE(done->first) << "the job ran";
            EXPECT_EQ(done->second, c.found);
        }
        EXPECT_EQ(core.m_nCsvMode, c.found);
        EXPECT_FALSE(doc->IsEdited());
        doc->Close();
    }
    comma = saved;
}

// A document closed before its column step's job began: the job does not run and its end
// says so; the document is left as read.
TEST_F(CsvOpenTest, AJobThatDidNotRunSaysSo)
{
    const std::string path = m_folder.Write("gone.csv", "a,b\n1,2\n3,4\n");
    std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
    std::string error;
    ASSERT_TRUE(doc->Open(path, OVAutoDetectCodePage, error)) << error;
    ASSERT_TRUE(doc->PrepareColumnsStep());
    // Work queued ahead holds the queue until the document closed.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    doc->CoreOwner()->RunCoreWork(
        [&](CDocumentRecord&) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return released; });
        },
        nullptr);
    std::optional<std::pair<bool, uint8_t>> done;
    doc->LayOutColumnsAtOpen([&done](bool ran, uint8_t mode) { done.emplace(ran, mode); });
    doc->Close();
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    ASSERT_TRUE(m_loop.RunUntil([&] { return done.has_value(); }));
    EXPECT_FALSE(done->first) << "the job did not run";
    EXPECT_EQ(done->second, 0);
}

// The mode's heading lines and heading columns come with it, held within the lines and
// columns there are; no mode has none; cell mode follows the option.
TEST_F(CsvOpenTest, AModeGivesItsHeadingsAndCellModeFollowsTheOption)
{
    const std::string path = m_folder.Write("h.csv", "a,b,c\n1,2,3\n4,5,6\n");
    std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
    ASSERT_EQ(OpenFile(*doc, path), 1);
    CBasicDoc& core = *doc->CoreDocument();
    ASSERT_EQ(core.m_nCsvMode, 1);
    CSV& record = *GetSVFromMode(1);
    const CSV saved = record;
    struct CCase {
        uint8_t heading, rowHeading;
        bool autoCell;
        int64_t lines;
        int32_t columns;
    };
    for (const CCase& c : {CCase{0, 0, true, 0, 0}, CCase{1, 2, false, 1, 2}, CCase{200, 9, true, 4, 3}}) {
        SCOPED_TRACE(int(c.heading));
        record.m_nHeading = c.heading;
        record.m_nRowHeading = c.rowHeading;
        OVTakeCsvModeDefaults(core, c.autoCell);
        EXPECT_EQ(core.m_nHeadingLines, c.lines);
        EXPECT_EQ(core.m_nHeadingColumns, c.columns);
        EXPECT_EQ(core.m_nFrozenLines, c.lines);
        EXPECT_EQ(core.m_nFrozenColumns, c.columns);
        EXPECT_EQ(core.m_bCsvCellMode != 0, c.autoCell);
    }
    record = saved;
    core.ChangeCsvMode(0);
    OVTakeCsvModeDefaults(core, true);
    EXPECT_EQ(core.m_nHeadingLines, 0);
    EXPECT_EQ(core.m_nHeadingColumns, 0);
    EXPECT_EQ(core.m_bCsvCellMode, 0);
    EXPECT_FALSE(doc->IsEdited());
    doc->Close();
}

/// Records the failures the document tells.
struct CToldPrompt : IDocPrompt {
    std::vector<uint32_t> told;
    void ShowErrorCode(int32_t status, int32_t, uint32_t) override { told.push_back(uint32_t(status)); }
};

/// The user's Stop arriving from elsewhere while the layout reports its progress.
struct CStopWhileLaying : CDocProgress {
    CBasicDoc* doc = nullptr;
    int reports = 0;
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        if (reports++ == 0)
            doc->RequestStopReading();
        return CDocProgress::ReportPos(pos, total, usePart);
    }
};

std::vector<std::u16string> LinesOf(CBasicDoc& doc)
{
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        lines.push_back(std::u16string(doc.GetLineText(y)));
    return lines;
}

/// More records than the layout checks for a stop at a time, one holding a quoted line break.
std::string RecordsWithABreak()
{
    std::string bytes = "a,b\n\"x\ny\",2\n";
    for (int i = 0; i < 250000; ++i)
        bytes += std::to_string(i) + "," + std::to_string(i * 7) + "\n";
    return bytes;
}

// Stop on the reading row reaches the layout that ends the open, asked before it starts or
// while it runs: the document has no mode and the lines as read, unedited; the stop is
// spent, so the next read of the file reads it whole.
TEST_F(CsvOpenTest, StopDuringTheLayoutLeavesTheLinesAsReadAndTheNextReadWhole)
{
    const std::string bytes = RecordsWithABreak();
    const std::string path = m_folder.Write("stop.csv", bytes);
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during ? "during the layout" : "before the layout");
        std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
        CBasicDoc& core = *doc->CoreDocument();
        ASSERT_EQ(core.OpenFile(Utf8ToU16(path).c_str(), OVAutoDetectCodePage, 2, 0, ~uint64_t(0)),
                  int64_t(bytes.size()));
        const std::vector<std::u16string> read = LinesOf(core);
        CStopWhileLaying progress;
        progress.doc = &core;
        CDocProgress* const user = core.m_pProgress;
        core.m_pProgress = &progress;
        if (!during)
            core.RequestStopReading();
        EXPECT_EQ(OVDetectCsvModeAtOpen(core), 0);
        core.m_pProgress = user;
        if (during) {
            EXPECT_GT(progress.reports, 0) << "the layout reported its progress";
        }
        EXPECT_EQ(core.m_nCsvMode, 0);
        EXPECT_EQ(LinesOf(core), read) << "every line whole, none joined";
        EXPECT_EQ(core.m_bModified, 0);
        EXPECT_TRUE(core.IsUndoEmpty());
        EXPECT_TRUE(core.IsRedoEmpty());
        EXPECT_EQ(core.OpenFile(Utf8ToU16(path).c_str(), OVAutoDetectCodePage, 2, 0, ~uint64_t(0)),
                  int64_t(bytes.size()))
            << "no stop is left for the next read";
        EXPECT_EQ(OVDetectCsvModeAtOpen(core), 1);
        EXPECT_EQ(core.GetLogicalLines(), int64_t(read.size()) - 1) << "the quoted break joins its record";
        doc->Close();
    }
}

// A file whose lines are read in place and that changes under the editor is not laid out
// from: the open's layout and a mode switch both fail in words, the lines stay as read.
TEST_F(CsvOpenTest, AFileChangedUnderTheEditorIsNotLaidOut)
{
    std::u16string text = u"a,b\n\"x\ny\",2\n";
    for (int i = 0; i < 300; ++i)
        text += Utf8ToU16(std::to_string(i) + "," + std::to_string(i * 7) + "\n");
    enum class EPass { Layout, QuickTry, Switch };
    for (const EPass pass : {EPass::Layout, EPass::QuickTry, EPass::Switch}) {
        SCOPED_TRACE(pass == EPass::Layout ? "the layout at open" : pass == EPass::QuickTry ? "the quick try" : "a mode switch");
        std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
        CBasicDoc& core = *doc->CoreDocument();
        core.m_aLines.SetCount(0);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(core, EDocStorage::Utf8File, text, file));
        ASSERT_NE(core.m_File.m_bFileBased & 1, 0) << "lines read in place";
        const std::vector<std::u16string> read = LinesOf(core);
        CToldPrompt prompt;
        IDocPrompt* const user = core.m_pPrompt;
        core.m_pPrompt = &prompt;
        const timespec times[2] = {{1, 0}, {1, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, U16ToUtf8(file->Path()).c_str(), times, 0), 0);
        if (pass == EPass::Layout) {
            EXPECT_EQ(OVDetectCsvModeAtOpen(core), 0);
            EXPECT_EQ(prompt.told, std::vector<uint32_t>{0x8007001Eu}) << "told in words by the prompt";
        } else if (pass == EPass::QuickTry) {
            EXPECT_FALSE(doc->PrepareColumnsStep()) << "no job detects on the changed file";
            EXPECT_EQ(prompt.told, std::vector<uint32_t>{0x8007001Eu}) << "told in words by the prompt";
        } else {
            EXPECT_EQ(uint32_t(OVSwitchCsvMode(core, 1)), 0x8007001Eu);
        }
        core.m_pPrompt = user;
        EXPECT_EQ(core.m_nCsvMode, 0);
        EXPECT_EQ(LinesOf(core), read) << "no line joined, no zeros";
        EXPECT_EQ(core.m_bModified, 0);
        EXPECT_TRUE(core.IsUndoEmpty());
        doc->Close();
    }
}

/// A progress whose first report waits until the test let it go (the user's Stop is given
/// meanwhile on the main thread).
struct CHeldProgress : CDocProgress {
    std::mutex mutex;
    std::condition_variable changed;
    bool reported = false, released = false;
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        {
            std::unique_lock lock(mutex);
            if (!reported) {
                reported = true;
                changed.notify_all();
                changed.wait(lock, [this] { return released; });
            }
        }
        return CDocProgress::ReportPos(pos, total, usePart);
    }
};

// The column step of an open runs as one job on the document's work queue, the document
// busy meanwhile; Stop given while its layout runs, or before the job began, opens the file
// as plain text with every line as read, unedited; the stop is spent, so a read again lays
// the file out whole.
TEST_F(CsvOpenTest, StopDuringTheColumnStepOpensThePlainTextAndIsSpent)
{
    const std::string bytes = RecordsWithABreak();
    const std::string path = m_folder.Write("job.csv", bytes);
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "before the job" : "during the layout");
        std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
        std::string error;
        ASSERT_TRUE(doc->Open(path, OVAutoDetectCodePage, error)) << error;
        CBasicDoc& core = *doc->CoreDocument();
        const std::vector<std::u16string> read = LinesOf(core);
        CHeldProgress held;
        CDocProgress* const user = core.m_pProgress;
        if (!before)
            core.m_pProgress = &held;
        ASSERT_TRUE(doc->PrepareColumnsStep());
        // Before: work queued ahead holds the queue until the Stop was given.
        if (before)
            doc->CoreOwner()->RunCoreWork(
                [&held](CDocumentRecord&) {
                    std::unique_lock lock(held.mutex);
                    held.changed.wait(lock, [&] { return held.released; });
                },
                nullptr);
        std::optional<uint8_t> found;
        doc->LayOutColumnsAtOpen([&found](bool, uint8_t mode) { found = mode; });
        EXPECT_TRUE(doc->Reading() && doc->Working());
        EXPECT_EQ(doc->Save(error), false) << "no save while the job runs";
        if (before) {
            doc->StopReading();
            std::lock_guard lock(held.mutex);
            held.released = true;
            held.changed.notify_all();
        } else {
            std::unique_lock lock(held.mutex);
            held.changed.wait(lock, [&] { return held.reported; });
            lock.unlock();
            doc->StopReading();  // the user's Stop, on the main thread
            lock.lock();
            held.released = true;
            held.changed.notify_all();
        }
        ASSERT_TRUE(m_loop.RunUntil([&] { return found.has_value(); }));
        core.m_pProgress = user;
        EXPECT_EQ(*found, 0);
        EXPECT_FALSE(doc->Reading());
        EXPECT_FALSE(doc->CoreOwner()->m_progress.m_bCancel.load()) << "the document's progress is not left stopped";
        EXPECT_EQ(core.m_nCsvMode, 0);
        EXPECT_EQ(LinesOf(core), read) << "every line whole, none joined";
        EXPECT_FALSE(doc->IsEdited());
        EXPECT_TRUE(core.IsUndoEmpty());
        ASSERT_TRUE(doc->Open(path, OVAutoDetectCodePage, error)) << error;
        ASSERT_TRUE(doc->PrepareColumnsStep());
        found.reset();
        doc->LayOutColumnsAtOpen([&found](bool, uint8_t mode) { found = mode; });
        ASSERT_TRUE(m_loop.RunUntil([&] { return found.has_value(); }));
        EXPECT_EQ(*found, 1) << "no stop is left for the read again";
        EXPECT_EQ(core.GetLogicalLines(), int64_t(read.size()) - 1) << "the quoted break joins its record";
        EXPECT_FALSE(doc->IsEdited());
        doc->Close();
    }
}

}  // namespace

namespace {

// The open of a CSV whose quoted cells hold line breaks lays its records out in slices on the
// worker pool once it has many lines: the text, the positions, the unedited flag, the empty
// history and the saved bytes are those of the open on one worker.
TEST_F(CsvOpenTest, RecordsOverLinesLaidOutInSlicesAtOpenGiveTheOneWorkerOpen)
{
    std::string bytes = "id,name,note\n";
    for (int r = 0; r < 600; ++r) {
        bytes += std::to_string(r) + ",n" + std::to_string(r % 7) + ",";
        bytes += r % 3 == 0 ? "\"two\nlines\"" : (r % 5 == 0 ? "\"a,\"\"b\"\"\r\nc\"" : "plain");
        bytes += r % 4 == 0 ? "\r\n" : "\n";
    }
    const std::string path = m_folder.Write("slices.csv", bytes);
    struct CSeen {
        uint8_t mode = 0;
        std::u16string text;
        int64_t lines = 0;
        std::vector<int32_t> positions;
        bool edited = true, undoEmpty = false;
        std::string saved;
    };
    const auto open = [&](int threads) {
        CSepMaxThreads most(threads);
        std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
        std::string error;
        EXPECT_TRUE(doc->Open(path, OVAutoDetectCodePage, error)) << error;
        CBasicDoc& core = *doc->CoreDocument();
        core.m_nSepThreadLines = 16;
        CSeen seen;
        if (doc->PrepareColumnsStep()) {
            std::optional<uint8_t> found;
            doc->LayOutColumnsAtOpen([&found](bool, uint8_t mode) { found = mode; });
            EXPECT_TRUE(m_loop.RunUntil([&] { return found.has_value(); }));
            seen.mode = found.value_or(0);
        }
        seen.text = core.GetText();
        seen.lines = core.GetLogicalLines();
        seen.positions = core.m_anSepPos;
        seen.edited = doc->IsEdited();
        seen.undoEmpty = core.IsUndoEmpty() && core.IsRedoEmpty();
        const std::string copy = m_folder.Path("saved-" + std::to_string(threads) + ".csv");
        EXPECT_TRUE(doc->SaveCopy(copy, doc->CodePage(), doc->Signature(), 0, error)) << error;
        seen.saved = CAppTestHome::Read(copy);
        doc->Close();
        return seen;
    };
    const CSeen one = open(1);
    ASSERT_EQ(one.mode, 1);
    EXPECT_EQ(one.lines, 602) << "every record one line";
    const int64_t passes = SepSlicePassesForTest();
    const CSeen many = open(15);
    EXPECT_GT(SepSlicePassesForTest(), passes) << "the slices road ran";
    EXPECT_EQ(many.mode, one.mode);
    EXPECT_TRUE(many.text == one.text);
    EXPECT_EQ(many.lines, one.lines);
    EXPECT_EQ(many.positions, one.positions);
    EXPECT_FALSE(many.edited);
    EXPECT_TRUE(many.undoEmpty);
    EXPECT_EQ(many.saved, bytes) << "the text is the file's";
    EXPECT_EQ(one.saved, bytes);
}

}  // namespace
