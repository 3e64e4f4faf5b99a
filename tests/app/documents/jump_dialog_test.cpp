// The Go To dialog's model driven as a user would (typed fields, Return, Escape): the fields
// prefilled from the caret, the numbers OK takes and the texts that keep the dialog open, the
// line counted from zero when the line numbers are, and the words of a line the document does
// not have.

#include "app/documents/jump_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Host = COVHeadlessDialogHost;

TEST(JumpDialog, TheFieldsShowTheCaretsLineAndColumn)
{
    OVJumpDialog dialog(12, 5, false);
    EXPECT_EQ(dialog.Text("IDC_LINE"), "12");
    EXPECT_EQ(dialog.Text("IDC_COLUMN"), "5");
    OVJumpDialog zero(12, 0, true);
    EXPECT_EQ(zero.Text("IDC_LINE"), "11") << "shown from 0";
    EXPECT_EQ(zero.Text("IDC_COLUMN"), "1") << "a column below 1 shows as 1";
    OVJumpDialog none(0, 1, false);
    EXPECT_EQ(none.Text("IDC_LINE"), "1");
}

TEST(JumpDialog, OKTakesWholeNumbersAndRefusesEverythingElse)
{
    struct CCase {
        const char* line;
        const char* column;
        bool taken;
        int64_t typed, column1;
    } cases[] = {
        {"7", "3", true, 7, 3},
        {"  42\t", " 9 ", true, 42, 9},
        {"0", "1", true, 0, 1},                         // taken; the command tells it is no line
        {"999999999999999999", "1", true, 999999999999999999, 1},
        {"5", "", true, 5, 1},                          // no column: the line's start
        {"5", "0", true, 5, 1},
        {"", "1", false, 0, 0},
        {"-3", "1", false, 0, 0},
        {"+3", "1", false, 0, 0},
        {"1,000", "1", false, 0, 0},
        {"1e3", "1", false, 0, 0},
        {"0x10", "1", false, 0, 0},
        {"12 3", "1", false, 0, 0},
        {"9999999999999999999", "1", false, 0, 0},      // 19 digits
        {"123456789012345678901234567890", "1", false, 0, 0},
        {"\xEF\xBC\x91", "1", false, 0, 0},             // a full-width digit
        {"4", "-1", false, 0, 0},
        {"4", "x", false, 0, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string("line '") + c.line + "', column '" + c.column + "'");
        OVJumpDialog dialog(1, 1, false);
        const std::vector<COVHostStep> steps = {Host::Type("IDC_LINE", c.line), Host::Type("IDC_COLUMN", c.column),
                                                Host::Return()};
        Host(dialog).Run(steps);
        EXPECT_EQ(dialog.Finished(), c.taken) << "a refused field keeps the dialog open";
        if (c.taken) {
            EXPECT_EQ(dialog.Outcome(), true);
            EXPECT_EQ(dialog.TypedLine(), c.typed);
            EXPECT_EQ(dialog.Line(), c.typed);
            EXPECT_EQ(dialog.Column(), c.column1);
        }
    }
}

TEST(JumpDialog, ZeroBasedLinesNameTheLineAfterAndEscapeCancels)
{
    OVJumpDialog dialog(1, 1, true);
    const std::vector<COVHostStep> steps = {Host::Type("IDC_LINE", "0"), Host::Click("IDOK")};
    Host(dialog).Run(steps);
    ASSERT_EQ(dialog.Outcome(), true);
    EXPECT_EQ(dialog.TypedLine(), 0);
    EXPECT_EQ(dialog.Line(), 1);
    EXPECT_EQ(dialog.LineBase(), 0);

    OVJumpDialog cancelled(3, 1, false);
    const std::vector<COVHostStep> escape = {Host::Type("IDC_LINE", "not a number"), Host::Escape()};
    Host(cancelled).Run(escape);
    EXPECT_EQ(cancelled.Outcome(), false);
}

TEST(JumpDialog, TheTemplateHoldsTheFieldsTheModelReads)
{
    const auto dialog = OVJumpDialog::Make(4, 2, false);
    ASSERT_NE(dialog, nullptr) << "IDD_JUMP is among the dialog resources";
    EXPECT_EQ(dialog->Text("IDC_LINE"), "4");
    EXPECT_EQ(dialog->Text("IDC_COLUMN"), "2");
    ASSERT_NE(dialog->Value("IDOK"), nullptr);
    EXPECT_TRUE(dialog->Value("IDOK")->isDefault) << "Return clicks OK";
}

TEST(JumpDialog, ALineTheDocumentDoesNotHaveIsToldWithItsNumberGrouped)
{
    EXPECT_EQ(OVJumpOutOfRangeText(1234567), "There is no line 1,234,567 in this document.");
    EXPECT_EQ(OVJumpOutOfRangeText(0), "There is no line 0 in this document.");
}

}  // namespace
