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
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <string>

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
        ASSERT_TRUE(doc->Open(path, OVAutoDetectCodePage, error)) << error;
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

// The mode's heading lines and heading columns come with it, held within the lines and
// columns there are; no mode has none; cell mode follows the option.
TEST_F(CsvOpenTest, AModeGivesItsHeadingsAndCellModeFollowsTheOption)
{
    const std::string path = m_folder.Write("h.csv", "a,b,c\n1,2,3\n4,5,6\n");
    std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
    std::string error;
    ASSERT_TRUE(doc->Open(path, OVAutoDetectCodePage, error)) << error;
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

}  // namespace
