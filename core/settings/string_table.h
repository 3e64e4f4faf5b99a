#pragma once
// ov::CStringTable: the user-interface strings of one language, by number and
// by name, and the process-wide table that the core's text hooks read.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace ov {

/// Numbered strings (the string resources asked for by number, below
/// 1,000,000,000) and named strings (menu titles and other texts looked up by
/// name, ordered byte-wise). Callers look strings up in the two maps directly;
/// a missing entry means no string.
class CStringTable {
public:
    /// Loads the strings of language from the strings file at path (a settings file whose
    /// string members are keyed "<language>.<identifier>"), English ("en-US") filling in
    /// what the language lacks. An identifier of 1 to 9 digits is a string number, any
    /// other a name. True when the file was read; on false the table is unchanged.
    bool Load(const char16_t* path, const char* language);

    std::unordered_map<uint32_t, std::u16string> m_mapNumbered;
    std::map<std::string, std::u16string> m_mapNamed;
};

/// The process-wide table: created empty by the first call (safe when several
/// threads make it at once), destroyed at exit. Filling and lookups are not
/// synchronised with each other: the application fills it before it looks
/// strings up.
CStringTable& GetStringTable();

}  // namespace ov
