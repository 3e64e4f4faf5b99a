#include "app/documents/edit_temp.h"

std::optional<uint32_t> OVParseEditTempPath(std::u16string_view path)
{
    if (path.substr(0, OVEditTempPrefix.size()) != OVEditTempPrefix)
        return std::nullopt;
    const std::u16string_view digits = path.substr(OVEditTempPrefix.size());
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
