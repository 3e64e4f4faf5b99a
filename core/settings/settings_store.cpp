#include "core/settings/settings_store.h"

#include <utility>

namespace ov {
namespace {

template <typename TValue>
bool Find(const CMemorySettings::CMap<TValue>& map, std::string_view key, TValue& value)
{
    auto it = map.find(key);
    if (it == map.end())
        return false;
    value = it->second;
    return true;
}

// One search per store; keys that come in ascending order (a settings file, a list
// saver) append at the end without one.
template <typename TValue, typename TArg>
void Store(CMemorySettings::CMap<TValue>& map, std::string_view key, TArg&& value)
{
    if (map.empty() || std::string_view(map.rbegin()->first) < key) {
        map.emplace_hint(map.end(), std::string(key), TValue(std::forward<TArg>(value)));
        return;
    }
    auto it = map.lower_bound(key);
    if (it != map.end() && it->first == key)
        it->second = TValue(std::forward<TArg>(value));
    else
        map.emplace_hint(it, std::string(key), TValue(std::forward<TArg>(value)));
}

}  // namespace

bool CMemorySettings::GetInt(std::string_view key, int64_t& value) const
{
    return Find(m_mapInt, key, value);
}

bool CMemorySettings::GetString(std::string_view key, std::u16string& value) const
{
    return Find(m_mapString, key, value);
}

bool CMemorySettings::GetIntArray(std::string_view key, std::vector<int64_t>& values) const
{
    return Find(m_mapIntArray, key, values);
}

bool CMemorySettings::GetStringArray(std::string_view key, std::vector<std::u16string>& values) const
{
    return Find(m_mapStringArray, key, values);
}

void CMemorySettings::SetInt(std::string_view key, int64_t value)
{
    Store(m_mapInt, key, value);
}

void CMemorySettings::SetString(std::string_view key, std::u16string_view text)
{
    Store(m_mapString, key, text);
}

void CMemorySettings::SetIntArray(std::string_view key, const std::vector<int64_t>& values)
{
    Store(m_mapIntArray, key, values);
}

void CMemorySettings::SetStringArray(std::string_view key, const std::vector<std::u16string>& values)
{
    Store(m_mapStringArray, key, values);
}

void CMemorySettings::SetIntArray(std::string_view key, std::vector<int64_t>&& values)
{
    Store(m_mapIntArray, key, std::move(values));
}

void CMemorySettings::SetStringArray(std::string_view key, std::vector<std::u16string>&& values)
{
    Store(m_mapStringArray, key, std::move(values));
}

bool CMemorySettings::Contains(std::string_view key) const
{
    return m_mapInt.find(key) != m_mapInt.end() || m_mapString.find(key) != m_mapString.end() ||
           m_mapIntArray.find(key) != m_mapIntArray.end() || m_mapStringArray.find(key) != m_mapStringArray.end();
}

void CMemorySettings::Remove(std::string_view key)
{
    const auto drop = [key](auto& map) {
        if (auto it = map.find(key); it != map.end())
            map.erase(it);
    };
    drop(m_mapInt);
    drop(m_mapString);
    drop(m_mapIntArray);
    drop(m_mapStringArray);
}

}  // namespace ov
