// The change marks of the margin after Ctrl+Z in a document window under Xvfb, with real
// keys, on a file held in memory and on one large enough to be read in place: a letter typed
// and taken back leaves no mark and the document unmodified; a letter typed, the document
// saved (Ctrl+S in memory; Save As for the file read in place, whose own file is never
// written over) and the letter taken back shows the unsaved mark on that line alone and the
// document modified. Both storages show the same marks after every step. Sort A to Z marks
// the sorted lines changed on both storages, and Ctrl+Z takes the marks off again.

#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/options.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

class ChangeMarksWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("ChangeMarks", "marks"); }

    /// Opens original read in place (inPlace) or held in memory and waits until it is read;
    /// 0 when it did not end so.
    uint64_t OpenStored(bool inPlace, const std::string& original);
    /// Closes the document as unchanged and waits until it is gone.
    static void CloseUnchanged(uint64_t id)
    {
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
        SpinUntil([&] { return OVDocumentOf(id) == nullptr; });
    }
};

/// Four short lines, then copies of line up to the size from which the editor reads a file
/// in place when it may.
std::string FourLinesThenMany(const char* four, const char* line)
{
    std::string text = four;
    while (text.size() < (3u << 20) / 2)
        text += line;
    return text;
}

/// Files opened while it lives have their lines read in place (every file counts as large);
/// the settings are given back however the test ends.
class CReadInPlace {
public:
    CReadInPlace()
    {
        g_bUseTempFileRead = true;
        OVSetOptionInt("TempFileSize", 1);
    }
    ~CReadInPlace()
    {
        OVRemoveOption("TempFileSize");
        g_bUseTempFileRead = m_was;
    }
    CReadInPlace(const CReadInPlace&) = delete;
    CReadInPlace& operator=(const CReadInPlace&) = delete;

private:
    bool m_was = g_bUseTempFileRead;
};

uint64_t ChangeMarksWindowTest::OpenStored(bool inPlace, const std::string& original)
{
    std::optional<CReadInPlace> reading;
    if (inPlace)
        reading.emplace();
    const uint64_t id = Open(inPlace ? "large.txt" : "small.txt", original);
    if (!id || !SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }, 60))
        return 0;
    reading.reset();
    EXPECT_EQ(OVDocumentOf(id)->DiskMode(), inPlace);
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->ReadsLinesInPlace(), inPlace);
    return id;
}

/// The margin's marks of the first four lines ('.' none, 'C' changed since the save, 'b'
/// changed before it), '+' when a line after them shows one, and the modified flag.
std::string Marks(uint64_t id)
{
    const CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    std::string out;
    bool later = false;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const uint32_t color = doc.GetLineRevisionColor(y);
        if (y >= 4) {
            later = later || color != 0;
            continue;
        }
        out += color == 0 ? '.' : doc.GetLineRevision(y) == RevisionModified ? 'C' : 'b';
    }
    return out + (later ? "+" : "") + (doc.m_bModified ? " modified" : " saved");
}

/// The first four lines of the document, one after the other with "|" between.
std::string Head(uint64_t id)
{
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    std::string out;
    for (int64_t y = 0; y < 4 && y < doc.GetLineCount(); ++y)
        out += U16ToUtf8(doc.GetLineText(y)) + "|";
    return out;
}

TEST_F(ChangeMarksWindowTest, CtrlZGivesTheMarksOfTheDocumentInMemoryBackOnAFileReadInPlace)
{
    const std::string original = FourLinesThenMany("alpha\nbeta\ngamma\ndelta\n", "an ordinary line of the file\n");
    std::vector<std::vector<std::string>> seen(2);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "read in place" : "in memory");
        const uint64_t id = OpenStored(inPlace, original);
        ASSERT_NE(id, 0u);
        OvEditorView* pane = OVDocumentPanes(id).front();
        std::vector<std::string>& marks = seen[inPlace ? 1 : 0];
        // A letter typed on the second line and taken back.
        OVSetCaretLogical(pane, 0, 1, false);
        ASSERT_TRUE(Keys(id, {"z"}));
        ASSERT_TRUE(SpinUntil([&] { return Head(id) == "alpha|zbeta|gamma|delta|"; })) << Head(id);
        marks.push_back(Marks(id));
        ASSERT_TRUE(Keys(id, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return Head(id) == "alpha|beta|gamma|delta|"; })) << Head(id);
        marks.push_back(Marks(id));
        EXPECT_EQ(marks.back(), ".... saved") << "no mark after the Undo";
        // A letter typed on the third line, the document saved, the letter taken back.
        OVSetCaretLogical(pane, 0, 2, false);
        ASSERT_TRUE(Keys(id, {"y"}));
        ASSERT_TRUE(SpinUntil([&] { return Head(id) == "alpha|beta|ygamma|delta|"; })) << Head(id);
        marks.push_back(Marks(id));
        if (!inPlace) {
            ASSERT_TRUE(Keys(id, {"ctrl+s"}));
        } else {
            std::string error;
            ASSERT_TRUE(OVSaveDocumentAs(id, (m_folder / "saved.txt").string(), 65001, false, 0, error)) << error;
        }
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->CoreDocument()->m_bModified; }));
        marks.push_back(Marks(id));
        ASSERT_TRUE(Keys(id, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return Head(id) == "alpha|beta|gamma|delta|"; })) << Head(id);
        marks.push_back(Marks(id));
        EXPECT_EQ(marks.back(), "..C. modified") << "the line taken back differs from the file saved";
        CloseUnchanged(id);
    }
    EXPECT_EQ(seen[1], seen[0]) << "read in place as in memory";
}

TEST_F(ChangeMarksWindowTest, SortMarksTheSortedLinesOnAFileReadInPlaceAsInMemory)
{
    // The four short lines come first once sorted, the many long ones after them.
    const std::string original = FourLinesThenMany("delta\nbeta\ngamma\nalpha\n", "the ordinary line of the file\n");
    std::vector<std::vector<std::string>> seen(2);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "read in place" : "in memory");
        const uint64_t id = OpenStored(inPlace, original);
        ASSERT_NE(id, 0u);
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
        std::vector<std::string>& marks = seen[inPlace ? 1 : 0];
        marks.push_back(Marks(id));
        EXPECT_EQ(marks.back(), ".... saved");
        ASSERT_TRUE(Activate("sortLines", 1)) << "Sort > Sort A to Z";
        ASSERT_TRUE(SpinUntil([&] { return Head(id) == "alpha|beta|delta|gamma|"; })) << Head(id);
        marks.push_back(Marks(id));
        EXPECT_EQ(marks.back(), "CCCC+ modified") << "every sorted line shows the unsaved mark";
        ASSERT_TRUE(Keys(id, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return Head(id) == "delta|beta|gamma|alpha|"; })) << Head(id);
        marks.push_back(Marks(id));
        EXPECT_EQ(marks.back(), ".... saved") << "no mark after the Undo";
        ASSERT_TRUE(Keys(id, {"ctrl+y"}));
        ASSERT_TRUE(SpinUntil([&] { return Head(id) == "alpha|beta|delta|gamma|"; })) << Head(id);
        marks.push_back(Marks(id));
        CloseUnchanged(id);
    }
    EXPECT_EQ(seen[1], seen[0]) << "read in place as in memory";
}

}  // namespace
