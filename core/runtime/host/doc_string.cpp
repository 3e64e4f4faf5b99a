/*
 * Copies a numbered string into the caller's buffer, trying the string table first and the
 * built-in texts second. An entry that is present but empty counts as found, so it hides the
 * built-in text.
 */
#include "core/runtime/host/doc_string.h"

#include "core/settings/string_table.h"

#include <algorithm>
#include <string>

void LoadDocString(unsigned id, char16_t* buffer, int size)
{
    if (size < 1)
        return;
    const ov::CStringTable& table = ov::GetStringTable();
    auto it = table.m_mapNumbered.find(id);
    size_t length = 0;
    if (it != table.m_mapNumbered.end()) {
        length = std::min(it->second.size(), static_cast<size_t>(size) - 1);
        std::copy_n(it->second.data(), length, buffer);
    } else if (const char16_t* builtin = BuiltinDocString(id)) {
        length = std::min(std::char_traits<char16_t>::length(builtin), static_cast<size_t>(size) - 1);
        std::copy_n(builtin, length, buffer);
    }
    buffer[length] = 0;
}
