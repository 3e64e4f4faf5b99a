// Random edits that touch two lines at once (a deletion across a line break, Backspace at
// a line's start, joining lines, Enter at a line's end and in mid-line, a paste of several
// lines, a block comment over two lines, Move Lines up and down, deleting the bookmarked
// lines, Undo and Redo) on a pane over a document whose lines are held in memory, kept in
// a temporary line file, or read in place from a UTF-8 or a UTF-16 LE file (edited lines
// going to a temporary line file), at loaded-lines limits of one, two and 256 lines. The
// same steps on a pane over a document held in memory are the twin: after every step the
// text and each line's own line end, the caret and the selection, the bookmarks, the
// modified flag and what Undo and Redo offer are the twin's, no pin is left, and the
// loaded-lines list names the loaded lines. Lines are loaded between the steps as a
// window drawing them would.

#include "tests/support/document/doc_storage.h"
#include "tests/support/document/sorted_lines_model.h"
#include "tests/view/loaded_lines_check.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ov::test;

/// Lines of a few words, one ending with a CR and one with CR LF, the last one empty.
std::u16string ModelText(std::mt19937& rng)
{
    std::u16string text;
    const int n = 6 + int(rng() % 10);
    for (int i = 0; i < n; ++i) {
        const std::string line = "w" + std::to_string(i) + (rng() % 2 ? " ab" : "") + (rng() % 3 == 0 ? " cd;" : "");
        text += std::u16string(line.begin(), line.end());
        const uint32_t end = rng() % 8;
        text += end == 0 ? u"\r" : end == 1 ? u"\r\n" : u"\n";
    }
    return text;
}

struct CModelPane {
    CModelPane(EDocStorage storage, const std::u16string& text)
    {
        std::memcpy(doc.Config().m_CustomizeInfo.m_szMultiCommentBegin, u"/*", 3 * sizeof(char16_t));
        std::memcpy(doc.Config().m_CustomizeInfo.m_szMultiCommentEnd, u"*/", 3 * sizeof(char16_t));
        ok = FillDocument(doc, storage, text, file);
        const bool inPlace = storage == EDocStorage::Utf8File || storage == EDocStorage::Utf16File;
        if (ok && inPlace && !doc.UsesTempFile())
            ok = doc.m_TempLineFile.Open();
        doc.ClearStrLineModifiedFlag();
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        pane = std::make_unique<CTestPaneView>(doc);
    }
    ov::CBasicView& View() { return pane->view; }
    CViewData& Data() { return pane->data(); }

    /// What the user sees besides the lines.
    std::string Seen()
    {
        const CViewData& d = Data();
        std::ostringstream out;
        out << "caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y << " sel " << int(d.m_bSel);
        if (d.m_bSel)
            out << " " << d.m_ptSelStart.x << "," << d.m_ptSelStart.y << "-" << d.m_ptSelEnd.x << "," << d.m_ptSelEnd.y;
        out << " box " << int(d.m_bBox);
        if (d.m_pSelArray) {
            out << " multi";
            for (const CSel& sel : *d.m_pSelArray)
                out << " " << sel.m_nStartPos << "," << sel.m_nStartLine << "-" << sel.m_nEndPos << "," << sel.m_nEndLine
                    << "@" << sel.m_nCaretPos << "," << sel.m_nCaretLine;
        }
        out << " marks";
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            if (doc.RecordAt(y)->m_byFlags & LINE_BOOKMARK)
                out << " " << y;
        out << " count " << doc.m_nBookmarks.load() << " modified " << int(doc.m_bModified) << " undo "
            << FirstOffer(doc, false) << " redo " << FirstOffer(doc, true);
        return out.str();
    }

    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::unique_ptr<CTestPaneView> pane;
    bool ok = false;
};

/// One step on a pane: the random draws come before, so that both panes take the same.
struct CStep {
    int kind;
    int64_t y;
    int64_t x;
    int64_t x2;
};

const char* const StepNames[] = {
    "delete at a line's end", "delete across a line break", "backspace at a line's start", "join two lines",
    "enter at a line's end",  "enter in mid-line",          "paste of several lines",      "block comment",
    "move a line up",         "move a line down",           "delete bookmarked lines",     "undo",
    "redo",                   "select the bookmarked lines", "delete a box over two lines", "toggle a bookmark",
};
constexpr int StepKinds = int(std::size(StepNames));

void Place(CModelPane& p, CPointU at)
{
    p.View().SetLogicalCaretData(at, false);
}

void Select(CModelPane& p, CPointU from, CPointU to)
{
    CViewData& d = p.Data();
    p.View().SetLogicalCaretData(to, false);
    d.m_bSel = 1;
    d.m_bBox = 0;
    d.m_ptSelStart = from;
    d.m_ptSelEnd = to;
}

