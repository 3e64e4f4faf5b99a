// Stand-in for the command-line tool (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

#include <cstdio>

int OVCommandLineParseMain(size_t, const std::string*)
{
    std::fputs("Orvane: the command-line tool is not available in this build\n", stdout);
    return 0;
}
