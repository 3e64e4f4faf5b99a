// A file opened with its lines left in place, changed by another program after the open:
// cut to half, cut to nothing, grown, rewritten with other bytes of the same size, or
// replaced by a rename. Every road a user takes over its lines (typing, deleting, pasting,
// copying, select all and copy, extract, convert, trimming, splitting and deleting
// columns, joining lines) either fails having changed nothing (line records, undo and
// redo, the modified flag, the caret, the file) with 0x8007001E from the road or from the
// document's check, or gives exactly what it gives over the unchanged file: never text
// made of zeros or of the other program's bytes. Over the real open, in UTF-8, UTF-16 LE
// and code page 1252.

#include "core/document/basic_doc.h"
#include "core/document/convert/convert_data.h"
#include "core/document/csv/column_arguments.h"

#include "core/document/range_rewrite.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_buf.h"
#include "core/document/read/source_watch.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_string.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <set>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint32_t Changed = 0x8007001Eu;
constexpr uint8_t InFile = 1;
constexpr uint64_t ToEnd = ~uint64_t(0);
constexpr int Lines = 4000;
/// The line the edits and the copy of a line take: in the half a cut takes away.
constexpr int64_t At = 3000;

using CEncoding = ov::test::CSourceEncoding;
using ov::test::CState;
using ov::test::FileBytesAt;
using ov::test::SourceBytes;
using ov::test::SourceEncodings;
using ov::test::StateOf;

/// Distinct lines of three cells: a number, a word and a word with a letter outside ASCII.
std::u16string Text()
{
    std::u16string text;
    for (int i = 0; i < Lines; ++i) {
        const std::string line = std::to_string((i * 7919) % Lines) + ",w" + std::to_string(i) + " ,caf";
        text += std::u16string(line.begin(), line.end()) + u"\u00E9 \n";
    }
    return text;
}

std::string PathOf(const std::u16string& path)
{
    return std::string(path.begin(), path.end());
}

/// What another program does to the file after the open.
struct CChange {
    const char* name;
    std::function<void(const std::string& path, const std::string& bytes)> apply;
};

std::vector<CChange> Changes()
{
    return {
        {"cut to half", [](const std::string& p, const std::string& b) { ASSERT_EQ(::truncate(p.c_str(), off_t(b.size() / 2)), 0); }},
        {"cut to nothing", [](const std::string& p, const std::string&) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
        {"grown", [](const std::string& p, const std::string&) { std::ofstream(p, std::ios::binary | std::ios::app) << "appended\n"; }},
        {"same size, other bytes",
         [](const std::string& p, const std::string& b) { ov::test::RewriteInPlace(p, std::string(b.size(), 'Q')); }},
        {"replaced by a rename",
         [](const std::string& p, const std::string& b) {
             const std::string other = p + ".new";
             std::ofstream(other, std::ios::binary) << std::string(b.size(), 'R');
             ASSERT_EQ(std::rename(other.c_str(), p.c_str()), 0);
         }},
    };
}

/// The text of a line held in memory; "(in the file)" for one whose text lies in the file
/// (reading it would read the changed file).
std::u16string HeldText(CBasicDoc& doc, int64_t y)
{
    const CStrLine* rec = doc.RecordAt(y);
    if (!rec)
        return u"(no line)";
    if (!rec->m_pText)
        return u"(in the file)";
    return std::u16string(rec->m_pText->Text(), size_t(rec->m_pText->m_nLen));
}

/// One road: its status as the core returns it, and what the user gets from it.
struct CResult {
    uint32_t status = 0;
    std::u16string seen;
    /// A failed road moved the caret away from where the user left it.
    bool caretMoved = false;
};

struct CRoad {
    const char* name;
    std::function<CResult(CBasicDoc&)> run;
    /// The road returns its status itself: a failure over the changed file must be the
    /// file-changed status, not any failure (else the document's check gives the words).
    bool speaks = true;
};


CResult Copy(CBasicDoc& doc, CPointU start, CPointU end)
{
    std::vector<char16_t> buf(size_t(Lines) * 40);
    const int64_t n = doc.GetSelStringLogicalBuf(buf.data(), buf.size(), start, end, false, 0, false, false, false, false);
    if (n < 0)
        return {uint32_t(n), {}};
    return {0, std::u16string(buf.data(), size_t(n > 0 ? n - 1 : 0))};
}

/// Extracted lines without the file's name before them (each document has a file of its own).
std::u16string WithoutPaths(const std::u16string& text)
{
    std::u16string out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find(u'\n', from);
        end = end == std::u16string::npos ? text.size() : end + 1;
        const size_t open = text.find(u'(', from);
        out += text.substr(open < end ? open : from, end - (open < end ? open : from));
        from = end;
    }
    return out;
}

CResult EditedLines(CBasicDoc& doc, uint32_t status)
{
    return {status, HeldText(doc, At) + u"|" + HeldText(doc, At + 1)};
}

/// A column moved or copied (the bool road: the document's check says why it failed).
CResult Reordered(CBasicDoc& doc, int32_t first, int32_t to, bool copy)
{
    doc.m_nCsvMode = 1;
    const bool done = doc.ReorderColumn(first, first, to, copy);
    const uint32_t status = done ? 0u : uint32_t(CheckSourceUnchanged(doc)) == Changed ? Changed : 1u;
    return EditedLines(doc, status);
}

/// A typed character at column 3 of line At: the caret after it, or where it was when
/// nothing was typed.
CResult Typed(CBasicDoc& doc, char16_t ch, CPointU after)
{
    const CPointU caret{3, At};
    const CPointU at = doc.InsertCharLogical(caret, ch, 0xFF, true);
    CResult result = EditedLines(doc, at.x == after.x && at.y == after.y ? 0u : 1u);
    result.caretMoved = result.status != 0 && !(at.x == caret.x && at.y == caret.y);
    return result;
}

