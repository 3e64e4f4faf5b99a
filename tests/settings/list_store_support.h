#pragma once
// Helpers of the list store tests: store comparison and text builders.

#include "core/settings/settings_store.h"

#include <string>

namespace ov::test {

inline bool IsEmptyStore(const CMemorySettings& store)
{
    return store.Ints().empty() && store.Strings().empty() && store.IntArrays().empty()
           && store.StringArrays().empty();
}

inline bool SameStore(const CMemorySettings& a, const CMemorySettings& b)
{
    return a.Ints() == b.Ints() && a.Strings() == b.Strings() && a.IntArrays() == b.IntArrays()
           && a.StringArrays() == b.StringArrays();
}

/// `n` units of "a".
inline std::u16string Units(size_t n, char16_t unit = u'a')
{
    return std::u16string(n, unit);
}

/// `n` units whose last two are a surrogate pair (U+1F600).
inline std::u16string UnitsEndingInPair(size_t n)
{
    std::u16string text(n - 2, u'a');
    text += u"\U0001F600";
    return text;
}

}  // namespace ov::test
