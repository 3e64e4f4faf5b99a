// Replace All through the pane over a file read in place that another program changes
// while the replacement takes the lines of its records (a batch of lines at a time, one
// check of the file a batch), the change at every load of the run in turn: seeded runs of
// replacements that split lines (a line break in the replacement), join them (a pattern
// across a line end) or both, in UTF-8, UTF-16 LE and code page 1252, with some lines held
// in memory before, a caret and a selection. The reference is the text as plain lines:
// after the run the document shows either the text before (the change came before any
// record was applied: the file-changed status, nothing changed, nothing offered) or the
// text with the last N matches replaced, N the count the pane answers, with the kept-part
// status (the loops apply from the last match back). Then Undo and Redo, in a seeded order,
// each compared to the reference after every step: the lines, the caret, the selection,
// the modified flag, whether Undo and Redo are offered and how many steps each offers. A
// line still in the file is read through its record's place in the file's bytes as they
// were (the document must not read the changed file to show it). On main Undo of a kept
// part that split or joined lines gave up the history ("go on without undo"), and Redo of
// one that joined lines failed.

#include "core/document/read/read_workers.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Changed = 0x8007001Eu;
constexpr uint32_t Kept = 0xA0000061u;

using ov::test::CTempFileReadOn;
using ov::test::SourceBytes;
using ov::test::SourceEncodings;

std::string Ascii(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s)
        out += c == u'\n' ? std::string("\\n") : c < 0x80 ? std::string(1, char(c)) : "\\u" + std::to_string(unsigned(c));
    return out;
}

std::vector<std::u16string> Split(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find(u'\n', from)) != std::u16string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    lines.push_back(text.substr(from));
    return lines;
}

/// The text with the last `last` of the left-to-right, non-overlapping matches of `find`
/// replaced by `with`.
std::u16string ReplacedTail(const std::u16string& text, const std::u16string& find, const std::u16string& with,
                            int64_t last, int64_t& total)
{
    std::vector<size_t> at;
    for (size_t p = text.find(find); p != std::u16string::npos; p = text.find(find, p + find.size()))
        at.push_back(p);
    total = int64_t(at.size());
    std::u16string out = text;
    for (int64_t k = int64_t(at.size()) - 1, n = 0; k >= 0 && n < last; --k, ++n)
        out.replace(at[size_t(k)], find.size(), with);
    return out;
}

/// One replacement: the pattern as the find box takes it (a regular expression), the
/// pattern and the replacement as plain text.
struct CReplacement {
    const char* name;
    const char16_t* pattern;
    const char16_t* replacement;
    std::u16string find, with;
};

const CReplacement Replacements[] = {
    {"split after a line ending in b", u"b\\n", u"b\nq\n", u"b\n", u"b\nq\n"},
    {"join a line ending in c to the next", u"c\\n", u"c+", u"c\n", u"c+"},
    {"join and split again", u"c\\nd", u"x\ny\nz", u"c\nd", u"x\ny\nz"},
};

/// What the user sees.
struct CSeen {
    std::vector<std::u16string> lines;
    CPointU caret, selStart, selEnd;
    bool sel = false;
    bool modified = false;
    bool undo = false, redo = false;
    int64_t undoSteps = 0, redoSteps = 0;
};

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << "caret " << PosText(s.caret);
    if (s.sel)
        out << " sel " << PosText(s.selStart) << "-" << PosText(s.selEnd);
    out << (s.modified ? " modified" : "") << " undo " << s.undo << "/" << s.undoSteps << " redo " << s.redo << "/"
        << s.redoSteps << " [";
    for (const std::u16string& line : s.lines)
        out << Ascii(line) << "|";
    out << "]";
    return out.str();
}

bool operator==(const CSeen& a, const CSeen& b)
{
    return Describe(a) == Describe(b);
}

class CRun {
public:
    CRun(uint32_t seed) : m_random(seed), m_seed(seed) {}

    std::mt19937 m_random;
    uint32_t m_seed;

    int64_t Pick(int64_t n) { return n <= 0 ? 0 : int64_t(m_random() % uint64_t(n)); }
};

/// The file's lines as the document reads them, and where each lies in its bytes.
struct CFile {
    std::u16string text;
    std::vector<std::u16string> lines;
    std::string bytes;
    std::vector<uint64_t> starts;
    uint32_t codePage = 0;
};

CFile MakeFile(CRun& run, uint32_t codePage)
{
    static const char16_t* const Words[] = {u"ab", u"c", u"d ab", u"", u"ab c", u"dc", u"\u00E9b"};
    CFile f;
    f.codePage = codePage;
    const int64_t lines = 8 + run.Pick(24);
    for (int64_t y = 0; y < lines; ++y) {
        const int64_t words = run.Pick(3);
        std::u16string line;
        for (int64_t w = 0; w <= words; ++w)
            line += (w ? u" " : u"") + std::u16string(Words[run.Pick(7)]);
        f.text += line + u"\n";
    }
    f.lines = Split(f.text);
    f.bytes = SourceBytes(codePage, f.text);
    uint64_t at = 0;
    for (const std::u16string& line : f.lines) {
        f.starts.push_back(at);
        at += SourceBytes(codePage, line).size() + SourceBytes(codePage, u"\n").size();
    }
    return f;
}

