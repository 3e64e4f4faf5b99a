// The headless dialog: routing of clicks, Return and Escape, the completion that runs once,
// radio groups, the wizard's pages and hooks, remembered sizes and the access keys of alerts.

#include "app/dialogs/model/dialog_model.h"
#include "app/dialogs/model/text_measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A dialog that records its hooks and refuses OK while its name field is empty.
class CNameDialog : public COVDialogModel {
public:
    using COVDialogModel::COVDialogModel;
    // The model hands this hook the id of a clicked control that is neither OK nor Cancel. The log
    // keeps the order of the calls, so tests can check both which hooks ran and when.
    void DialogCommand(const std::string& id) override { log.push_back("command " + id); }
    // The call is logged before the answer is known, so a refused attempt leaves its "ok" as well.
    // Returning false keeps the dialog open and the completion unrun.
    bool DialogOK() override
    {
        log.push_back("ok");
        return !Text("IDC_NAME").empty();
    }
    void DialogCancel() override { log.push_back("cancel"); }
    std::vector<std::string> log;
};

// Every test starts with a fresh model built from IDD_TEST_VIEW. Steps go in through Run, and the
// results are read from the model's log and from the list of completions.
class DialogModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OVSetDialogTextMeasure(std::make_shared<COVFixedTextMeasure>(13, 7, 12, -3));
        OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/gtk/dialogs.json");
        const auto dialog = OVDialogTemplate::TemplateNamed("IDD_TEST_VIEW");
        // Without the template the next line would dereference an empty optional. A fatal failure
        // in SetUp also makes the test framework skip the test body.
        ASSERT_TRUE(dialog);
        model = std::make_unique<CNameDialog>(*dialog);
        // Some tests call SetUp again on the same fixture object, so the answers of the previous
        // model have to go.
        completions.clear();
        model->SetCompletion([this](bool ok) { completions.push_back(ok); });
    }
    void TearDown() override
    {
        // The dialogs path and the text measure are shared by the whole process, so they are put
        // back for the tests that follow.
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        OVSetDialogTextMeasure(nullptr);
    }
    // Each call makes a new host over the same model, so what was typed and checked carries over
    // from one Run to the next. The result counts the steps that ran, not the ones given.
    size_t Run(std::vector<COVHostStep> steps)
    {
        COVHeadlessDialogHost host(*model);
        return host.Run(steps);
    }

    std::unique_ptr<CNameDialog> model;
    // One entry for each call of the completion: the length shows how often it ran, the value how
    // the dialog ended.
    std::vector<bool> completions;
};

using Host = COVHeadlessDialogHost;

TEST_F(DialogModelTest, ReturnWithARefusingOkKeepsTheDialogAndRunsNoCompletion)
{
    // The name is still empty, so Return and the click on IDOK both reach DialogOK and are
    // refused. A refused step still counts as run, hence 2.
    EXPECT_EQ(Run({Host::Return(), Host::Click("IDOK")}), 2u);
    EXPECT_FALSE(model->Finished());
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(model->log, (std::vector<std::string>{"ok", "ok"}));
    // Typing and Return are the two steps that run. Return now finds "x" in the name and ends the
    // dialog, so the click on Cancel is neither carried out nor counted.
    EXPECT_EQ(Run({Host::Type("IDC_NAME", "x"), Host::Return(), Host::Click("IDCANCEL")}), 2u) << "nothing runs after the end";
    EXPECT_EQ(completions, (std::vector<bool>{true}));
}

TEST_F(DialogModelTest, TheCompletionRunsExactlyOnceForEveryWayOut)
{
    // The steps repeat the way out, so a second completion or a second cancel hook would show up
    // in the counts.
    const struct {
        const char* name;
        std::vector<COVHostStep> steps;
        bool outcome;
        bool cancelled;
    } cases[] = {
        {"OK", {Host::Type("IDC_NAME", "x"), Host::Click("IDOK"), Host::Click("IDOK")}, true, false},
        {"Cancel", {Host::Click("IDCANCEL"), Host::Click("IDCANCEL")}, false, true},
        {"Escape", {Host::Escape(), Host::Escape()}, false, true},
        {"the close button with a Cancel button", {Host::Close(), Host::Close()}, false, true},
    };
    for (const auto& c : cases) {
        // SetUp and TearDown are called by hand because a finished model takes no further steps,
        // so each case needs a new one.
        SetUp();
        Run(c.steps);
        EXPECT_EQ(completions, (std::vector<bool>{c.outcome})) << c.name;
        EXPECT_EQ(model->Outcome(), c.outcome) << c.name;
        EXPECT_EQ(std::count(model->log.begin(), model->log.end(), "cancel"), c.cancelled ? 1 : 0) << c.name;
        TearDown();
    }
    // Without a Cancel button the close button still ends the dialog, once.
    SetUp();
    // A disabled Cancel button counts as none. Closing still completes with false, but
    // DialogCancel is not called, so the log stays empty.
    model->SetEnabled("IDCANCEL", false);
    Run({Host::Close(), Host::Escape()});
    EXPECT_EQ(completions, (std::vector<bool>{false}));
    EXPECT_TRUE(model->log.empty());
}

