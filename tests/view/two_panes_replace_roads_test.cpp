// Replace All in a document shown in one pane and in two: a second pane may take the replace
// down another road (one list of records, whose spans the other pane follows), and the user of
// the acting pane must not tell the two apart. Each case runs on each line storage once with
// one pane and once with two, and compares the text, the count, the modified flag, what Undo
// and Redo offer, the caret after Undo and after Redo, and the questions asked.
#include "core/document/replace/replace_records.h"
#include "core/search/find_flags.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/two_panes_reference.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// Counts the questions to go on without undo; consents as the user would.
class CNoUndoPrompt : public CBasicDocPrompt {
public:
    bool ConfirmNoUndo(bool) override
    {
        ++m_nAsked;
        return true;
    }
    int m_nAsked = 0;
};

class CRoadDoc : public CPaneDoc {
public:
    CRoadDoc() { m_pPrompt = &m_prompt; }
    CNoUndoPrompt m_prompt;
};

/// Where the lines' text is kept, and in which encoding the file is.
struct CRoadStorage {
    const char* name;
    CTextStorage storage;
    uint32_t codePage;
};
const CRoadStorage RoadStorages[] = {
    {"in_memory", TextStorages[0], 65001},
    {"temporary_line_file", TextStorages[1], 65001},
    {"read_in_place", TextStorages[2], 65001},
    {"utf16_in_memory", TextStorages[0], 65537},
};

std::string FileBytes(const std::u16string& text, uint32_t codePage)
{
    std::string out;
    for (const char16_t c : text) {
        out += char(c & 0xFF);
        if (codePage == 65537)
            out += char(c >> 8);
    }
    return out;
}

enum class ESelect { Nothing, Stream, Box, TwoSelections };

struct CRoadCase {
    const char* name;
    ESelect select;
    const char16_t* find;
    const char16_t* replacement;
    uint64_t flags;
    /// The most records a list applies with undo (0: the default).
    int64_t undoRecordLimit;
};

constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;
const CRoadCase RoadCases[] = {
    {"whole_document", ESelect::Nothing, u"ne", u"NE", Plain, 0},
    {"shorter", ESelect::Nothing, u"line", u"l", Plain, 0},
    {"in_a_selection", ESelect::Stream, u"i", u"III", Plain, 0},
    {"in_a_box", ESelect::Box, u"n", u"", Plain, 0},
    {"at_two_selections", ESelect::TwoSelections, u"e", u"E", Plain, 0},
    {"expression_with_template", ESelect::Nothing, u"(l)(i)", u"\\2\\1", Plain | ovFindReplaceRegExp, 0},
    // More hits than a list keeps with undo: the pass in place keeps undo, and asks nothing.
    {"past_the_list_limit", ESelect::Nothing, u"e", u"EE", Plain, 3},
};

/// What the acting pane's user has seen after a Replace All, its Undo and its Redo.
struct CRoadSeen {
    std::string afterReplace, afterUndo, afterRedo;
    int64_t count = 0;
    int32_t status = 0;
    int asked = 0;
};