/// Runs the step; its status, for the log.
int RunStep(CModelPane& p, const CStep& s)
{
    CBasicDoc& doc = p.doc;
    const int64_t n = doc.GetLineCount();
    const int64_t y = std::min(s.y, n - 1);
    const int64_t next = std::min(y + 1, n - 1);
    const int64_t len = doc.GetLineLength(y, true);
    const int64_t x = std::min(s.x, len);
    const int64_t x2 = std::min(s.x2, int64_t(doc.GetLineLength(next, true)));
    ov::CBasicView& v = p.View();
    switch (s.kind) {
    case 0:
        Place(p, {len, y});
        return v.Key(ov::ID_DELETE);
    case 1:
        Select(p, {x, y}, {x2, next});
        return v.Key(ov::ID_DELETE);
    case 2:
        Place(p, {0, y});
        return v.Key(ov::ID_BACK);
    case 3:
        Select(p, {0, y}, {x2, next});
        return v.JoinLines(true);
    case 4:
        Place(p, {len, y});
        return v.Type(u'\r');
    case 5:
        Place(p, {x, y});
        return v.Type(u'\r');
    case 6:
        Place(p, {x, y});
        v.Paste(u"p1\nq2\nr3", 1, false, false, nullptr);
        return 0;
    case 7:
        Select(p, {x, y}, {x2, next});
        v.Comment(true);
        return 0;
    case 8:
    case 9:
        Place(p, {x, y});
        return v.MoveLines(s.kind == 8);
    case 10: {
        int64_t count = 0;
        return v.DeleteBookmarkedLines(&count);
    }
    case 11:
    case 12:
        return v.UndoRedo(s.kind == 12);
    case 13:
        return v.SelectBookmarkedLines();
    case 14:
        Select(p, {std::min(x, x2), y}, {std::max(x, x2), next});
        p.Data().m_bBox = 1;
        return v.Key(ov::ID_DELETE);
    default:
        Place(p, {x, y});
        v.ToggleBookmark(2);
        return 0;
    }
}

class TwoLineEditsModel : public ::testing::TestWithParam<std::tuple<EDocStorage, size_t, uint32_t>> {};

TEST_P(TwoLineEditsModel, TextCaretBookmarksAndUndoMatchTheTwinHeldInMemory)
{
    const auto [storage, limit, seed] = GetParam();
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        const std::u16string text = ModelText(rng);
        CModelPane doc(storage, text), twin(EDocStorage::Memory, text);
        ASSERT_TRUE(doc.ok);
        ASSERT_TRUE(twin.ok);
        doc.doc.m_nLoadedLimit = limit;
        std::ostringstream log;
        log << "round " << round << "\n";
        ASSERT_EQ(LinesOf(doc.doc), LinesOf(twin.doc));
        for (int step = 0; step < 25; ++step) {
            const CStep s{int(rng() % StepKinds), int64_t(rng() % 20), int64_t(rng() % 8), int64_t(rng() % 8)};
            // Lines loaded as a window drawing them would, and let go again.
            for (int k = int(rng() % 4); k > 0; --k)
                doc.doc.GetStrLine(int64_t(rng() % uint64_t(doc.doc.GetLineCount())));
            if (rng() % 4 == 0)
                for (int64_t y = 0; y < doc.doc.GetLineCount(); ++y)
                    doc.doc.ReleaseLine(y);
            const int got = RunStep(doc, s), want = RunStep(twin, s);
            log << "step " << step << " " << StepNames[s.kind] << " y " << s.y << " x " << s.x << " x2 " << s.x2
                << " status " << got << "\n";
            ASSERT_EQ(got, want) << log.str();
            ASSERT_EQ(LinesOf(doc.doc), LinesOf(twin.doc)) << log.str();
            ASSERT_EQ(doc.Seen(), twin.Seen()) << log.str();
            ASSERT_TRUE(doc.doc.m_aPinnedLines.empty()) << log.str();
            if (doc.doc.UsesTempFile()) {
                ASSERT_EQ(ListFault(doc.doc), "") << log.str();
            }
        }
    }
}

std::string ModelName(const ::testing::TestParamInfo<std::tuple<EDocStorage, size_t, uint32_t>>& info)
{
    return DocStorageId(std::get<0>(info.param)) + "_limit" + std::to_string(std::get<1>(info.param)) + "_seed" +
           std::to_string(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Storages, TwoLineEditsModel,
                         testing::Combine(testing::ValuesIn(AllDocStorages), testing::Values(size_t(1), size_t(2), size_t(256)),
                                          testing::Values(1u, 2u, 3u)),
                         ModelName);

}  // namespace