TEST_F(DialogModelTest, RadioGroupsAreExclusiveAcrossTheGroupRule)
{
    // R1 and R2 share a group, so the last click clears R1. R3 was clicked in between and keeps
    // its mark because it belongs to another group.
    Run({Host::Click("IDC_R1"), Host::Click("IDC_R3"), Host::Click("IDC_R2")});
    EXPECT_EQ(model->Check("IDC_R1"), 0);
    EXPECT_EQ(model->Check("IDC_R2"), 1);
    EXPECT_EQ(model->Check("IDC_R3"), 1) << "another group";
    EXPECT_EQ(model->Check("IDC_R4"), 0);
    EXPECT_EQ(model->log, (std::vector<std::string>{"command IDC_R1", "command IDC_R3", "command IDC_R2"}));
    // A disabled control takes no click; a check box toggles.
    Run({Host::Click("IDC_DELETE"), Host::Click("IDC_TICK"), Host::Check("IDC_TICK", -1), Host::Click("IDC_TICK")});
    // The Check step put the box in the mixed state -1 after the first click. The click that
    // follows has to give 1, not 0.
    EXPECT_EQ(model->Check("IDC_TICK"), 1) << "a mixed box becomes checked";
    EXPECT_EQ(model->Value("IDC_ODD")->visible, false);
    // Value returns a pointer that is null for an unknown id, so callers must check it before they
    // read through it.
    EXPECT_EQ(model->Value("IDC_NONE"), nullptr);
}

/// A wizard of three pages that records its hooks and may refuse a page.
class CRecordingWizard : public COVWizardModel {
public:
    CRecordingWizard() : COVWizardModel({"IDD_A", "IDD_B", "IDD_C"}) {}
    // The page is logged before the refusal is decided, so a page that refuses still appears in
    // the log.
    bool WizardLeavePage(int32_t page) override
    {
        log.push_back("leave " + std::to_string(page));
        return page != refuse;
    }
    bool WizardFinish() override
    {
        log.push_back("finish");
        return true;
    }
    std::vector<std::string> log;
    // Pages count from 0, so -1 matches none and every page agrees.
    int32_t refuse = -1;
};

TEST(WizardModel, PagesButtonsAndHooks)
{
    CRecordingWizard wizard;
    std::vector<bool> completions;
    wizard.SetCompletion([&](bool ok) { completions.push_back(ok); });
    EXPECT_FALSE(wizard.BackEnabled());
    EXPECT_FALSE(wizard.NextIsFinish());
    wizard.Next();
    wizard.Next();
    EXPECT_EQ(wizard.Page(), 2);
    EXPECT_TRUE(wizard.BackEnabled());
    EXPECT_TRUE(wizard.NextIsFinish());
    wizard.Back();
    EXPECT_EQ(wizard.Page(), 1);
    // Two calls of Next left pages 0 and 1. Going back from page 2 to page 1 adds nothing, so a
    // page cannot refuse Back.
    EXPECT_EQ(wizard.log, (std::vector<std::string>{"leave 0", "leave 1"})) << "Back runs no hook";
    wizard.refuse = 1;
    wizard.Next();
    EXPECT_EQ(wizard.Page(), 1) << "a refusal keeps the page";
    wizard.refuse = -1;
    // The refused Next logged "leave 1" too. Without clearing, that entry would stand before the
    // ones compared below.
    wizard.log.clear();
    // The first Next goes from page 1 to page 2. The second is on the last page, so it asks that
    // page to be left, then calls WizardFinish, and then completes.
    wizard.Next();
    wizard.Next();
    EXPECT_EQ(wizard.log, (std::vector<std::string>{"leave 1", "leave 2", "finish"}));
    EXPECT_EQ(completions, (std::vector<bool>{true}));
    wizard.Cancel();
    EXPECT_EQ(completions, (std::vector<bool>{true})) << "once";
}

TEST(WizardModel, NextToFinishWalksThroughOrStopsAtARefusingPage)
{
    CRecordingWizard agreeing;
    // From page 0 this leaves each page in turn and finishes, just as repeated calls of Next
    // would.
    EXPECT_TRUE(agreeing.NextToFinish());
    EXPECT_EQ(agreeing.Outcome(), true);
    CRecordingWizard refusing;
    refusing.refuse = 1;
    // Page 0 agrees and page 1 refuses, so the walk stops there with the wizard still open, and
    // ShowPage can move it afterwards.
    EXPECT_FALSE(refusing.NextToFinish());
    EXPECT_EQ(refusing.Page(), 1);
    EXPECT_FALSE(refusing.Outcome());
    refusing.ShowPage(7);
    EXPECT_EQ(refusing.Page(), 2) << "clamped";
}

