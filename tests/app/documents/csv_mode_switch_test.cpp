// The separated-values mode switch of a document read from a file: line breaks inside quoted
// cells survive every switch (they become real line breaks out of the mode and are joined
// again in it), a Stop leaves the mode, the widths and the text as they were, and modes the
// table does not hold are refused with nothing changed.

#include "app/documents/csv_mode_switch.h"
#include "app/documents/document.h"
#include "app/documents/encodings.h"

#include "app/settings/config/config_files.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A progress whose every report answers Stop, as the user's click in the progress area.
class CStoppingProgress final : public CDocProgress {
public:
    void Begin(unsigned, const char16_t*, bool, bool, bool) override { m_bCancel = true; }
    bool Step() override { return false; }
    bool CheckCancel() override { return false; }
    bool ReportPos(int64_t, int64_t, bool) override { return false; }
};

class CsvModeSwitchTest : public testing::Test {
protected:
    void SetUp() override
    {
        StartCoreOnce();
        ASSERT_GE(g_SVArray.size(), 2u) << "comma and tab modes";
        // The switch starts from plain text: the open detects no mode.
        CConfigCore config;
        bool own = false;
        OVLoadConfiguration(u"Text", config, own);
        config.m_CustomizeInfo.m_byteDetectSV = 0;
        ASSERT_TRUE(OVSaveConfiguration(config, own));
    }
    CBasicDoc& Open(const std::string& bytes)
    {
        m_doc = COVDocument::NewUntitled();
        std::string error;
        EXPECT_TRUE(m_doc->Open(m_folder.Write("table.csv", bytes), OVAutoDetectCodePage, error)) << error;
        return *m_doc->CoreDocument();
    }
    static std::string Text(CBasicDoc& doc) { return U16ToUtf8(doc.GetText()); }
    /// An edit at the start of the document, so that the undo list holds a step.
    static void Type(CBasicDoc& doc, const std::u16string& text)
    {
        CPointU at{0, 0};
        CDocCore::CInsertOptions options;
        options.m_pEnd = text.data() + text.size();
        doc.GetEditState().m_bNewUndoGroup = true;
        ASSERT_EQ(doc.InsertStringLogical(at, text.c_str(), false, false, false, 0, 0, options), ov::S_OK);
    }
    static bool UndoRedo(CBasicDoc& doc, bool redo)
    {
        CPointU caret, selStart, selEnd;
        bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
        std::vector<CSel>* sels = nullptr;
        doc.GetEditState().m_bNewUndoGroup = true;
        const bool done = doc.UndoRedo(caret, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30,
                                       f31, cell);
        delete sels;
        return done;
    }
    static int64_t UndoSteps(CBasicDoc& doc) { return doc.GetUndoGroupCount(false, INT64_MAX); }

    CAppTestHome m_home;
    CTestMainLoop m_loop;
    CTestFolder m_folder;
    std::shared_ptr<COVDocument> m_doc;
};

TEST_F(CsvModeSwitchTest, LineBreaksInsideQuotesSurviveEverySwitch)
{
    // Three records; the second and third hold line breaks inside quotes.
    const std::string bytes = "a,b\n\"x\ny\",2\n3,\"p\nq\nr\"\n";
    struct CStep {
        int64_t mode;
        int64_t lines;  // the document's lines after the switch (the last one empty)
    };
    const std::vector<std::vector<CStep>> runs = {
        {{1, 4}, {0, 7}, {1, 4}},
        {{1, 4}, {2, 7}, {1, 4}, {0, 7}},
        {{2, 7}, {1, 4}, {2, 7}},
    };
    for (const std::vector<CStep>& run : runs) {
        CBasicDoc& doc = Open(bytes);
        ASSERT_EQ(doc.m_nCsvMode, 0) << "a CSV file opens as plain text";
        for (const CStep& step : run) {
            SCOPED_TRACE("mode " + std::to_string(step.mode));
            ASSERT_EQ(OVSwitchCsvMode(doc, step.mode), ov::S_OK);
            EXPECT_EQ(doc.m_nCsvMode, step.mode);
            EXPECT_EQ(Text(doc), bytes) << "the same bytes in every mode";
            EXPECT_EQ(doc.GetLogicalLines(), step.lines);
            EXPECT_EQ(doc.m_anSepPos.empty(), step.mode == 0);
        }
    }
}

TEST_F(CsvModeSwitchTest, AStopLeavesModeWidthsAndTextAsBefore)
{
    std::string bytes;
    // Enough lines that the layout reports its progress.
    for (int i = 0; i < 250000; ++i)
        bytes += "k" + std::to_string(i) + ",\"v\",w\n";
    CBasicDoc& doc = Open(bytes);
    struct CCase {
        const char* name;
        int64_t from;
        int64_t to;
    };
    for (const CCase c : {CCase{"plain_to_comma", 0, 1}, CCase{"comma_to_tab", 1, 2}, CCase{"tab_to_comma", 2, 1}}) {
        SCOPED_TRACE(c.name);
        doc.m_pProgress = nullptr;
        ASSERT_NE(OVSwitchCsvMode(doc, c.from), ov::E_ABORT);
        ASSERT_EQ(doc.m_nCsvMode, c.from);
        if (c.from != 0)
            doc.m_anSepPos.back() += 17;  // a width the user set
        const std::vector<int32_t> widths = doc.m_anSepPos;
        const uint32_t revision = doc.m_nRevision;
        const uint8_t modified = doc.m_bModified;
        CStoppingProgress stop;
        doc.m_pProgress = &stop;
        EXPECT_EQ(OVSwitchCsvMode(doc, c.to), ov::E_ABORT);
        doc.m_pProgress = nullptr;
        EXPECT_EQ(doc.m_nCsvMode, c.from);
        EXPECT_EQ(doc.m_anSepPos, widths);
        EXPECT_EQ(doc.m_nRevision, revision);
        EXPECT_EQ(doc.m_bModified, modified);
        EXPECT_EQ(doc.GetLogicalLines(), 250001);
    }
    EXPECT_EQ(Text(doc), bytes);
}

