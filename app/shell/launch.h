#pragma once
// The launch plan: the steps of the program entry, of the start of launching and of the
// finished launch, in order, run through a caller's step runner (the application runs
// them; tests record them). The diagnostic options choose among the finished-launch steps.
//
// Launch: the entry records the launch time, takes the `-Key value` pairs into the argument
// domain, reads the crash record and installs the catcher, then, unless the last start crashed,
// preloads the resources and starts the core ahead on its own thread; `startup` starts the
// toolkit (with the cairo renderer chosen by `GSK_RENDERER`, the entry adds "gl-disable" to
// `GDK_DEBUG` while it is the only thread, `OVToolkitDebugFlags`, and `startup` gives the value
// back: the display opens without the GL drivers) and joins the core start (the spelling
// dictionary opens on its own thread, `OVInstallSpellerAhead`) before the actions are made; the
// first `activate` or `open` runs the finished launch (diagnostic options in their order) and
// opens the untitled window. A relaunch replaces the process by `execv` of its own executable
// after `g_application_run` returned, when the bus name is free. Diagnostic options:
// `-OVLaunchCheck 1` prints the first frame's time and the core join and quits; `-OVLaunchTrace
// 1` prints the finished launch's steps, opened files and quit events. Resources (`resources/`)
// are copied to `share/orvane/` in the build tree and found beside the executable, then in
// `$XDG_DATA_DIRS/orvane/`.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The application id, also its name on the session bus.
inline constexpr const char* OVApplicationId = "org.orvane.Orvane";

enum class OVLaunchStep : uint8_t {
    // Program entry.
    ToolMode,          // the command-line tool; its result is the exit status
    CommandLineRequest,  // "--cmdline": the request composed and the arguments made the
                         // hand-over vector; a non-zero result is the exit status
    LaunchTime,        // g_fOVLaunchStart
    ArgumentDomain,    // "-Key value" pairs out of the arguments
    CrashRecord,       // answers 1 when the last start crashed
    CrashCatcher,      // before anything maps a file or installs a signal handler
    ReceiveSync,       // settings sync at launch
    PreloadResources,  // localized resources on the worker pool
    StartCoreAhead,    // the core start on its own thread
    Application,       // the application object
    AskLaunchCrash,    // the question about a crash during the last start
    Run,               // the main loop; its result is the exit status
    // Launching begins (the application's startup).
    CrashTest,
    JoinCore,
    ListenCommandLine,
    Theme,
    MainMenu,
    // Launching finished (the first activation or open).
    About,
    FindLinesSearch,
    ServicesProvider,
    DeleteDefaultWorkspace,
    ReplaceScript,
    McpServer,
    GlyphWidths,       // queued
    LaunchTimeReport,  // queued
    MenuShot,
    MenuDump,          // exits 0
    Fixtures,          // answers 1 on failure (the process exits 1)
    Macro,
    Screenshots,
    FastView,
    OpenRun,
    RestoreWorkspace,
    PeriodicSave,
    WindowOptions,
    ClipboardMonitor,
    StartWindowUpdates,
    LaunchEnd,
    StartWindow,       // queued
    Layouts,           // queued
    FavoritesBar,
    FavoritesObserver,
    ChannelAndSync,
    LaunchNotices,     // queued
    LaunchDone,        // the crash record's phase flag, at the first window
};

/// The step's name, as tests and the launch trace print it.
const char* OVLaunchStepName(OVLaunchStep step);

/// Runs one step; the answer matters for ToolMode, CommandLineRequest, CrashRecord, Fixtures
/// and Run.
using OVLaunchRunner = std::function<int(OVLaunchStep)>;

/// The program entry. args are the process arguments without the program name; only the
/// first is tested for "--parse-command-line" and "--cmdline" (after the latter the runner
/// may replace the arguments: the entry reads them no more). Answers the exit status.
int OVRunEntry(const std::vector<std::string>& args, const OVLaunchRunner& run);

/// The start of launching.
void OVRunWillFinish(const OVLaunchRunner& run);

/// Which diagnostic runs the launch options ask for.
struct COVDiagnosticFacts {
    bool menuShot = false;
    bool menuDump = false;
    bool fixtures = false;  // "-OVFixtures" among the process arguments
    bool macro = false;
    bool screenshot = false;
    bool fastView = false;
    bool open = false;
};

/// The facts of the option store's values (the argument domain first) and the arguments.
COVDiagnosticFacts OVReadDiagnosticFacts(const std::vector<std::string>& args);
/// Whether any run that replaces the normal path is asked for.
bool OVIsDiagnosticRun(const COVDiagnosticFacts& facts);

/// The finished launch. Answers -1 when the launch goes on, else the exit status of a run
/// that ends the process at once (the menu listing, failed test files).
int OVRunDidFinish(const COVDiagnosticFacts& facts, const OVLaunchRunner& run);

/// Whether an untitled document is opened at launch: not when "OVOpen", "OVFastView" or
/// "OVScreenshot" holds a string (the quit workspace is never restored yet).
bool OVShouldOpenUntitled();

/// The hook of a step that later work owns (the About data, services, workspaces, the MCP
/// server, the theme, window layouts, update channel, sync ...): empty until it is set;
/// an empty hook does nothing and answers 0.
std::function<int()>& OVLaunchHook(OVLaunchStep step);
/// Runs the step's hook when it is set; answers its result, else 0.
int OVRunLaunchHook(OVLaunchStep step);

/// "--mcp-server" as the first argument: the editor for agents. AI and MCP are on for this
/// process only, the application is not unique, windows are made but never presented, the
/// core's questions take their default answers, and it runs until a signal or "app.quit".
inline constexpr const char* OVMcpServerSwitch = "--mcp-server";
bool OVHeadlessMcpServer();
void OVSetHeadlessMcpServer(bool headless);
/// The line and status of an --mcp-server start without a display.
inline constexpr const char* OVMcpServerNeedsDisplayLine =
    "Orvane: --mcp-server needs a display; run: xvfb-run -a Orvane --mcp-server";

/// The launch start (OVTimeNow seconds); 0 until the entry set it.
extern double g_fOVLaunchStart;

/// Seconds since this process started, from the kernel's process table; nullopt when it
/// cannot be read.
std::optional<double> OVProcessAgeSeconds();
/// The launch message of the status bar: "<program> was launched." with the elapsed time
/// when "ShowTime" is on: from launchStart to launchEnd (or now when launchEnd is 0), or the
/// process's age without a launch start; empty when neither can be known.
std::string OVLaunchTimeText(std::string_view programName, double launchStart, double launchEnd, double now);

/// The toolkit's debug flags for its start: with the cairo renderer chosen (GSK_RENDERER
/// "cairo", any case) nothing draws with OpenGL, so "gl-disable" is added to the given
/// GDK_DEBUG value and the display opens without loading and probing the GL drivers.
/// nullopt when the flags stay as they are (another renderer, or GL already disabled).
std::optional<std::string> OVToolkitDebugFlags(std::string_view renderer, std::string_view debugFlags);

/// Splits the arguments (without the program name) into "-Key value" pairs and the rest
/// (files and the toolkit's own options). A key is a dash followed by a letter; a last key
/// without a value is dropped.
void OVTakeArgumentPairs(const std::vector<std::string>& args, std::map<std::string, std::string>& pairs,
                         std::vector<std::string>& rest);
