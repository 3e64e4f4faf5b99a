// The status fields and the character checks over a file read in place that another
// program changed on disk (cut to half, cut to nothing, rewritten with other bytes): a
// count that cannot read its lines shows no value rather than a count of what it could
// read, and the check before saving fails rather than report a clean document.
#include "core/document/read/read_workers.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/doc_storage.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

/// Reads lines in place while it lives, however the test ends.
struct CReadInPlace {
    const bool keep = g_bUseTempFileRead;
    CReadInPlace() { g_bUseTempFileRead = true; }
    ~CReadInPlace() { g_bUseTempFileRead = keep; }
    CReadInPlace(const CReadInPlace&) = delete;
    CReadInPlace& operator=(const CReadInPlace&) = delete;
};

struct CEncodingRow {
    const char* name;
    uint32_t codePage;
    std::string (*bytes)(const std::u16string&);
};

struct CChange {
    const char* name;
    int kind;  // 0 half, 1 nothing, 2 other bytes of the same size
};

void ChangeFile(const CTempTestFile& file, size_t size, int kind)
{
    const std::string path(file.m_path.begin(), file.m_path.end());
    if (kind == 2) {
        std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out << std::string(size, 'z');
    } else {
        ASSERT_EQ(::truncate(path.c_str(), kind == 0 ? off_t(size / 2) : 0), 0);
    }
}

std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

const CEncodingRow Encodings[] = {
    {"UTF-8", 65001, [](const std::u16string& t) { return ToUtf8Bytes(t); }},
    {"UTF-16 LE", 65537, [](const std::u16string& t) { return ToUtf16LeBytes(t); }},
};
const CChange Changes[] = {{"cut to half", 0}, {"cut to nothing", 1}, {"other bytes", 2}};

/// Opens the file into doc read in place in the code page, laid out.
void OpenInPlace(CPaneDoc& doc, const CTempTestFile& file, uint32_t codePage, size_t size)
{
    doc.NewDocument(2);
    ASSERT_EQ(doc.OpenFile(file.Path(), codePage, 1, 0, ~uint64_t(0)), int64_t(size));
    ASSERT_TRUE(doc.ReadsLinesInPlace());
    doc.ReCalcPos(true, 0, -1, false);
}

}  // namespace

// A selection over lines that can no longer be read: the position (whose caret line cannot be
// measured) and the words field show no number (as the characters field does), never the words of the lines that happened to be readable; the
// sum and average show their blank value.
TEST(BasicViewStatusChangedFile, CountsOverLinesThatCannotBeReadShowNoValue)
{
    CReadInPlace inPlace;
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text += u"word " + std::u16string(1, char16_t(u'a' + i % 26)) + u" 12 caf\u00E9\n";
    for (const CEncodingRow& enc : Encodings) {
        const std::string bytes = enc.bytes(text);
        for (const CChange& change : Changes) {
            SCOPED_TRACE(std::string(enc.name) + ", " + change.name);
            CTempTestFile file(bytes);
            CPaneDoc doc;
            ASSERT_NO_FATAL_FAILURE(OpenInPlace(doc, file, enc.codePage, bytes.size()));
            CTestPaneView pane(doc);
            pane.view.JumpLogical(CPointU{3, 150}, false, true, -1);
            pane.data().m_bSel = 1;
            pane.data().m_ptSelStart = CPointU{0, 20};
            pane.data().m_ptSelEnd = CPointU{3, 150};
            CCustomizeInfo& props = doc.Config().m_CustomizeInfo;
            std::u16string field;
            for (uint8_t mode : {1, 2, 3}) {
                props.m_bShowLogicalLine = mode;
                ASSERT_TRUE(pane.view.GetStatusText(2, field, false));
                EXPECT_EQ(Narrow(field), "Ln 151, Col 4") << "position before the change, mode " << int(mode);
            }
            ChangeFile(file, bytes.size(), change.kind);
            // The caret line can no longer be measured: the position shows nothing, never
            // a column counted from what could be read.
            for (uint8_t mode : {1, 2, 3}) {
                props.m_bShowLogicalLine = mode;
                ASSERT_TRUE(pane.view.GetStatusText(2, field, false));
                EXPECT_EQ(Narrow(field), "") << "position, mode " << int(mode);
            }
            ASSERT_TRUE(pane.view.GetStatusText(10, field, true));
            EXPECT_EQ(Narrow(field), "") << "words";
            ASSERT_TRUE(pane.view.GetStatusText(9, field, true));
            EXPECT_EQ(Narrow(field), "") << "characters";
            ASSERT_TRUE(pane.view.GetStatusText(14, field, true));
            EXPECT_EQ(Narrow(field), "Sum:  ");
            ASSERT_TRUE(pane.view.GetStatusText(13, field, true));
            EXPECT_EQ(Narrow(field), "Average:  ");
            EXPECT_LT(pane.view.CountSelectedWords(), 0);
        }
    }
}

