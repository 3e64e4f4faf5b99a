#pragma once
// The text the expression engine reads for a subject of UTF-16 units. The engine takes a
// high surrogate and the unit after it as one character even when that unit is no low
// surrogate, and reads past the subject's end for a high surrogate that ends it: such a
// lone high surrogate would hide the unit after it (or the subject's end, so `$` and
// look-behinds there miss). Every search of the UTF-16 matcher therefore gives the engine
// a same-length copy of its subject in which each lone high surrogate is the matcher's
// stand-in, a noncharacter its pattern does not name; groups and match bounds keep the
// same offsets and are read from the subject itself. A subject without a lone high
// surrogate is given as it is (one pass that vectorises, no copy).

#include <atomic>
#include <cstdint>
#include <string>

struct CRegex;
struct CRegexMatcher;

namespace ov {

/// Test seam: while true, every copy of a subject fails as if no memory were left.
extern std::atomic<bool> g_bRegexSubjectCopyFailsForTest;
/// Bench seam: while true, the engine reads every subject as it is (no look for lone high
/// surrogates, no copy): the road before that look, the peer of the searches' own cost.
extern std::atomic<bool> g_bRegexSubjectAsGivenForTest;

/// The first lone high surrogate of [first, last) (one not followed by a low surrogate
/// before last), or null.
const char16_t* FirstLoneHighSurrogate(const char16_t* first, const char16_t* last);

/// The stand-in for a lone high surrogate in the subjects of a pattern: U+FFFF, or where
/// the pattern names that unit (as itself, by an escape of its number, or as the end of a
/// class range above the surrogates), the first of U+FFFE, U+FDD0 to U+FDEF it does not,
/// past those an unassigned unit of the Greek block.
char16_t ChooseLoneHighStandIn(const char16_t* pattern);

/// While it lives, the searches of regex on this thread over a part of [first, last) read
/// the one copy made here instead of scanning and copying their subject each (a loop over
/// the matches of one line). Scopes nest; a search by another expression, or over text
/// outside the range, makes its own copy.
class CRegexSubjectScope {
public:
    CRegexSubjectScope(const CRegex& regex, const char16_t* first, const char16_t* last) noexcept;
    ~CRegexSubjectScope();
    CRegexSubjectScope(const CRegexSubjectScope&) = delete;
    CRegexSubjectScope& operator=(const CRegexSubjectScope&) = delete;
    /// The copy could not be made: the searches of the scope answer as the engine giving up.
    bool NoMemory() const { return m_bNoMemory; }

private:
    friend const char16_t* CoveredBy(const CRegexSubjectScope* scope, const CRegexMatcher& matcher,
                                     const char16_t* first, const char16_t* last, bool& noMemory);
    friend const char16_t* EngineSubject(const CRegexMatcher& matcher, const char16_t* first, const char16_t* last);
    const CRegexMatcher* m_pMatcher;
    const char16_t* m_pFirst;
    const char16_t* m_pLast;
    const char16_t* m_pText = nullptr;  ///< what the engine reads for m_pFirst
    std::u16string m_copy;
    CRegexSubjectScope* m_pOuter;
    bool m_bNoMemory = false;
};

/// The text the engine reads for the subject [first, last) of matcher: first itself, the
/// scope's copy or this thread's copy (valid until the next call). Null when no memory
/// was left for the copy (`RegexSubjectNoMemory` then answers true).
const char16_t* EngineSubject(const CRegexMatcher& matcher, const char16_t* first, const char16_t* last);

/// The text a scope on this thread (scope or one it nests in) reads for [first, last) of
/// matcher, or null (noMemory: that scope found no memory for its copy).
const char16_t* CoveredBy(const CRegexSubjectScope* scope, const CRegexMatcher& matcher, const char16_t* first,
                          const char16_t* last, bool& noMemory);

/// Frees this thread's copy when it holds more than a short line's room: every search
/// outside a scope calls it when it returns, so a long line's copy does not stay.
void ReleaseLongSubjectCopy() noexcept;

/// True when the last search of this thread (or the last scope made on it) found no
/// memory for its copy: the search answered as the engine giving up.
bool RegexSubjectNoMemory();

}  // namespace ov
