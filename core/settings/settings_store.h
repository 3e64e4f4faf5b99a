#pragma once
// The typed key/value settings store through which every settings record of
// the core is saved and loaded, and its in-memory implementation.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Key/value store of settings. Keys are byte strings compared byte by byte
/// (unsigned), case-sensitive; each key holds one value: a signed 64-bit
/// integer, a UTF-16 string, an integer array or a string array (an empty
/// array is of both array kinds, as "[]" in a file is). Getters answer false
/// and leave the out value untouched when the key holds no value of their
/// kind. A store has no lock: one thread uses it at a time.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;

    virtual bool GetInt(std::string_view key, int64_t& value) const = 0;
    virtual bool GetString(std::string_view key, std::u16string& value) const = 0;
    /// Replaces `values` with a copy of the stored sequence when present.
    virtual bool GetIntArray(std::string_view key, std::vector<int64_t>& values) const = 0;
    virtual bool GetStringArray(std::string_view key, std::vector<std::u16string>& values) const = 0;

    /// Each setter gives the key its value, whatever kind the key held before (a value of
    /// another kind goes); an empty array is of both array kinds.
    virtual void SetInt(std::string_view key, int64_t value) = 0;
    virtual void SetString(std::string_view key, std::u16string_view text) = 0;
    virtual void SetIntArray(std::string_view key, const std::vector<int64_t>& values) = 0;
    virtual void SetStringArray(std::string_view key, const std::vector<std::u16string>& values) = 0;
};

/// The in-memory store: four ordered maps, one per value kind, in key order; a key is in
/// one of them (an empty array in both array maps).
/// Copy and move replace all four maps at once.
class CMemorySettings : public ISettingsStore {
public:
    template <typename TValue>
    using CMap = std::map<std::string, TValue, std::less<>>;

    bool GetInt(std::string_view key, int64_t& value) const override;
    bool GetString(std::string_view key, std::u16string& value) const override;
    bool GetIntArray(std::string_view key, std::vector<int64_t>& values) const override;
    bool GetStringArray(std::string_view key, std::vector<std::u16string>& values) const override;

    void SetInt(std::string_view key, int64_t value) override;
    void SetString(std::string_view key, std::u16string_view text) override;
    void SetIntArray(std::string_view key, const std::vector<int64_t>& values) override;
    void SetStringArray(std::string_view key, const std::vector<std::u16string>& values) override;
    /// The setters of arrays that take the values over (the file reader: no copy of each).
    void SetIntArray(std::string_view key, std::vector<int64_t>&& values);
    void SetStringArray(std::string_view key, std::vector<std::u16string>&& values);
    /// Gives key an empty array, which reads as either kind of array.
    void SetEmptyArray(std::string_view key);

    /// Whether key holds a value of any kind.
    bool Contains(std::string_view key) const;
    /// Removes key from every kind.
    void Remove(std::string_view key);

    /// Whole-store readers (file writer, sync) enumerate the maps directly.
    const CMap<int64_t>& Ints() const { return m_mapInt; }
    const CMap<std::u16string>& Strings() const { return m_mapString; }
    const CMap<std::vector<int64_t>>& IntArrays() const { return m_mapIntArray; }
    const CMap<std::vector<std::u16string>>& StringArrays() const { return m_mapStringArray; }

private:
    CMap<int64_t> m_mapInt;
    CMap<std::u16string> m_mapString;
    CMap<std::vector<int64_t>> m_mapIntArray;
    CMap<std::vector<std::u16string>> m_mapStringArray;
};

/// Older name of the in-memory store, kept for callers that use it.
using CMemorySettingsStore = CMemorySettings;

}  // namespace ov
