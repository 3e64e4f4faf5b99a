// The tab layout: the cases of its rules as one table, and random widths against references
// written from the rules' meaning (the shrink cap as the level where the capped widths fill
// the bar, found by bisection; the rows by the properties that define greedy rows).

#include "app/commands/tabs/tab_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

// The layout as text: "row:x+width" per tab, then the rows and "over" when it overflows.
std::string Text(const std::vector<COVRect>& rects, int64_t rows, bool overflow)
{
    std::string text;
    auto number = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
        return s;
    };
    for (const COVRect& r : rects)
        text += number(r.y) + ":" + number(r.x) + "+" + number(r.width) + (r.height == 1 ? " " : "(height) ");
    return text + std::to_string(rows) + (overflow ? " over" : "");
}

TEST(TabLayout, TheCasesOfTheRules)
{
    struct CCase {
        const char* name;
        std::vector<double> widths;
        double available;
        int64_t widthMode;
        double fixed;
        int64_t adjust;
        bool stretch;
        const char* laid;
    };
    const CCase cases[] = {
        {"no tabs", {}, 300, 0, 150, 1, false, "0"},
        {"shrink: the first share is the cap", {100, 100, 400}, 300, 0, 150, 1, false, "0:0+100 0:100+100 0:200+100 1"},
        {"shrink: a cap of 66.67 rounds down", {100, 100, 400}, 200, 0, 150, 1, false, "0:0+66 0:66+66 0:132+66 1"},
        {"shrink: a narrow tab keeps its width", {30, 200, 200}, 230, 0, 150, 1, false, "0:0+30 0:30+100 0:130+100 1"},
        {"shrink: never below 40", std::vector<double>(10, 100), 250, 0, 150, 1, false,
         "0:0+40 0:40+40 0:80+40 0:120+40 0:160+40 0:200+40 0:240+40 0:280+40 0:320+40 0:360+40 1 over"},
        {"shrink: what fits is left alone", {100, 100}, 300, 0, 150, 1, false, "0:0+100 0:100+100 1"},
        {"rows of two and one", {150, 150, 150}, 320, 0, 150, 2, false, "0:0+150 0:150+150 1:0+150 2"},
        {"stretched rows", {150, 150, 150}, 320, 0, 150, 2, true, "0:0+160 0:160+160 1:0+150 2"},
        {"a tab wider than the bar stands alone", {100, 500, 100}, 300, 0, 150, 2, false, "0:0+100 1:0+300 2:0+100 3"},
        {"rows: what fits is one row", {100, 100}, 300, 0, 150, 2, true, "0:0+100 0:100+100 1"},
        {"one row of 300.4 in 300", {150, 150.4}, 300, 0, 150, 0, false, "0:0+150 0:150+150.4 1"},
        {"one row of 300.6 in 300", {150, 150.6}, 300, 0, 150, 0, false, "0:0+150 0:150+150.6 1 over"},
        {"fixed width 20 is 50", {10, 300}, 1000, 2, 20, 0, false, "0:0+50 0:50+50 1"},
        {"fixed width 5000 is 1000", {10}, 3000, 2, 5000, 0, false, "0:0+1000 1"},
        {"capped at the fixed width", {10, 300}, 1000, 1, 120, 0, false, "0:0+10 0:10+120 1"},
        {"another width mode keeps the wanted widths", {10, 300}, 1000, 7, 120, 9, false, "0:0+10 0:10+300 1"},
        {"an available width below 1 is 1", {10}, -5, 0, 150, 2, false, "0:0+1 1"},
    };
    for (const CCase& c : cases) {
        int64_t rows = -1;
        bool overflow = true;
        const std::vector<COVRect> rects = OVTabLayout(c.widths, c.available, c.widthMode, c.fixed, c.adjust, c.stretch, &rows, &overflow);
        EXPECT_EQ(Text(rects, rows, overflow), c.laid) << c.name;
    }
    // The outputs may be left out.
    EXPECT_EQ(OVTabLayout(std::vector<double> {100, 200}, 150, 0, 150, 2, false, nullptr, nullptr).size(), 2u);
}

// The cap where the capped widths fill the bar exactly, by bisection.
double ReferenceCap(const std::vector<double>& widths, double available)
{
    double low = 0, high = *std::max_element(widths.begin(), widths.end());
    for (int i = 0; i < 200; ++i) {
        const double middle = (low + high) / 2;
        double sum = 0;
        for (double w : widths)
            sum += std::min(w, middle);
        (sum > available ? high : low) = middle;
    }
    return std::max(low, OVTabShrunkWidthMin);
}