struct CModel {
    CPaneDoc& doc;
    CTestPaneView& pane;
    const CFile& file;

    /// A line's text: held in memory, or its place in the file's bytes as they were.
    std::u16string Line(int64_t y)
    {
        const CStrLine* rec = doc.RecordAt(y);
        if (rec->m_pText)
            return std::u16string(rec->m_pText->Text(), size_t(rec->m_pText->m_nLen));
        if (rec->m_cbStored == 0)
            return u"";
        const auto it = std::find(file.starts.begin(), file.starts.end(), rec->GetStoredPos());
        if (!rec->InSourceFile() || it == file.starts.end())
            return u"(a line of no place in the file)";
        return file.lines[size_t(it - file.starts.begin())];
    }

    CSeen Seen()
    {
        CSeen s;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            s.lines.push_back(Line(y));
        const CViewData& d = pane.data();
        s.caret = d.m_ptLogicalCaret;
        s.sel = d.m_bSel != 0 && !(d.m_ptSelStart.x == d.m_ptSelEnd.x && d.m_ptSelStart.y == d.m_ptSelEnd.y);
        if (s.sel) {
            s.selStart = d.m_ptSelStart;
            s.selEnd = d.m_ptSelEnd;
        }
        s.modified = doc.m_bModified != 0;
        s.undo = !doc.IsUndoEmpty();
        s.redo = !doc.IsRedoEmpty();
        s.undoSteps = s.undo ? doc.GetUndoGroupCount(false, -1) : 0;
        s.redoSteps = s.redo ? doc.GetUndoGroupCount(true, -1) : 0;
        return s;
    }
};

/// Changes the file once so many lines were loaded under load passes.
struct CChangeAt {
    std::string path;
    std::string bytes;
    int kind = 0;
    int64_t after = INT64_MAX;
    int64_t seen = 0;
    bool applied = false;
    static void Hook(void* ctx, int64_t)
    {
        auto* self = static_cast<CChangeAt*>(ctx);
        if (self->applied || ++self->seen < self->after)
            return;
        self->applied = true;
        switch (self->kind) {
        case 0: (void)::truncate(self->path.c_str(), off_t(self->bytes.size() / 2)); break;
        case 1: (void)::truncate(self->path.c_str(), 0); break;
        case 2: std::ofstream(self->path, std::ios::binary | std::ios::app) << "appended\n"; break;
        default: {
            std::ofstream(self->path, std::ios::binary | std::ios::in) << std::string(self->bytes.size(), 'Q');
            break;
        }
        }
        // The time moves on too, so that a rewrite of the same size is told on a coarse clock.
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
        ::clock_gettime(CLOCK_REALTIME, &times[1]);
        times[1].tv_sec += 5;
        (void)::utimensat(AT_FDCWD, self->path.c_str(), times, 0);
    }
};

/// One document over the file, with the lines `held` loaded, the caret and selection set.
struct COpened {
    CTempTestFile file;
    CPaneDoc doc;
    CTestPaneView pane{doc};
    explicit COpened(const CFile& f) : file(f.bytes) {}
};

bool Open(COpened& o, const CFile& f, const std::vector<int64_t>& held, CPointU selStart, CPointU caret)
{
    o.doc.NewDocument(2);
    if (o.doc.OpenFile(o.file.Path(), f.codePage, 1, 0, ~uint64_t(0)) != int64_t(f.bytes.size()) ||
        !o.doc.ReadsLinesInPlace() || o.doc.IsReading())
        return false;
    for (const int64_t y : held)
        if (!o.doc.GetStrLine(y))
            return false;
    o.pane.view.JumpLogical(selStart, false, false, -1);
    o.pane.view.JumpLogical(caret, !(selStart.x == caret.x && selStart.y == caret.y), false, -1);
    return true;
}

