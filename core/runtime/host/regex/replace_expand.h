#pragma once
// Expansion of a replacement template against the last match of a `CRegex`:
// the part of the find engine's replacement builder that the host hooks need.

#include <string>

struct CRegex;

/// Expands `templ` against the last match of the UTF-16 matcher of `regex`
/// (region offsets counted from its `m_pStart`) into `output`: \0 to \9 give
/// group texts (empty for a group that did not take part), \\ a backslash,
/// \n, \r and \t their control characters, \ before any other character that
/// character; other text is copied. False (and `output` cleared) for a group
/// number the expression does not have, a trailing lone backslash or no match.
/// `mode`, `path` and `extra` are accepted for the find engine's callers and
/// not read.
bool ExpandReplaceString(std::u16string& output, const CRegex* regex, const char16_t* templ, int mode,
                         const char16_t* path, const void* extra);