std::vector<CRoad> Roads()
{
    return {
        {"type a letter",
         [](CBasicDoc& d) {
             return Typed(d, u'x', CPointU{4, At});
         },
         false},
        {"type a line break",
         [](CBasicDoc& d) {
             return Typed(d, u'\n', CPointU{0, At + 1});
         },
         false},
        {"delete a letter",
         [](CBasicDoc& d) {
             CPointU at{3, At};
             return EditedLines(d, uint32_t(d.DeleteStringLogical(at, CPointU{4, At}, false, 0, true)));
         }},
        {"delete across lines",
         [](CBasicDoc& d) {
             CPointU at{3, At};
             return EditedLines(d, uint32_t(d.DeleteStringLogical(at, CPointU{2, At + 2}, false, 0, true)));
         }},
        {"paste two lines",
         [](CBasicDoc& d) {
             CPointU at{3, At};
             return EditedLines(d, uint32_t(d.InsertStringLogical(at, u"ab\ncd", false, false, false, 0, 0,
                                                                    CDocCore::CInsertOptions{})));
         }},
        {"copy a line", [](CBasicDoc& d) { return Copy(d, {0, At}, {0, At + 1}); }},
        {"copy part of a line", [](CBasicDoc& d) { return Copy(d, {2, At}, {3, At}); }},
        {"copy from mid-line to mid-line", [](CBasicDoc& d) { return Copy(d, {2, At}, {3, At + 1}); }},
        {"copy part of a long span", [](CBasicDoc& d) { return Copy(d, {2, 10}, {3, Lines - 10}); }},
        {"select all and copy", [](CBasicDoc& d) { return Copy(d, {0, 0}, {0, Lines}); }},
        {"extract",
         [](CBasicDoc& d) {
             CBasicDoc result(nullptr, nullptr);
             result.NewDocument(2);
             int64_t matches = 0, lines = 0;
             const uint32_t status =
                 uint32_t(d.Extract(u"w39", nullptr, ovFindReplaceCase, result, &matches, nullptr, 0, 0, u"", &lines));
             return CResult{status, WithoutPaths(result.GetSelCStringLogical({0, 0}, {0, result.GetLineCount()}, 0, 0,
                                                                             false, false))};
         }},
        {"convert to upper case",
         [](CBasicDoc& d) {
             int64_t count = -1;
             const uint32_t status = uint32_t(d.Convert(1, nullptr, nullptr, 0, nullptr, &count));
             return EditedLines(d, status);
         }},
        {"trim the ends of lines",
         [](CBasicDoc& d) { return EditedLines(d, d.TrimRight(-1, 0) == 1 ? 0u : 1u); },
         false},
        {"split a column into columns",
         [](CBasicDoc& d) {
             d.m_nCsvMode = 1;
             const int32_t column = 1;
             int32_t added = 0;
             return EditedLines(d, uint32_t(d.SplitColumn(&column, 1, 4, u"w", 0, &added, 0, nullptr)));
         }},
        {"split a column into lines",
         [](CBasicDoc& d) {
             d.m_nCsvMode = 1;
             const int32_t column = 2;
             return EditedLines(d, uint32_t(d.SplitColumn(&column, 1, 5, u"f", 0, nullptr, 0, nullptr)));
         }},
        {"join lines",
         [](CBasicDoc& d) {
             CPointU end{0, At + 3};
             return EditedLines(d, uint32_t(d.JoinLinesSub(At, end, 0, u" ")));
         }},
        {"delete a column",
         [](CBasicDoc& d) {
             d.m_nCsvMode = 1;
             return EditedLines(d, uint32_t(d.DeleteColumns(1, 1, 2)));
         }},
        {"add quotes to cells",
         [](CBasicDoc& d) {
             d.m_nCsvMode = 1;
             return EditedLines(d, uint32_t(d.OnAddQuotes(0)));
         }},
        {"remove unnecessary quotes",
         [](CBasicDoc& d) {
             d.m_nCsvMode = 1;
             return EditedLines(d, uint32_t(d.OnRemoveUnnecessaryQuotes(0)));
         }},
        {"remove line breaks in cells",
         [](CBasicDoc& d) {
             d.m_nCsvMode = 1;
             return EditedLines(d, uint32_t(d.OnRemoveEmbeddedNL(0)));
         }},
        {"duplicate a column",
         [](CBasicDoc& d) {
             d.m_nCsvMode = 1;
             return EditedLines(d, uint32_t(d.DuplicateColumns(1, 1, 0, nullptr)));
         }},
        {"insert a column",
         [](CBasicDoc& d) {
             d.m_nCsvMode = 1;
             return EditedLines(
                 d, uint32_t(d.SetColumn(1, 0, 0, nullptr, nullptr, nullptr, 0x10, nullptr, true, -1, nullptr)));
         }},
        {"set a column's value",
         [](CBasicDoc& d) {
             d.m_nCsvMode = 1;
             return EditedLines(
                 d, uint32_t(d.SetColumn(1, 0, 0, u"new", nullptr, nullptr, 0, nullptr, true, -1, nullptr)));
         }},
        // The text a pane paints of a line's row (and the filter's and the tag jump's read):
        // a segment of a line in the file is refused (status 2), never zeros or other bytes.
        {"paint a line's row",
         [](CBasicDoc& d) {
             std::vector<char16_t> row(64);
             const CLineTextSegment seg = d.GetLineTextSegment(At, 2, row.data(), int64_t(row.size()));
             return CResult{seg.m_nStatus == 0 ? 0u : 1u, std::u16string(row.data(), size_t(seg.m_cch))};
         },
         false},
        // A column past the layout's margin is checked against the lines' own cells (a
        // layout may count fewer columns than its lines hold): a line that cannot be read
        // refuses the command in the file-changed words, never counts as a short line.
        {"check a column past the layout",
         [](CBasicDoc& d) {
             d.m_nCsvMode = 1;
             d.m_anSepPos.assign(1, 0);
             return CResult{uint32_t(CheckColumnArgument(d, 1 + ColumnMargin, u"Insert Column")), u""};
         }},
        {"move a column", [](CBasicDoc& d) { return Reordered(d, 0, 2, false); }},
        {"copy a column", [](CBasicDoc& d) { return Reordered(d, 1, 0, true); }},
    };
}

class SourceChangedRoadsTest : public ::testing::Test {
protected:
    void SetUp() override { g_bUseTempFileRead = true; }
    void TearDown() override { g_bUseTempFileRead = m_bKeepInSource; }
    bool m_bKeepInSource = g_bUseTempFileRead;
};

/// What the document holds when the file changes: every line still in the file, or the
/// first lines and line At taken into memory before (as the view has taken the lines on
/// screen), the rest in the file.
struct CHeld {
    const char* name;
    bool some;
};
constexpr CHeld HeldStates[] = {{"all lines in the file", false}, {"some lines loaded before", true}};

void Open(CBasicDoc& doc, const CTempTestFile& file, const CEncoding& enc, const std::string& bytes, const CHeld& held)
{
    doc.NewDocument(2);
    ASSERT_EQ(doc.OpenFile(file.Path(), enc.codePage, InFile, 0, ToEnd), int64_t(bytes.size()));
    ASSERT_TRUE(doc.ReadsLinesInPlace());
    ASSERT_EQ(doc.GetLineCount(), Lines + 1);
    if (held.some) {
        for (int64_t y = 0; y <= 50; ++y)
            ASSERT_NE(doc.GetStrLine(y), nullptr);
        ASSERT_NE(doc.GetStrLine(At), nullptr);
    }
}