TEST(SourceChangedReplaceModel, UndoAndRedoOfTheKeptPartGiveBackTheTextCaretAndSelectionBeforeAndAfterIt)
{
    const CTempFileReadOn tempFileRead;
    int64_t keptRuns = 0, unchangedRuns = 0;
    std::string failure;
    for (uint32_t seed = 1; seed <= 60 && failure.empty(); ++seed) {
        CRun run(seed);
        const uint32_t codePage = SourceEncodings[run.Pick(3)].codePage;
        const CFile file = MakeFile(run, codePage);
        const CReplacement& rep = Replacements[run.Pick(3)];
        const int64_t lineCount = int64_t(file.lines.size());
        std::vector<int64_t> held;
        for (int64_t y = 0; y < lineCount; ++y)
            if (run.Pick(4) == 0)
                held.push_back(y);
        const int64_t selY = run.Pick(lineCount);
        const CPointU selStart{run.Pick(int64_t(file.lines[size_t(selY)].size()) + 1), selY};
        const int64_t caretY = run.Pick(lineCount);
        const CPointU caret = run.Pick(2) ? selStart
                                          : CPointU{run.Pick(int64_t(file.lines[size_t(caretY)].size()) + 1), caretY};
        const size_t batch = size_t(1 + run.Pick(6));
        const int kind = int(run.Pick(4));
        std::ostringstream about;
        about << "seed " << seed << ", code page " << codePage << ", " << rep.name << ", batch " << batch
              << ", change " << kind << ", " << file.lines.size() << " lines";
        // The loads of a run over the unchanged file.
        int64_t loads = 0;
        {
            COpened o(file);
            ASSERT_TRUE(Open(o, file, held, selStart, caret)) << about.str();
            CChangeAt count{"", file.bytes, kind};
            SetSourceTakeBatchLinesForTest(batch);
            CSourceLoadPass::SetLoadHookForTest(&CChangeAt::Hook, &count);
            int64_t replaced = 0;
            const uint32_t status = uint32_t(o.pane.view.ReplaceAll(rep.pattern, rep.replacement,
                                                                    ovFindNext | ovFindReplaceRegExp | ovFindReplaceCase, &replaced));
            CSourceLoadPass::SetLoadHookForTest(nullptr, nullptr);
            SetSourceTakeBatchLinesForTest(0);
            // (Nothing to replace: no run to stop.)
            ASSERT_TRUE(status == 0u || (status == 1u && replaced == 0)) << about.str() << ": status " << status;
            loads = status == 0 ? count.seen : 0;
        }
        for (int64_t after = 1; after <= loads && failure.empty(); ++after) {
            std::ostringstream where;
            where << about.str() << ", the change at load " << after << " of " << loads;
            COpened o(file);
            ASSERT_TRUE(Open(o, file, held, selStart, caret)) << where.str();
            CModel model{o.doc, o.pane, file};
            const CSeen before = model.Seen();
            CChangeAt change{std::string(o.file.m_path.begin(), o.file.m_path.end()), file.bytes, kind, after};
            SetSourceTakeBatchLinesForTest(batch);
            CSourceLoadPass::SetLoadHookForTest(&CChangeAt::Hook, &change);
            int64_t replaced = 0;
            const uint32_t status = uint32_t(
                o.pane.view.ReplaceAll(rep.pattern, rep.replacement, ovFindNext | ovFindReplaceRegExp | ovFindReplaceCase, &replaced));
            CSourceLoadPass::SetLoadHookForTest(nullptr, nullptr);
            SetSourceTakeBatchLinesForTest(0);
            const CSeen afterRun = model.Seen();
            where << " (" << replaced << " replaced, status " << status << ")";
            if (status == Changed) {
                ++unchangedRuns;
                if (replaced != 0 || !(afterRun == before))
                    failure = where.str() + ": the file-changed status, but\n  " + Describe(afterRun) + "\n  not\n  " +
                              Describe(before);
                continue;
            }
            if (status != Kept && status != 0) {
                failure = where.str() + ": an unexpected status";
                continue;
            }
            int64_t total = 0;
            const std::vector<std::u16string> want = Split(ReplacedTail(file.text, rep.find, rep.with, replaced, total));
            if (afterRun.lines != want || (status == 0) != (replaced == total) || !afterRun.modified ||
                !afterRun.undo || afterRun.undoSteps != 1 || afterRun.redo) {
                CSeen wanted = afterRun;
                wanted.lines = want;
                failure = where.str() + ": after the run\n  " + Describe(afterRun) + "\n  not\n  " + Describe(wanted);
                continue;
            }
            keptRuns += status == Kept ? 1 : 0;
            // Undo and Redo in a seeded order: each lands on the state before or after the
            // run, or (with nothing to take) changes nothing.
            bool undone = false;
            for (int step = 0; step < 6 && failure.empty(); ++step) {
                const bool redo = step == 0 ? false : step == 1 ? true : run.Pick(2) == 1;
                const int32_t done = o.pane.view.UndoRedo(redo);
                const bool moves = redo ? undone : !undone;
                if (moves)
                    undone = !redo;
                const CSeen now = model.Seen();
                const CSeen& wantNow = undone ? before : afterRun;
                CSeen expected = wantNow;
                if (undone) {
                    expected.undo = false;
                    expected.undoSteps = 0;
                    expected.redo = true;
                    expected.redoSteps = 1;
                }
                if ((done == 1) != moves || !(now == expected))
                    failure = where.str() + ": step " + std::to_string(step) + (redo ? " Redo" : " Undo") +
                              " answered " + std::to_string(done) + "\n  " + Describe(now) + "\n  not\n  " +
                              Describe(expected);
            }
        }
    }
    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_GT(keptRuns, 0);
    EXPECT_GT(unchangedRuns, 0);
}

}  // namespace
