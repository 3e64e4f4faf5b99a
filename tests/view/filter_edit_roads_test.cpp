#include "tests/view/filter_model_reference.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterEditRoads, Repro)
{
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    doc.Load({u"ab keep", u"hidden", u"cd keep"});
    CTestPaneView pane(doc);
    long count = -1;
    ASSERT_EQ(pane.view.Filter(u"keep", 0, 0, 0, &count), 0);
    EXPECT_EQ(Shown(doc), "101");
    SelectStreamAlone(pane, {1, 0}, {2, 2});
    const int32_t s = pane.view.Replace(u"b keep\\ncd", u"X", ovFindReplaceRegExp);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(LinesJoined(doc), u"aX|hidden| keep");
    EXPECT_EQ(Shown(doc), "101");
    pane.view.UndoRedo(false);
    EXPECT_EQ(LinesJoined(doc), u"ab keep|hidden|cd keep");
    EXPECT_EQ(Shown(doc), "101");
}

}  // namespace