TEST_F(CsvModeSwitchTest, AStopAfterTheSplitJoinsTheRecordsAgain)
{
    // Every record holds a line break inside quotes: leaving comma mode splits each into
    // two lines before the tab layout starts, and the Stop comes in that layout.
    constexpr int64_t Records = 125000;
    std::string bytes;
    for (int64_t i = 0; i < Records; ++i)
        bytes += "k" + std::to_string(i) + ",\"v\nw\",x\n";
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "with an earlier edit" : "with no history");
        CBasicDoc& doc = Open(bytes);
        doc.m_pProgress = nullptr;
        ASSERT_EQ(OVSwitchCsvMode(doc, 1), ov::S_OK);
        ASSERT_EQ(doc.GetLogicalLines(), Records + 1) << "one line a record in comma mode";
        if (history)
            Type(doc, u"z");
        doc.m_anSepPos.back() += 17;  // a width the user set
        const std::string text = Text(doc);
        const std::vector<int32_t> widths = doc.m_anSepPos;
        const int64_t steps = UndoSteps(doc);
        const size_t records = doc.m_UndoList.Size();
        const uint8_t modified = doc.m_bModified;
        ASSERT_EQ(steps, history ? 1 : 0);
        CStoppingProgress stop;
        doc.m_pProgress = &stop;
        EXPECT_EQ(OVSwitchCsvMode(doc, 2), ov::E_ABORT);
        doc.m_pProgress = nullptr;
        EXPECT_EQ(doc.m_nCsvMode, 1);
        EXPECT_EQ(doc.GetLogicalLines(), Records + 1) << "the records are joined again";
        EXPECT_EQ(Text(doc), text);
        EXPECT_EQ(doc.m_anSepPos, widths);
        EXPECT_EQ(UndoSteps(doc), steps);
        EXPECT_EQ(doc.m_UndoList.Size(), records);
        EXPECT_EQ(doc.m_bModified, modified);
        if (history) {
            // The earlier edit is still the one step Undo offers, and it undoes cleanly.
            ASSERT_TRUE(UndoRedo(doc, false));
            EXPECT_EQ(Text(doc), bytes);
            EXPECT_EQ(doc.GetLogicalLines(), Records + 1);
        }
    }
}

TEST_F(CsvModeSwitchTest, LeavingAJoiningModeIsOneUndoStepWhenTheHistoryHoldsSteps)
{
    const std::string bytes = "a,b\n\"x\ny\",2\n3,\"p\nq\nr\"\n";
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "with an earlier edit" : "with no history");
        CBasicDoc& doc = Open(bytes);
        ASSERT_EQ(OVSwitchCsvMode(doc, 1), ov::S_OK);
        if (history)
            Type(doc, u"z");
        const std::string text = Text(doc);
        const int64_t steps = UndoSteps(doc);
        const uint8_t modified = doc.m_bModified;
        ASSERT_EQ(OVSwitchCsvMode(doc, 0), ov::S_OK);
        EXPECT_EQ(Text(doc), text);
        EXPECT_EQ(doc.GetLogicalLines(), 7);
        EXPECT_EQ(UndoSteps(doc), steps + (history ? 1 : 0)) << "the split is one step, or none with no history";
        if (!history) {
            EXPECT_EQ(doc.m_bModified, modified) << "the same bytes leave the document unmodified";
            continue;
        }
        ASSERT_TRUE(UndoRedo(doc, false));
        EXPECT_EQ(Text(doc), text);
        EXPECT_EQ(doc.GetLogicalLines(), 4) << "Undo joins the records again";
        ASSERT_TRUE(UndoRedo(doc, true));
        EXPECT_EQ(Text(doc), text);
        EXPECT_EQ(doc.GetLogicalLines(), 7);
        ASSERT_TRUE(UndoRedo(doc, false));
        ASSERT_TRUE(UndoRedo(doc, false));
        EXPECT_EQ(Text(doc), bytes) << "then the earlier edit";
    }
}

TEST_F(CsvModeSwitchTest, ModesTheTableDoesNotHoldChangeNothing)
{
    CBasicDoc& doc = Open("a,b\n1,2\n");
    ASSERT_EQ(OVSwitchCsvMode(doc, 1), ov::S_OK);
    const std::vector<int32_t> widths = doc.m_anSepPos;
    for (const int64_t mode : {int64_t(-1), int64_t(g_SVArray.size()) + 1, int64_t(256), INT64_MAX})
        EXPECT_EQ(OVSwitchCsvMode(doc, mode), ov::E_INVALIDARG) << mode;
    EXPECT_EQ(OVSwitchCsvMode(doc, 1), ov::S_FALSE) << "already in the mode";
    EXPECT_EQ(doc.m_nCsvMode, 1);
    EXPECT_EQ(doc.m_anSepPos, widths);
    EXPECT_EQ(Text(doc), "a,b\n1,2\n");
}

}  // namespace
