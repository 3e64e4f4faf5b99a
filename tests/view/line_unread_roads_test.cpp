// A line whose text cannot be loaded (its file cut or rewritten by another program after
// the open) is never read as an empty line. Each user road that reads such a line over a
// document read in place (UTF-8 and UTF-16 LE, with and without the temporary line file
// for loaded lines) is refused in words (the file-changed status the window reports) and
// leaves everything the user sees as it was: text, caret, selection, modified flag and
// what Undo and Redo offer. A seeded model check runs random edits and commands over such
// a document whose file is cut at a random step.

#include "core/document/read/line_reader.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/alloc_seam.h"
#include "core/runtime/platform/files.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::CState;
using ov::test::CTempFileReadOn;
using ov::test::SourceBytes;
using ov::test::StateOf;

constexpr int Lines = 200;
/// Lines 0 to Held are loaded before the cut (as the lines on screen are); the cut takes
/// the lines from CutAt on.
constexpr int64_t Held = 40;
constexpr int64_t CutAt = 60;
/// The line the roads work on: in the part the cut takes away, never loaded.
constexpr int64_t At = 100;
constexpr uint32_t Changed = 0x8007001Eu;

std::u16string LineOf(int y)
{
    const std::string s = "line" + std::to_string(y) + " word" + std::to_string(y);
    return std::u16string(s.begin(), s.end());
}

std::u16string FileText()
{
    std::u16string text;
    for (int y = 0; y < Lines; ++y)
        text += LineOf(y) + u"\n";
    return text;
}

/// How the document holds its file.
struct CStorage {
    const char* name;
    uint32_t codePage;
    /// The lines stay in the source file (read in place); otherwise the open copies them
    /// into the temporary line file, and that file is cut.
    bool inPlace;
    /// What the window is told: the file-changed status over a source read in place; a
    /// cut temporary line file is a read failure of the editor's own store.
    uint32_t told;
};
constexpr CStorage Storages[] = {
    {"UTF-8 read in place", 65001, true, 0x8007001Eu},
    {"UTF-16 LE read in place", 65537, true, 0x8007001Eu},
    {"the temporary line file", 65001, false, 0xA0000084u},
};

std::string ToldOf(const CStorage& storage)
{
    return "ReportError " + std::to_string(storage.told);
}

/// What the user sees of the pane: its caret and selection.
struct CSeen {
    CPointU caret;
    CPointU selStart, selEnd;
    uint8_t sel = 0;
    /// The selection's ends count only while there is a selection.
    bool operator==(const CSeen& o) const
    {
        return PosEqual(caret, o.caret) && sel == o.sel &&
               (sel == 0 || (PosEqual(selStart, o.selStart) && PosEqual(selEnd, o.selEnd)));
    }
};

CSeen SeenOf(const CTestPaneView& pane)
{
    const CViewData& d = pane.view.m_ViewData;
    return {d.m_ptLogicalCaret, d.m_ptSelStart, d.m_ptSelEnd, d.m_bSel};
}

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << "caret (" << s.caret.x << "," << s.caret.y << ") sel " << int(s.sel) << " (" << s.selStart.x << ","
        << s.selStart.y << ")-(" << s.selEnd.x << "," << s.selEnd.y << ")";
    return out.str();
}

/// What differs between two states: the history sizes, the modified flag and the first
/// record that changed.
std::string StateDifference(const CState& before, const CState& after)
{
    std::string why = " undo " + std::to_string(before.undo) + " to " + std::to_string(after.undo) + ", redo " +
                      std::to_string(before.redo) + " to " + std::to_string(after.redo) + ", modified " +
                      std::to_string(before.modified) + " to " + std::to_string(after.modified);
    for (size_t i = 0; i < std::min(before.records.size(), after.records.size()); ++i)
        if (before.records[i] != after.records[i])
            return why + ", line " + std::to_string(i / 2) + (i % 2 ? " flags" : " position");
    return why;
}

