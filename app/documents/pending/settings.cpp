// Stand-ins for the application settings' members (see stand_ins.h).

#include "app/documents/pending/stand_ins.h"

#include "app/shell/options.h"

#include <algorithm>
#include <cstdlib>

int OVOpenIn()
{
    int64_t value = 1;
    if (const std::optional<std::string> given = OVArgumentValue("OVOpenIn"))
        value = std::strtoll(given->c_str(), nullptr, 10);
    else if (OVOptionsDictionary().count("OVOpenIn"))
        value = OVOptionInt("OVOpenIn");
    return int(std::clamp<int64_t>(value, 0, 2));
}

void OVSetOpenIn(int value)
{
    value = std::clamp(value, 0, 2);
    // An absent "OVOpenIn" means 1, while the option store takes an absent key without a
    // default as 0 and so would see nothing to write for 0: that one is written as text.
    if (value == 0 && !OVOptionsDictionary().count("OVOpenIn"))
        OVSetOptionString("OVOpenIn", "0");
    else
        OVSetOptionInt("OVOpenIn", value);
}