TEST_F(SourceChangedRoadsTest, EveryRoadFailsChangingNothingOrGivesWhatTheUnchangedFileGives)
{
    const std::u16string text = Text();
    std::vector<std::string> faults;
    for (const CEncoding& enc : SourceEncodings) {
        const std::string bytes = SourceBytes(enc.codePage, text);
        for (const CHeld& held : HeldStates)
        for (const CRoad& road : Roads()) {
            CResult reference;
            {
                CTempTestFile file(bytes);
                CBasicDoc doc(nullptr, nullptr);
                Open(doc, file, enc, bytes, held);
                reference = road.run(doc);
                ASSERT_NE(reference.status, Changed) << enc.name << ", " << road.name;
            }
            for (const CChange& change : Changes()) {
                CTempTestFile file(bytes);
                CBasicDoc doc(nullptr, nullptr);
                Open(doc, file, enc, bytes, held);
                change.apply(PathOf(file.m_path), bytes);
                const std::string changed = FileBytesAt(file.m_path);
                const CState before = StateOf(doc);

                const CResult got = road.run(doc);
                const std::string where =
                    std::string(enc.name) + ", " + held.name + ", " + road.name + ", " + change.name + ": ";
                // A road that returns a status fails with the file-changed status; a failed
                // edit that tells none changed nothing, and the document's check gives the
                // words.
                const bool failed = got.status == Changed ||
                                    (!road.speaks && StateOf(doc) == before &&
                                     uint32_t(CheckSourceUnchanged(doc)) == Changed && got.seen != reference.seen);
                if (failed) {
                    if (!(StateOf(doc) == before))
                        faults.push_back(where + "failed but the document changed");
                    if (got.caretMoved)
                        faults.push_back(where + "failed but the caret moved");
                } else if (road.speaks && got.status != 0 && got.status != reference.status) {
                    faults.push_back(where + "failed with status " + std::to_string(got.status) +
                                     ", not the file-changed status");
                } else if (got.status != reference.status || got.seen != reference.seen) {
                    faults.push_back(where + "worked on text that is not the document's (status " +
                                     std::to_string(got.status) + ") " + ToUtf8Bytes(got.seen.substr(0, 80)) + " / " + ToUtf8Bytes(reference.seen.substr(0, 80)));
                }
                if (FileBytesAt(file.m_path) != changed)
                    faults.push_back(where + "the file was written");
            }
        }
    }
    std::string list;
    for (const std::string& fault : faults)
        list += fault + "\n";
    EXPECT_TRUE(faults.empty()) << list;
}

/// The roads that take every line of the file into memory in one pass, with one check of
/// the file after the last load, before they change a line.
/// A road that loads its lines under one load pass, and the loads after which the seam
/// changes the file.
struct COnePassRoad {
    CRoad road;
    int64_t after;
};

std::vector<COnePassRoad> OnePassRoads()
{
    std::vector<COnePassRoad> roads;
    for (const CRoad& road : Roads()) {
        const std::string name = road.name;
        if (name == "copy a column" || name == "trim the ends of lines")
            roads.push_back({road, 1000});
        // The lines it marks (111 match) are loaded by the marking, not by the search.
        if (name == "extract")
            roads.push_back({road, 40});
        // The cell deletion's kept block: with no undo copy to share, the text of every
        // line of the block is taken before any is converted, line by line when the file
        // is not read in parallel (a large file without random access).
        if (name == "delete a column")
            roads.push_back({{"delete a column, its block kept",
                              [run = road.run](CBasicDoc& d) {
                                  g_bCellBlockCopyForTest.store(true);
                                  const bool off = d.GetEditState().m_bHistoryOff;
                                  d.GetEditState().m_bHistoryOff = true;
                                  d.m_byParallelRead = 2;
                                  CResult result = run(d);
                                  d.GetEditState().m_bHistoryOff = off;
                                  g_bCellBlockCopyForTest.store(false);
                                  return result;
                              }},
                             1000});
    }
    // A pass that takes lines inside another: the inner one fails on the change, and the
    // outer one's end drops what both loaded.
    roads.push_back({{"take lines inside another pass",
                      [](CBasicDoc& d) {
                          CSourceLoadPass outer(d);
                          ov::HRESULT status = TakeSourceLines(d, 0, 1500);
                          if (status == 0)
                              status = TakeSourceLines(d, 1500, Lines);
                          const ov::HRESULT ended = outer.End();
                          return CResult{uint32_t(status != 0 ? status : ended), {}};
                      }},
                     2000});
    return roads;
}

/// Applies a change to the file once passes have loaded so many lines (the pass's own seam:
/// the change lands between two loads, never by timing).
struct CChangeDuringPass {
    const CChange* change = nullptr;
    std::string path;
    std::string bytes;
    int64_t after = 0;
    bool applied = false;
    /// Loads marked so far, over every pass (a batched road opens one a batch).
    int64_t seen = 0;
    static void Hook(void* ctx, int64_t /*loaded*/)
    {
        auto* self = static_cast<CChangeDuringPass*>(ctx);
        if (self->applied || ++self->seen < self->after)
            return;
        self->applied = true;
        self->change->apply(self->path, self->bytes);
    }
};

/// The lines of the unchanged file, as the document shows them.
std::vector<std::u16string> LinesOf(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find(u'\n', from)) != std::u16string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    lines.push_back(text.substr(from));
    return lines;
}

/// The first line held in memory whose text is not the unchanged file's; -1 when none.
int64_t LineNotTheFiles(CBasicDoc& doc, const std::vector<std::u16string>& lines)
{
    for (int64_t y = 0; y < doc.GetLineCount() && y < int64_t(lines.size()); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        if (rec->m_pText && std::u16string(rec->m_pText->Text(), size_t(rec->m_pText->m_nLen)) != lines[size_t(y)])
            return y;
    }
    return -1;
}

