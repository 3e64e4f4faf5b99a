#pragma once
// The whole-word test of a match: find, replace, filters, highlighting, the outline
// builder and the large-file view apply it to every match.

#include <cstdint>

namespace ov {

/// Word characters: the units of extra (NUL-terminated, may be null), ASCII letters and
/// digits, '_', and every unit from U+0080 except U+3000; U+0000 never.
bool IsWordUnit(char16_t c, const char16_t* extra);

/// True when the match of length units at match stands alone as a word: before is the
/// unit before it (null at the start of the text), end the end of the text.
bool FastViewIsWord(const char16_t* match, const char16_t* before, int64_t length, const char16_t* extra,
                    const char16_t* end);

/// The whole-word test of the plain and fuzzy find loops, by word type
/// (`g_abBasicWordType`: 0 letters and digits, anything else a delimiter): the match of
/// length units at match fails when before (null: no unit before it) and its first unit
/// are both of type 0, or when after (null: no unit after it) and its last unit are.
bool IsWholeWordByType(const char16_t* match, int64_t length, const char16_t* before, const char16_t* after);

}  // namespace ov

/// The same test under the names the outline builder and the regular-expression matches use.
inline bool IsWholeWordAt(const char16_t* match, const char16_t* before, int64_t length, const char16_t* extra,
                          const char16_t* end)
{
    return ov::FastViewIsWord(match, before, length, extra, end);
}
inline bool IsWholeWordMatch(const char16_t* match, const char16_t* before, long length, const char16_t* extra,
                             const char16_t* end)
{
    return ov::FastViewIsWord(match, before, length, extra, end);
}
