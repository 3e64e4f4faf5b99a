#include "core/settings/string_table.h"

#include "core/settings/settings_json.h"

#include <string_view>

namespace ov {
namespace {

// The string number of an identifier of 1 to 9 decimal digits; -1 for a name.
int64_t StringNumber(std::string_view id)
{
    if (id.empty() || id.size() > 9)
        return -1;
    int64_t number = 0;
    for (char c : id) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

}  // namespace

bool CStringTable::Load(const char16_t* path, const char* language)
{
    CMemorySettings store;
    if (!LoadSettingsFile(path, store))
        return false;
    decltype(m_mapNumbered) numbered;
    decltype(m_mapNamed) named;
    // English first, so the language's own strings replace it where both have one.
    for (const std::string& prefix : {std::string("en-US."), std::string(language ? language : "") + '.'}) {
        const auto& strings = store.Strings();
        for (auto it = strings.lower_bound(prefix); it != strings.end() && it->first.starts_with(prefix); ++it) {
            const std::string_view id = std::string_view(it->first).substr(prefix.size());
            if (const int64_t number = StringNumber(id); number >= 0)
                numbered[uint32_t(number)] = it->second;
            else
                named[std::string(id)] = it->second;
        }
    }
    m_mapNumbered.swap(numbered);
    m_mapNamed.swap(named);
    return true;
}

CStringTable& GetStringTable()
{
    static CStringTable table;
    return table;
}

}  // namespace ov