// The fields that read at most the caret's character or no line at all over a file read in
// place changed on disk: the character code shows no code rather than one of other bytes; the
// columns and the bookmarks, which read no line, stay what they were.
TEST(BasicViewStatusChangedFile, TheCharacterCodeShowsNoCodeAndTheCountsOfNoLineStay)
{
    CReadInPlace inPlace;
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text += u"caf\u00E9 " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\n";
    for (const CEncodingRow& enc : Encodings) {
        const std::string bytes = enc.bytes(text);
        for (const CChange& change : Changes) {
            SCOPED_TRACE(std::string(enc.name) + ", " + change.name);
            CTempTestFile file(bytes);
            CPaneDoc doc;
            ASSERT_NO_FATAL_FAILURE(OpenInPlace(doc, file, enc.codePage, bytes.size()));
            doc.BookmarkToggle(3, 1);
            doc.BookmarkToggle(150, 1);
            CTestPaneView pane(doc);
            pane.view.JumpLogical(CPointU{3, 150}, false, true, -1);
            std::u16string field;
            ASSERT_TRUE(pane.view.GetStatusText(3, field, false));
            const std::string before = Narrow(field);
            EXPECT_NE(before.find("U+00E9"), std::string::npos) << before;
            ASSERT_TRUE(pane.view.GetStatusText(12, field, false));
            EXPECT_EQ(Narrow(field), "Columns: 0 of 0");
            ASSERT_TRUE(pane.view.GetStatusText(17, field, false));
            EXPECT_EQ(Narrow(field), "Bookmarks: 2");
            ChangeFile(file, bytes.size(), change.kind);
            ASSERT_TRUE(pane.view.GetStatusText(3, field, false));
            EXPECT_TRUE(field.empty() || Narrow(field) == before) << "before " << before << ", now " << Narrow(field);
            EXPECT_EQ(Narrow(field).find("U+007A"), std::string::npos) << "never the code of the bytes written over it";
            ASSERT_TRUE(pane.view.GetStatusText(12, field, false));
            EXPECT_EQ(Narrow(field), "Columns: 0 of 0");
            ASSERT_TRUE(pane.view.GetStatusText(17, field, false));
            EXPECT_EQ(Narrow(field), "Bookmarks: 2");
        }
    }
}

// The check before saving over a file changed on disk fails (a negative answer) instead of
// answering that no checked character was found; the position and kind stay as they were.
TEST(BasicViewStatusChangedFile, CharacterChecksOverLinesThatCannotBeReadFail)
{
    CReadInPlace inPlace;
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text += u"clean line " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\n";
    for (const CEncodingRow& enc : Encodings) {
        const std::string bytes = enc.bytes(text);
        for (const CChange& change : Changes) {
            SCOPED_TRACE(std::string(enc.name) + ", " + change.name);
            CTempTestFile file(bytes);
            CPaneDoc doc;
            doc.NewDocument(2);
            doc.Config().m_CustomizeInfo.m_byteCharCheck = 0x02 | 0x04 | 0x08;
            ASSERT_EQ(doc.OpenFile(file.Path(), enc.codePage, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
            ASSERT_TRUE(doc.ReadsLinesInPlace());
            CPointU pos{-7, -7};
            uint8_t kind = 99;
            ASSERT_EQ(doc.FindCheckedChar(pos, kind, 0), 0) << "the file as read is clean";
            ChangeFile(file, bytes.size(), change.kind);
            EXPECT_LT(doc.FindCheckedChar(pos, kind, 0), 0);
            EXPECT_EQ(pos.x, -7);
            EXPECT_EQ(pos.y, -7);
            EXPECT_EQ(kind, 99);
        }
    }
}