TEST(TabLayout, RandomWidthsAgainstReferences)
{
    std::mt19937 random(113);
    std::uniform_real_distribution<double> wanted(5, 420);
    std::uniform_int_distribution<int> count(1, 40);
    std::uniform_real_distribution<double> room(30, 2500);
    for (int round = 0; round < 2000; ++round) {
        std::vector<double> widths(size_t(count(random)));
        for (double& w : widths)
            w = std::round(wanted(random) * 4) / 4;
        const double available = std::round(room(random));
        double sum = 0;
        for (double w : widths)
            sum += w;
        SCOPED_TRACE("round " + std::to_string(round));

        int64_t rows = 0;
        bool overflow = false;
        const std::vector<COVRect> shrunk = OVTabLayout(widths, available, 0, 150, 1, false, &rows, &overflow);
        ASSERT_EQ(shrunk.size(), widths.size());
        EXPECT_EQ(rows, 1);
        const double cap = sum > available ? ReferenceCap(widths, available) : 1e300;
        double total = 0, x = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            const double expected = sum > available ? std::min(widths[i], cap) : widths[i];
            // Rounded down, but a level that lies on a whole point may fall either side of it.
            EXPECT_LE(std::abs(shrunk[i].width - (sum > available ? std::floor(expected) : expected)),
                      std::abs(expected - std::round(expected)) < 1e-6 ? 1.0 : 0.0) << i;
            EXPECT_EQ(shrunk[i].x, x);
            x += shrunk[i].width;
            total += shrunk[i].width;
        }
        EXPECT_EQ(overflow, total > available + 0.5);

        for (bool stretch : {false, true}) {
            const std::vector<COVRect> laid = OVTabLayout(widths, available, 0, 150, 2, stretch, &rows, &overflow);
            EXPECT_FALSE(overflow);
            if (sum <= available) {
                EXPECT_EQ(rows, 1);
                continue;
            }
            // The rows by what defines them, not by the layout's own loop: rows follow tab
            // order from row 0 without gaps; each row's tabs (each cut to the bar) fit in the
            // bar; no row but the last could have taken the next tab; the tabs of a row stand
            // side by side from 0.
            std::vector<double> cut(widths.size());
            for (size_t i = 0; i < widths.size(); ++i)
                cut[i] = std::min(widths[i], available);
            ASSERT_EQ(laid[0].y, 0.0);
            for (size_t i = 1; i < widths.size(); ++i)
                ASSERT_TRUE(laid[i].y == laid[i - 1].y || laid[i].y == laid[i - 1].y + 1) << i;
            EXPECT_EQ(rows, int64_t(laid.back().y) + 1);
            std::vector<double> rowSum(size_t(rows), 0);
            double x = 0;
            for (size_t i = 0; i < widths.size(); ++i) {
                const auto row = size_t(laid[i].y);
                if (i > 0 && laid[i].y != laid[i - 1].y)
                    x = 0;
                EXPECT_EQ(laid[i].x, x) << i;
                x += laid[i].width;
                rowSum[row] += cut[i];
                if (!stretch || int64_t(row) == rows - 1) {
                    EXPECT_EQ(laid[i].width, cut[i]) << i;
                }
            }
            for (size_t r = 0; r < rowSum.size(); ++r)
                EXPECT_LE(rowSum[r], available) << "row " << r << " fits";
            for (size_t i = 0; i + 1 < widths.size(); ++i)
                if (laid[i + 1].y != laid[i].y) {
                    EXPECT_GT(rowSum[size_t(laid[i].y)] + cut[i + 1], available)
                        << "row " << laid[i].y << " could have taken tab " << i + 1;
                }
            if (stretch)
                for (int64_t r = 0; r + 1 < rows; ++r) {
                    double filled = 0;
                    size_t tabs = 0;
                    for (const COVRect& rect : laid)
                        if (rect.y == double(r))
                            filled += rect.width, ++tabs;
                    EXPECT_LE(filled, available) << "row " << r;
                    EXPECT_GE(filled, available - double(tabs)) << "row " << r << " fills the bar but for rounding";
                }
        }
    }
}

}  // namespace
