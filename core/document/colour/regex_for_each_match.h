#pragma once
// The match loop of a compiled regular expression over a line: every distinct match in
// order, shared by the highlight items, the markers and the replace and find-in-files drivers.

struct CRegex;

/// Called for every match [begin, end); false stops the loop.
using PFN_REGEX_MATCH = bool (*)(void* context, const char16_t* begin, const char16_t* end);

/// Calls callback for the matches of regex in the subject [p, q). The search runs from r to
/// s (flags bit 0 takes p for r, bit 1 takes q for s), or over the whole subject when
/// extend is set; the subject start stays visible to look-behinds and word tests. A match
/// that fails the regex's whole-word setting, or equals the one before, is passed over; an
/// empty match at the search start moves the start on by one character. A search may start
/// at the search end once the loop stepped there (after an empty match one character before
/// the end, the empty match at the end is found), and an empty subject (an empty line, or a
/// range cut to its own edges) is searched once; an empty region of a subject that is not
/// empty is not searched (the replace roads decide a selection's bare edge by its place in
/// the line before they call this). Stops when nothing more is found, the callback says
/// false or a match reaches the search end. True, or false when the engine gave up on a
/// search (its retry limit, stack or memory), or refused a subject longer than its window
/// for an expression without a bound on its matches (then *tooLong is set, when given): the
/// matches after that point are unknown, not absent (`ov::RegexSubjectNoMemory` tells a
/// search that found no memory for its subject's copy). A lone high surrogate is one
/// character to the expression, as everywhere (`ov::EngineSubject`).
bool RegexForEachMatch(CRegex* regex, PFN_REGEX_MATCH callback, void* context, const char16_t* p,
                       const char16_t* q, unsigned flags, const char16_t* r, const char16_t* s, bool extend,
                       bool* tooLong = nullptr);
