// The pane's filter commands over hostile content (NULs, lone surrogates, combining marks,
// case pairs beyond ASCII, quoted cells, long lines): a seeded walk of carets and selections
// placed by clicks, typing and filters by condition lists, against the plain reference of
// the document's hostile model. After every filter the pane must agree with the reference
// on the lines shown and the view lines they take, the caret (kept on a shown line, else at
// the start of the next shown line, else of the last one before it), no selection left, the
// modified flag and what undo and redo offer; lines in memory, on the temporary line file
// and read in place from UTF-8 and UTF-16 LE files.

#include "tests/document/filter/hostile_filter_reference.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/view/filter_model_reference.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fh = filter_hostile;

std::vector<std::u16string> SplitLines(const std::u16string& text)
{
    std::vector<std::u16string> out(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

class FilterHostilePane : public ::testing::TestWithParam<EDocStorage> {};

TEST_P(FilterHostilePane, SeededCaretsSelectionsAndFiltersAgainstTheReference)
{
    const EDocStorage storage = GetParam();
    CModeScope modes;
    const uint8_t mode = modes.AddMode(TestMode(u",", true, false, false));
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rnd(seed * 104729u);
        const bool csv = rnd() % 2 == 0;
        CPaneDoc doc;
        std::unique_ptr<CTempTestFile> file;
        const std::u16string text = fh::RandomText(rnd, 5 + int(rnd() % 30), csv);
        if (storage == EDocStorage::Memory) {
            doc.Load(SplitLines(text));
        } else {
            ASSERT_TRUE(FillDocument(doc, storage, text, file)) << DocStorageName(storage);
            doc.ReCalcPos(true, 0, -1, false);
        }
        if (csv) {
            doc.m_nCsvMode = mode;
            doc.m_anSepPos.assign(4, 0);
        }
        CTestPaneView pane(doc);
        for (int step = 0; step < 12; ++step) {
            const int64_t n = doc.GetLineCount();
            std::vector<bool> shownNow;
            for (int64_t y = 0; y < n; ++y)
                shownNow.push_back(!doc.IsHiddenLine(y));
            // The caret on a shown line, with a selection now and then; a letter typed there.
            std::vector<int64_t> visible;
            for (int64_t y = 0; y < n; ++y)
                if (shownNow[size_t(y)])
                    visible.push_back(y);
            if (!visible.empty()) {
                const int64_t y = visible[rnd() % visible.size()];
                const int64_t len = int64_t(doc.Line(y).size());
                pane.view.ClickAt(CPointU{int64_t(rnd() % uint64_t(len + 1)), y}, false, false);
                if (rnd() % 3 == 0) {
                    pane.view.Type(u'Q');
                    doc.GetMacroRecorder()->FinishInsert(true);
                    doc.FinishTypedText(true);
                }
                if (rnd() % 2 == 0) {
                    const int64_t y2 = visible[rnd() % visible.size()];
                    pane.view.ClickAt(CPointU{0, y2}, false, true);
                }
            }
            std::vector<fh::CLine> lines = fh::LinesOf(doc);
            std::vector<CFilterDlgItem> list;
            const int conds = 1 + int(rnd() % 3);
            for (int i = 0; i < conds; ++i)
                list.push_back(fh::RandomCond(rnd, i == 0, csv));
            // The condition engine's road (a single plain condition goes to the find engine).
            list.push_back(Cond(u"\u2603never\u2603", ovFindLogicalOr));
            const int32_t before = rnd() % 3 == 0 ? int32_t(rnd() % 3) : 0;
            const int32_t after = rnd() % 3 == 0 ? int32_t(rnd() % 3) : 0;
            SCOPED_TRACE("step " + std::to_string(step) + " list " + fh::DescribeList(list));
            const CPointU caret = pane.Caret();
            const bool modified = doc.m_bModified != 0;
            const int64_t undo = doc.GetUndoGroupCount(false, 1 << 20), redo = doc.GetUndoGroupCount(true, 1 << 20);
            long count = -1, blocks = -1;
            const int32_t status = pane.view.Filter(list, before, after, &count, &blocks);
            bool usable = false;
            for (const CFilterDlgItem& c : list)
                usable = usable || fh::Usable(c);
            ASSERT_TRUE(usable);
            const fh::CExpect x = fh::RefFilter(lines, list, before, after);
            ASSERT_EQ(status, x.status) << "count " << count;
            EXPECT_EQ(count, x.count);
            EXPECT_EQ(Shown(doc), fh::ShownText(x.shown));
            EXPECT_EQ(doc.m_nViewLines.load(), int64_t(std::count(x.shown.begin(), x.shown.end(), true)));
            const CPointU want = RefCaretAfter(caret, x.shown);
            EXPECT_EQ(PosText(pane.Caret()), PosText(want));
            EXPECT_FALSE(pane.data().m_bSel) << "the selection goes with a filter";
            EXPECT_EQ(doc.m_bModified != 0, modified);
            EXPECT_EQ(doc.GetUndoGroupCount(false, 1 << 20), undo);
            EXPECT_EQ(doc.GetUndoGroupCount(true, 1 << 20), redo);
            if (HasFailure())
                return;
            if (rnd() % 4 == 0) {
                doc.ClearFilter();
                EXPECT_EQ(Shown(doc), std::string(size_t(n), '1'));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, FilterHostilePane,
                         ::testing::Values(EDocStorage::Memory, EDocStorage::TempFile, EDocStorage::Utf16File,
                                           EDocStorage::Utf8File),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

}  // namespace
