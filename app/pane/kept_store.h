#pragma once
// Values kept by a text key, each with an estimate of its bytes, the least recently used going
// first: the pane's drawing keeps its laid-out pieces and its rows of cells' paints in these.

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

namespace ov {

/// Values kept by key in the order of their use. Find makes the value found the most recently
/// used; Add makes room first by dropping the least recently used while the store holds `most`
/// values or the new value's bytes would take the kept bytes past `budget`.
template <class TValue>
class CKeptStore {
public:
    /// The value kept by key, made the most recently used (null when none).
    TValue* Find(const std::string& key)
    {
        const auto it = m_values.find(key);
        if (it == m_values.end())
            return nullptr;
        m_used.splice(m_used.begin(), m_used, it->second.used);
        return &it->second.value;
    }
    /// Room for a value of bytes by key, the most recently used, for the caller to fill. Null
    /// (nothing dropped) for a value of more than budget bytes; null after making room when key
    /// is kept already (the kept value stays as it was).
    TValue* Add(const std::string& key, size_t bytes, size_t most, size_t budget)
    {
        if (bytes > budget)
            return nullptr;
        while (!m_used.empty() && (m_values.size() >= most || m_bytes + bytes > budget)) {
            const auto old = m_values.find(*m_used.back());
            m_bytes -= old->second.bytes;
            m_used.pop_back();
            m_values.erase(old);
        }
        const auto [it, added] = m_values.try_emplace(key);
        if (!added)
            return nullptr;
        it->second.bytes = bytes;
        m_bytes += bytes;
        m_used.push_front(&it->first);
        it->second.used = m_used.begin();
        return &it->second.value;
    }
    void Clear()
    {
        m_values.clear();
        m_used.clear();
        m_bytes = 0;
    }
    size_t Size() const { return m_values.size(); }
    /// Calls visit(key, value, bytes) for each value kept, the most recently used first,
    /// leaving the order as it is.
    template <class TVisit>
    void VisitInUseOrder(TVisit&& visit) const
    {
        for (const std::string* key : m_used) {
            const CEntry& entry = m_values.find(*key)->second;
            visit(*key, entry.value, entry.bytes);
        }
    }
    /// The bytes of the values kept, as they were given.
    size_t Bytes() const { return m_bytes; }

private:
    struct CEntry {
        TValue value{};
        size_t bytes = 0;
        std::list<const std::string*>::iterator used;
    };
    std::unordered_map<std::string, CEntry> m_values;
    std::list<const std::string*> m_used;  ///< the keys, the most recently used first
    size_t m_bytes = 0;
};

}  // namespace ov
