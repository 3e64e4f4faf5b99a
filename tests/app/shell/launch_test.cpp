// The launch plan: the steps of the entry, of the start of launching and of the finished
// launch for each diagnostic option, recorded without a display.

#include "app/shell/launch.h"

#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Takes the place of the code that carries out the steps: each one is only noted by name and
// answered with a chosen result. A test can so check which steps a plan takes, in which order, and
// what it does with their results.
struct CRecorder {
    std::vector<std::string> steps;
    // Makes the crash record step answer 1, as if the previous launch had crashed.
    bool launchCrashed = false;
    int fixturesResult = 0;
    int requestResult = 0;

    // The returned function keeps a pointer to this recorder, so the recorder must stay alive and
    // in place for as long as the runner is used.
    OVLaunchRunner Runner()
    {
        return [this](OVLaunchStep step) {
            steps.push_back(OVLaunchStepName(step));
            if (step == OVLaunchStep::CrashRecord)
                return launchCrashed ? 1 : 0;
            if (step == OVLaunchStep::Fixtures)
                return fixturesResult;
            if (step == OVLaunchStep::CommandLineRequest)
                return requestResult;
            // 7 differs from the 0 and 1 that other steps return, so a status of 7 from OVRunEntry
            // can only be the result of the run or the tool mode being passed on.
            if (step == OVLaunchStep::Run || step == OVLaunchStep::ToolMode)
                return 7;
            return 0;
        };
    }
};

using CSteps = std::vector<std::string>;

}  // namespace

TEST(LaunchPlan, EntrySteps)
{
    const CSteps normal = {"launch time", "argument domain", "crash record", "crash catcher", "receive sync",
                           "preload resources", "start core ahead", "application", "ask launch crash", "run"};
    // After a crashed launch the plan leaves out receiving the sync, preloading resources and
    // starting the core ahead; the remaining steps keep their order.
    const CSteps crashed = {"launch time", "argument domain", "crash record", "crash catcher", "application",
                            "ask launch crash", "run"};
    // A command-line request comes before all the normal steps. If it returns 0 the normal launch
    // follows; any other result, such as the 1 of the failed case, ends the entry at once and
    // becomes its status.
    CSteps request = {"command-line request"};
    request.insert(request.end(), normal.begin(), normal.end());
    struct CCase {
        const char* name;
        std::vector<std::string> args;
        bool launchCrashed;
        int requestResult;
        CSteps expected;
        int status;
    };
    // Both switches count only as the first argument. With "/a" before it, --parse-command-line is
    // an ordinary argument and the normal launch runs. The case with --cmdline in second place
    // also sets a request result of 1, which would show up as status 1 if the request were run
    // after all.
    const CCase cases[] = {
        {"no arguments", {}, false, 0, normal, 7},
        {"key and value", {"-ShowTime", "0"}, false, 0, normal, 7},
        {"tool mode", {"--parse-command-line", "/a"}, false, 0, {"tool mode"}, 7},
        {"tool mode alone", {"--parse-command-line"}, false, 0, {"tool mode"}, 7},
        {"tool switch second", {"/a", "--parse-command-line"}, false, 0, normal, 7},
        {"after a launch crash", {}, true, 0, crashed, 7},
        {"command-line request", {"--cmdline", "/l", "5", "a.txt"}, false, 0, request, 7},
        {"failed command-line request", {"--cmdline", "missing.txt"}, false, 1, {"command-line request"}, 1},
        {"request switch second", {"a.txt", "--cmdline"}, false, 1, normal, 7},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, since the steps of an earlier one would otherwise be
        // counted again.
        CRecorder recorder;
        recorder.launchCrashed = c.launchCrashed;
        recorder.requestResult = c.requestResult;
        EXPECT_EQ(OVRunEntry(c.args, recorder.Runner()), c.status);
        EXPECT_EQ(recorder.steps, c.expected);
    }
}

TEST(LaunchPlan, WillFinishJoinsTheCoreBeforeTheMenus)
{
    CRecorder recorder;
    OVRunWillFinish(recorder.Runner());
    EXPECT_EQ(recorder.steps, (CSteps {"crash test", "join core", "listen command line", "theme", "main menu"}));
}

