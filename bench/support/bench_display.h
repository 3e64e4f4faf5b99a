#pragma once
// The editor's window benchmarks need a display: without one the program runs itself again
// under Xvfb and, inside it, a private D-Bus session.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace ov::bench {

/// -1 when a display is there (or this run is already the one under Xvfb): go on. Else it
/// replaces the process with `xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session --`
/// and this program's arguments, and answers 1 (with a message naming the program) only
/// when that cannot start. The X server comes first, so that the session bus and every
/// service it starts (the accessibility bus and its registry among them) have the display
/// and its cookie, as in a desktop session.
inline int RunUnderXvfbWithoutDisplay(int argc, char** argv, const char* program)
{
    if (std::getenv("DISPLAY") || std::getenv("OV_BENCH_UNDER_XVFB"))
        return -1;
    setenv("OV_BENCH_UNDER_XVFB", "1", 1);
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1024x768x24"), const_cast<char*>("dbus-run-session"),
                               const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::perror((std::string(program) + ": xvfb-run and dbus-run-session are needed without a display").c_str());
    return 1;
}

}  // namespace ov::bench
