// The program entry: the command-line tool, or the editor started in the launch plan's order.

#include "app/documents/document_record.h"
#include "app/pane/font_metrics.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_info.h"
#include "app/shell/cmdline/command_line_request.h"
#include "app/shell/cmdline/command_line_tool.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/launch.h"
#include "app/shell/options.h"
#include "app/shell/quit.h"
#include "app/shell/strings.h"
#include "app/shell/test_memory_load.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

namespace {

// How long the end of the process waits for document work still running (told to stop):
// its workers read data that the process's end destroys.
constexpr std::chrono::milliseconds kDocumentWorkEndBound {2000};

// Marks every descriptor above standard error close-on-exec, whoever opened it (a library's
// own included): the new instance starts with none of this one's files, sockets or pipes.
void CloseOnExecAboveStandardError()
{
    // Marked, not closed: a relaunch that fails leaves this instance working.
    if (::close_range(3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    const auto mark = [](long fd) {
        if (const int flags = ::fcntl(int(fd), F_GETFD); flags >= 0)
            ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    };
    // A kernel without close_range: the open descriptors as the process lists them.
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd > 2 && fd != own)
                mark(fd);
        }
        ::closedir(dir);
        return;
    }
    const long top = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (top > 0 ? top : 65536); ++fd)
        mark(fd);
}

// Replaces the process with its own executable: the new one finds the bus name free.
void Relaunch(char** argv)
{
    std::fflush(nullptr);
    CloseOnExecAboveStandardError();
    execv("/proc/self/exe", argv);
    std::perror("Orvane: the relaunch failed");
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // The editor for agents: the switch is taken off, the rest is a normal launch.
    if (!args.empty() && args.front() == OVMcpServerSwitch) {
        args.erase(args.begin());
        OVSetHeadlessMcpServer(true);
    }
    bool byCommandLine = false;
    std::map<std::string, std::string> pairs;
    std::vector<std::string> rest;
    bool launchCrashed = false;
    ov::gtk::GObjectPtr<OvApplication> app;

    const int status = OVRunEntry(args, [&](OVLaunchStep step) -> int {
        switch (step) {
        case OVLaunchStep::ToolMode:
            return OVCommandLineParseMain(args.size() - 1, args.data() + 1);
        case OVLaunchStep::CommandLineRequest: {
            // The request is composed here, in the caller's folder; the primary instance
            // gets its items through the application's command line. Folder listings sort
            // in the user's collation.
            std::setlocale(LC_ALL, "");
            std::vector<std::string> handoff;
            if (const int status = OVRunCommandLineRequest(argv[0], {args.begin() + 1, args.end()}, handoff))
                return status;
            args.assign(handoff.begin() + 1, handoff.end());
            byCommandLine = true;
            return 0;
        }
        case OVLaunchStep::LaunchTime:
            g_fOVLaunchStart = OVTimeNow();
            // Messages follow the user's locale; the core start sets the character type.
            std::setlocale(LC_ALL, "");
            gtk_disable_setlocale();
            // The environment is changed while this is the only thread.
            ov::gtk::OVPrepareToolkitStart();
            // Before any document reads the memory load.
            OVTakeTestMemoryLoad();
            // The settings load of the core start asks the toolkit's font whether it is
            // proportional.
            OVSetTextProportionalSource(OVTextProportional);
            return 0;
        case OVLaunchStep::ArgumentDomain:
            OVTakeArgumentPairs(args, pairs, rest);
            OVSetArgumentDomain(pairs);
            if (OVHeadlessMcpServer()) {
                // On for this process only: never written to the options file.
                OVSetProcessOption("EnableAI", 1);
                OVSetProcessOption("MCPEnabled", 1);
            }
            return 0;
        case OVLaunchStep::CrashRecord:
            launchCrashed = OVLaunchCrashRecorded();
            return launchCrashed ? 1 : 0;
        case OVLaunchStep::CrashCatcher:
            OVCrashInstallAtLaunch();
            return 0;
        case OVLaunchStep::PreloadResources:
            OVPreloadResources();
            return 0;
        case OVLaunchStep::StartCoreAhead:
            OVStartCoreAhead();
            return 0;
        case OVLaunchStep::Application:
            if (OVHeadlessMcpServer() && !gtk_init_check()) {
                std::fprintf(stderr, "%s\n", OVMcpServerNeedsDisplayLine);
                std::fflush(nullptr);
                _exit(1);
            }
            app = ov::gtk::GObjectPtr<OvApplication>::Take(ov::gtk::OVNewApplication(OVApplicationId, args));
            return 0;
        case OVLaunchStep::Run: {
            std::vector<char*> runArgs = {argv[0]};
            for (std::string& arg : rest)
                runArgs.push_back(arg.data());
            const int run = g_application_run(G_APPLICATION(app.Get()), int(runArgs.size()), runArgs.data());
            return run != 0 ? run : ov::gtk::OVExitStatusOf(app.Get());
        }
        default:
            return OVRunLaunchHook(step);
        }
    });
    app.Reset();
    // Every document is closed now and its work told to stop; a worker that does not end
    // within the bound is not waited for: the process ends without destroying what it reads
    // (the settings were written at the quit).
    return OVEndOfProcessAfterCoreWork(status, kDocumentWorkEndBound, [&] {
        // A relaunch after a command-line request starts the editor alone: the request (a
        // copy saved, documents closed) must not run twice; so does the restart after an
        // import of settings, which opens no file.
        char* editorOnly[] = {argv[0], nullptr};
        if (OVRelaunchRequested())
            Relaunch(byCommandLine || OVRelaunchWithoutFiles() ? editorOnly : argv);
    });
}
