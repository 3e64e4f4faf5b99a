// The flag words of the sort commands, one row per tag.

#include "app/pane/sort_commands.h"

#include "app/shell/options.h"
#include "app/shell/strings.h"

#include <unicode/uloc.h>

#include <array>

namespace {

// Tags 1 to 19 in order: A to Z, Z to A, smallest to largest, largest to smallest, shortest
// to longest, longest to shortest (the Sort menu); then words, dates, occurrences, IPv4 and
// IPv6 addresses (each ascending, descending), random, reverse and similarity.
constexpr std::array<uint32_t, 19> Kinds = {
    0x80000000, 0,          0xC0000000, 0x40000000, 0x80400000, 0x400000,   0x80100000,
    0x100000,   0x80080000, 0x80000,    0x80200000, 0x200000,   0x80004000, 0x4000,
    0x80002000, 0x2000,     0x8000,     0x6000,     0x8000A000,
};

}  // namespace

std::optional<uint32_t> OVSortLinesKind(int64_t tag)
{
    if (tag < 1 || tag > int64_t(Kinds.size()))
        return std::nullopt;
    return Kinds[size_t(tag - 1)];
}

std::optional<uint32_t> OVSortLinesFlags(int64_t tag, uint32_t sortOptions)
{
    const std::optional<uint32_t> kind = OVSortLinesKind(tag);
    if (!kind)
        return std::nullopt;
    return *kind | sortOptions;
}

std::u16string OVSortLocale()
{
    const std::string chosen = OVOptionString("SortLocale");
    return Utf8ToU16(chosen.empty() ? uloc_getDefault() : chosen);
}