// A change made while a pass loads the lines of the file one after another, with the
// first lines and line At loaded before (as the lines on screen are): the pass fails having
// changed nothing, and no line it loaded stays in memory (those loaded after the change
// would hold zeros or the other program's bytes), or it gives exactly what it gives over
// the unchanged file (a rename leaves the opened file's bytes readable). Without a change
// the pass leaves no line marked.
TEST_F(SourceChangedRoadsTest, AChangeDuringAPassFailsItAndLeavesNoLineItLoadedInMemory)
{
    const std::u16string text = Text();
    const std::vector<std::u16string> lines = LinesOf(text);
    std::vector<std::string> faults;
    for (const CEncoding& enc : SourceEncodings) {
        const std::string bytes = SourceBytes(enc.codePage, text);
        for (const CHeld& held : HeldStates)
        for (const auto& [road, after] : OnePassRoads()) {
            CResult reference;
            {
                CTempTestFile file(bytes);
                CBasicDoc doc(nullptr, nullptr);
                Open(doc, file, enc, bytes, held);
                reference = road.run(doc);
                EXPECT_EQ(reference.status, 0u) << enc.name << ", " << held.name << ", " << road.name;
                for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                    if (doc.RecordAt(y)->m_byFlags & LINE_LOADED_IN_PASS) {
                        faults.push_back(std::string(enc.name) + ", " + road.name + ": line " + std::to_string(y) +
                                         " still marked after the pass");
                        break;
                    }
            }
            for (const CChange& change : Changes()) {
                CTempTestFile file(bytes);
                CBasicDoc doc(nullptr, nullptr);
                Open(doc, file, enc, bytes, held);
                const CState before = StateOf(doc);
                CChangeDuringPass during{&change, PathOf(file.m_path), bytes, after};
                CSourceLoadPass::SetLoadHookForTest(&CChangeDuringPass::Hook, &during);
                const CResult got = road.run(doc);
                CSourceLoadPass::SetLoadHookForTest(nullptr, nullptr);
                const std::string where =
                    std::string(enc.name) + ", " + held.name + ", " + road.name + ", " + change.name + ": ";
                if (!during.applied) {
                    faults.push_back(where + "the pass loaded fewer lines than the seam waits for");
                    continue;
                }
                const bool failed = got.status == Changed ||
                                    (got.status != 0 && uint32_t(CheckSourceUnchanged(doc)) == Changed);
                if (failed) {
                    if (!(StateOf(doc) == before))
                        faults.push_back(where + "failed but the document changed (a line it loaded stayed, or a mark)");
                    if (const int64_t y = LineNotTheFiles(doc, lines); y >= 0)
                        faults.push_back(where + "failed but line " + std::to_string(y) + " holds text not the file's");
                } else if (got.status != reference.status || got.seen != reference.seen) {
                    faults.push_back(where + "worked on text that is not the document's (status " +
                                     std::to_string(got.status) + ")");
                }
            }
        }
    }
    std::string list;
    for (const std::string& fault : faults)
        list += fault + "\n";
    EXPECT_TRUE(faults.empty()) << list;
}

/// A replacement over every line (as Replace All, the conversions and an undo apply their
/// lists of records), the document's undo on or off (a Replace All of matches within lines
/// rewrites them in place through its workers instead, which check the file themselves).
/// Each row says which loop applies its records and how big a batch of lines taken ahead is.
struct CReplaceRow {
    const char* name;
    /// The loop that applies the records (the records' shape decides it).
    const char* loop;
    /// The most records whose lines a batch takes ahead: odd where two records share a line,
    /// so that batches end between the two.
    size_t batch;
    std::function<std::vector<CReplaceInfo>(const std::vector<std::u16string>&)> records;
    /// The lines a replaced line of the file becomes.
    std::function<std::vector<std::u16string>(const std::u16string&)> replaced;
    bool undo = true;
};

CReplaceInfo Record(const char16_t* text, int64_t y, int64_t x, int64_t length)
{
    CReplaceInfo r;
    r.m_pText = text;
    r.m_nLength = int32_t(std::char_traits<char16_t>::length(text));
    r.m_ptStart = {x, y};
    r.m_ptEnd = {x + length, y};
    return r;
}

/// One record a line: ",w" becomes text.
std::vector<CReplaceInfo> OneALine(const std::vector<std::u16string>& lines, const char16_t* text)
{
    std::vector<CReplaceInfo> records;
    for (size_t y = 0; y + 1 < lines.size(); ++y)
        records.push_back(Record(text, int64_t(y), int64_t(lines[y].find(u",w")), 2));
    return records;
}

/// Two records a line: ",w" becomes ";w" and ",c" becomes ";c".
std::vector<CReplaceInfo> TwoALine(const std::vector<std::u16string>& lines)
{
    std::vector<CReplaceInfo> records;
    for (size_t y = 0; y + 1 < lines.size(); ++y) {
        records.push_back(Record(u";w", int64_t(y), int64_t(lines[y].find(u",w")), 2));
        records.push_back(Record(u";c", int64_t(y), int64_t(lines[y].find(u",c")), 2));
    }
    return records;
}

std::u16string ReplacedAt(std::u16string line, const char16_t* what)
{
    if (const size_t at = line.find(what); at != std::u16string::npos)
        line[at] = u';';
    return line;
}

std::vector<CReplaceRow> ReplaceRows()
{
    const auto semicolon = [](const std::u16string& line) {
        return std::vector<std::u16string>{ReplacedAt(line, u",w")};
    };
    // (A batch may end between a line's two records: the later one made, the first not.)
    const auto both = [](const std::u16string& line) {
        return std::vector<std::u16string>{ReplacedAt(ReplacedAt(line, u",w"), u",c"), ReplacedAt(line, u",c")};
    };
    std::vector<CReplaceRow> rows = {
        {"one record a line", "each line rebuilt once (line groups)", 256,
         [](const std::vector<std::u16string>& l) { return OneALine(l, u";w"); }, semicolon},
        {"one record a line without undo", "each line rebuilt once (line groups)", 256,
         [](const std::vector<std::u16string>& l) { return OneALine(l, u";w"); }, semicolon, false},
        {"two records a line", "each line rebuilt once (line groups), a batch ending inside a line's group", 255,
         TwoALine, both},
        // One record takes the last line break out: the records go one by one, the two of a
        // line joined in a piece held until the line is done (a batch ends while one is held).
        {"two records a line and one across a line end", "record by record, pieces held within a line", 255,
         [](const std::vector<std::u16string>& l) {
             std::vector<CReplaceInfo> records = TwoALine(l);
             const int64_t last = int64_t(l.size()) - 2;
             CReplaceInfo join = Record(u"", last, int64_t(l[size_t(last)].size()), 0);
             join.m_ptEnd = {0, last + 1};
             records.push_back(join);
             return records;
         },
         both},
        // A line break in the replacement: each record splits its line (its pieces joined
        // when the line is done).
        {"a replacement holding a line break", "record by record, each line split in pieces", 256,
         [](const std::vector<std::u16string>& l) { return OneALine(l, u";\nw"); },
         [](const std::u16string& line) {
             const size_t at = line.find(u",w");
             if (at == std::u16string::npos)
                 return std::vector<std::u16string>{line};
             return std::vector<std::u16string>{line.substr(0, at) + u";", line.substr(at + 1)};
         }},
    };
    return rows;
}

