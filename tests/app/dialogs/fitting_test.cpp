// Fitting a built dialog: one-line texts widen into free space and then shrink their font,
// wrapping texts grow downwards, and the OK/Cancel row is mirrored into this platform's order.

#include "app/dialogs/model/fitting.h"

#include <gtest/gtest.h>

namespace {

using Kind = COVControlBox::Kind;
// At this size the text of a test box needs 10 × 13 = 130 points on one line.
constexpr double SystemFont = 13;

/// A control whose text needs 10 points per font point on one line, and needHeight points
/// when wrapped.
COVControlBox Box(Kind kind, COVRect frame, std::string id = "", double needHeight = 0)
{
    COVControlBox box;
    box.kind = kind;
    box.frame = frame;
    box.id = std::move(id);
    box.fontSize = SystemFont;
    // A linear width lets the expected sizes be worked out by hand: 120 points at size 12, 110 at
    // 11 and 100 at 10.
    box.neededWidth = [](double fontSize) { return 10 * fontSize; };
    // Ignores the width and font it is given, so a case states the wrapped height directly. The
    // value is captured by copy because the box outlives this call.
    box.neededHeight = [needHeight](double, double) { return needHeight; };
    return box;
}

struct CWidenCase {
    const char* name;
    std::vector<COVControlBox> controls;
    double viewWidth;
    double width;
    double fontSize;
};

TEST(Fitting, OneLineTextsWidenIntoFreeSpaceThenShrinkTheirFont)
{
    const COVRect label{10, 10, 100, 17};
    // In the second case the text may reach 120 - 4 = 116, which from x 10 is a width of 106. Size
    // 11 needs 110 and is too wide, size 10 needs 100 and fits. The push button shows the lower
    // limit: its 80 points would need size 8, but the font stops at 10. The field at y 27 only
    // touches the label's lower edge, 10 + 17, so it is not in the way.
    const CWidenCase cases[] = {
        // 130 points needed, a field 20 points past the end: up to the field less 4 points,
        // then the font drops until 116 points hold the text (11 × 10 = 110).
        {"up to a field on the right", {Box(Kind::Text, label), Box(Kind::Other, {130, 10, 60, 22})}, 400, 116, 11},
        {"up to 4 points short of the right edge", {Box(Kind::Text, label)}, 120, 106, 10},
        {"nothing in the way", {Box(Kind::Text, label)}, 400, 130, 13},
        {"a field below is no obstacle", {Box(Kind::Text, label), Box(Kind::Other, {130, 27, 60, 22})}, 400, 130, 13},
        {"hidden fields, boxes and tabs are no obstacles",
         {Box(Kind::Text, label), Box(Kind::Box, {130, 0, 60, 80}), Box(Kind::Tab, {125, 0, 60, 80}),
          [] {
              // At x 120 this field would stop the label at 116 if it were shown.
              COVControlBox hidden = Box(Kind::Other, {120, 10, 60, 22});
              hidden.hidden = true;
              return hidden;
          }()},
         400, 130, 13},
        {"a field starting inside the last point stops it at once", {Box(Kind::Text, label), Box(Kind::Other, {109, 10, 60, 22})}, 400, 100, 10},
        {"a push button keeps its width, only its font shrinks", {Box(Kind::PushButton, {10, 10, 80, 32})}, 400, 80, 10},
        {"a small button widens like a text", {Box(Kind::SmallButton, {10, 10, 80, 20})}, 400, 130, 13},
        {"a wide enough text is left alone", {Box(Kind::Text, {10, 10, 140, 17})}, 100, 140, 13},
    };
    for (const CWidenCase& c : cases) {
        std::vector<COVControlBox> controls = c.controls;
        // The list names the controls to fit by index; the others count only as obstacles.
        const size_t list[] = {0};
        WidenTexts(list, controls, c.viewWidth, SystemFont);
        EXPECT_EQ(controls[0].frame.width, c.width) << c.name;
        EXPECT_EQ(controls[0].fontSize, c.fontSize) << c.name;
        // The text grows to the right only, so its left edge and height must stay as they were.
        EXPECT_EQ(controls[0].frame.x, c.controls[0].frame.x) << c.name;
        EXPECT_EQ(controls[0].frame.height, c.controls[0].frame.height) << c.name;
    }
}

TEST(Fitting, WrappingTextsGrowDownToTheNextControl)
{
    // The control below starts at 60, so the text may reach 58, which from y 10 is a height of 48.
    // Without one, the view's height of 200 less 4 gives 196 and a height of 186. The control at x
    // 220 lies beyond the label's right edge at 210 and doesn't limit it.
    const COVRect label{10, 10, 200, 20};
    struct {
        const char* name;
        std::vector<COVControlBox> controls;
        double height;
    } cases[] = {
        {"down to 2 points above a check box", {Box(Kind::Text, label, "", 100), Box(Kind::Text, {10, 60, 100, 18})}, 48},
        {"as far as it needs", {Box(Kind::Text, label, "", 30), Box(Kind::Text, {10, 60, 100, 18})}, 30},
        {"down to 4 points above the bottom", {Box(Kind::Text, label, "", 500)}, 186},
        {"a control beside is no obstacle", {Box(Kind::Text, label, "", 100), Box(Kind::Text, {220, 60, 100, 18})}, 100},
        {"never shrinks", {Box(Kind::Text, label, "", 5)}, 20},
    };
    // Not const, as GrowTexts changes the boxes of the case in place.
    for (auto& c : cases) {
        const size_t list[] = {0};
        GrowTexts(list, c.controls, 200);
        EXPECT_EQ(c.controls[0].frame.height, c.height) << c.name;
        EXPECT_EQ(c.controls[0].frame.y, 10) << c.name;
    }
}

TEST(Fitting, TheButtonRowEndsWithOk)
{
    // Three places in one row, 10 points apart. Mirroring swaps the outer two, so OK goes from 10
    // to 190, Help from 190 to 10, and Cancel stays at 100.
    const COVRect left{10, 100, 80, 32}, middle{100, 100, 80, 32}, right{190, 100, 80, 32};
    struct {
        const char* name;
        std::vector<COVControlBox> controls;
        std::vector<double> xs;
    } cases[] = {
        {"OK, Cancel, Help become Help, Cancel, OK",
         {Box(Kind::PushButton, left, "IDOK"), Box(Kind::PushButton, middle, "IDCANCEL"), Box(Kind::PushButton, right, "IDHELP")},
         {190, 100, 10}},
        {"the default button stands for OK",
         {[&] {
              // The identifier is not IDOK, so only the default flag can mark this button as the
              // one to move to the right.
              COVControlBox ok = Box(Kind::PushButton, left, "IDC_GO");
              ok.isDefault = true;
              return ok;
          }(),
          Box(Kind::PushButton, middle, "IDCANCEL")},
         {100, 10}},
        {"OK alone", {Box(Kind::PushButton, left, "IDOK")}, {10}},
        {"OK and Help without Cancel", {Box(Kind::PushButton, left, "IDOK"), Box(Kind::PushButton, middle, "IDHELP")}, {10, 100}},
        {"OK already rightmost", {Box(Kind::PushButton, left, "IDCANCEL"), Box(Kind::PushButton, middle, "IDOK")}, {10, 100}},
        {"a label in the row",
         {Box(Kind::PushButton, left, "IDOK"), Box(Kind::PushButton, right, "IDCANCEL"), Box(Kind::Text, {100, 106, 80, 17})},
         {10, 190, 100}},
        {"a button 4 points lower is not in the row",
         {Box(Kind::PushButton, left, "IDOK"), Box(Kind::PushButton, {100, 104, 80, 32}, "IDCANCEL")},
         {10, 100}},
    };
    // The expected positions follow the order of the controls in the case, not their order on
    // screen.
    for (auto& c : cases) {
        // Only push buttons are listed, but OrderButtons gets all the controls. That is how it
        // sees the label between OK and Cancel and leaves that row unchanged.
        std::vector<size_t> list;
        for (size_t i = 0; i < c.controls.size(); ++i)
            if (c.controls[i].kind == Kind::PushButton)
                list.push_back(i);
        // The row also stays as it is without a Cancel button, when OK is already rightmost, or
        // when Cancel sits 4 points lower and so belongs to another row.
        OrderButtons(list, c.controls);
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_EQ(c.controls[i].frame.x, c.xs[i]) << c.name << ", control " << i;
    }
}

}  // namespace
