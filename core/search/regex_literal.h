#pragma once
// The required literal of a regular expression: a plain run of text every match must
// contain, so a line without it can be skipped before the engine runs.

#include "core/search/find_flags.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ov {

/// The longest run of literal units outside every group that every match of pattern (the
/// find engine's syntax, NUL-terminated) contains; empty (run the engine everywhere) when the
/// pattern uses a construct the walk does not model or no run reaches two units. Exact units:
/// callers use it when the find matches case, or lower both the literal and the text.
std::u16string GetRegexRequiredLiteral(const char16_t* pattern);

/// The literal runs of one unit outside every group that every match of pattern contains
/// ("=" of `(\w+)=(\d+)`), in pattern order, never half of a surrogate pair; empty when the
/// pattern holds a run of two units or more (`GetRegexRequiredLiterals` gives those) or uses
/// a construct the walk does not model.
std::u16string GetRegexRequiredUnits(const char16_t* pattern);

/// Every literal run of two units or more outside every group that every match of pattern
/// contains (after "x+" and "x{n}" a run starts again with the x the quantifier repeats last),
/// the longest first and the earlier of equal lengths first: its first is
/// `GetRegexRequiredLiteral`; empty in the same cases.
std::vector<std::u16string> GetRegexRequiredLiterals(const char16_t* pattern);

/// The required-literal test of a regular-expression find, matching case or ignoring it; made
/// once per search, then read by any number of threads. A subject may hold a match only when
/// it holds every literal (up to four, the longest; without a run of two units or more, up to
/// four required single units).
///
/// Ignoring case, the engine folds case fully: one character may match several ("ß" matches
/// "ss", "ﬆ" matches "st"), and characters outside ASCII match ASCII ones (the Kelvin sign
/// matches "k", the long s matches "s", "İ" matches "i" with a combining dot). The test is
/// therefore made only where it is sure: each literal is the longest ASCII run of a required
/// literal, tested with ASCII case variants, and a subject holding any unit outside ASCII may
/// always match. An ASCII subject whose matched part folds to the pattern's fold holds each
/// such run in one of its ASCII case variants, whatever the characters around it fold to. A
/// literal without letters has no case: it is tested exactly, on any subject.
class CRegexPrefilter {
public:
    CRegexPrefilter() = default;
    /// The test of pattern (the find engine's syntax, NUL-terminated; null: none) under the
    /// find flags: exact when the find matches case (0x2), ASCII case variants otherwise; the
    /// literals lower-cased when the text is searched lower-cased (bit 61).
    CRegexPrefilter(const char16_t* pattern, uint64_t flags);

    /// No literal: every subject may match.
    bool Empty() const { return m_literals.empty(); }
    /// The literals as tested, the longest first (lower-case ASCII ignoring case).
    std::vector<std::u16string> Literals() const;
    bool IgnoresCase() const { return m_bIgnoreCase; }

    /// False only when no match of the pattern can lie in [subject, subject + len).
    bool MayMatch(const char16_t* subject, int64_t len) const;

private:
    struct CLiteral {
        std::u16string find;  ///< as tested (lower-case ignoring case)
        std::u16string alt;   ///< ignoring case: the ASCII upper-case form (none without letters)
    };
    std::vector<CLiteral> m_literals;
    bool m_bIgnoreCase = false;
};

}  // namespace ov