TEST(DialogSizes, ComeBackWhenNotSmallerAndFitTheScreen)
{
    // A stored size counts only if it is at least 300 wide and 200 high. It is then cut to the
    // work area and raised to the base again: 480 × 320 on a 250 × 150 area ends as 300 × 200.
    const COVSize base{300, 200};
    const struct {
        const char* name;
        std::optional<COVSize> stored;
        bool horizontal;
        std::optional<COVSize> workArea;
        std::optional<COVSize> restored;
    } cases[] = {
        {"enlarged reopens enlarged", COVSize{480, 320}, false, COVSize{1024, 768}, COVSize{480, 320}},
        {"narrower is ignored", COVSize{299, 320}, false, std::nullopt, std::nullopt},
        {"lower is ignored", COVSize{480, 199}, false, std::nullopt, std::nullopt},
        {"a horizontal dialog keeps its height", COVSize{480, 320}, true, std::nullopt, COVSize{480, 200}},
        {"taller than the work area is clamped", COVSize{480, 2000}, false, COVSize{1024, 740}, COVSize{480, 740}},
        {"never below the base size", COVSize{480, 320}, false, COVSize{250, 150}, COVSize{300, 200}},
        {"nothing stored", std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OVRestoredDialogSize(c.stored, base, c.horizontal, c.workArea), c.restored) << c.name;

    // The dictionary keeps every other dialog's size; a wizard stores under its first page's name.
    std::string sizes = OVDialogSizesWith("", "IDD_GO_TO", {480, 320});
    // The fraction does not survive: 500.4 is read back as 500 below.
    sizes = OVDialogSizesWith(sizes, "IDD_SPLIT_PAGE1", {500.4, 400});
    // Storing under a name already present replaces its size and leaves the other entry alone.
    sizes = OVDialogSizesWith(sizes, "IDD_GO_TO", {481, 321});
    EXPECT_EQ(OVDialogSizeIn(sizes, "IDD_GO_TO"), (COVSize{481, 321}));
    EXPECT_EQ(OVDialogSizeIn(sizes, "IDD_SPLIT_PAGE1"), (COVSize{500, 400}));
    EXPECT_FALSE(OVDialogSizeIn(sizes, "IDD_OTHER"));
    EXPECT_EQ(OVSizeText({480, 320}), "{480, 320}");
    // The text must have its braces and two numbers; otherwise the result is empty rather than a
    // partly read size.
    EXPECT_FALSE(OVParseSizeText("480, 320"));
    EXPECT_FALSE(OVParseSizeText("{480, x}"));
}

TEST(AlertAccessKeys, TitlesAndKeys)
{
    // Keys are folded to lower case, beyond ASCII too: É gives é below. A doubled mark is a
    // literal "&" and a mark at the end has no character to name, so both give 0.
    EXPECT_EQ(OVAccessKeyOf("&Yes"), U'y');
    EXPECT_EQ(OVAccessKeyOf("Don&&t"), 0u);
    EXPECT_EQ(OVAccessKeyOf("Trailing&"), 0u);
    EXPECT_EQ(OVAccessKeyOf("&\xC3\x89tat"), U'\u00E9');
    // The first three titles are buttons and the one at index 3 belongs to the check box. "Cancel"
    // has no mark, so c chooses nothing.
    const std::vector<std::string> titles = {"&Save", "&Don't Save", "Cancel", "&Apply to all"};
    const COVKeyModifiers none, alt{false, true, false}, control{true, false, false}, super{false, false, true};
    // A plain letter chooses only while no field is being edited, since there it is input. Alt
    // makes the choice in both situations, while Ctrl and Super leave the key to others.
    const struct {
        const char* name;
        char32_t key;
        COVKeyModifiers modifiers;
        bool editable;
        std::optional<size_t> choice;
    } cases[] = {
        {"a ticks the check box", U'a', none, false, 3},  {"s saves", U's', none, false, 0},
        {"S saves too", U'S', none, false, 0},            {"d discards", U'd', none, false, 1},
        {"c has no key", U'c', none, false, std::nullopt}, {"Alt+s saves", U's', alt, false, 0},
        {"Ctrl+s passes on", U's', control, false, std::nullopt}, {"Super+s passes on", U's', super, false, std::nullopt},
        {"a letter typed into a field", U's', none, true, std::nullopt}, {"Alt+s with a field", U's', alt, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OVAlertKeyChoice(titles, 3, true, c.key, c.modifiers, c.editable), c.choice) << c.name;
    // The title with its "&A" is still in the list, but it must not answer while the check box is
    // hidden.
    EXPECT_EQ(OVAlertKeyChoice(titles, 3, false, U'a', none, false), std::nullopt) << "no check box shown";
}

}  // namespace
