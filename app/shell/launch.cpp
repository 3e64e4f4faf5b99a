/*
 * Decides which launch steps run and in what order, while the work of a step stays with the runner
 * the caller passes in. The entry, start and finish functions hand the runner one step at a time
 * and look at its result only where it can end or redirect the launch. A runner can pass steps on
 * to a table of hooks, which is empty until other code fills it. The diagnostic choices read the
 * argument domain, so the step that sets it has to come before them. The rest is text work on
 * arguments, toolkit flags and the launch message.
 */
#include "app/shell/launch.h"

#include "app/shell/options.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

double g_fOVLaunchStart = 0;

namespace {

bool g_headlessMcpServer = false;

}  // namespace

bool OVHeadlessMcpServer()
{
    return g_headlessMcpServer;
}

void OVSetHeadlessMcpServer(bool headless)
{
    g_headlessMcpServer = headless;
}

namespace {

// Indexed by the enum value, so a new step needs its name at the same position here as in
// OVLaunchStep.
constexpr const char* StepNames[] = {
    "tool mode", "command-line request", "launch time", "argument domain", "crash record", "crash catcher",
    "receive sync", "preload resources", "start core ahead", "application", "ask launch crash", "run",
    "crash test", "join core", "listen command line", "theme", "main menu",
    "about", "find lines searched", "services provider", "delete Default.ovws", "replace script",
    "MCP server", "glyph widths", "launch time report", "menu shot", "menu dump", "fixtures",
    "macro", "screenshots", "fast view", "open", "restore workspace", "periodic save",
    "window options", "clipboard monitor", "start window updates", "launch end", "start window",
    "layouts", "favourites bar", "favourites observer", "channel and sync", "launch notices",
    "launch done",
};
// Compares the counts only: two swapped names would still compile. It relies on LaunchDone staying
// the last enumerator, as does the size of the hook table.
static_assert(std::size(StepNames) == size_t(OVLaunchStep::LaunchDone) + 1);

// The diagnostic options are defaults given on the command line, not stored options.
bool HasString(std::string_view key)
{
    // An option given with an empty value counts as not given, so it starts no diagnostic run.
    const std::optional<std::string> value = OVArgumentValue(key);
    return value && !value->empty();
}

}  // namespace

const char* OVLaunchStepName(OVLaunchStep step)
{
    return StepNames[size_t(step)];
}

// Answers a reference into a table that is built at the first call; the owner of a step sets its
// hook by assigning through it.
std::function<int()>& OVLaunchHook(OVLaunchStep step)
{
    static std::function<int()> hooks[size_t(OVLaunchStep::LaunchDone) + 1];
    return hooks[size_t(step)];
}

int OVRunLaunchHook(OVLaunchStep step)
{
    const std::function<int()>& hook = OVLaunchHook(step);
    return hook ? hook() : 0;
}

// The results of steps not tested here are dropped, so such a step cannot stop the launch.
int OVRunEntry(const std::vector<std::string>& args, const OVLaunchRunner& run)
{
    if (!args.empty() && args.front() == "--parse-command-line")
        return run(OVLaunchStep::ToolMode);
    // A zero status falls through into the normal launch below.
    if (!args.empty() && args.front() == "--cmdline")
        if (const int status = run(OVLaunchStep::CommandLineRequest); status != 0)
            return status;
    run(OVLaunchStep::LaunchTime);
    run(OVLaunchStep::ArgumentDomain);
    const bool launchCrashed = run(OVLaunchStep::CrashRecord) != 0;
    // The catcher's handlers come first: the core start installs its own and chains to them.
    run(OVLaunchStep::CrashCatcher);
    // After a crash during start these wait, so that a fault in them cannot repeat before
    // the user was asked about the report; the core then starts when launching begins.
    if (!launchCrashed) {
        run(OVLaunchStep::ReceiveSync);
        run(OVLaunchStep::PreloadResources);
        run(OVLaunchStep::StartCoreAhead);
    }
    run(OVLaunchStep::Application);
    run(OVLaunchStep::AskLaunchCrash);
    return run(OVLaunchStep::Run);
}

void OVRunWillFinish(const OVLaunchRunner& run)
{
    for (OVLaunchStep step : {OVLaunchStep::CrashTest, OVLaunchStep::JoinCore, OVLaunchStep::ListenCommandLine,
                              OVLaunchStep::Theme, OVLaunchStep::MainMenu})
        run(step);
}

COVDiagnosticFacts OVReadDiagnosticFacts(const std::vector<std::string>& args)
{
    COVDiagnosticFacts facts;
    facts.menuShot = HasString("OVMenuShot");
    facts.menuDump = HasString("OVMenuDump");
    // Looked for among the raw arguments because it is a bare switch: as the last argument it
    // would be dropped from the argument domain for want of a value.
    facts.fixtures = std::find(args.begin(), args.end(), "-OVFixtures") != args.end();
    facts.macro = HasString("OVMacro");
    facts.screenshot = HasString("OVScreenshot");
    facts.fastView = HasString("OVFastView");
    facts.open = HasString("OVOpen");
    return facts;
}

bool OVIsDiagnosticRun(const COVDiagnosticFacts& facts)
{
    return facts.macro || facts.screenshot || facts.fastView || facts.open;
}