/// One Undo (or Redo), as the Undo command asks it.
bool Undo(CBasicDoc& doc, bool redo = false)
{
    CPointU caret, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    doc.GetEditState().m_bNewUndoGroup = true;
    const bool done =
        doc.UndoRedo(caret, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
    delete sels;
    return done;
}

/// What the user sees of every line: its text when held in memory, else "(in the file)".
std::vector<std::u16string> HeldLines(CBasicDoc& doc)
{
    std::vector<std::u16string> held;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        held.push_back(HeldText(doc, y));
    return held;
}

// A change made while a replacement takes the lines of its records from the file, a batch
// at a time with one check of the file a batch, after so many loads: the run fails with the
// file-changed status; the records applied before the change stand (their lines were
// checked before they changed), the document is modified, Undo takes them back and Redo
// brings them again; every line held in memory holds the file's text or the file's text
// replaced, never zeros or the other program's bytes; no line stays marked. A change in the
// first batch changes nothing at all. Every row checks Undo and Redo of the part, also
// where records split or join lines (on main those failed over the changed file: the copy
// of a replaced range's text that spans lines checked the file, though the range's lines
// were all held in memory).
TEST_F(SourceChangedRoadsTest, AChangeDuringAReplacementStopsItOverCheckedTextWithTheAppliedPartUndoable)
{
    const std::u16string text = Text();
    const std::vector<std::u16string> lines = LinesOf(text);
    std::vector<std::string> faults;
    for (const CReplaceRow& row : ReplaceRows()) {
        // Every text a line held in memory may have: the file's, or what the row makes of it.
        std::set<std::u16string> allowed(lines.begin(), lines.end());
        for (const std::u16string& line : lines)
            for (const std::u16string& piece : row.replaced(line))
                allowed.insert(piece);
        // Rows where a change part-way left records applied before it (the batches work).
        int64_t partial = 0;
        SetSourceTakeBatchLinesForTest(row.batch);
        for (const CEncoding& enc : SourceEncodings) {
            const std::string bytes = SourceBytes(enc.codePage, text);
            for (const CHeld& held : HeldStates)
            for (const int64_t after : {int64_t(1), int64_t(1000)})
            for (const CChange& change : Changes()) {
                CTempTestFile file(bytes);
                CBasicDoc doc(nullptr, nullptr);
                Open(doc, file, enc, bytes, held);
                const CState before = StateOf(doc);
                std::vector<CReplaceInfo> records = row.records(lines);
                CChangeDuringPass during{&change, PathOf(file.m_path), bytes, after};
                CSourceLoadPass::SetLoadHookForTest(&CChangeDuringPass::Hook, &during);
                doc.GetEditState().m_bHistoryOff = !row.undo;
                doc.GetEditState().m_bNewUndoGroup = true;
                int64_t applied = 0;
                const uint32_t status =
                    uint32_t(doc.ActualReplace(&records, nullptr, 0, false, nullptr, 0, false, &applied));
                doc.GetEditState().m_bHistoryOff = false;
                CSourceLoadPass::SetLoadHookForTest(nullptr, nullptr);
                const std::string where = std::string(row.name) + " (" + row.loop + "), " + enc.name + ", " +
                                          held.name + ", " + change.name + ", after " + std::to_string(after) +
                                          " loads: ";
                if (!during.applied) {
                    faults.push_back(where + "the replacement took no batch of lines under one check");
                    continue;
                }
                // A rename leaves the opened file's bytes readable: the run may then finish.
                const bool renamed = std::string(change.name) == "replaced by a rename";
                if (status != Changed && !(renamed && status == 0)) {
                    faults.push_back(where + "ended with status " + std::to_string(status) +
                                     ", not the file-changed status");
                    continue;
                }
                bool sound = true;
                int64_t replaced = 0;
                for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
                    const CStrLine* rec = doc.RecordAt(y);
                    if (rec->m_byFlags & LINE_LOADED_IN_PASS) {
                        faults.push_back(where + "line " + std::to_string(y) + " still marked");
                        sound = false;
                        break;
                    }
                    if (!rec->m_pText)
                        continue;
                    const std::u16string held(rec->m_pText->Text(), size_t(rec->m_pText->m_nLen));
                    if (!allowed.count(held)) {
                        faults.push_back(where + "line " + std::to_string(y) + " holds text not the file's: " +
                                         ToUtf8Bytes(held.substr(0, 40)));
                        sound = false;
                        break;
                    }
                    replaced += y < int64_t(lines.size()) && held != lines[size_t(y)] ? 1 : 0;
                }
                if (!sound || status != Changed)
                    continue;
                if (after == 1 && !(StateOf(doc) == before))
                    faults.push_back(where + "a change in the first batch changed the document");
                if (int64_t(row.batch) < after && applied == 0)
                    faults.push_back(where + "no record before the change was applied");
                if (applied == 0)
                    continue;
                ++partial;
                if (!doc.m_bModified)
                    faults.push_back(where + "part was applied but the document is not modified");
                if (!row.undo)
                    continue;
                const std::vector<std::u16string> afterRun = HeldLines(doc);
                CScriptedPrompt prompt;
                doc.m_pPrompt = &prompt;
                if (!Undo(doc)) {
                    std::string asked;
                    for (const std::string& a : prompt.m_asked)
                        asked += " [" + a + "]";
                    faults.push_back(where + "the applied part cannot be undone; told" + asked);
                    doc.m_pPrompt = nullptr;
                    continue;
                }
                if (doc.GetLineCount() != Lines + 1)
                    faults.push_back(where + "after Undo the document has " + std::to_string(doc.GetLineCount()) +
                                     " lines");
                else if (const int64_t y = LineNotTheFiles(doc, lines); y >= 0)
                    faults.push_back(where + "after Undo line " + std::to_string(y) +
                                     " is not the file's: " + ToUtf8Bytes(HeldText(doc, y)));
                if ((doc.m_bModified != 0) != before.modified)
                    faults.push_back(where + "after Undo the modified flag is not as it was before the run");
                if (!Undo(doc, true))
                    faults.push_back(where + "the undone part cannot be redone");
                else if (HeldLines(doc) != afterRun)
                    faults.push_back(where + "Redo did not bring back what the run applied");
                else if (!doc.m_bModified)
                    faults.push_back(where + "after Redo the document is not modified");
                doc.m_pPrompt = nullptr;
            }
        }
        SetSourceTakeBatchLinesForTest(0);
        EXPECT_GT(partial, 0) << row.name;
    }
    std::string list;
    for (const std::string& fault : faults)
        list += fault.substr(0, 300) + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << list.substr(0, 20000);
}

