// A document opened from a file, emptied by any road (Select All then Delete, Backspace or
// Cut, Replace All by nothing, Delete Lines of every line), then typed into and taken back
// step by step: after every step the modified flag says whether the text differs from the
// text the document was opened with, so that a user is never offered to close without
// saving text that is not saved. Each road runs twice: with no save, and with the emptied
// text saved before the typing (from then on that is the saved text).
//
// The document has a file: a document with no file that is empty is not modified by rule
// (it holds nothing to save, and saving it is not offered), so there the flag after Undo to
// an empty text says "unmodified" on purpose.

#include "core/search/find_flags.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;

TEST(EmptiedDocumentModified, TheModifiedFlagFollowsTheTextAfterTheDocumentWasEmptied)
{
    struct CRoad {
        const char* name;
        std::function<void(CTestPaneView&)> empty;
    };
    const std::vector<CRoad> roads = {
        {"select_all_delete", [](CTestPaneView& p) { p.view.SelectAll(); p.view.Key(ov::ID_DELETE); }},
        {"select_all_backspace", [](CTestPaneView& p) { p.view.SelectAll(); p.view.Key(ov::ID_BACK); }},
        {"select_all_cut",
         [](CTestPaneView& p) {
             std::u16string text;
             uint32_t kind = 0;
             p.view.SelectAll();
             p.view.Cut(text, kind);
         }},
        {"replace_all_by_nothing",
         [](CTestPaneView& p) {
             int64_t n = 0;
             p.view.ReplaceAll(u"[\\s\\S]+", u"", Plain | ovFindReplaceRegExp, &n);
         }},
        {"delete_lines_of_every_line",
         [](CTestPaneView& p) {
             p.view.SelectAll();
             p.view.DeleteLines(false, nullptr, nullptr);
         }},
    };
    const std::vector<std::vector<std::u16string>> texts = {{u"abc"}, {u"ab", u"cd"}, {u"x", u""}};
    for (const CRoad& road : roads)
        for (const std::vector<std::u16string>& lines : texts)
            for (const bool saveEmptied : {false, true}) {
                SCOPED_TRACE(std::string(road.name) + " of " + std::to_string(lines.size()) + " lines" +
                             (saveEmptied ? ", saved when emptied" : ""));
                CTempTestFile file("");
                CPaneDoc doc;
                doc.Load(lines);
                doc.m_bUntitled = 0;  // as opened from a file
                CTestPaneView pane(doc);
                std::u16string saved = LinesJoined(doc);
                const auto check = [&](const char* step) {
                    SCOPED_TRACE(step);
                    const std::u16string text = LinesJoined(doc);
                    EXPECT_EQ(doc.m_bModified != 0, text != saved)
                        << "\"" << std::string(text.begin(), text.end()) << "\"";
                };
                road.empty(pane);
                const std::u16string emptied = LinesJoined(doc);
                ASSERT_EQ(emptied.find_first_not_of(u'|'), std::u16string::npos) << "the road takes every character";
                check("emptied");
                if (saveEmptied) {
                    ASSERT_GE(doc.SaveFile(file.Path(), 65001, false, 0, false), 0);
                    saved = LinesJoined(doc);
                    check("saved");
                }
                doc.GetEditState().m_bNewUndoGroup = true;
                pane.view.Type(u'q');
                check("typed");

                pane.view.UndoRedo(false);
                check("typing taken back");
                pane.view.UndoRedo(false);
                check("emptying taken back");
                pane.view.UndoRedo(true);
                check("emptying done again");
                pane.view.UndoRedo(true);
                check("typing done again");
                pane.view.UndoRedo(false);
                check("typing taken back again");
            }
}

}  // namespace
