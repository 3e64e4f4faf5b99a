#pragma once
// The string table's numbered entries taken away for a test, as in a language that leaves
// them empty.

#include "app/shell/strings.h"
#include "core/settings/string_table.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ov::test {

/// Entries of the string table taken away while it lives, as in a language that leaves them
/// empty; given back at its end.
class CWithoutEntries {
public:
    explicit CWithoutEntries(std::initializer_list<uint32_t> ids) : m_nAsked(ids.size())
    {
        OVLoadStringTable();
        auto& numbered = ov::GetStringTable().m_mapNumbered;
        for (const uint32_t id : ids) {
            const auto it = numbered.find(id);
            if (it != numbered.end()) {
                m_saved.emplace_back(id, it->second);
                numbered.erase(it);
            }
        }
    }
    /// Whether the table had every entry named (a table not loaded would prove nothing).
    bool HadAll() const { return m_saved.size() == m_nAsked; }
    ~CWithoutEntries()
    {
        for (auto& [id, text] : m_saved)
            ov::GetStringTable().m_mapNumbered[id] = text;
    }

private:
    size_t m_nAsked;
    std::vector<std::pair<uint32_t, std::u16string>> m_saved;
};

}  // namespace ov::test
