// The whole-document cell and column commands over a line that cannot be had: the file
// read in place was cut on disk after the open, or the editor's temporary line file lost
// the lines it held. Each command refuses having changed nothing and answers the status
// whose words say why (the file changed on disk; the temporary file could not be read),
// never the bare "The operation failed."

#include "core/document/csv/cell_commands.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/files.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint32_t FileChanged = 0x8007001Eu;
constexpr uint32_t LineFileLost = 0xA0000084u;
/// A failure part-way that kept the lines changed so far (no old text to put back).
constexpr uint32_t KeptChanged = 0xA00000ADu;

using Lines = std::vector<std::u16string>;

struct CCommand {
    const char* name;
    ov::HRESULT (*run)(CDocCore& doc, bool undo);
};

/// What a run refused before it changed any line answers: the cause's words (never that
/// changes stayed), the document left unmodified.
void ExpectRefusedUnchanged(const CCsvLayoutDoc& doc, uint32_t status, uint32_t cause)
{
    EXPECT_EQ(status, cause);
    EXPECT_NE(status, KeptChanged);
    EXPECT_FALSE(doc.m_bModified) << "nothing changed";
}

constexpr uint32_t NoUndo(bool undo)
{
    return undo ? 0 : CellCmdDiscardUndo;
}

const CCommand Commands[] = {
    {"add quotes", [](CDocCore& d, bool u) { return d.OnAddQuotes(NoUndo(u)); }},
    {"remove unnecessary quotes", [](CDocCore& d, bool u) { return d.OnRemoveUnnecessaryQuotes(NoUndo(u)); }},
    {"remove line breaks in cells", [](CDocCore& d, bool u) { return d.OnRemoveEmbeddedNL(NoUndo(u)); }},
    {"duplicate a column", [](CDocCore& d, bool u) { return d.DuplicateColumns(0, 0, NoUndo(u), nullptr); }},
    {"insert a column",
     [](CDocCore& d, bool u) { return d.SetColumn(1, 0, 0, nullptr, nullptr, nullptr, 0x10, nullptr, u, -1, nullptr); }},
    {"set a column's value",
     [](CDocCore& d, bool u) { return d.SetColumn(1, 0, 0, u"new", nullptr, nullptr, 0, nullptr, u, -1, nullptr); }},
};

/// Lines of two cells, the second quoted, so that the quote commands, the duplicate and the
/// column commands change every line (the line-break command reads each and changes none).
std::string FileBytes(int lines)
{
    std::string bytes;
    for (int i = 0; i < lines; ++i)
        bytes += "v" + std::to_string(i) + ",'x y" + std::to_string(i) + "'\n";
    return bytes;
}

// A file read in place and cut to a few lines after the open (the first two lines were on
// screen, so they are held): the command answers the file-changed status; nothing changed.
TEST(CellCommandsUnread, AFileCutOnDiskIsToldAsChangedOnDisk)
{
    CModeScope modes;
    const uint8_t mode = modes.AddMode(TestMode(u",", true, true, false, u'\''));
    for (const bool undo : {true, false})
    for (const CCommand& c : Commands) {
        SCOPED_TRACE(std::string(c.name) + (undo ? "" : ", without undo"));
        CCsvLayoutDoc doc;
        const std::string bytes = FileBytes(40);
        CTempTestFile file(bytes);
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
        doc.m_nCsvMode = mode;
        doc.m_anSepPos = {10, 20};
        ASSERT_NE(doc.GetStrLine(0), nullptr);
        ASSERT_NE(doc.GetStrLine(1), nullptr);
        WriteAll(ov::posix::PathToUtf8(file.Path()), bytes.substr(0, 30));
        const size_t history = doc.m_UndoList.Size();
        const uint32_t status = uint32_t(c.run(doc, undo));
        EXPECT_EQ(doc.m_UndoList.Size(), undo ? history : 0);
        // The change on disk is found before any line is written, with undo or without it:
        // the held lines too are as they were.
        ExpectRefusedUnchanged(doc, status, FileChanged);
        EXPECT_EQ(doc.TextOf(0), u"v0,'x y0'");
        EXPECT_EQ(doc.TextOf(1), u"v1,'x y1'");
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10, 20}));
    }
}

