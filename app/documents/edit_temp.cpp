/*
 * Turns temporary-document paths into numbers and back, and picks the next free number by a
 * bounded upward search, with 0 standing for no identifier.
 */
#include "app/documents/edit_temp.h"

std::optional<uint32_t> OVParseEditTempPath(std::u16string_view path)
{
    if (path.substr(0, OVEditTempPrefix.size()) != OVEditTempPrefix)
        return std::nullopt;
    const std::u16string_view digits = path.substr(OVEditTempPrefix.size());
    // At most ten digits cannot overflow the 64-bit sum, so the final range test sees the true
    // number: 4294967296 is refused rather than wrapped to 0.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    uint64_t value = 0;
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + uint64_t(c - u'0');
    }
    if (value < 1 || value > UINT32_MAX)
        return std::nullopt;
    return uint32_t(value);
}

std::u16string OVPathForEditTempID(uint32_t id)
{
    if (id == 0)
        return {};
    std::u16string path(OVEditTempPrefix);
    for (const char c : std::to_string(id))
        path.push_back(char16_t(c));
    return path;
}

uint32_t OVNextEditTempID(uint32_t last, const std::set<uint32_t>& inUse)
{
    // Among inUse.size() + 1 identifiers one is free (unless all 4294967295 are taken).
    uint32_t id = last;
    for (size_t step = 0; step <= inUse.size() && step < UINT32_MAX; ++step) {
        // Wrapping to 1 skips 0: last 4294967295 with 1 in use gives 2.
        id = id == UINT32_MAX ? 1 : id + 1;
        if (!inUse.count(id))
            return id;
    }
    return 0;
}
