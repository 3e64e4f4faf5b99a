#pragma once
// The regular-expression factory of the core: find flags and patterns become
// compiled expressions (`CRegex`) for find, replace, filters, markers,
// highlighting, outline frames and tag jumps.

#include "core/search/find_flags.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// Status of a pattern that does not compile.
inline constexpr uint32_t StatusInvalidRegex = 0xA0000040u;

/// One compiled pattern with its own match region. Owned by its `CRegex`.
/// The library's types stay out of this header (its region type collides with
/// the system's POSIX regex header); regex/detail/onig.h gives typed access.
struct CRegexMatcher {
    static constexpr size_t SyntaxBytes = 64;

    void* m_pRegex = nullptr;          ///< the compiled pattern (OnigRegex); null when nothing is compiled
    void* m_pRegion = nullptr;         ///< the region (OnigRegion*) every search of this matcher fills
    alignas(8) unsigned char m_syntax[SyntaxBytes] = {};  ///< the syntax (OnigSyntaxType) compiled with
    const void* m_pStart = nullptr;    ///< subject start, set by the searcher before each match
    const void* m_pEnd = nullptr;      ///< subject end, set with m_pStart (group offsets are checked against it)
    std::u16string m_sAlnum;           ///< extra word characters (UTF-16 matcher only)
    bool m_bWholeWord = false;         ///< searchers test whole words (UTF-16 matcher only)
    unsigned long m_nRetryLimit = 0;   ///< backtracking steps one search may take (0: the library's limit)
    /// Units around a start a match there may read (`ov::RegexReach`; UTF-16 matcher only):
    /// a text too long for one search is searched in slices overlapping by twice that.
    /// -1: no bound, such a text cannot be searched.
    int64_t m_nReach = -1;
    /// What the engine reads for a lone high surrogate of a subject (`ov::EngineSubject`): a
    /// noncharacter the pattern does not name (UTF-16 matcher only).
    char16_t m_chStandIn = u'\uFFFF';

    /// Frees the region, the compiled pattern and the word characters.
    void Free();
};

/// A compiled expression: one of the two matchers holds the pattern. Made by
/// the factory functions, freed by `DeleteRegexHost`. One search at a time:
/// a search on several threads needs one `CRegex` per thread.
struct CRegex {
    CRegexMatcher m_u16;   ///< used for a UTF-16 pattern
    CRegexMatcher m_u8;    ///< used for a UTF-8 pattern
    bool m_bUtf8 = false;  ///< the pattern is in m_u8
    bool m_bPerl = false;  ///< Perl syntax (else Ruby syntax)
};

/// Compiles `pattern` (UTF-16, zero-terminated) or, with `utf8` set,
/// `patternU8` (zero-terminated UTF-8). Engine field 2 chooses the Ruby syntax
/// (with \Q..\E), 1 and 3 the Perl syntax (with "^" and "$" at every line);
/// 0 the host default (`m_nRegexEngine` 1: Ruby, else Perl). Without
/// ovFindReplaceCase the case is ignored; ovFindMatchDotNL lets "." match a
/// newline; bit 59 anchors "^" and "$" at the text ends. Returns null when the
/// pattern does not compile (code points above U+10FFFF included).
CRegex* NewRegexHost(uint64_t flags, const char16_t* pattern, const char* patternU8, bool utf8);
/// 1 when the flags choose the Ruby syntax, 2 for the Perl syntax.
uint8_t RegexEngineOfFlags(uint64_t flags);
/// Compiles the UTF-8 pattern (null fails). `status` = 0 or StatusInvalidRegex.
CRegex* NewRegexU8Host(uint64_t flags, const char16_t* pattern, const char* patternU8, uint32_t& status);
/// Compiles a batch-list item. `status` = 0 or StatusInvalidRegex.
CRegex* NewRegexItemHost(uint64_t flags, const char16_t* pattern, uint32_t& status);
/// Compiles a marker or highlight pattern; null on failure.
CRegex* NewMarkerRegexHost(uint64_t flags, const char16_t* pattern);
CRegex* NewHiliteRegexHost(uint64_t flags, const char16_t* pattern);
/// Frees both matchers and the object; always returns null. Null does nothing.
CRegex* DeleteRegexHost(CRegex* regex);
/// Expressions made by the factories and not yet freed, in the whole process (tests check
/// that an operation frees what it made).
int64_t LiveRegexCount();