int OVRunDidFinish(const COVDiagnosticFacts& facts, const OVLaunchRunner& run)
{
    for (OVLaunchStep step : {OVLaunchStep::About, OVLaunchStep::FindLinesSearch, OVLaunchStep::ServicesProvider,
                              OVLaunchStep::DeleteDefaultWorkspace, OVLaunchStep::ReplaceScript,
                              OVLaunchStep::McpServer, OVLaunchStep::GlyphWidths, OVLaunchStep::LaunchTimeReport})
        run(step);
    if (facts.menuShot)
        run(OVLaunchStep::MenuShot);
    if (facts.menuDump) {
        run(OVLaunchStep::MenuDump);
        return 0;
    }
    // Test files that were made go on to the branches below, so they can be combined with a macro,
    // screenshot or open run.
    if (facts.fixtures && run(OVLaunchStep::Fixtures) != 0)
        return 1;
    // Only one branch runs, and the order settles combinations: a macro with an open request runs
    // just the macro, while a screenshot with an open request goes to OpenRun, or to FastView when
    // that is asked for too.
    if (facts.macro) {
        run(OVLaunchStep::Macro);
    } else if (facts.screenshot && !facts.open) {
        run(OVLaunchStep::Screenshots);
    } else if (facts.fastView) {
        run(OVLaunchStep::FastView);
    } else if (facts.open) {
        run(OVLaunchStep::OpenRun);
    } else {
        for (OVLaunchStep step : {OVLaunchStep::RestoreWorkspace, OVLaunchStep::PeriodicSave,
                                  OVLaunchStep::WindowOptions, OVLaunchStep::ClipboardMonitor,
                                  OVLaunchStep::StartWindowUpdates, OVLaunchStep::LaunchEnd,
                                  OVLaunchStep::StartWindow, OVLaunchStep::Layouts, OVLaunchStep::FavoritesBar,
                                  OVLaunchStep::FavoritesObserver, OVLaunchStep::ChannelAndSync,
                                  OVLaunchStep::LaunchNotices})
            run(step);
    }
    run(OVLaunchStep::LaunchDone);
    return -1;
}

// OVMacro is not asked about, so a macro run alone still answers true.
bool OVShouldOpenUntitled()
{
    return !HasString("OVOpen") && !HasString("OVFastView") && !HasString("OVScreenshot");
}

std::optional<double> OVProcessAgeSeconds()
{
    // Field 22 of /proc/self/stat: the start in clock ticks after boot. The command name
    // (field 2) may hold blanks and parentheses; the fields after it follow the last ')'.
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // The first field read here is number 3, which is why the count below starts at 3.
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) {
            const long ticks = sysconf(_SC_CLK_TCK);
            timespec boot {};
            if (ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
                return std::nullopt;
            // Both times count from boot. With 100 ticks a second, a start field of 95000 and
            // 1000.0 seconds since boot, the age is 1000 - 950 = 50 seconds.
            const double age = double(boot.tv_sec) + double(boot.tv_nsec) / 1e9 - std::stod(field) / double(ticks);
            return age;
        }
    return std::nullopt;
}

std::string OVLaunchTimeText(std::string_view programName, double launchStart, double launchEnd, double now)
{
    double duration = 0;
    if (launchStart > 0) {
        duration = (launchEnd > 0 ? launchEnd : now) - launchStart;
    } else if (const std::optional<double> age = OVProcessAgeSeconds()) {
        duration = *age;
    } else {
        return {};
    }
    if (duration < 0)
        duration = 0;
    // The resource text may lack the placeholder; then the program name is left out and the text
    // is used as it is.
    std::string text = OVResourceString(874);
    if (text.empty())
        text = "%s was launched.";
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, programName);
    // The start is moved so that the difference comes out as the duration. With a start of 10, an
    // end of 12.5 and now 20, it passes 17.5 and 20, and 2.500 seconds are shown rather than 10.
    return OVTimedAt(text, now - duration, now);
}

std::optional<std::string> OVToolkitDebugFlags(std::string_view renderer, std::string_view debugFlags)
{
    auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    if (lower(renderer) != "cairo")
        return std::nullopt;
    // The toolkit splits its flags at ':', ';', ',', ' ' and tabs.
    const std::string flags = lower(debugFlags);
    size_t begin = 0;
    // Runs with begin equal to the size as well, so empty flags take one pass with an empty word.
    // The last word ends at the size, and begin then steps past it and ends the loop.
    while (begin <= flags.size()) {
        const size_t end = std::min(flags.find_first_of(":;, \t", begin), flags.size());
        const std::string_view flag = std::string_view(flags).substr(begin, end - begin);
        if (flag == "gl-disable" || flag == "all")
            return std::nullopt;
        begin = end + 1;
    }
    // The given flags keep their spelling; the lower-case copy serves the comparison only.
    // "Events" becomes "Events,gl-disable".
    return debugFlags.empty() ? std::string("gl-disable") : std::string(debugFlags) + ",gl-disable";
}

void OVTakeArgumentPairs(const std::vector<std::string>& args, std::map<std::string, std::string>& pairs,
                         std::vector<std::string>& rest)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Two dashes or a dash and a digit make no key, so "--display" and "-1" go to the rest.
        const bool isKey = arg.size() > 1 && arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1]));
        if (!isKey) {
            rest.push_back(arg);
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like: "-A -B c" gives A the value
            // "-B" and leaves "c" in the rest. A key given twice keeps its last value.
            pairs[arg.substr(1)] = args[i + 1];
            ++i;
        }
        // A last key without a value is dropped: the toolkit would refuse it as an unknown
        // option before the launch could report what is missing.
    }
}