/// A document over the file, lines 0 to Held loaded, then the file cut at line CutAt.
struct CCutDoc {
    explicit CCutDoc(const CStorage& storage)
        : tempRead(storage.inPlace ? new CTempFileReadOn : nullptr), inPlace(storage.inPlace),
          bytes(SourceBytes(storage.codePage, FileText())), file(bytes)
    {
    }
    bool Open(const CStorage& storage)
    {
        if (doc.OpenFile(file.Path(), storage.codePage, 1, 0, ~uint64_t(0)) != int64_t(bytes.size()))
            return false;
        for (int64_t y = 0; y <= Held; ++y)
            if (!doc.GetStrLine(y))
                return false;
        return doc.ReadsLinesInPlace() == inPlace && doc.UsesTempFile() == !inPlace && doc.RecordAt(At) &&
               !doc.RecordAt(At)->InMemory();
    }
    void Cut()
    {
        if (!inPlace) {
            // The store's cache written back and dropped, then its file cut to nothing.
            CStrLineFile& store = doc.m_TempLineFile;
            store.Flush(true);
            cutEnd = store.m_nEnd;
            ASSERT_EQ(::ftruncate(ov::FileDescriptor(store.m_hFile), 0), 0);
            return;
        }
        const size_t unit = bytes.size() / FileText().size();
        const std::string path(file.m_path.begin(), file.m_path.end());
        size_t units = 0;
        for (int y = 0; y < CutAt; ++y)
            units += LineOf(y).size() + 1;
        ASSERT_EQ(::truncate(path.c_str(), off_t(units * unit)), 0);
    }
    /// Another program writes other bytes of the same size over the file and moves its
    /// time on (a file read in place only; the temporary line file is cut instead).
    void Rewrite()
    {
        if (!inPlace) {
            Cut();
            return;
        }
        const std::string path(file.m_path.begin(), file.m_path.end());
        struct stat before = {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        std::ofstream(path, std::ios::binary | std::ios::in) << std::string(bytes.size(), 'Q');
        timespec times[2] = {before.st_atim, before.st_mtim};
        times[1].tv_sec += 1;
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    /// The file changed under the document: rewritten by another program, or cut.
    void Change(bool rewrite)
    {
        if (rewrite)
            Rewrite();
        else
            Cut();
    }
    /// Another program touches the file: its time moves on, its bytes stay as they were.
    void Touch()
    {
        const std::string path(file.m_path.begin(), file.m_path.end());
        struct stat before = {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        timespec times[2] = {before.st_atim, before.st_mtim};
        times[1].tv_sec += 1;
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::unique_ptr<CTempFileReadOn> tempRead;
    /// Over the temporary line file: the bytes it held when cut (a line stored later loads).
    uint64_t cutEnd = ~uint64_t(0);
    bool inPlace;
    std::string bytes;
    CTempTestFile file;
    CPaneDoc doc;
};

void WithOverwrite(const std::function<void()>& run)
{
    const bool keep = g_HostSettings.m_bOverwrite;
    g_HostSettings.m_bOverwrite = true;
    run();
    g_HostSettings.m_bOverwrite = keep;
}

/// One road: it runs over the pane with the caret at (3, At) and answers what it handed out
/// (a copied or read text), if anything; an empty optional when it hands out nothing.
struct CRoad {
    const char* name;
    std::function<std::optional<std::u16string>(CTestPaneView&, CPaneDoc&)> run;
    /// The road reports in words itself (the window's ReportError); otherwise its status
    /// tells the refusal and the caller shows it.
    bool tellsWindow = true;
    /// Runs before the file is cut, with the caret at (3, At): the edits an undo or redo
    /// road takes back, left with the line out of memory again.
    std::function<void(CTestPaneView&, CPaneDoc&)> setUp = nullptr;
    /// Only over the temporary line file: an edited line stays in memory over a file read
    /// in place, so only that store can lose it.
    bool storeOnly = false;
};

/// The width conversions' ids (the core's default table converts).
constexpr uint32_t FullWidth = 2, HalfWidth = 3;

/// The road converting a selection from two lines above the caret's line to the caret.
CRoad ConvertSelectionRoad(const char* name, uint32_t id)
{
    return {name, [id](CTestPaneView& p, CPaneDoc&) {
                CViewData& d = p.view.m_ViewData;
                d.m_ptSelStart = {0, At - 2};
                d.m_ptSelEnd = {3, At};
                d.m_bSel = 1;
                p.view.Convert(id, nullptr, nullptr, 0, nullptr, nullptr);
                d.m_bSel = 0;  // the selection was the road's own
                return std::optional<std::u16string>();
            }};
}

/// The conversion of the whole document by id.
std::function<int32_t(CTestPaneView&)> ConvertDocument(uint32_t id)
{
    return [id](CTestPaneView& p) { return p.view.Convert(id, nullptr, nullptr, 0, nullptr, nullptr); };
}

/// The edited lines go to the temporary line file, as they do when others need the room.
void ReleaseEdited(CTestPaneView& p, CPaneDoc& doc)
{
    p.view.JumpLogical({0, 0}, false, true, -1);
    doc.ReleasePendingLines();
    doc.ReleaseLine(At);
}

/// The caret's road as a step to undo (or to undo and redo), its line let go afterwards.
std::function<void(CTestPaneView&, CPaneDoc&)> EditThen(std::function<void(CTestPaneView&)> edit, bool undo)
{
    return [edit, undo](CTestPaneView& p, CPaneDoc& doc) {
        edit(p);
        // The typed run is recorded as its own step.
        doc.GetMacroRecorder()->FinishInsert(true);
        p.view.JumpLogical({0, 0}, false, true, -1);
        if (undo)
            p.view.UndoRedo(false);
        ReleaseEdited(p, doc);
    };
}

/// The document shown as columns split at its spaces ("line100 word100": two columns).
struct CSpaceColumns {
    CTestModes modes;
};
CSpaceColumns& SpaceColumns()
{
    static CSpaceColumns columns;
    return columns;
}

std::optional<std::u16string> Nothing()
{
    return std::nullopt;
}

/// Lines are commented out with "//".
void UseLineComments(CPaneDoc& doc)
{
    std::copy_n(u"//", 3, doc.Config().m_CustomizeInfo.m_szNewLineComment1);
    std::copy_n(u"//", 3, doc.Config().m_aSlots[0].m_szLowerComment1);
}

std::vector<CRoad> Roads()
{
    return {
        {"type a letter in overwrite mode",
         [](CTestPaneView& p, CPaneDoc&) {
             WithOverwrite([&] { p.view.Type(u'x'); });
             return Nothing();
         }},
        {"type a string in overwrite mode",
         [](CTestPaneView& p, CPaneDoc&) {
             const int32_t r = p.view.OverwriteString(u"xy", false);
             if (r >= 0)
                 return std::optional<std::u16string>(u"(accepted)");
             return Nothing();
         }},
        {"Backspace in overwrite mode",
         [](CTestPaneView& p, CPaneDoc&) {
             WithOverwrite([&] { p.view.Key(ov::ID_BACK); });
             return Nothing();
         }},
        {"Delete in overwrite mode",
         [](CTestPaneView& p, CPaneDoc&) {
             WithOverwrite([&] { p.view.Key(ov::ID_DELETE); });
             return Nothing();
         }},
        {"double-click a word",
         [](CTestPaneView& p, CPaneDoc&) {
             p.view.SelectWordAt({3, At}, 0);
             return Nothing();
         }},
        {"copy the caret's line",
         [](CTestPaneView& p, CPaneDoc&) {
             std::u16string text;
             uint32_t kind = 0;
             if (p.view.CopyLines(text, kind) == 0)
                 return std::optional<std::u16string>(text);
             return Nothing();
         },
         false},
        {"select all and copy",
         [](CTestPaneView& p, CPaneDoc&) {
             p.view.SelectAll();
             std::u16string text;
             uint32_t kind = 0;
             const int32_t r = p.view.Copy(text, kind, false);
             // Select All itself moves the selection; the copy must not hand out a text.
             p.view.JumpLogical({3, At}, false, true, -1);
             if (r == 0)
                 return std::optional<std::u16string>(text);
             return Nothing();
         },
         false},
        {"comment out the caret's line",
         [](CTestPaneView& p, CPaneDoc& d) {
             UseLineComments(d);
             p.view.Comment(true);
             return Nothing();
         }},
        {"comment out a selection of lines",
         [](CTestPaneView& p, CPaneDoc& doc) {
             UseLineComments(doc);
             CViewData& d = p.view.m_ViewData;
             d.m_ptSelStart = {0, At - 2};
             d.m_ptSelEnd = {3, At};
             d.m_bSel = 1;
             p.view.Comment(true);
             d.m_bSel = 0;  // the selection was the road's own
             return Nothing();
         }},
        ConvertSelectionRoad("full-width a selection over lines that cannot load", FullWidth),
        ConvertSelectionRoad("half-width a selection over lines that cannot load", HalfWidth),
        {"delete the caret's line",
         [](CTestPaneView& p, CPaneDoc&) {
             if (p.view.DeleteLines(false, nullptr, nullptr) == 0)
                 return std::optional<std::u16string>(u"(deleted)");
             return Nothing();
         },
         false},
        {"duplicate the caret's line",
         [](CTestPaneView& p, CPaneDoc&) {
             p.view.DuplicateLine(false);
             return Nothing();
         },
         false},
        {"trim the ends of lines",
         [](CTestPaneView&, CPaneDoc& d) {
             if (d.TrimRight(At, 0) != 0)
                 return std::optional<std::u16string>(u"(trimmed)");
             return Nothing();
         },
         false},
        {"undo a typed letter",
         [](CTestPaneView& p, CPaneDoc&) {
             p.view.UndoRedo(false);
             return Nothing();
         },
         false, EditThen([](CTestPaneView& p) { p.view.Type(u'x'); }, false), true},
        {"move the caret's line down",
         [](CTestPaneView& p, CPaneDoc&) {
             p.view.MoveLines(false);
             return Nothing();
         }},
        {"undo a Backspace",
         [](CTestPaneView& p, CPaneDoc&) {
             p.view.UndoRedo(false);
             return Nothing();
         },
         false, EditThen([](CTestPaneView& p) { p.view.Key(ov::ID_BACK); }, false), true},
        {"undo the deletion of a selection",
         [](CTestPaneView& p, CPaneDoc&) {
             p.view.UndoRedo(false);
             return Nothing();
         },
         false,
         EditThen(
             [](CTestPaneView& p) {
                 p.view.JumpLogical({1, At}, false, true, -1);
                 p.view.JumpLogical({6, At}, true, true, -1);
                 p.view.Key(ov::ID_DELETE);
             },
             false),
         true},
        {"redo a typed letter",
         [](CTestPaneView& p, CPaneDoc&) {
             p.view.UndoRedo(true);
             return Nothing();
         },
         false, EditThen([](CTestPaneView& p) { p.view.Type(u'x'); }, true), true},
        {"indent the caret's line",
         [](CTestPaneView& p, CPaneDoc&) {
             p.view.IndentLines(false);
             return Nothing();
         }},
        {"cut a selection of lines",
         [](CTestPaneView& p, CPaneDoc&) {
             CViewData& d = p.view.m_ViewData;
             d.m_ptSelStart = {0, At - 2};
             d.m_ptSelEnd = {3, At};
             d.m_bSel = 1;
             std::u16string text;
             uint32_t kind = 0;
             const int32_t r = p.view.Cut(text, kind);
             d.m_bSel = 0;  // the selection was the road's own
             if (r == 0)
                 return std::optional<std::u16string>(text);
             return Nothing();
         },
         false},
        {"move the caret's column right",
         [](CTestPaneView& p, CPaneDoc& d) {
             d.m_nCsvMode = SpaceColumns().modes.Add(u" ", false, false);
             d.m_anSepPos = {8, 16};
             const CState before = StateOf(d);
             if (p.view.MoveColumns(true) == 0 && !(StateOf(d) == before))
                 return std::optional<std::u16string>(u"(moved)");
             return Nothing();
         },
         false},
        {"the whole text (the document read)",
         [](CTestPaneView&, CPaneDoc& d) {
             std::u16string text;
             if (d.GetText(text) >= 0)
                 return std::optional<std::u16string>(text);
             return Nothing();
         },
         false},
        {"the caret's line text",
         [](CTestPaneView&, CPaneDoc& d) {
             std::u16string text;
             if (d.GetLineText(At, text) >= 0)
                 return std::optional<std::u16string>(text);
             return Nothing();
         },
         false},
    };
}

// Every road over a line that cannot be loaded is refused in words and changes nothing the
// user sees; a road that hands out text hands out none.
TEST(LineUnreadRoads, ARoadOverALineThatCannotLoadIsRefusedInWordsAndChangesNothing)
{
    for (const CStorage& storage : Storages) {
        for (const CRoad& road : Roads()) {
            for (const bool rewrite : {false, true}) {
                SCOPED_TRACE(std::string(storage.name) + (rewrite ? ", rewritten: " : ", cut: ") + road.name);
                if (road.storeOnly && storage.inPlace)
                    continue;
                CCutDoc cut(storage);
                ASSERT_TRUE(cut.Open(storage));
                CPaneDoc& doc = cut.doc;
                CTestPaneView pane(doc);
                if (road.setUp) {
                    pane.view.JumpLogical({3, At}, false, true, -1);
                    road.setUp(pane, doc);
                }
                cut.Change(rewrite);
                pane.view.JumpLogical({3, At}, false, true, -1);
                ASSERT_FALSE(doc.RecordAt(At)->InMemory());
                const CState before = StateOf(doc);
                const CSeen seen = SeenOf(pane);
                pane.window.Clear();

                const std::optional<std::u16string> out = road.run(pane, doc);

                EXPECT_FALSE(out.has_value()) << "handed out a text over a line that cannot load";
                if (road.tellsWindow) {
                    EXPECT_EQ(pane.window.Count(ToldOf(storage)), 1) << "told in words";
                }
                EXPECT_TRUE(StateOf(doc) == before)
                    << "records, modified flag and history as they were:" << StateDifference(before, StateOf(doc));
                EXPECT_TRUE(SeenOf(pane) == seen) << Describe(SeenOf(pane)) << " instead of " << Describe(seen);
            }
        }
    }
}

// The whole-document column commands and the conversions read each line on a worker: a line
// that cannot be read there fails the command in the words of why (the file changed on disk,
// or the editor's temporary line file cannot give the line back), never as a bare failure,
// and the document stays as it was.
TEST(LineUnreadRoads, AColumnRunOrConversionOverALineThatCannotLoadIsToldWhy)
{
    /// How a run without undo ends when it meets the line that cannot load.
    enum class EKept {
        Nothing,     // it changed no line before it: the cause's words
        Converted,   // a conversion kept the lines it changed: its own words
        WholeRange,  // a column command kept them: the whole-range kept words
    };
    struct CRun {
        const char* name;
        std::function<int32_t(CTestPaneView&)> run;
        EKept kept;
    };
    const CRun runs[] = {
        {"combine two columns", [](CTestPaneView& p) { return p.view.CombineColumnsAt(0, 1, 2, u"-", 0, u""); },
         EKept::WholeRange},
        {"rearrange the columns", [](CTestPaneView& p) { return p.view.ManageColumns({1, 0}); }, EKept::WholeRange},
        {"duplicate a column",
         [](CTestPaneView& p) {
             p.view.SelectColumns(0, 0, false);
             return p.view.DuplicateColumns(false);
         },
         EKept::WholeRange},
        {"upper-case the document",
         [](CTestPaneView& p) { return p.view.Convert(1, nullptr, nullptr, 0, nullptr, nullptr); }, EKept::Converted},
        // Its lines are lower case already: nothing changes before the line that cannot load.
        {"lower-case the document",
         [](CTestPaneView& p) { return p.view.Convert(0, nullptr, nullptr, 0, nullptr, nullptr); }, EKept::Nothing},
        {"full-width the document", ConvertDocument(FullWidth), EKept::Converted},
        // Lower-case ASCII has no other half width: nothing changes before the line.
        {"half-width the document", ConvertDocument(HalfWidth), EKept::Nothing},
        // Its first pass reads every line for the new columns' widths: it meets the line
        // before it changes any.
        {"split a column into columns",
         [](CTestPaneView& p) { return p.view.SplitColumn({0}, u"e", 4, 0, 0, nullptr); }, EKept::Nothing},
        {"insert a column",
         [](CTestPaneView& p) {
             p.view.SelectColumns(0, 0, false);
             return p.view.InsertColumn(false);
         },
         EKept::WholeRange},
    };
    CPaneSettingsGuard settings;
    for (const CStorage& storage : Storages) {
        for (const CRun& run : runs) {
            for (const bool undo : {true, false}) {
                SCOPED_TRACE(std::string(storage.name) + ": " + run.name + (undo ? "" : ", too long for undo"));
                // Without undo the old text is not read before the run: only the workers read.
                g_HostSettings.m_nMaxUndoLines = undo ? 0x7FFFFFFE : 2;
                CCutDoc cut(storage);
                ASSERT_TRUE(cut.Open(storage));
                CPaneDoc& doc = cut.doc;
                CTestPaneView pane(doc);
                cut.Cut();
                pane.view.JumpLogical({3, At}, false, true, -1);
                ASSERT_FALSE(doc.RecordAt(At)->InMemory());
                doc.m_nCsvMode = SpaceColumns().modes.Add(u" ", false, false);
                doc.m_anSepPos = {8, 16};
                const CState before = StateOf(doc);
                pane.window.Clear();
                const int32_t status = run.run(pane);
                // A run without undo that changed lines before it stopped says so (never
                // "Nothing was changed"): a conversion in its words, a column command in the
                // words of a whole-range command. Over a file read in place the change on
                // disk is found before any line changes.
                const EKept kept = undo || storage.inPlace ? EKept::Nothing : run.kept;
                EXPECT_EQ(uint32_t(status), kept == EKept::Nothing     ? storage.told
                                            : kept == EKept::Converted ? 0xA0000060u
                                                                       : 0xA00000ADu);
                EXPECT_EQ(doc.m_bModified != 0, kept != EKept::Nothing) << "modified exactly when lines stayed changed";
                if (undo) {
                    EXPECT_TRUE(StateOf(doc) == before)
                        << "records, modified flag and history as they were:" << StateDifference(before, StateOf(doc));
                }
            }
        }
    }
}

// The status forms answer the file-changed status for a line that cannot load and tell an
// empty line and a missing line apart from it.
TEST(LineUnreadRoads, TheLineTextReadTellsAFailedLoadFromAnEmptyOrMissingLine)
{
    const CStorage& storage = Storages[0];
    CCutDoc cut(storage);
    ASSERT_TRUE(cut.Open(storage));
    CPaneDoc& doc = cut.doc;
    cut.Cut();
    std::u16string text = u"kept";
    EXPECT_EQ(uint32_t(doc.GetLineText(At, text)), Changed);
    EXPECT_EQ(text, u"kept") << "untouched on failure";
    EXPECT_EQ(doc.GetLineText(Lines + 5, text), 1) << "no such line";
    EXPECT_EQ(text, u"");
    EXPECT_EQ(doc.GetLineText(Lines, text), 0) << "the empty last line";
    EXPECT_EQ(text, u"");
    EXPECT_EQ(doc.GetLineText(3, text), 0);
    EXPECT_EQ(text, LineOf(3));
    text = u"kept";
    EXPECT_EQ(uint32_t(doc.GetText(text)), Changed);
    EXPECT_EQ(text, u"kept");
}

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

/// A selection shape the copy reads: set on the pane over the line At (never loaded).
struct CCopyShape {
    const char* name;
    std::function<void(CViewData&)> select;
};

const CCopyShape CopyShapes[] = {
    {"a stream inside the line", [](CViewData& d) {
         d.m_ptSelStart = {1, At};
         d.m_ptSelEnd = {6, At};
         d.m_bSel = 1;
     }},
    {"a stream over lines", [](CViewData& d) {
         d.m_ptSelStart = {2, At - 2};
         d.m_ptSelEnd = {4, At + 2};
         d.m_bSel = 1;
     }},
    {"a box", [](CViewData& d) {
         d.m_ptSelStart = {1, At - 2};
         d.m_ptSelEnd = {5, At + 2};
         d.m_bSel = 1;
         d.m_bBox = 1;
     }},
    {"a multi-selection on single lines", [](CViewData& d) {
         d.m_pSelArray = new std::vector<CSel>{MakeSel({1, At}, {5, At}, {5, At}), MakeSel({0, 3}, {4, 3}, {4, 3})};
         d.m_bSel = 1;
     }},
    {"a multi-selection over lines", [](CViewData& d) {
         d.m_pSelArray = new std::vector<CSel>{MakeSel({1, At - 1}, {5, At + 1}, {5, At + 1}),
                                               MakeSel({0, 3}, {4, 3}, {4, 3})};
         d.m_bSel = 1;
     }},
};

// Copy and Cut of every selection shape over a line that cannot load answer the status of
// the refusal (which the window tells in words), hand out no text and change nothing; the
// length of the selected text (the drag's and the status bar's count) fails the same way
// when it reads the file.
TEST(LineUnreadRoads, ACopyOrCutOfASelectionOverALineThatCannotLoadIsRefused)
{
    for (const CStorage& storage : Storages) {
        for (const CCopyShape& shape : CopyShapes) {
            for (const int road : {0, 1, 2})
            for (const bool rewrite : {false, true}) {
                const char* const roads[] = {"Copy", "Cut", "count"};
                SCOPED_TRACE(std::string(storage.name) + (rewrite ? ", rewritten: " : ", cut: ") + roads[road] +
                             " of " + shape.name);
                CCutDoc cut(storage);
                ASSERT_TRUE(cut.Open(storage));
                CPaneDoc& doc = cut.doc;
                CTestPaneView pane(doc);
                cut.Change(rewrite);
                shape.select(pane.data());
                ASSERT_FALSE(doc.RecordAt(At)->InMemory());
                const CState before = StateOf(doc);
                const CSeen seen = SeenOf(pane);
                std::u16string text = u"stale";
                uint32_t kind = 0;
                int64_t status = 0;
                if (road == 0)
                    status = pane.view.Copy(text, kind, false);
                else if (road == 1)
                    status = pane.view.Cut(text, kind);
                else
                    status = pane.view.GetSelStringBufCore(nullptr, 0, nullptr, false, 2, true, false, false);
                // A count over the temporary line file may answer from the stored lengths,
                // which it trusts without reading any text; one that reads fails.
                if (road < 2 || storage.inPlace || status < 0) {
                    EXPECT_EQ(uint32_t(status), storage.told) << "the refusal's status";
                }
                if (road < 2) {
                    EXPECT_TRUE(text.empty()) << Narrow(text);
                }
                EXPECT_TRUE(StateOf(doc) == before) << StateDifference(before, StateOf(doc));
                EXPECT_TRUE(SeenOf(pane) == seen) << Describe(SeenOf(pane)) << " instead of " << Describe(seen);
            }
        }
    }
}

/// A whole-line copy road: it runs over the pane with the caret at (3, At) and answers its
/// status, the copied text in text.
struct CLineCopyRoad {
    const char* name;
    std::function<int32_t(CTestPaneView&, CPaneDoc&, std::u16string&)> run;
};

/// The document in cell mode (columns split at its spaces), cells of two columns over the
/// rows At - 1 to At + 1 selected.
void SelectCells(CTestPaneView& p, CPaneDoc& doc)
{
    doc.m_nCsvMode = SpaceColumns().modes.Add(u" ", false, false);
    doc.m_anSepPos = {8, 16};
    doc.m_bCsvCellMode = 1;
    CViewData& d = p.view.m_ViewData;
    d.m_ptCellAnchor = {0, At - 1};
    d.m_ptCell = {1, At + 1};
}

const CLineCopyRoad LineCopyRoads[] = {
    {"Copy Line of the caret's line",
     [](CTestPaneView& p, CPaneDoc&, std::u16string& text) {
         uint32_t kind = 0;
         return p.view.CopyLines(text, kind);
     }},
    {"Cut Line of the caret's line",
     [](CTestPaneView& p, CPaneDoc&, std::u16string& text) {
         uint32_t kind = 0;
         return p.view.DeleteLines(true, &text, &kind);
     }},
    {"Copy Line of a selection of cells",
     [](CTestPaneView& p, CPaneDoc& doc, std::u16string& text) {
         SelectCells(p, doc);
         uint32_t kind = 0;
         return p.view.CopyLines(text, kind);
     }},
    {"Cut Line of a selection of cells",
     [](CTestPaneView& p, CPaneDoc& doc, std::u16string& text) {
         SelectCells(p, doc);
         uint32_t kind = 0;
         return p.view.DeleteLines(true, &text, &kind);
     }},
    {"the whole lines' text of the document",
     [](CTestPaneView&, CPaneDoc& doc, std::u16string& text) {
         ov::HRESULT failure = 0;
         return doc.GetLinesText(At - 1, At + 1, 2, text, &failure) ? 0 : int32_t(failure);
     }},
};

// Copy Line and Cut Line, of the caret's line and of a cell selection, over a line that
// cannot load answer the refusal's status (the file-changed status over a file read in
// place, the temporary line file's own over that file), never memory running out; they hand
// out no text and delete nothing.
TEST(LineUnreadRoads, ACopyOrCutOfWholeLinesOverALineThatCannotLoadIsRefusedInItsWords)
{
    for (const CStorage& storage : Storages) {
        for (const CLineCopyRoad& road : LineCopyRoads) {
            for (const bool rewrite : {false, true}) {
                SCOPED_TRACE(std::string(storage.name) + (rewrite ? ", rewritten: " : ", cut: ") + road.name);
                CCutDoc cut(storage);
                ASSERT_TRUE(cut.Open(storage));
                CPaneDoc& doc = cut.doc;
                CTestPaneView pane(doc);
                cut.Change(rewrite);
                pane.view.JumpLogical({3, At}, false, true, -1);
                ASSERT_FALSE(doc.RecordAt(At)->InMemory());
                const CState before = StateOf(doc);
                std::u16string text = u"stale";
                const int32_t status = road.run(pane, doc, text);
                EXPECT_EQ(uint32_t(status), storage.told);
                EXPECT_TRUE(text.empty()) << Narrow(text);
                EXPECT_TRUE(StateOf(doc) == before) << StateDifference(before, StateOf(doc));
            }
        }
    }
}

/// Selection shapes over lines held in memory: line 3 (edited) and the loaded lines up to Held.
const CCopyShape HeldShapes[] = {
    {"a stream inside the edited line", [](CViewData& d) {
         d.m_ptSelStart = {0, 3};
         d.m_ptSelEnd = {6, 3};
         d.m_bSel = 1;
     }},
    {"a stream over loaded lines", [](CViewData& d) {
         d.m_ptSelStart = {2, 2};
         d.m_ptSelEnd = {4, 7};
         d.m_bSel = 1;
     }},
    {"a box over loaded lines", [](CViewData& d) {
         d.m_ptSelStart = {1, 2};
         d.m_ptSelEnd = {5, 6};
         d.m_bSel = 1;
         d.m_bBox = 1;
     }},
    {"a multi-selection over loaded lines", [](CViewData& d) {
         d.m_pSelArray = new std::vector<CSel>{MakeSel({1, 5}, {5, 5}, {5, 5}), MakeSel({0, 3}, {4, 3}, {4, 3})};
         d.m_bSel = 1;
     }},
};

// A file read in place that another program only touched (its time moved on, its bytes as
// they were): a copy of lines held in memory (an edited line, lines already loaded) reads
// nothing of the file, so Copy hands out the text it gave before the touch and the status
// bar's count of it stays; a copy that reads a line still in the file is refused with the
// file-changed status.
TEST(LineUnreadRoads, ACopyOfLinesHeldInMemoryOverATouchedFileIsHandedOut)
{
    for (const CStorage& storage : Storages) {
        if (!storage.inPlace)
            continue;
        for (const CCopyShape& shape : HeldShapes) {
            SCOPED_TRACE(std::string(storage.name) + ": " + shape.name);
            CCutDoc cut(storage);
            ASSERT_TRUE(cut.Open(storage));
            CPaneDoc& doc = cut.doc;
            CTestPaneView pane(doc);
            pane.view.JumpLogical({0, 3}, false, true, -1);
            pane.view.Type(u'q');
            shape.select(pane.data());
            std::u16string expected;
            uint32_t kind = 0;
            ASSERT_EQ(pane.view.Copy(expected, kind, false), 0);
            ASSERT_FALSE(expected.empty());
            const int64_t count = pane.view.GetSelStringBufCore(nullptr, 0, nullptr, false, 2, true, false, false);
            ASSERT_GT(count, 1);
            cut.Touch();

            std::u16string text;
            EXPECT_EQ(pane.view.Copy(text, kind, false), 0);
            EXPECT_EQ(Narrow(text), Narrow(expected));
            EXPECT_EQ(pane.view.GetSelStringBufCore(nullptr, 0, nullptr, false, 2, true, false, false), count);
            // The same copy that also reads the line At, still in the file, is refused.
            pane.data().m_ptSelStart = {0, 3};
            pane.data().m_ptSelEnd = {4, At};
            pane.data().m_bBox = 0;
            delete pane.data().m_pSelArray;
            pane.data().m_pSelArray = nullptr;
            text = u"stale";
            EXPECT_EQ(uint32_t(pane.view.Copy(text, kind, false)), Changed);
            EXPECT_TRUE(text.empty()) << Narrow(text);
        }
    }
}

/// The copy of the pane's selection with every block of from bytes or more finding no
/// memory: refused as memory running out, no text handed out, the document as it was.
void ExpectCopyToldAsMemory(CTestPaneView& pane, CPaneDoc& doc, uint64_t from)
{
    const CState before = StateOf(doc);
    std::u16string text = u"stale";
    uint32_t kind = 0;
    ov::g_nAlignedAllocFailBelowForTest.store(~uint64_t(0));
    ov::g_nAlignedAllocFailFromForTest.store(from);
    const int32_t status = pane.view.Copy(text, kind, false);
    ov::g_nAlignedAllocFailFromForTest.store(0);
    EXPECT_EQ(uint32_t(status), 0x8007000Eu);
    EXPECT_TRUE(text.empty()) << Narrow(text);
    EXPECT_TRUE(StateOf(doc) == before);
}

/// Selects [start, end) on the pane; its copy is told as memory running out while every
/// block of failFrom bytes or more finds none, and gives want once they find it.
void ExpectCopyToldAsMemoryThenGives(CTestPaneView& pane, CPaneDoc& doc, CPointU start, CPointU end,
                                     uint64_t failFrom, const std::string& want)
{
    CViewData& d = pane.data();
    d.m_ptSelStart = start;
    d.m_ptSelEnd = end;
    d.m_bSel = 1;
    ExpectCopyToldAsMemory(pane, doc, failFrom);
    std::u16string text;
    uint32_t kind = 0;
    EXPECT_EQ(pane.view.Copy(text, kind, false), 0);
    EXPECT_EQ(Narrow(text), want);
}

// Memory running out for the scratch buffer a long line of a file read in place is read
// into: the copy of a part of that line and its text are refused as memory running out (the
// words the window gives for it), never as a line that could not be read.
TEST(LineUnreadRoads, MemoryRunningOutWhileALongLineIsReadIsToldAsMemory)
{
    // A long line read in place from a UTF-8 file, a file of a one-byte code page and a
    // UTF-16 file: its scratch buffer runs out, and the copy says memory ran out.
    for (const uint32_t codePage : {65001u, 1252u, 65537u}) {
        SCOPED_TRACE("code page " + std::to_string(codePage));
        const CTempFileReadOn tempRead;
        const std::string bytes = SourceBytes(codePage, u"first\n" + std::u16string(20000, u'w') + u"\nlast\n");
        CTempTestFile file(bytes);
        CPaneDoc doc;
        ASSERT_EQ(doc.OpenFile(file.Path(), codePage, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
        if (!doc.ReadsLinesInPlace() || doc.RecordAt(1)->InMemory()) {
            ADD_FAILURE() << "the long line is read in place";
            continue;
        }
        CTestPaneView pane(doc);
        // Every scratch buffer of the line's size or more runs out; without the failure the
        // copy gives the part.
        ExpectCopyToldAsMemoryThenGives(pane, doc, {10, 1}, {20, 1}, 20000, std::string(10, 'w'));
    }
}

// The window a line read in place is read through finding no memory for its block (its
// pages are mapped, not allocated through new): the copy is refused as memory running out,
// never as a failure without words; and a window whose read finds the file shorter says
// the file changed on disk. Either way nothing changes, and the next copy gives the text.
TEST(LineUnreadRoads, AWindowThatCannotBeHadIsToldAsMemoryOrAsTheFileChanged)
{
    for (const uint32_t codePage : {65001u, 1252u, 65537u}) {
        SCOPED_TRACE("code page " + std::to_string(codePage));
        const CTempFileReadOn tempRead;
        const std::string bytes = SourceBytes(codePage, u"first line\nsecond line\nthird line\n");
        CTempTestFile file(bytes);
        CPaneDoc doc;
        // No view of the file can be mapped and no copy of it made: it is read in blocks, and
        // its lines through the window.
        CMyFile::SetMapViewForTest([](void*, uint64_t, uint64_t) -> void* { return nullptr; });
        ov::g_nAlignedAllocFailBelowForTest.store(bytes.size() + 1);
        ov::g_nAlignedAllocFailFromForTest.store(bytes.size());
        const int64_t opened = doc.OpenFile(file.Path(), codePage, 1, 0, ~uint64_t(0));
        ov::g_nAlignedAllocFailFromForTest.store(0);
        CMyFile::SetMapViewForTest(nullptr);
        ASSERT_EQ(opened, int64_t(bytes.size()));
        if (!doc.ReadsLinesInPlace() || doc.RecordAt(1)->InMemory() || doc.m_File.IsHeldWhole()) {
            ADD_FAILURE() << "the lines are read in place through the window";
            continue;
        }
        CTestPaneView pane(doc);
        // The window's block (and nothing smaller) finds no memory.
        ExpectCopyToldAsMemoryThenGives(pane, doc, {2, 0}, {4, 1}, doc.m_File.BlockBytes(), "rst line\r\nseco");
        // Another program cuts the file: the copy says the file changed, never "failed".
        ASSERT_EQ(::truncate(std::string(file.m_path.begin(), file.m_path.end()).c_str(), 4), 0);
        std::u16string text = u"stale";
        uint32_t kind = 0;
        EXPECT_EQ(uint32_t(pane.view.Copy(text, kind, false)), 0x8007001Eu);
        EXPECT_TRUE(text.empty()) << Narrow(text);
    }
}

// A cause a quiet read noted before (memory running out while drawing) is no later
// command's: a copy whose own read fails for another cause (the temporary line file cut)
// tells that cause.
TEST(LineUnreadRoads, AReadFailureNotedBeforeACommandIsNotTakenByIt)
{
    const CStorage& storage = Storages[2];
    const std::function<int64_t(CTestPaneView&, std::u16string&)> roads[] = {
        [](CTestPaneView& p, std::u16string& text) {
            uint32_t kind = 0;
            return int64_t(p.view.Copy(text, kind, false));
        },
        [](CTestPaneView& p, std::u16string& text) {
            uint32_t kind = 0;
            return int64_t(p.view.CopyLines(text, kind));
        },
    };
    for (const auto& road : roads) {
        CCutDoc cut(storage);
        ASSERT_TRUE(cut.Open(storage));
        CTestPaneView pane(cut.doc);
        cut.Cut();
        CopyShapes[1].select(pane.data());
        NoteLineReadFailure(int32_t(0x8007000Eu));
        std::u16string text;
        const int64_t status = road(pane, text);
        EXPECT_EQ(uint32_t(status), storage.told) << "the older note was taken";
        EXPECT_TRUE(text.empty());
        TakeLineReadFailure();
    }
}

/// A save road under another name: it writes the document (or some of its lines) to path;
/// the bytes written or -1.
struct CSaveRoad {
    const char* name;
    std::function<int64_t(CPaneDoc&, const std::u16string&)> run;
};

const CSaveRoad SaveRoads[] = {
    {"Save As", [](CPaneDoc& d, const std::u16string& path) { return d.SaveFile(path.c_str(), 65001, false, 0, false); }},
    {"Save a Copy", [](CPaneDoc& d, const std::u16string& path) { return d.SaveFile(path.c_str(), 65001, false, 0, true); }},
    {"Save As in UTF-16 LE",
     [](CPaneDoc& d, const std::u16string& path) { return d.SaveFile(path.c_str(), 65537, true, 0, false); }},
    {"save some lines",
     [](CPaneDoc& d, const std::u16string& path) {
         return d.SaveLines(path.c_str(), 65001, false, 0, At - 5, At + 5, nullptr, nullptr, false, false);
     }},
    {"append some lines",
     [](CPaneDoc& d, const std::u16string& path) {
         return d.SaveLines(path.c_str(), 65001, false, 0, At - 5, At + 5, nullptr, nullptr, true, false);
     }},
};

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A save under another name over a document whose lines cannot load fails with the words of
// the refusal and writes nothing: a new target is not made, an old one keeps its bytes, the
// document stays as it was. Never a file with zeros or empty lines in the lost lines' place.
TEST(LineUnreadRoads, ASaveUnderAnotherNameOverLinesThatCannotLoadWritesNothing)
{
    const std::string dir = testing::TempDir() + "line_unread_save_" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // The folder goes however the test ends.
    struct CRemove {
        const std::string& dir;
        ~CRemove() { std::filesystem::remove_all(dir); }
    } remove{dir};
    for (const CStorage& storage : Storages) {
        for (const CSaveRoad& road : SaveRoads) {
            for (const bool existing : {false, true}) {
                SCOPED_TRACE(std::string(storage.name) + ": " + road.name + (existing ? " over a file" : ""));
                CCutDoc cut(storage);
                ASSERT_TRUE(cut.Open(storage));
                cut.Cut();
                const std::string target = dir + "/target.txt";
                if (existing)
                    std::ofstream(target, std::ios::binary) << "the old target\n";
                const CState before = StateOf(cut.doc);
                const int64_t written = road.run(cut.doc, std::u16string(target.begin(), target.end()));
                EXPECT_EQ(written, -1);
                EXPECT_EQ(uint32_t(cut.doc.m_hrSave), storage.told) << "the status that tells why in words";
                if (existing)
                    EXPECT_TRUE(ReadBytes(target) == "the old target\n") << "the old target kept";
                else
                    EXPECT_NE(::access(target.c_str(), F_OK), 0) << "no file made";
                EXPECT_TRUE(StateOf(cut.doc) == before) << StateDifference(before, StateOf(cut.doc));
                ::unlink(target.c_str());
            }
        }
    }
    EXPECT_EQ(::rmdir(dir.c_str()), 0) << "nothing left in the folder";
}

}  // namespace

namespace {

/// One step of the model check: what it does and which lines it reads (the caret's line,
/// with its neighbour where the step can cross a line end). Undo and Redo name no lines:
/// they either replay or are refused, and both are checked.
enum class EStep { Type, Overwrite, Back, Delete, Word, Move, Undo, Redo };
const char* const StepNames[] = {"type", "overwrite", "back", "delete", "word", "move", "undo", "redo"};

/// Both documents with their panes: the one whose file is cut, and its peer over the same
/// text that keeps its file (the reference of every step the cut one takes).
struct CModelPair {
    explicit CModelPair(const CStorage& storage) : cut(storage), peer(storage) {}
    CCutDoc cut, peer;
    std::unique_ptr<CTestPaneView> cutPane, peerPane;
};

/// The text the peer holds at line y equals what the cut document shows there: its text in
/// memory, or, for a line still in the file, the bytes its record names in the file as it
/// was opened.
bool SameLine(CCutDoc& cut, CPaneDoc& peer, int64_t y, std::string& why)
{
    const CStrLine* rec = cut.doc.RecordAt(y);
    std::u16string shown;
    if (rec->m_pText) {
        shown.assign(rec->m_pText->Text(), size_t(rec->m_pText->m_nLen));
    } else {
        // The bytes the record names in the file read in place. A line the temporary line
        // file holds is not read here (its store is cut): its text is not compared, only
        // that it is there (the line count, caret, selection, flag and history are).
        if (!cut.inPlace)
            return true;
        const std::string bytes = cut.bytes.substr(size_t(rec->GetStoredPos()), rec->m_cbStored);
        // The texts are ASCII: one byte a unit in UTF-8, the low byte first in UTF-16 LE.
        const size_t step = cut.doc.m_nFileCodePage == 65537 ? 2 : 1;
        for (size_t i = 0; i < bytes.size(); i += step)
            shown.push_back(char16_t(uint8_t(bytes[i])));
    }
    const std::u16string expected = peer.GetLineText(y);
    if (shown == expected)
        return true;
    why = "line " + std::to_string(y) + " differs: " + std::string(shown.begin(), shown.end()) + " against " +
          std::string(expected.begin(), expected.end());
    return false;
}

/// Everything the user sees of the two, compared: lines, caret, selection, modified flag
/// and what Undo and Redo offer.
std::string Differences(CModelPair& m)
{
    CPaneDoc& a = m.cut.doc;
    CPaneDoc& b = m.peer.doc;
    if (a.GetLineCount() != b.GetLineCount())
        return "line counts " + std::to_string(a.GetLineCount()) + " and " + std::to_string(b.GetLineCount());
    std::string why;
    for (int64_t y = 0; y < a.GetLineCount(); ++y)
        if (!SameLine(m.cut, b, y, why))
            return why;
    if (!(SeenOf(*m.cutPane) == SeenOf(*m.peerPane)))
        return Describe(SeenOf(*m.cutPane)) + " against " + Describe(SeenOf(*m.peerPane));
    if ((a.m_bModified != 0) != (b.m_bModified != 0))
        return "modified flags differ";
    if (a.IsUndoEmpty() != b.IsUndoEmpty() || a.IsRedoEmpty() != b.IsRedoEmpty())
        return "Undo or Redo offered differently";
    return {};
}

/// The lines a step reads at the caret (empty for the steps that name none): Delete reads
/// the next line only at the end of its own (known when its own is in memory).
std::vector<int64_t> LinesRead(EStep step, CPointU caret, CPaneDoc& doc, const CViewData& view)
{
    // With a selection an edit takes the selection's lines.
    if (view.m_bSel && step != EStep::Word && step != EStep::Move && step != EStep::Undo && step != EStep::Redo) {
        std::vector<int64_t> lines;
        for (int64_t y = std::min(view.m_ptSelStart.y, view.m_ptSelEnd.y);
             y <= std::max(view.m_ptSelStart.y, view.m_ptSelEnd.y); ++y)
            lines.push_back(y);
        return lines;
    }
    const int64_t lines = doc.GetLineCount();
    const CStrLine* own = caret.y < lines ? doc.RecordAt(caret.y) : nullptr;
    const bool atEnd = !own || !own->m_pText || caret.x >= own->m_pText->m_nLen;
    switch (step) {
    case EStep::Type:
    case EStep::Overwrite:
    case EStep::Word: return {caret.y};
    case EStep::Back:
        if (caret.x > 0)
            return {caret.y};
        return caret.y > 0 ? std::vector<int64_t>{caret.y - 1, caret.y} : std::vector<int64_t>{};
    case EStep::Delete:
        return caret.y + 1 < lines && atEnd ? std::vector<int64_t>{caret.y, caret.y + 1}
                                            : std::vector<int64_t>{caret.y};
    default: return {};
    }
}

/// The lines an Undo (or Redo) reads: those of the list's last text record with their
/// neighbours (each step of the model's edits lies on a line or two, so its records do).
std::vector<int64_t> LinesReplayed(const CHistoryList& list)
{
    for (size_t i = list.Size(); i > 0; --i) {
        const CHistoryRecord& record = list[i - 1];
        if (record.Op() == HistoryOp::Caret || record.Op() == HistoryOp::Selection)
            continue;
        std::vector<int64_t> lines;
        const int64_t bottom = record.Op() == HistoryOp::InsertRange ? std::max(record.topY, record.bottomY)
                                                                     : record.topY;
        for (int64_t y = record.topY - 1; y <= bottom + 1; ++y)
            lines.push_back(y);
        return lines;
    }
    return {};
}

void RunStep(CTestPaneView& pane, EStep step, CPointU to)
{
    switch (step) {
    case EStep::Type: pane.view.Type(u'q'); break;
    case EStep::Overwrite: WithOverwrite([&] { pane.view.Type(u'o'); }); break;
    case EStep::Back: pane.view.Key(ov::ID_BACK); break;
    case EStep::Delete: pane.view.Key(ov::ID_DELETE); break;
    case EStep::Word: pane.view.SelectWordAt(pane.Caret(), 0); break;
    case EStep::Move: pane.view.JumpLogical(to, false, true, -1); break;
    case EStep::Undo: pane.view.UndoRedo(false); break;
    case EStep::Redo: pane.view.UndoRedo(true); break;
    }
}

// Random typing, overwriting, deleting, word selections, moves, undo and redo over a file
// read in place that another program cuts at a random step, against a peer over the same
// text whose file stays. Before the cut every step gives what the peer gives. After it, a
// step that reads a line that cannot load (not in memory) is refused: told in words, and
// the document and pane stay as they were (the peer does not take the step); any other
// step gives what the peer gives. Undo and Redo give what the peer's give, or are refused
// so when a line their step reads cannot load.
void RunModel(const std::vector<const CStorage*>& storages)
{
    int refusals = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const CStorage& storage = *storages[seed % storages.size()];
        const std::string told = ToldOf(storage);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + storage.name);
        std::mt19937 rng(seed);
        CModelPair m(storage);
        ASSERT_TRUE(m.cut.Open(storage));
        ASSERT_TRUE(m.peer.Open(storage));
        m.cutPane = std::make_unique<CTestPaneView>(m.cut.doc);
        m.peerPane = std::make_unique<CTestPaneView>(m.peer.doc);
        const int cutStep = 5 + int(rng() % 40);
        bool isCut = false;
        std::string log;
        for (int i = 0; i < 90; ++i) {
            if (i == cutStep) {
                m.cut.Cut();
                isCut = true;
                log += "[cut] ";
            }
            const EStep step = EStep(rng() % 8);
            const CPointU to{int64_t(rng() % 6), int64_t(rng() % 5 == 0 ? rng() % (Held + 1) : rng() % Lines)};
            const CPointU caret = m.cutPane->Caret();
            const auto lacks = [&](const std::vector<int64_t>& lines) {
                bool lacking = false;
                for (const int64_t y : lines) {
                    const CStrLine* rec = y >= 0 && y < m.cut.doc.GetLineCount() ? m.cut.doc.RecordAt(y) : nullptr;
                    lacking |= rec && !rec->InMemory() && rec->m_cbStored > 0 &&
                               (m.cut.inPlace || rec->GetStoredPos() < m.cut.cutEnd);
                }
                return lacking;
            };
            const bool lacking = lacks(LinesRead(step, caret, m.cut.doc, m.cutPane->view.m_ViewData));
            // An Undo or Redo may be refused only when a line its step reads cannot load.
            const bool replayLacks =
                (step == EStep::Undo && lacks(LinesReplayed(m.cut.doc.m_UndoList))) ||
                (step == EStep::Redo && lacks(LinesReplayed(m.cut.doc.m_RedoList)));
            log += std::string(StepNames[int(step)]) + (step == EStep::Move ? "(" + std::to_string(to.x) + "," +
                                                                                  std::to_string(to.y) + ")"
                                                                            : "") +
                   " at (" + std::to_string(caret.x) + "," + std::to_string(caret.y) + ") ";
            // A refused step may commit the typing run a step before it left pending (the
            // same undo step, now recorded): what Undo and Redo offer is compared, not the
            // records' count.
            const CState before = StateOf(m.cut.doc);
            const bool undoBefore = m.cut.doc.IsUndoEmpty(), redoBefore = m.cut.doc.IsRedoEmpty();
            const CSeen seen = SeenOf(*m.cutPane);
            const CStrLine* own = caret.y < m.cut.doc.GetLineCount() ? m.cut.doc.RecordAt(caret.y) : nullptr;
            const std::u16string ownBefore = own && own->m_pText
                                                 ? std::u16string(own->m_pText->Text(), size_t(own->m_pText->m_nLen))
                                                 : u"(in the file)";
            m.cutPane->window.Clear();
            RunStep(*m.cutPane, step, to);
            const CState after = StateOf(m.cut.doc);
            const bool refused = after.records == before.records && after.modified == before.modified &&
                                 m.cut.doc.IsUndoEmpty() == undoBefore && m.cut.doc.IsRedoEmpty() == redoBefore &&
                                 SeenOf(*m.cutPane) == seen &&
                                 m.cutPane->window.Count(told) == 1;
            if (isCut && lacking) {
                ASSERT_TRUE(refused) << "a step over a line that cannot load: " << log << "; records "
                                     << (after.records == before.records) << ", line "
                                     << Narrow(m.cut.doc.Line(caret.y))
                                     << ", before " << Describe(seen) << " ["
                                     << Narrow(ownBefore) << "]; pane "
                                     << Describe(SeenOf(*m.cutPane)) << ", told "
                                     << m.cutPane->window.Count(told);
                ++refusals;
                continue;
            }
            if (isCut && replayLacks && refused)
                continue;
            ASSERT_EQ(m.cutPane->window.Count(told), 0) << log;
            RunStep(*m.peerPane, step, to);
            const std::string differences = Differences(m);
            ASSERT_TRUE(differences.empty()) << differences << " after " << log;
        }
    }
    EXPECT_GE(refusals, 20) << "the steps reach lines that cannot load";
}

TEST(LineUnreadRoads, RandomStepsOverAFileCutAtARandomStepMatchThePeerOrAreRefused)
{
    // The two files read in place, in turn.
    RunModel({&Storages[0], &Storages[1]});
}

// The same over the temporary line file cut at a random step: a line stored before the cut
// cannot load (never as zeros); one stored after it loads.
TEST(LineUnreadRoads, RandomStepsOverATemporaryLineFileCutAtARandomStep)
{
    RunModel({&Storages[2]});
}

}  // namespace

