#pragma once
// Stand-in for the find engine's number search (FindNumRangeInString) until the find engine
// lands. Its answers come from g_NumRangeStandIn, which tests script; unscripted, no number
// is found.

#include <functional>

class CNumRange;

/// The next number inside range at or after from, in [lineStart, end): true with its begin
/// and end in span, false when there is none. extra is unused here (null).
bool FindNumRangeInString(const char16_t* from, const char16_t* lineStart, const char16_t* end,
                          const CNumRange& range, const char16_t* span[2], void* extra);

/// The scripted answer of the stand-in (same arguments, without extra).
extern std::function<bool(const char16_t* from, const char16_t* lineStart, const char16_t* end,
                          const CNumRange& range, const char16_t* span[2])>
    g_NumRangeStandIn;