namespace ov {

/// Filter patterns: only case, whole word and the engine field count (the dot
/// never matches a newline). Sets `status` to 1 on failure, else leaves it.
CRegex* NewFilterRegex(uint64_t flags, const char16_t* pattern, uint32_t& status);
/// Hook after a failed filter compile: does nothing.
void FilterRegexError(const char16_t* pattern, int code, bool flag);
/// Compiles with the flags unchanged; `status` = 0, or 21 on failure.
CRegex* NewRegexString(uint64_t flags, const char16_t* pattern, uint32_t& status);
/// Compiles with the engine field cleared (host default).
CRegex* NewFilterHiliteRegex(uint64_t flags, const char16_t* pattern);
/// The answer of a whole match over a text longer than the engine's window (the engine
/// counts in 32 bits) when the expression has no bound on its matches: whether it matches
/// the whole text cannot be told.
inline constexpr int WholeMatchTooLong = -2;
/// `FrameMatchRegex`'s answer when no memory was left to read the text.
inline constexpr int WholeMatchNoMemory = -3;
/// Whether a whole match of regex over a text of `units` UTF-16 units needs the engine: 1
/// when the text lies within the engine's window (`ov::RegexWindowUnits`); past it, 0 when
/// the expression's reach (`m_nReach`, which bounds every match's length) is shorter than
/// the text, so no match can take it whole, else `WholeMatchTooLong` (no reach, or one
/// as long as the text: only a window lowered by the test seam allows that).
int RegexWholeMatchNeedsEngine(const CRegex& regex, int64_t units);
/// 1 when `pattern` (match case, host engine) matches the whole of `text`, 0
/// when not or for an empty pattern, -1 when the pattern does not compile (at any length:
/// the pattern is compiled before the text's length is looked at), `WholeMatchTooLong`
/// for a text past the engine's window and a pattern without a bound
/// (`RegexWholeMatchNeedsEngine`; a bounded pattern answers 0 there, soundly),
/// `WholeMatchNoMemory` when memory ran out for the engine's subject.
int FrameMatchRegex(const char16_t* pattern, const char16_t* text);

/// 1 when the UTF-16 matcher matches the whole of [first, last) in one match
/// at `first`; 0 when it does not, or when the match needs more than
/// `retryLimit` backtracking steps (a runaway pattern ends there); -1 when memory ran
/// out (for the engine's subject or its match state): not an answer about the text.
int RegexMatchWhole(CRegex& regex, const char16_t* first, const char16_t* last, unsigned long retryLimit);

/// The searches of the UTF-16 matcher below give the engine its subject with every lone
/// high surrogate read as one character of its own (`ov::EngineSubject`); memory running
/// out for that copy answers as the engine giving up (`ov::RegexSubjectNoMemory`).
/// Searches the UTF-16 matcher in [first, last) from `from`, filling its region
/// (`m_pStart` = first). Returns the match start or null. `anchored` matches
/// only at `from`; the region's byte offsets count from `first`. A null answer
/// sets `*failed` (when given) to true when the engine gave up (its retry limit,
/// stack or memory) rather than finding no match.
const char16_t* RegexSearch(CRegex& regex, const char16_t* first, const char16_t* last, const char16_t* from,
                            bool anchored, bool* failed = nullptr);
/// Searches the UTF-16 matcher over the subject [first, last) for a match beginning between
/// `from` and `range`: forward when range >= from (the lowest beginning wins), backward when
/// range < from (the highest beginning wins). Fills the region (`m_pStart` = first); returns
/// the match start or null (no match or an engine error; `ov::RegexSubjectNoMemory` then
/// tells memory running out for the subject from no match).
const char16_t* RegexSearchRange(CRegex& regex, const char16_t* first, const char16_t* last, const char16_t* from,
                                 const char16_t* range);
/// As `RegexSearch` for the UTF-8 matcher over bytes.
const char* RegexSearchU8(CRegex& regex, const char* first, const char* last, const char* from);
/// Start and length in units of group `group` of the last match of the UTF-16
/// matcher (offsets from `m_pStart`); false when the group did not take part.
bool RegexGroup(const CRegex& regex, int group, int& start, int& length);
/// Length in units of group `group` of the last match, -1 when it did not take part.
int RegexGroupLength(const CRegex& regex, int group);

} // namespace ov