// Replace All over a file changed on disk part-way through its list of changes (taken a
// batch of lines at a time), the change at the n-th load: a run that kept changes answers
// the kept-part status with their count and leaves the document modified; one stopped
// before any change answers the file-changed status, counts nothing and changes nothing.
// Undo of the kept part gives back the file's text with the flag as before, and Redo brings
// the kept part back with the flag set again (on main both failed over the changed file
// where lines were split or joined: the kept text's copy for the way back checked the file
// though it read only lines held in memory). Rows: the whole
// document, and a range of two selections whose second stops before a change of its own (on
// main that answered the plain file-changed status, "nothing was changed", while the first
// selection's changes stayed).
TEST_F(SourceChangedRoadsTest, AReplaceAllStoppedByAChangeOfTheFileSaysWhatItKept)
{
    const std::u16string text = Text();
    const std::vector<std::u16string> lines = LinesOf(text);
    constexpr uint32_t Kept = 0xA0000061u;
    constexpr int64_t Half = Lines / 2;
    const CEncoding& enc = SourceEncodings[0];
    const std::string bytes = SourceBytes(enc.codePage, text);
    std::vector<std::string> faults;
    for (const bool twoSels : {false, true}) {
        int64_t kept = 0, secondUntouched = 0, none = 0;
        // A line break in the replacement and a pattern across line ends: the list road.
        const auto replaceAll = [&](CBasicDoc& doc, CChangeDuringPass& during, long long& count) {
            std::vector<CSel> sels = {{0, Half, Half, 0, 0, 0, 0}, {Half, Lines, Lines, 0, 0, 0, 0}};
            CBasicDoc::CReplaceRange range;
            range.m_ptTop = {0, 0};
            range.m_ptBottom = {0, Lines};
            range.m_pSels = &sels;
            SetSourceTakeBatchLinesForTest(256);
            CSourceLoadPass::SetLoadHookForTest(&CChangeDuringPass::Hook, &during);
            doc.GetEditState().m_bNewUndoGroup = true;
            const uint64_t flags = ovFindReplaceRegExp | (twoSels ? ovFindReplaceSelOnly : 0);
            const uint32_t status =
                uint32_t(doc.ReplaceAll(u" \\n", u";\n", flags, &count, twoSels ? &range : nullptr));
            CSourceLoadPass::SetLoadHookForTest(nullptr, nullptr);
            SetSourceTakeBatchLinesForTest(0);
            return status;
        };
        // One run over the unchanged file counts its loads (the search's, then the batches
        // of the list's lines): the change comes at the first, at loads spread over all of
        // them, and at each of the last ones.
        int64_t loads = 0;
        {
            CTempTestFile file(bytes);
            CBasicDoc doc(nullptr, nullptr);
            Open(doc, file, enc, bytes, HeldStates[0]);
            const CChange nothing = {"nothing", [](const std::string&, const std::string&) {}};
            CChangeDuringPass during{&nothing, PathOf(file.m_path), bytes, INT64_MAX};
            long long count = 0;
            ASSERT_EQ(replaceAll(doc, during, count), 0u);
            loads = during.seen;
        }
        std::set<int64_t> afters = {1};
        for (int64_t i = 1; i <= 48; ++i)
            afters.insert(std::max<int64_t>(1, loads * i / 48));
        for (int64_t after = std::max<int64_t>(1, loads - 40); after <= loads; ++after)
            afters.insert(after);
        for (const int64_t after : afters)
        for (const CChange& change : Changes()) {
            if (std::string(change.name) == "replaced by a rename")
                continue;
            CTempTestFile file(bytes);
            CBasicDoc doc(nullptr, nullptr);
            Open(doc, file, enc, bytes, HeldStates[0]);
            const CState before = StateOf(doc);
            CChangeDuringPass during{&change, PathOf(file.m_path), bytes, after};
            long long count = 0;
            const uint32_t status = replaceAll(doc, during, count);
            const std::string where = std::string(twoSels ? "two selections" : "whole document") + ", " +
                                      change.name + ", after " + std::to_string(after) + " loads: ";
            if (!during.applied)
                continue;
            if (status == Changed) {
                ++none;
                if (count != 0)
                    faults.push_back(where + "the file-changed status with " + std::to_string(count) +
                                     " changes counted");
                if (!(StateOf(doc) == before))
                    faults.push_back(where + "the file-changed status but the document changed");
                continue;
            }
            if (status != Kept) {
                faults.push_back(where + "ended with status " + std::to_string(status));
                continue;
            }
            ++kept;
            if (count <= 0)
                faults.push_back(where + "the kept-part status with no change counted");
            if (!doc.m_bModified)
                faults.push_back(where + "changes kept but the document is not modified");
            bool untouched = true;
            for (int64_t y = Half; y < Lines; ++y)
                if (doc.RecordAt(y)->m_pText && HeldText(doc, y) != lines[size_t(y)])
                    untouched = false;
            secondUntouched += twoSels && untouched ? 1 : 0;
            CScriptedPrompt prompt;
            doc.m_pPrompt = &prompt;
            const std::vector<std::u16string> afterRun = HeldLines(doc);
            if (!Undo(doc)) {
                faults.push_back(where + "the kept part cannot be undone");
            } else {
                if (doc.GetLineCount() != Lines + 1 || LineNotTheFiles(doc, lines) >= 0)
                    faults.push_back(where + "Undo did not give back the file's text");
                if ((doc.m_bModified != 0) != before.modified)
                    faults.push_back(where + "after Undo the modified flag is not as it was before the run");
                if (!Undo(doc, true))
                    faults.push_back(where + "the undone kept part cannot be redone");
                else if (HeldLines(doc) != afterRun)
                    faults.push_back(where + "Redo did not bring back the kept part");
                else if (!doc.m_bModified)
                    faults.push_back(where + "after Redo the document is not modified");
            }
            doc.m_pPrompt = nullptr;
        }
        EXPECT_GT(kept, 0) << twoSels;
        EXPECT_GT(none, 0) << twoSels;
        if (twoSels) {
            EXPECT_GT(secondUntouched, 0) << "no run stopped in the second selection before a change of its own";
        }
    }
    std::string list;
    for (const std::string& fault : faults)
        list += fault.substr(0, 300) + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << list.substr(0, 20000);
}

// A place on a line of a file changed on disk (its text can no longer be read) is shown on
// that line at its column: a caret there stays where the user left it instead of going to
// the document's first line. The line's tabs before the change are turned back into
// spaces by no one: the column is the logical one.
TEST_F(SourceChangedRoadsTest, APlaceOnALineThatCannotBeReadIsShownOnItsLine)
{
    const std::u16string text = Text();
    for (const CEncoding& enc : SourceEncodings) {
        const std::string bytes = SourceBytes(enc.codePage, text);
        CTempTestFile file(bytes);
        CBasicDoc doc(nullptr, nullptr);
        Open(doc, file, enc, bytes, HeldStates[0]);
        ASSERT_EQ(::truncate(PathOf(file.m_path).c_str(), 0), 0);
        ASSERT_EQ(doc.GetStrLine(At), nullptr) << enc.name;
        const CPointU view = doc.LogicalToView(CPointU{3, At}, false, false);
        EXPECT_EQ(view.y, At) << enc.name;
        EXPECT_EQ(view.x, 3) << enc.name;
        const CPointU limited = doc.LogicalToViewLimit(CPointU{3, At}, false, false, false);
        EXPECT_EQ(limited.y, At) << enc.name;
        EXPECT_EQ(limited.x, 3) << enc.name;
    }
}

