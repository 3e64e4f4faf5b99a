// Box extension by keys (Ctrl+Alt+arrows) with several selections on: Left and Right move the
// box's moving side one column, Up and Down grow it by a line above its top or below its
// bottom taking that line's columns, in any order; text typed goes in over all of it.

#include "tests/view/kind_pane.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

constexpr unsigned Right = 4025, Left = 4026, Up = 4027, Down = 4028;

struct CExtendCase {
    const char* name;
    CPointU caret;
    std::vector<unsigned> keys;
    std::vector<std::u16string> typed;  // the lines after typing '#' over the box
};

class BoxExtendKeys : public ::testing::TestWithParam<CExtendCase>, public CKindEditPane {
protected:
    BoxExtendKeys() : CKindEditPane(HookKind::Test) {}
};

TEST_P(BoxExtendKeys, EveryDirectionInAnyOrderMovesTheMovingCornerOfOneBox)
{
    const CExtendCase& c = GetParam();
    Load({u"abcd", u"efgh", u"ijkl"});
    Caret(c.caret);
    for (const unsigned key : c.keys) {
        EXPECT_TRUE(Key(key));
    }
    Type(u'#');
    EXPECT_EQ(AllLines(doc), c.typed);
}

const CExtendCase Cases[] = {
    {"right then down", {1, 0}, {Right, Down}, {u"a#cd", u"e#gh", u"ijkl"}},
    {"down then right", {1, 0}, {Down, Right}, {u"a#cd", u"e#gh", u"ijkl"}},
    {"right, right, down, down", {1, 0}, {Right, Right, Down, Down}, {u"a#d", u"e#h", u"i#l"}},
    {"down, right, down, right", {1, 0}, {Down, Right, Down, Right}, {u"a#d", u"e#h", u"i#l"}},
    {"left then up", {3, 2}, {Left, Up}, {u"abcd", u"ef#h", u"ij#l"}},
    {"up then left", {3, 2}, {Up, Left}, {u"abcd", u"ef#h", u"ij#l"}},
    {"right, down, left takes the column back", {1, 0}, {Right, Down, Left}, {u"a#bcd", u"e#fgh", u"ijkl"}},
    {"up, right, down grows the box both ways", {1, 1}, {Up, Right, Down}, {u"a#cd", u"e#gh", u"i#kl"}},
    {"left then down", {2, 0}, {Left, Down}, {u"a#cd", u"e#gh", u"ijkl"}},
    {"up then right", {1, 2}, {Up, Right}, {u"abcd", u"e#gh", u"i#kl"}},
};

INSTANTIATE_TEST_SUITE_P(Orders, BoxExtendKeys, ::testing::ValuesIn(Cases), [](const auto& info) {
    std::string id = info.param.name;
    for (char& ch : id)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return id;
});

}  // namespace
