/*
 * Each getter searches the map of its own kind, while each setter first clears the key from the
 * maps of other kinds and then stores into its own, which keeps a key to one kind. The array
 * setters hand an empty list to SetEmptyArray, the only code that leaves a key in two maps. A key
 * passed in must not view a key string held by the same store: erasing the old entry frees that
 * string while the key is still needed.
 */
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
    // rbegin needs a non-empty map, so that is tested first. After a last key "b", "c" goes
    // straight to the end, while "b" itself is not greater and takes the search below, which
    // overwrites its value.
    if (map.empty() || std::string_view(map.rbegin()->first) < key) {
        map.emplace_hint(map.end(), std::string(key), TValue(std::forward<TArg>(value)));
        return;
    }
    // lower_bound gives either the entry itself or the one the new key goes before, so the same
    // iterator serves as the insertion hint.
    auto it = map.lower_bound(key);
    if (it != map.end() && it->first == key)
        it->second = TValue(std::forward<TArg>(value));
    else
        map.emplace_hint(it, std::string(key), TValue(std::forward<TArg>(value)));
}

// Removes key from map, which holds a value of another kind than the one set: a search only
// when key could be there (keys that come in ascending order, as a file's, pass over it).
template <typename TValue>
void Drop(CMemorySettings::CMap<TValue>& map, std::string_view key)
{
    if (map.empty() || std::string_view(map.rbegin()->first) < key)
        return;
    if (auto it = map.find(key); it != map.end())
        map.erase(it);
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
    Drop(m_mapString, key);
    Drop(m_mapIntArray, key);
    Drop(m_mapStringArray, key);
    Store(m_mapInt, key, value);
}

void CMemorySettings::SetString(std::string_view key, std::u16string_view text)
{
    Drop(m_mapInt, key);
    Drop(m_mapIntArray, key);
    Drop(m_mapStringArray, key);
    Store(m_mapString, key, text);
}

void CMemorySettings::SetIntArray(std::string_view key, const std::vector<int64_t>& values)
{
    // The copy is an rvalue, so this picks the overload that takes values over rather than calling
    // itself.
    SetIntArray(key, std::vector<int64_t>(values));
}

void CMemorySettings::SetStringArray(std::string_view key, const std::vector<std::u16string>& values)
{
    SetStringArray(key, std::vector<std::u16string>(values));
}

void CMemorySettings::SetIntArray(std::string_view key, std::vector<int64_t>&& values)
{
    if (values.empty()) {
        SetEmptyArray(key);
        return;
    }
    Drop(m_mapInt, key);
    Drop(m_mapString, key);
    // Also takes away the empty twin SetEmptyArray may have left; otherwise GetStringArray would
    // still answer true.
    Drop(m_mapStringArray, key);
    Store(m_mapIntArray, key, std::move(values));
}

void CMemorySettings::SetStringArray(std::string_view key, std::vector<std::u16string>&& values)
{
    if (values.empty()) {
        SetEmptyArray(key);
        return;
    }
    Drop(m_mapInt, key);
    Drop(m_mapString, key);
    Drop(m_mapIntArray, key);
    Store(m_mapStringArray, key, std::move(values));
}

void CMemorySettings::SetEmptyArray(std::string_view key)
{
    Drop(m_mapInt, key);
    Drop(m_mapString, key);
    // Both array maps are overwritten, not dropped: a key that held {1, 2} ends with an empty
    // array in each.
    Store(m_mapIntArray, key, std::vector<int64_t>());
    Store(m_mapStringArray, key, std::vector<std::u16string>());
}

bool CMemorySettings::Contains(std::string_view key) const
{
    return m_mapInt.find(key) != m_mapInt.end() || m_mapString.find(key) != m_mapString.end() ||
           m_mapIntArray.find(key) != m_mapIntArray.end() || m_mapStringArray.find(key) != m_mapStringArray.end();
}

void CMemorySettings::Remove(std::string_view key)
{
    // The search does not stop at a hit, since an empty array sits in two maps.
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