CRoadSeen RunRoad(const CRoadCase& c, const CRoadStorage& s, bool twoPanes, std::string& error)
{
    CRoadSeen seen;
    std::u16string text;
    for (int i = 0; i < 8; ++i)
        text += u"line" + std::u16string(1, char16_t(u'0' + i)) + u" fine\n";
    text += u"end";
    const CTempTestFile file(FileBytes(text, s.codePage));
    CRoadDoc doc;
    if (OpenInStorage(doc, file.Path(), s.codePage, s.storage) < 0 || !IsInStorage(doc, s.storage)) {
        error = std::string("could not open in ") + s.name;
        return seen;
    }
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    CReplaceTuning tuning;
    if (c.undoRecordLimit > 0)
        tuning.m_nUndoRecordLimit = c.undoRecordLimit;
    doc.m_pReplaceTuning = &tuning;
    std::unique_ptr<CTestPaneView> other;
    if (twoPanes)
        other = std::make_unique<CTestPaneView>(doc);
    CTestPaneView pane(doc);
    pane.view.Activate();
    if (other) {
        other->data().m_ptScroll.y = 3;
        other->view.SetLogicalCaretData({2, 6}, false);
    }
    switch (c.select) {
    case ESelect::Nothing:
        break;
    case ESelect::Stream:
        SelectStreamAlone(pane, {2, 1}, {3, 5});
        break;
    case ESelect::Box:
        SelectStreamAlone(pane, {1, 2}, {4, 5});
        pane.data().m_bBox = 1;
        break;
    case ESelect::TwoSelections:
        pane.view.Deselect();
        pane.data().m_pSelArray = new std::vector<CSel>{Sel(0, 6, 9, 6), Sel(0, 2, 9, 2)};
        pane.data().m_bSel = 1;
        pane.view.SetLogicalCaretData({0, 2}, false);
        break;
    }
    seen.status = c.select == ESelect::Nothing ? pane.view.ReplaceAll(c.find, c.replacement, c.flags, &seen.count)
                                               : pane.view.ReplaceAllInSel(c.find, c.replacement, c.flags, &seen.count);
    const auto state = [&] {
        return ShownSelection(pane) + (doc.m_bModified ? " modified" : "") + (doc.IsUndoEmpty() ? "" : " undo") +
               (doc.IsRedoEmpty() ? "" : " redo") + " " + Narrow(doc.GetText());
    };
    seen.afterReplace = state();
    pane.view.UndoRedo(false);
    seen.afterUndo = state();
    pane.view.UndoRedo(true);
    seen.afterRedo = state();
    seen.asked = doc.m_prompt.m_nAsked;
    doc.m_pReplaceTuning = nullptr;
    return seen;
}

}  // namespace

// The acting pane's user sees the same Replace All, Undo and Redo whether or not the
// document is shown in a second pane, on every line storage.
TEST(TwoPanesReplaceAll, ASecondPaneChangesNothingTheActingPaneSees)
{
    for (const CRoadStorage& s : RoadStorages) {
        for (const CRoadCase& c : RoadCases) {
            SCOPED_TRACE(std::string(s.name) + " " + c.name);
            std::string error;
            const CRoadSeen one = RunRoad(c, s, false, error);
            ASSERT_TRUE(error.empty()) << error;
            const CRoadSeen two = RunRoad(c, s, true, error);
            ASSERT_TRUE(error.empty()) << error;
            EXPECT_EQ(two.status, one.status);
            EXPECT_EQ(two.count, one.count);
            EXPECT_EQ(two.asked, one.asked) << "questions to go on without undo";
            EXPECT_EQ(two.afterReplace, one.afterReplace);
            EXPECT_EQ(two.afterUndo, one.afterUndo);
            EXPECT_EQ(two.afterRedo, one.afterRedo);
            // (A storage the replace cannot rewrite yet refuses in words, in both.)
            if (one.status >= 0) {
                EXPECT_GT(one.count, 0);
                EXPECT_NE(two.afterUndo.find(" redo"), std::string::npos) << two.afterUndo;
            }
        }
    }
}

// A Replace All of a text by itself in one pane of two changes nothing: no step to undo, no
// modified flag, the same text and caret.
TEST(TwoPanesReplaceAll, ATextReplacedByItselfLeavesNoStep)
{
    const CRoadCase cases[] = {
        {"plain", ESelect::Nothing, u"line", u"line", Plain, 0},
        {"expression_writing_back_what_it_found", ESelect::Nothing, u"(li)(ne)", u"\\1\\2",
         Plain | ovFindReplaceRegExp, 0},
    };
    for (const CRoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const CRoadSeen two = RunRoad(c, RoadStorages[0], true, error);
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_EQ(two.afterReplace.find(" modified"), std::string::npos) << two.afterReplace;
        EXPECT_EQ(two.afterReplace.find(" undo"), std::string::npos) << two.afterReplace;
    }
}
