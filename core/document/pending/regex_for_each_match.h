#pragma once
// Stand-in for the colouring's match loop (RegexForEachMatch) until syntax colouring lands.

struct CRegex;

/// Called for every match [begin, end); false stops the loop.
using PFN_REGEX_MATCH = bool (*)(void* context, const char16_t* begin, const char16_t* end);

/// Searches regex repeatedly in [r or p, s or q) (flags bit 0 takes r, bit 1 takes s) and
/// hands every match that is not the previous one, and passes the regex's whole-word test
/// (no unit before a match at p), to callback. Stops when nothing is found, the callback
/// says false, or a match ends at or past the end; the next search starts at the match's
/// end, one unit further when the search before started there. Always true.
bool RegexForEachMatch(CRegex* regex, PFN_REGEX_MATCH callback, void* context, const char16_t* p,
                       const char16_t* q, unsigned flags, const char16_t* r, const char16_t* s, bool limit);