// Lines held in the editor's temporary line file, which another program cut to nothing:
// the command answers the temporary-file status; nothing changed.
TEST(CellCommandsUnread, ALostTemporaryLineFileIsToldAsUnreadable)
{
    CModeScope modes;
    const uint8_t mode = modes.AddMode(TestMode(u",", true, true, false, u'\''));
    for (const bool undo : {true, false})
    for (const CCommand& c : Commands) {
        SCOPED_TRACE(std::string(c.name) + (undo ? "" : ", without undo"));
        CCsvLayoutDoc doc;
        Lines lines;
        for (int i = 0; i < 40; ++i)
            lines.push_back(u"v" + std::u16string(1, char16_t(u'a' + i % 26)) + u",'x y'");
        doc.AppendLines(lines);
        doc.m_nLoadedLimit = 4;
        ASSERT_EQ(doc.SetWriteTempSub(), 1);
        doc.SetViewLines(0, doc.GetLineCount(), -1, false);
        doc.m_nCsvMode = mode;
        doc.m_anSepPos = {10, 20};
        doc.ClearStrLineModifiedFlag();
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            doc.ReleaseLine(y);
        doc.m_TempLineFile.Flush(true);
        ASSERT_EQ(::ftruncate(ov::FileDescriptor(doc.m_TempLineFile.m_hFile), 0), 0);
        const size_t history = doc.m_UndoList.Size();
        // No line is held: the first read fails, before any line changed.
        const uint32_t status = uint32_t(c.run(doc, undo));
        ExpectRefusedUnchanged(doc, status, LineFileLost);
        EXPECT_EQ(doc.m_UndoList.Size(), undo ? history : 0);
        if (undo) {
            EXPECT_FALSE(doc.m_bModified);
        }
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10, 20}));
    }
}

/// Keeps the number of lines a step may hold for undo at limit while it lives.
class CUndoLinesLimit {
public:
    explicit CUndoLinesLimit(unsigned limit) : m_nSaved(g_HostSettings.m_nMaxUndoLines)
    {
        g_HostSettings.m_nMaxUndoLines = limit;
    }
    ~CUndoLinesLimit() { g_HostSettings.m_nMaxUndoLines = m_nSaved; }
    CUndoLinesLimit(const CUndoLinesLimit&) = delete;
    CUndoLinesLimit& operator=(const CUndoLinesLimit&) = delete;

private:
    unsigned m_nSaved;
};

// A range too large to undo (the user goes on without undo): the frame keeps no old text,
// so the commands' own workers are the first to read the lines. A line they cannot have is
// told in the words of its cause (the file changed on disk, the temporary file could not be
// read), never as the bare "The operation failed."
TEST(CellCommandsUnread, TheWorkersOfARunTooLargeToUndoTellAnUnreadLineByItsCause)
{
    CModeScope modes;
    const uint8_t mode = modes.AddMode(TestMode(u",", true, true, false, u'\''));
    const CUndoLinesLimit limit(5);
    for (const bool lostLineFile : {false, true})
    for (const CCommand& c : Commands) {
        SCOPED_TRACE(std::string(c.name) + (lostLineFile ? ", lost temporary line file" : ", file cut on disk"));
        CCsvLayoutDoc doc;
        const std::string bytes = FileBytes(40);
        CTempTestFile file(bytes);
        if (lostLineFile) {
            Lines lines;
            for (int i = 0; i < 40; ++i)
                lines.push_back(u"v" + std::u16string(1, char16_t(u'a' + i % 26)) + u",'x y'");
            doc.AppendLines(lines);
            doc.m_nLoadedLimit = 4;
            ASSERT_EQ(doc.SetWriteTempSub(), 1);
            doc.SetViewLines(0, doc.GetLineCount(), -1, false);
            doc.ClearStrLineModifiedFlag();
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                doc.ReleaseLine(y);
            doc.m_TempLineFile.Flush(true);
            ASSERT_EQ(::ftruncate(ov::FileDescriptor(doc.m_TempLineFile.m_hFile), 0), 0);
        } else {
            ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
            ASSERT_NE(doc.GetStrLine(0), nullptr);
            WriteAll(ov::posix::PathToUtf8(file.Path()), bytes.substr(0, 30));
        }
        doc.m_nCsvMode = mode;
        doc.m_anSepPos = {10, 20};
        // The cause, found before any line changed (never words that say changes stayed).
        const uint32_t status = uint32_t(c.run(doc, true));
        ExpectRefusedUnchanged(doc, status, lostLineFile ? LineFileLost : FileChanged);
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10, 20}));
    }
}

}  // namespace
