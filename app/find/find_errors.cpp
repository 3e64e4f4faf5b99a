// The words of a failed find.

#include "app/find/find_errors.h"

#include "app/shell/strings.h"

#include <cstdio>

namespace {

constexpr uint32_t Cancelled = 0x80004004u;
constexpr uint32_t NoSelection = 0xA0000012u;
constexpr uint32_t BadRange = 0xA0000039u;
constexpr uint32_t BadRegex = 0xA0000040u;
constexpr uint32_t BadFuzzy = 0xA0000043u;
constexpr uint32_t OutOfMemory = 0x8007000Eu;

}  // namespace

std::string OVFindErrorText(int32_t status)
{
    const uint32_t code = uint32_t(status);
    if (status == 0 || code == Cancelled)
        return {};
    if (status == 1)
        return OVLocalized("The string cannot be found.");
    switch (code) {
    case NoSelection:
        return OVLocalized("To operate on a selection, select some text.");
    case BadRange:
        return OVLocalized("An incorrect number/IP address range format was detected.");
    case BadRegex:
        return OVLocalized("The regular expression is not valid.");
    case BadFuzzy:
        return OVLocalized("The fuzzy pattern cannot be used.");
    case OutOfMemory:
        return OVLocalized("There is not enough memory to finish the find.");
    case uint32_t(OVFindStillReading):
        return OVLocalized("The document is still being read.");
    default: {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08X", code);
        return OVLocalizedWith("The find failed (error 0x%08X).", digits);
    }
    }
}

bool OVFindErrorBeeps(int32_t status)
{
    return status != 0 && uint32_t(status) != Cancelled;
}