// OVRunDidFinish returns -1 when the program is to go on running and an exit status of 0 or more
// when it is to end. A case that ends has no "launch done" step.
TEST(LaunchPlan, DidFinishForEachDiagnosticOption)
{
    // These steps come first in each case, whatever the options, even when the program exits right
    // after them.
    const CSteps head = {"about", "find lines searched", "services provider", "delete Default.ovws",
                         "replace script", "MCP server", "glyph widths", "launch time report"};
    // Runs for a plain launch and also after a menu shot or successful fixtures. Macro,
    // screenshots, fast view and open take its place, so no workspace is restored in those runs.
    const CSteps normalPath = {"restore workspace", "periodic save", "window options", "clipboard monitor",
                               "start window updates", "launch end", "start window", "layouts",
                               "favourites bar", "favourites observer", "channel and sync", "launch notices"};
    auto join = [](std::initializer_list<CSteps> parts) {
        CSteps all;
        for (const CSteps& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const CSteps done = {"launch done"};
    struct CCase {
        const char* name;
        COVDiagnosticFacts facts;
        int fixturesResult;
        int expectedResult;
        CSteps expected;
    };
    COVDiagnosticFacts menuShot, menuDump, fixtures, macro, screenshot, screenshotOpen, fastView, fastOpen, open;
    menuShot.menuShot = true;
    // A dump sets both facts, and both steps are expected: the menu shot is taken first, then the
    // dump ends the program with 0.
    menuDump.menuDump = menuDump.menuShot = true;
    fixtures.fixtures = true;
    // The facts set in pairs test which option wins. Macro and fast view each replace open, while
    // a screenshot together with open takes the "open" step and not "screenshots".
    macro.macro = macro.open = true;
    screenshot.screenshot = true;
    screenshotOpen.screenshot = screenshotOpen.open = true;
    fastView.fastView = true;
    fastOpen.fastView = fastOpen.open = true;
    open.open = true;
    // The failed fixtures traced: the recorder answers 1 to the fixtures step, the plan stops
    // there, and 1 is returned as the exit status. With 0 from the same step the normal path
    // follows and the result is -1.
    const CCase cases[] = {
        {"plain", {}, 0, -1, join({head, normalPath, done})},
        {"menu shot goes on", menuShot, 0, -1, join({head, {"menu shot"}, normalPath, done})},
        {"menu dump exits", menuDump, 0, 0, join({head, {"menu shot", "menu dump"}})},
        {"fixtures go on", fixtures, 0, -1, join({head, {"fixtures"}, normalPath, done})},
        {"failed fixtures exit 1", fixtures, 1, 1, join({head, {"fixtures"}})},
        {"macro before open", macro, 0, -1, join({head, {"macro"}, done})},
        {"screenshots", screenshot, 0, -1, join({head, {"screenshots"}, done})},
        {"screenshot of an open", screenshotOpen, 0, -1, join({head, {"open"}, done})},
        {"fast view", fastView, 0, -1, join({head, {"fast view"}, done})},
        {"fast view wins over open", fastOpen, 0, -1, join({head, {"fast view"}, done})},
        {"open", open, 0, -1, join({head, {"open"}, done})},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRecorder recorder;
        recorder.fixturesResult = c.fixturesResult;
        EXPECT_EQ(OVRunDidFinish(c.facts, recorder.Runner()), c.expectedResult);
        EXPECT_EQ(recorder.steps, c.expected);
    }
}

TEST(LaunchPlan, FactsComeFromTheArgumentDomainAndTheArguments)
{
    CAppTestHome home;
    std::map<std::string, std::string> pairs;
    std::vector<std::string> rest;
    // An argument with one dash and a name takes the next one as its value. A lone "-" and
    // arguments with two dashes are left in rest. "-OVMacro" stands last and has no value, so it
    // ends up in neither result, and the macro fact below stays false.
    const std::vector<std::string> args = {"a.txt", "-OVOpen", "/x|/y", "-OVFixtures", "{}", "-", "--gapplication-service", "-OVMacro"};
    OVTakeArgumentPairs(args, pairs, rest);
    EXPECT_EQ(pairs, (std::map<std::string, std::string> {{"OVOpen", "/x|/y"}, {"OVFixtures", "{}"}}));
    EXPECT_EQ(rest, (std::vector<std::string> {"a.txt", "-", "--gapplication-service"}));
    ASSERT_TRUE(OVSetArgumentDomain(pairs));
    const COVDiagnosticFacts facts = OVReadDiagnosticFacts(args);
    EXPECT_TRUE(facts.open);
    EXPECT_TRUE(facts.fixtures);
    EXPECT_FALSE(facts.macro);
    EXPECT_FALSE(facts.menuDump);
    EXPECT_TRUE(OVIsDiagnosticRun(facts));
    EXPECT_FALSE(OVShouldOpenUntitled());
    // Setting the domain replaces the one before, so an empty map drops the open and fixtures
    // options, and an untitled document is wanted again.
    ASSERT_TRUE(OVSetArgumentDomain({}));
    EXPECT_TRUE(OVShouldOpenUntitled());
    // The name without its dash is an ordinary argument and sets no fact.
    EXPECT_FALSE(OVReadDiagnosticFacts({"OVFixtures"}).fixtures);
}

TEST(LaunchPlan, LaunchTimeText)
{
    CAppTestHome home;
    // Without a launch start the process's age counts.
    const std::optional<double> age = OVProcessAgeSeconds();
    ASSERT_TRUE(age.has_value());
    EXPECT_GE(*age, 0.0);
    // An hour is far more than a test needs to get here, yet small enough to catch an age counted
    // from 1970.
    EXPECT_LT(*age, 3600.0);
    // The clock reads far enough past the start that a process older than a few seconds (a
    // loaded machine) still has a start after zero.
    const double now = *age + 1000.0;
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the sentence. The time after it varies from run to run and isn't compared.
    EXPECT_EQ(OVLaunchTimeText("Orvane", 0, 0, now).rfind("Orvane was launched. (", 0), 0u);
    // With a start of 10 and an end of 10.25 the launch took 0.250 seconds; the current time of 12
    // plays no part once both are known.
    const std::string text = OVLaunchTimeText("Orvane", 10.0, 10.25, 12.0);
    EXPECT_EQ(text.rfind("Orvane was launched.", 0), 0u) << text;
    EXPECT_NE(text.find("0.250"), std::string::npos) << text;
    // A clock that went back counts as no time.
    EXPECT_NE(OVLaunchTimeText("Orvane", 10.0, 9.0, 12.0).find("0.000"), std::string::npos);
    // ShowTime is an option, so here it is turned off through the argument domain; only the bare
    // sentence is left.
    OVSetArgumentDomain({{"OVOptions", "{\"ShowTime\": 0}"}});
    EXPECT_EQ(OVLaunchTimeText("Orvane", 10.0, 10.25, 12.0), "Orvane was launched.");
}

// The cairo renderer draws without GL: the toolkit's start is told to leave GL alone, and
// flags the user gave are kept.
TEST(LaunchPlan, ToolkitDebugFlagsDisableGlOnlyForTheCairoRenderer)
{
    // flags is the new value for the toolkit's debug setting, or no value when the setting should
    // stay as it is.
    struct CCase {
        const char* renderer;
        const char* debug;
        std::optional<std::string> flags;
    };
    // The flags are compared as whole words and without regard to case: "misc, GL-DISABLE" already
    // has the flag despite the blank, "gl-disabled" is another word and gets the flag added, and
    // "all" already covers it. The renderer's name is matched the same way, so "Cairo" counts and
    // "cairox" does not.
    const CCase cases[] = {
        {"cairo", "", "gl-disable"},
        {"Cairo", "", "gl-disable"},
        {"cairo", "misc", "misc,gl-disable"},
        {"cairo", "misc:events", "misc:events,gl-disable"},
        {"cairo", "gl-disable", std::nullopt},
        {"cairo", "misc, GL-DISABLE", std::nullopt},
        {"cairo", "all", std::nullopt},
        {"cairo", "gl-disabled", "gl-disabled,gl-disable"},
        {"", "", std::nullopt},
        {"gl", "", std::nullopt},
        {"ngl", "misc", std::nullopt},
        {"vulkan", "", std::nullopt},
        {"cairox", "", std::nullopt},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVToolkitDebugFlags(c.renderer, c.debug), c.flags) << c.renderer << " / " << c.debug;
}