// A rewrite of a range that fails part-way because the file changed on disk puts the old
// text back over the lines it changed and reads nothing of the changed file for the lines
// it did not touch (they keep their records): the document is as before the rewrite, its
// history too. On main the way back loaded every untouched line, failed on the first one
// over the changed file and left the rewritten lines in place.
TEST_F(SourceChangedRoadsTest, AWayBackOverAChangedFilePutsTheOldTextBackReadingNothingOfIt)
{
    const std::u16string text = Text();
    const std::vector<std::u16string> lines = LinesOf(text);
    std::vector<std::string> faults;
    for (const CEncoding& enc : SourceEncodings) {
        const std::string bytes = SourceBytes(enc.codePage, text);
        for (const CHeld& held : HeldStates)
        for (const CChange& change : Changes()) {
            CTempTestFile file(bytes);
            CBasicDoc doc(nullptr, nullptr);
            Open(doc, file, enc, bytes, held);
            const CState before = StateOf(doc);
            const std::string where = std::string(enc.name) + ", " + held.name + ", " + change.name + ": ";
            doc.GetEditState().m_bNewUndoGroup = true;
            CRangeRewrite rewrite(doc, 0, Lines - 1);
            ASSERT_EQ(rewrite.Begin(), 0) << where;
            // The work rewrote a few lines (taken and stored as a rewrite does) before it
            // found the change.
            CThreadBuf staging(&doc, true, false);
            int64_t changed = 0;
            for (int64_t y = At; y < At + 70; y += 7) {
                const std::u16string line = u"rewritten " + std::u16string(size_t(y % 13), u'n');
                CStrLine* rec = doc.GetStrLine(y);
                ASSERT_NE(rec, nullptr) << where;
                staging.m_nLine = y;
                ASSERT_EQ(rec->StoreTextInLineFile(&doc, line.data(), int32_t(line.size()), staging), 0) << where;
                rec->m_wFlags |= LineFlag::Changed;
                ++changed;
            }
            if (doc.UsesTempFile()) {
                ASSERT_TRUE(doc.FlushThreadBuf(staging)) << where;
            }
            change.apply(PathOf(file.m_path), bytes);
            const CRangeRewrite::EOutcome outcome = rewrite.Finish(E_SOURCE_CHANGED, changed);
            if (outcome != CRangeRewrite::EOutcome::RolledBack) {
                faults.push_back(where + "the old text was not put back (outcome " + std::to_string(int(outcome)) + ")");
                continue;
            }
            if (const int64_t y = LineNotTheFiles(doc, lines); y >= 0)
                faults.push_back(where + "line " + std::to_string(y) + " holds text not the file's");
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                if (doc.RecordAt(y)->m_wFlags & LineFlag::Changed) {
                    faults.push_back(where + "line " + std::to_string(y) + " is still marked changed");
                    break;
                }
            if (doc.m_UndoList.Size() != before.undo || doc.m_RedoList.Size() != before.redo ||
                (doc.m_bModified != 0) != before.modified)
                faults.push_back(where + "the history or the modified flag is not as before");
        }
    }
    std::string list;
    for (const std::string& fault : faults)
        list += fault + "\n";
    EXPECT_TRUE(faults.empty()) << list;
}

// An undo of a replacement whose run meets a line it cannot have (its file changed on
// disk; the run's first record names a line still in the file): the records it replayed
// before are put back, the step stays whole in the undo list with nothing in the redo list,
// and the user is told that the file changed. (The lines of a replacement's undo are the
// lines it changed, held in memory or in the temporary line file, so a real one never
// reads the source; the undo rows of the replacement test undo over the changed file.) On
// main the replay found the text of neither state and dropped both lists with words that
// said the history could not be followed.
TEST_F(SourceChangedRoadsTest, AnUndoThatCannotHaveALinePutsBackWhatItReplayedAndSaysTheFileChanged)
{
    const std::u16string text = Text();
    const std::vector<std::u16string> lines = LinesOf(text);
    const std::string told = "ErrorCode " + std::to_string(int32_t(Changed));
    for (const CEncoding& enc : SourceEncodings) {
        const std::string bytes = SourceBytes(enc.codePage, text);
        CTempTestFile file(bytes);
        CBasicDoc doc(nullptr, nullptr);
        CScriptedPrompt prompt;
        doc.m_pPrompt = &prompt;
        Open(doc, file, enc, bytes, HeldStates[0]);
        // Lines 1 to 10 replaced as the in-place Replace All does it: a run of replaced-text
        // records sharing their old text, the run's first (replayed last) naming line At.
        std::vector<CReplaceInfo> records = OneALine(lines, u";w");
        records.erase(records.begin() + 11, records.end());
        records.erase(records.begin());
        doc.GetEditState().m_bHistoryOff = true;
        ASSERT_EQ(doc.ActualReplace(&records, nullptr, 0, false, nullptr, 0, false), 0) << enc.name;
        doc.GetEditState().m_bHistoryOff = false;
        doc.SetModifiedFlag(true);
        ASSERT_EQ(doc.RecordAt(At)->m_pText, nullptr) << enc.name;
        doc.GetEditState().m_bNewUndoGroup = true;
        doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, u",w", 0, 2, false, RevisionModified);
        for (const CReplaceInfo& r : records) {
            const int64_t y = r.m_ptStart.y == 1 ? At : r.m_ptStart.y;
            doc.SaveHistory({r.m_ptStart.x, y}, {r.m_ptStart.x + 2, y}, HistoryOp::ReplaceText | HistoryFlag::SharedOld,
                            0, nullptr, 0, 0, false, RevisionModified);
        }
        const std::vector<std::u16string> replaced = HeldLines(doc);
        const size_t undo = doc.m_UndoList.Size(), redo = doc.m_RedoList.Size();
        ASSERT_EQ(::truncate(PathOf(file.m_path).c_str(), 0), 0);
        prompt.m_asked.clear();
        EXPECT_FALSE(Undo(doc)) << enc.name;
        EXPECT_EQ(HeldLines(doc), replaced) << enc.name << ": the lines the undo replayed were not put back";
        EXPECT_EQ(doc.m_UndoList.Size(), undo) << enc.name;
        EXPECT_EQ(doc.m_RedoList.Size(), redo) << enc.name;
        EXPECT_NE(doc.m_bModified, 0) << enc.name;
        EXPECT_NE(std::find(prompt.m_asked.begin(), prompt.m_asked.end(), told), prompt.m_asked.end())
            << enc.name << ": the user was not told that the file changed";
    }
}

