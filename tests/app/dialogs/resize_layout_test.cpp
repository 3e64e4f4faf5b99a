// The resize rules as arithmetic: the flag table case by case, the categories, shrinking, the
// coordinate that is really 0, and random rules against the table written out directly.

#include "app/dialogs/model/resize_layout.h"

#include <gtest/gtest.h>

#include <random>

namespace {

/// The frame one rule gives a control at W × H, for a control starting at f in a view of
/// W0 × H0.
COVRect Layout(uint32_t flags, COVRect f, double w0, double h0, double w, double h, uint64_t category = 0,
               uint64_t categories = 1)
{
    // The layout is local, so the frame is copied out through the return value before the layout
    // goes away.
    COVResizeLayout layout;
    const COVResizeRule rules[] = {{"IDC_X", flags, categories}};
    // IDC_X stands second among the controls but first among the rules, so reading index 1 shows
    // that a rule finds its control by id and that frames come back in the order of the controls.
    const COVLayoutControl controls[] = {{"IDC_OTHER", {1, 1, 1, 1}}, {"IDC_X", f}};
    layout.BeginResizeLayout(rules, controls, category, w0, h0);
    return layout.ApplyResizeLayout(w, h)[1];
}

// The view grows by different amounts on the two axes, so a flag acting on the wrong one is
// caught. The shares of 120 are 60 for a half, 40 for a third and 80 for two thirds; those of 60
// are 30, 20 and 40. For 0x40 the left edge moves by half, 40 to 100, and the right by the full
// 120, 100 to 220, which gives width 120. For 0x2000 the top moves 20 and the bottom 40, so y is
// 50 and the height 40.
TEST(ResizeLayout, MovesAndStretchesByTheFlagTable)
{
    const COVRect f{40, 30, 60, 20};  // x0 40, y0 30, r0 100, b0 50 in 300 × 150
    const double w0 = 300, h0 = 150, w = 420, h = 210;  // 120 wider, 60 higher
    const struct {
        uint32_t flags;
        COVRect frame;
    } cases[] = {
        {0x1, {160, 30, 60, 20}},       {0x2, {40, 90, 60, 20}},        {0x4, {40, 30, 180, 20}},
        {0x8, {40, 30, 60, 80}},        {0x10, {100, 30, 60, 20}},      {0x20, {40, 30, 120, 20}},
        {0x40, {100, 30, 120, 20}},     {0x80, {40, 60, 60, 20}},       {0x100, {40, 30, 60, 50}},
        {0x200, {40, 60, 60, 50}},      {0x400, {40, 50, 60, 20}},      {0x800, {40, 30, 60, 40}},
        {0x1000, {40, 70, 60, 20}},     {0x2000, {40, 50, 60, 40}},     {0x4000, {40, 70, 60, 40}},
        {0x8000, {80, 30, 60, 20}},     {0x10000, {40, 30, 100, 20}},   {0x20000, {120, 30, 60, 20}},
        {0x40000, {80, 30, 100, 20}},   {0x80000, {120, 30, 100, 20}},  {0x100000, {40, 30, 60, 20}},
        {0x200000, {40, 30, 60, 60}},   {0x400000, {40, 30, 140, 20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Layout(c.flags, f, w0, h0, w, h), c.frame) << std::hex << c.flags;
}

TEST(ResizeLayout, TheCasesOfADialog)
{
    const COVRect check{20, 20, 100, 18};
    EXPECT_EQ(Layout(0x1, check, 300, 200, 350, 200), (COVRect{70, 20, 100, 18})) << "moves 50";
    EXPECT_EQ(Layout(0x4, check, 300, 200, 350, 200), (COVRect{20, 20, 150, 18})) << "grows 50";
    // The left edge takes half of the 50 and the right edge the whole: 20 to 45 and 120 to 170,
    // which leaves a width of 125.
    EXPECT_EQ(Layout(0x40, check, 300, 200, 350, 200), (COVRect{45, 20, 125, 18})) << "left +25, right +50";

    // A list growing both ways and the buttons below it following the bottom.
    COVResizeLayout layout;
    // Flags combine with or: 0x4 carries the right edge and 0x8 the bottom. At 400 × 260 the
    // list's right edge goes from 290 to 390 and its bottom from 150 to 210, hence 380 × 200 from
    // the fixed corner 10, 10.
    const COVResizeRule rules[] = {{"IDC_LIST", 0x4 | 0x8, 1}, {"IDOK", 0x2, 1}, {"IDCANCEL", 0x2, 1}};
    const COVLayoutControl controls[] = {{"IDC_LIST", {10, 10, 280, 140}}, {"IDOK", {120, 160, 80, 32}}, {"IDCANCEL", {210, 160, 80, 32}}};
    layout.BeginResizeLayout(rules, controls, 0, 300, 200);
    ASSERT_TRUE(layout.Active());
    EXPECT_EQ(layout.BaseSize(), (COVSize{300, 200}));
    const std::vector<COVRect>& grown = layout.ApplyResizeLayout(400, 260);
    // grown is bound by reference, so its frames are read before the next ApplyResizeLayout call
    // can change them.
    EXPECT_EQ(grown[0], (COVRect{10, 10, 380, 200}));
    EXPECT_EQ(grown[1], (COVRect{120, 220, 80, 32}));
    EXPECT_EQ(grown[2], (COVRect{210, 220, 80, 32}));
    // Shrinking below the base size stops widths and heights at 0.
    const std::vector<COVRect>& shrunk = layout.ApplyResizeLayout(5, 5);
    // The right edge would land at 5 - (300 - 290) = -5, left of x 10, and the bottom at 5 - (200
    // - 150) = -45, above y 10.
    EXPECT_EQ(shrunk[0].width, 0);
    EXPECT_EQ(shrunk[0].height, 0);
    layout.EndResizeLayout();
    EXPECT_FALSE(layout.Active());
}

// The last two arguments are bit masks: a rule acts when the view's category and the rule's
// categories share a bit, with category 0 counting as 1. So 3 against 2 shares a bit and the
// control moves, while 3 against 4 shares none and it stays.
TEST(ResizeLayout, RulesApplyOnlyToTheirCategory)
{
    const COVRect f{20, 20, 100, 18};
    const COVRect moved{70, 20, 100, 18};
    EXPECT_EQ(Layout(0x1, f, 300, 200, 350, 200, 0, 2), f) << "category 0 takes only bit 1";
    EXPECT_EQ(Layout(0x1, f, 300, 200, 350, 200, 2, 2), moved);
    EXPECT_EQ(Layout(0x1, f, 300, 200, 350, 200, 3, 2), moved);
    EXPECT_EQ(Layout(0x1, f, 300, 200, 350, 200, 1, 1), moved);
    EXPECT_EQ(Layout(0x1, f, 300, 200, 350, 200, 3, 4), f);
    COVResizeLayout layout;
    // A rule whose id matches no control leaves nothing to lay out, so the layout stays inactive.
    const COVResizeRule unknown[] = {{"IDC_NONE", 0x1, 1}};
    const COVLayoutControl controls[] = {{"IDC_X", f}};
    layout.BeginResizeLayout(unknown, controls, 0, 300, 200);
    EXPECT_FALSE(layout.Active());
}

TEST(ResizeLayout, ACoordinateComputedAsZeroIsTaken)
{
    // The rule really puts the control at x = 0 (and its right edge at 0): it goes there rather
    // than staying where it was over its neighbours.
    EXPECT_EQ(Layout(0x1, {100, 10, 50, 20}, 300, 200, 200, 200), (COVRect{0, 10, 50, 20}));
    // Here y is 100 - (200 - 100) = 0. In the next line the right edge is 150 - (300 - 150) = 0,
    // so a control already at x 0 ends with width 0.
    EXPECT_EQ(Layout(0x2, {10, 100, 50, 20}, 300, 200, 300, 100), (COVRect{10, 0, 50, 20}));
    EXPECT_EQ(Layout(0x4, {0, 10, 150, 20}, 300, 200, 150, 200), (COVRect{0, 10, 0, 20}));
}

/// The horizontal and vertical flags that fit the two offsets together, each with the frame it
/// gives straight from the table.
struct CAxisFlag {
    // The bit as a rule carries it; 0 stands for an axis without a rule.
    uint32_t flag;
    // new (x, right) or (y, bottom) from (x0, r0, W0, W)
    void (*apply)(double a0, double e0, double s0, double s, double& a, double& e);
};

// Horizontal and vertical bits do not overlap, so one of each can be joined with or and the axes
// still checked separately. Horizontal moves by thirds, and flags moving both edges by different
// shares, are left to the table test.
const CAxisFlag Horizontal[] = {
    {0, [](double a0, double e0, double, double, double& a, double& e) { a = a0, e = e0; }},
    {0x1, [](double a0, double e0, double s0, double s, double& a, double& e) { a = s - (s0 - a0), e = a + (e0 - a0); }},
    {0x4, [](double a0, double e0, double s0, double s, double& a, double& e) { a = a0, e = s - (s0 - e0); }},
    {0x10, [](double a0, double e0, double s0, double s, double& a, double& e) { a = s / 2 - (s0 / 2 - a0), e = a + (e0 - a0); }},
    {0x20, [](double a0, double e0, double s0, double s, double& a, double& e) { a = a0, e = s / 2 - (s0 / 2 - e0); }},
};
// A moved edge keeps its distance to a point of the view: its end, half, third or two thirds. A
// far edge computed as a + (e0 - a0) keeps the length instead. The 0x100000 entry gives the same
// result as 0.
const CAxisFlag Vertical[] = {
    {0, [](double a0, double e0, double, double, double& a, double& e) { a = a0, e = e0; }},
    {0x2, [](double a0, double e0, double s0, double s, double& a, double& e) { a = s - (s0 - a0), e = a + (e0 - a0); }},
    {0x8, [](double a0, double e0, double s0, double s, double& a, double& e) { a = a0, e = s - (s0 - e0); }},
    {0x80, [](double a0, double e0, double s0, double s, double& a, double& e) { a = s / 2 - (s0 / 2 - a0), e = a + (e0 - a0); }},
    {0x100, [](double a0, double e0, double s0, double s, double& a, double& e) { a = a0, e = s / 2 - (s0 / 2 - e0); }},
    {0x400, [](double a0, double e0, double s0, double s, double& a, double& e) { a = s / 3 - (s0 / 3 - a0), e = a + (e0 - a0); }},
    {0x800, [](double a0, double e0, double s0, double s, double& a, double& e) { a = a0, e = s / 3 - (s0 / 3 - e0); }},
    {0x1000, [](double a0, double e0, double s0, double s, double& a, double& e) {
         // With y0 30 and the height going from 150 to 210 this is 140 - (100 - 30) = 70.
         a = 2 * s / 3 - (2 * s0 / 3 - a0), e = a + (e0 - a0);
     }},
    {0x200000, [](double a0, double e0, double s0, double s, double& a, double& e) { a = a0, e = 2 * s / 3 - (2 * s0 / 3 - e0); }},
    {0x100000, [](double a0, double e0, double, double, double& a, double& e) { a = a0, e = e0; }},
};

TEST(ResizeLayout, RandomRulesAgreeWithTheTable)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        // A fresh generator per seed lets the seed in a failure message reproduce that case on its
        // own.
        std::mt19937 random(seed);
        const double w0 = 200 + random() % 200, h0 = 150 + random() % 200;
        const int count = 1 + int(random() % 8);
        std::vector<COVLayoutControl> controls;
        std::vector<COVResizeRule> rules;
        std::vector<std::pair<const CAxisFlag*, const CAxisFlag*>> chosen;
        for (int i = 0; i < count; ++i) {
            // x stays at least 21 below w0, and y at least 21 below h0, so the divisors in the
            // next line are never 0 and the control ends inside the view.
            const double x = random() % int(w0 - 20), y = random() % int(h0 - 20);
            controls.push_back({"IDC_" + std::to_string(i), {x, y, double(1 + random() % int(w0 - x)), double(1 + random() % int(h0 - y))}});
            const CAxisFlag* hx = &Horizontal[random() % std::size(Horizontal)];
            const CAxisFlag* vy = &Vertical[random() % std::size(Vertical)];
            chosen.emplace_back(hx, vy);
            rules.push_back({controls.back().id, hx->flag | vy->flag, 1});
        }
        COVResizeLayout layout;
        layout.BeginResizeLayout(rules, controls, 0, w0, h0);
        for (int step = 0; step < 5; ++step) {
            // The remainder becomes an int before 50 is taken off, since the generator's result is
            // unsigned and would wrap below 0. Sizes run from 50 under the base to 149 over it.
            const double w = w0 + double(int(random() % 200) - 50), h = h0 + double(int(random() % 200) - 50);
            // One layout takes five sizes in turn while the reference starts from the original
            // frame each time, so an error carried from step to step would show.
            const std::vector<COVRect>& frames = layout.ApplyResizeLayout(w, h);
            for (int i = 0; i < count; ++i) {
                const COVRect& f0 = controls[size_t(i)].frame;
                double x, r, y, b;
                chosen[size_t(i)].first->apply(f0.x, f0.Right(), w0, w, x, r);
                chosen[size_t(i)].second->apply(f0.y, f0.Bottom(), h0, h, y, b);
                const COVRect expected{x, y, std::max(0.0, r - x), std::max(0.0, b - y)};
                const COVRect& got = frames[size_t(i)];
                // Halves and thirds need not round alike on the two routes, hence a tolerance in
                // place of equality.
                EXPECT_NEAR(got.x, expected.x, 1e-9) << "seed " << seed << " control " << i << " flags " << std::hex << rules[size_t(i)].flags;
                EXPECT_NEAR(got.y, expected.y, 1e-9) << "seed " << seed << " control " << i;
                EXPECT_NEAR(got.width, expected.width, 1e-9) << "seed " << seed << " control " << i;
                EXPECT_NEAR(got.height, expected.height, 1e-9) << "seed " << seed << " control " << i;
            }
        }
    }
}

}  // namespace