// A deletion whose lines lie partly in a file changed on disk is refused before it records
// or asks anything: the document, its undo list and the modified flag stay as they were.
// Rows: a range of two lines too large to keep for Undo (the question whether to go on
// without Undo would come first, and a yes would clear the history), and a range over more
// than two lines with a CR line before an empty LF line inside it (the pair would first be
// joined as one CR LF in recorded steps). On main the first asked the question and cleared
// the undo list, and the second joined the pair and recorded it, then both failed.
TEST_F(SourceChangedRoadsTest, ADeletionOverAChangedFileAsksAndRecordsNothingBeforeItIsRefused)
{
    struct CRow {
        const char* name;
        CPointU start, end;
        /// The most lines a step keeps for Undo (0: the setting as it is).
        unsigned maxUndoLines;
        /// A filter hides the first line (the range is then taken in pieces of shown text).
        bool firstHidden = false;
    };
    const CRow rows[] = {
        {"two lines, too many for Undo, the second in the file", {1, 99}, {2, 100}, 1},
        {"a CR line and an empty LF line, then lines in the file", {1, 5}, {2, 100}, 0},
        {"two lines, the first hidden by a filter, the second in the file", {1, 99}, {2, 100}, 0, true},
    };
    // Line 10 ends in a CR alone; the deletion of line 11's text leaves it empty before an
    // LF, the pair that reads as one CR LF.
    std::string bytes;
    for (int i = 0; i < 200; ++i)
        bytes += i == 10 ? std::string("ab\rcd\n") : "line" + std::to_string(i) + "\n";
    const unsigned keepMaxUndoLines = g_HostSettings.m_nMaxUndoLines;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        CTempTestFile file(bytes);
        CBasicDoc doc(nullptr, nullptr);
        CScriptedPrompt prompt;
        doc.m_pPrompt = &prompt;
        doc.NewDocument(2);
        ASSERT_EQ(doc.OpenFile(file.Path(), 65001, InFile, 0, ToEnd), int64_t(bytes.size()));
        ASSERT_TRUE(doc.ReadsLinesInPlace());
        for (int64_t y = 0; y <= 50; ++y)
            ASSERT_NE(doc.GetStrLine(y), nullptr);
        ASSERT_NE(doc.GetStrLine(99), nullptr);
        ASSERT_EQ(doc.GetLineText(11), u"cd");
        doc.GetEditState().m_bNewUndoGroup = true;
        CPointU at{0, 11};
        ASSERT_EQ(doc.DeleteStringLogical(at, CPointU{2, 11}, false, 0, true), 0);
        ASSERT_EQ(doc.GetLineLength(11, true), 0);
        const size_t undo = doc.m_UndoList.Size();
        ASSERT_GT(undo, 0u);
        ASSERT_EQ(::truncate(PathOf(file.m_path).c_str(), off_t(bytes.find("line60\n"))), 0);
        ASSERT_EQ(doc.RecordAt(row.end.y)->m_pText, nullptr);
        if (row.firstHidden) {
            SetFilterInForce(doc, true);
            doc.RecordAt(row.start.y)->m_byFlags |= LINE_HIDDEN;
        }
        const std::vector<std::u16string> before = HeldLines(doc);
        prompt.m_asked.clear();
        if (row.maxUndoLines != 0)
            g_HostSettings.m_nMaxUndoLines = row.maxUndoLines;
        doc.GetEditState().m_bNewUndoGroup = true;
        at = row.start;
        const uint32_t status = uint32_t(doc.DeleteStringLogical(at, row.end, false, 0, true));
        g_HostSettings.m_nMaxUndoLines = keepMaxUndoLines;
        EXPECT_EQ(status, Changed);
        EXPECT_TRUE(prompt.m_asked.empty()) << prompt.m_asked.front();
        EXPECT_EQ(HeldLines(doc), before);
        EXPECT_EQ(doc.m_UndoList.Size(), undo);
        EXPECT_EQ(doc.m_RedoList.Size(), 0u);
        EXPECT_NE(doc.m_bModified, 0);
    }
    g_HostSettings.m_nMaxUndoLines = keepMaxUndoLines;
}

}  // namespace

// A pane paints a row from a line's segment. A file that only grew since the open (a log
// another program appends to) keeps the bytes it had, so its rows paint the old text, each
// segment asking the file's status once; a file replaced by a rename leaves the open file
// as it was. A file cut or rewritten fails the segment (status 2, no text), and the document
// hands the window its notice once, however many rows failed.
TEST_F(SourceChangedRoadsTest, ARowOfAGrownFilePaintsItsOldTextAndOneOfACutOrRewrittenFileFailsToldOnce)
{
    const std::u16string text = Text();
    const int64_t rows[] = {0, At, Lines - 1};
    struct CRow {
        int32_t status;
        std::u16string text;
        bool operator==(const CRow&) const = default;
    };
    const auto paint = [](CBasicDoc& doc, int64_t y) {
        std::vector<char16_t> row(64);
        const CLineTextSegment seg = doc.GetLineTextSegment(y, 1, row.data(), int64_t(row.size()));
        return CRow{seg.m_nStatus, std::u16string(row.data(), size_t(std::max<int64_t>(seg.m_cch, 0)))};
    };
    for (const CEncoding& enc : SourceEncodings) {
        const std::string bytes = SourceBytes(enc.codePage, text);
        for (const CChange& change : Changes()) {
            const std::string where = std::string(enc.name) + ", " + change.name;
            const bool keeps = std::string(change.name) == "grown" || std::string(change.name) == "replaced by a rename";
            CTempTestFile file(bytes);
            CBasicDoc doc(nullptr, nullptr);
            Open(doc, file, enc, bytes, HeldStates[0]);
            std::vector<CRow> before;
            for (const int64_t y : rows)
                before.push_back(paint(doc, y));
            for (const CRow& row : before)
                ASSERT_EQ(row.status, 0) << where;
            EXPECT_FALSE(TakeSegmentSourceChangedNotice(doc)) << where;
            change.apply(PathOf(file.m_path), bytes);
            for (int pass = 0; pass < 2; ++pass) {
                for (size_t i = 0; i < std::size(rows); ++i) {
                    const uint64_t checks = SourceFileChecksForTest();
                    const CRow got = paint(doc, rows[i]);
                    // One file-status call at most (a read the map-fault guard ended asks none).
                    EXPECT_LE(SourceFileChecksForTest() - checks, 1u) << where << ", row " << rows[i];
                    if (keeps) {
                        EXPECT_EQ(SourceFileChecksForTest() - checks, 1u) << where << ", row " << rows[i];
                    }
                    if (keeps) {
                        EXPECT_TRUE(got == before[i]) << where << ", row " << rows[i] << ": " << ToUtf8Bytes(got.text);
                    } else {
                        EXPECT_EQ(got.status, 2) << where << ", row " << rows[i];
                        EXPECT_TRUE(got.text.empty()) << where << ", row " << rows[i];
                    }
                }
                // Told once after the rows failed, not once a row nor again a later frame.
                EXPECT_EQ(TakeSegmentSourceChangedNotice(doc), !keeps && pass == 0) << where << ", pass " << pass;
            }
            EXPECT_FALSE(TakeSegmentSourceChangedNotice(doc)) << where;
        }
    }
}
