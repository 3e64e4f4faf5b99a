/*
 * Turns find flags and patterns into Oniguruma expressions and runs matches and searches with
 * them. The factories end in `NewRegexHost`, which picks syntax and options, compiles into one of
 * the two matchers and hands the object out, to be freed by `DeleteRegexHost`. A UTF-16 search
 * records the subject's bounds in the matcher, lets the engine read what `EngineSubject` returns,
 * and turns byte offsets back into positions in the caller's text. Searches leave their groups in
 * the matcher's region, where `RegexGroup` reads them until the next search overwrites them.
 */
#include "core/runtime/host/regex/regex.h"

#include "core/runtime/host/regex/detail/onig.h"
#include "core/runtime/host/regex/regex_subject.h"

#include "core/runtime/host/host_settings.h"
#include "core/search/find_regex.h"
#include "core/search/regex_bound.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

using namespace ov::regex_detail;

// Masking with this drops ovFindMatchDotNL and ovFindSingleLine, so a filter behaves the same
// whatever the caller sets there.
constexpr uint64_t FilterFlagsKept = ovFindReplaceCase | ovFindReplaceOnlyWord | RegexEngineMask;

void InitOnigurumaOnce()
{
    // Oniguruma's initialisation is not thread-safe; run it once for the process.
    static std::once_flag once;
    std::call_once(once, [] {
        OnigEncoding encodings[] = {ONIG_ENCODING_UTF16_LE, ONIG_ENCODING_UTF8};
        onig_initialize(encodings, 2);
    });
}

// The field and the host setting number the engines differently: Ruby is 2 in the field but 1 in
// `m_nRegexEngine`. Field 0 defers to the setting.
bool ChoosesPerl(uint64_t flags)
{
    const unsigned engine = static_cast<unsigned>((flags & RegexEngineMask) >> RegexEngineShift);
    if (engine == 0)
        return g_HostSettings.m_nRegexEngine != 1;
    return engine != 2;
}

// Works on a copy, so the library's shared syntax tables stay unchanged.
OnigSyntaxType SyntaxFor(bool perl)
{
    OnigSyntaxType syntax;
    if (perl) {
        syntax = OnigSyntaxPerl;
        // `onig_new` adds the syntax's own options to those passed in. Left set, this one would
        // hold for every Perl pattern and ovFindSingleLine would make no difference.
        syntax.options &= ~ONIG_OPTION_SINGLELINE;
    } else {
        syntax = OnigSyntaxRuby;
        syntax.op2 |= ONIG_SYN_OP2_ESC_CAPITAL_Q_QUOTE;
    }
    return syntax;
}

// Oniguruma has no run-time CR LF newline option: LF alone ends a line. Lines
// reach the searchers without their line ends, so only subjects that join
// lines with CR LF see a difference ("$" does not match before the CR).
OnigOptionType OptionsFor(uint64_t flags)
{
    OnigOptionType options = ONIG_OPTION_NONE;
    if (!(flags & ovFindReplaceCase))
        options |= ONIG_OPTION_IGNORECASE;
    // Oniguruma's MULTILINE concerns the dot matching a newline, not where "^" and "$" match.
    if (flags & ovFindMatchDotNL)
        options |= ONIG_OPTION_MULTILINE;
    if (flags & ovFindSingleLine)
        options |= ONIG_OPTION_SINGLELINE;
    return options;
}

bool Compile(CRegexMatcher& matcher, const void* pattern, size_t bytes, OnigOptionType options, OnigEncoding enc)
{
    const auto* first = static_cast<const OnigUChar*>(pattern);
    OnigErrorInfo info;
    OnigRegex compiled = nullptr;
    // The compiled expression keeps a pointer to the syntax, so it is taken from the matcher,
    // which lives as long, and not from a local. For the same reason a compiled matcher must not
    // be copied or moved elsewhere.
    if (onig_new(&compiled, first, first + bytes, options, enc, SyntaxOf(matcher), &info) != ONIG_NORMAL) {
        matcher.m_pRegex = nullptr;
        return false;
    }
    matcher.m_pRegex = compiled;
    matcher.m_pRegion = onig_region_new();
    // Without a region this fails although `m_pRegex` is set; the caller's cleanup then frees the
    // pattern through `Free`.
    return matcher.m_pRegion != nullptr;
}

// The library takes a byte range without the terminator: "ab" gives 4.
size_t PatternBytes(const char16_t* pattern)
{
    return std::char_traits<char16_t>::length(pattern) * sizeof(char16_t);
}

} // namespace

void CRegexMatcher::Free()
{
    // The 1 frees the region object itself along with its offset arrays.
    if (m_pRegion)
        onig_region_free(RegionOf(*this), 1);
    if (m_pRegex)
        onig_free(RegexOf(*this));
    // Cleared so that a second call does nothing and the searches, which test `m_pRegex`, find no
    // pattern.
    m_pRegion = nullptr;
    m_pRegex = nullptr;
    m_sAlnum.clear();
}

namespace {
// A mere tally that orders no other memory, hence the relaxed operations on it.
std::atomic<int64_t> g_nLiveRegexes{0};
}

namespace {

// The engine counts bytes in 32 bits: a subject past its window gets "no match". A window
// lowered by the test seam is held to the same, so that a road handing the engine a whole
// line longer than the window answers as it would past the real one.
bool PastWindow(const void* first, const void* last, size_t unit)
{
    const int64_t units = (static_cast<const char*>(last) - static_cast<const char*>(first)) / int64_t(unit);
    return units > ov::RegexWindowUnits();
}

}  // namespace

int64_t LiveRegexCount()
{
    return g_nLiveRegexes.load(std::memory_order_relaxed);
}

CRegex* NewRegexHost(uint64_t flags, const char16_t* pattern, const char* patternU8, bool utf8)
{
    InitOnigurumaOnce();
    // Allocated before it is counted: if the allocation throws, the tally stays right.
    auto* regex = new CRegex{};
    g_nLiveRegexes.fetch_add(1, std::memory_order_relaxed);
    // Owned until it is handed out: memory running out while it is set up frees it.
    std::unique_ptr<CRegex, CRegex* (*)(CRegex*)> owned(regex, &DeleteRegexHost);
    regex->m_bPerl = ChoosesPerl(flags);
    regex->m_bUtf8 = utf8;
    CRegexMatcher& matcher = utf8 ? regex->m_u8 : regex->m_u16;
    // The word characters are copied now, so a later change of the setting does not reach
    // expressions already made.
    if (!utf8 && g_HostSettings.m_pszAlphanumericChars)
        matcher.m_sAlnum = g_HostSettings.m_pszAlphanumericChars;
    matcher.m_bWholeWord = !utf8 && (flags & ovFindReplaceOnlyWord);
    *SyntaxOf(matcher) = SyntaxFor(regex->m_bPerl);
    // A null pattern for the chosen encoding fails here without reaching the compiler.
    const bool ok = utf8 ? (patternU8 && Compile(matcher, patternU8, std::char_traits<char>::length(patternU8),
                                                 OptionsFor(flags), ONIG_ENCODING_UTF8))
                         : (pattern && Compile(matcher, pattern, PatternBytes(pattern), OptionsFor(flags),
                                               ONIG_ENCODING_UTF16_LE));
    // Both values depend on the pattern text, and the reach also on case and syntax, so they must
    // be given the same choices the compile used. `EngineSubject` and `RegexWholeMatchNeedsEngine`
    // rely on them later.
    if (ok && !utf8) {
        matcher.m_nReach = ov::RegexReach(pattern, !(flags & ovFindReplaceCase), regex->m_bPerl);
        matcher.m_chStandIn = ov::ChooseLoneHighStandIn(pattern);
    }
    // On failure `owned` still holds the object, and its deleter frees whatever was set up and
    // takes it off the tally.
    return ok ? owned.release() : nullptr;
}

uint8_t RegexEngineOfFlags(uint64_t flags)
{
    // Answers in the numbering of `m_nRegexEngine`, not that of the flag field: field 1 (Perl)
    // gives 2, field 2 (Ruby) gives 1.
    return ChoosesPerl(flags) ? 2 : 1;
}

CRegex* NewRegexU8Host(uint64_t flags, const char16_t* pattern, const char* patternU8, uint32_t& status)
{
    // `pattern` is only passed along; with `utf8` true nothing compiles it.
    CRegex* regex = patternU8 ? NewRegexHost(flags, pattern, patternU8, true) : nullptr;
    status = regex ? 0 : StatusInvalidRegex;
    return regex;
}

CRegex* NewRegexItemHost(uint64_t flags, const char16_t* pattern, uint32_t& status)
{
    CRegex* regex = NewRegexHost(flags, pattern, nullptr, false);
    status = regex ? 0 : StatusInvalidRegex;
    return regex;
}

CRegex* NewMarkerRegexHost(uint64_t flags, const char16_t* pattern)
{
    return NewRegexHost(flags, pattern, nullptr, false);
}

CRegex* NewHiliteRegexHost(uint64_t flags, const char16_t* pattern)
{
    return NewRegexHost(flags, pattern, nullptr, false);
}

CRegex* DeleteRegexHost(CRegex* regex)
{
    if (regex) {
        // Only one matcher was compiled, but `Free` on the other finds null handles and does
        // nothing.
        regex->m_u16.Free();
        regex->m_u8.Free();
        delete regex;
        g_nLiveRegexes.fetch_sub(1, std::memory_order_relaxed);
    }
    return nullptr;
}

namespace ov {

CRegex* NewFilterRegex(uint64_t flags, const char16_t* pattern, uint32_t& status)
{
    CRegex* regex = NewRegexHost(flags & FilterFlagsKept, pattern, nullptr, false);
    // Success does not write `status`, so the caller must set it beforehand.
    if (!regex)
        status = 1;
    return regex;
}

void FilterRegexError(const char16_t*, int, bool)
{
}

CRegex* NewRegexString(uint64_t flags, const char16_t* pattern, uint32_t& status)
{
    CRegex* regex = NewRegexHost(flags, pattern, nullptr, false);
    status = regex ? 0 : 21;
    return regex;
}

CRegex* NewFilterHiliteRegex(uint64_t flags, const char16_t* pattern)
{
    // Only the engine field is removed; unlike in `NewFilterRegex`, the dot and single-line flags
    // still count.
    return NewRegexHost(flags & ~RegexEngineMask, pattern, nullptr, false);
}

namespace {

/// A search outside a scope does not keep a long line's copy after it returns.
struct CReleaseLongCopy {
    // Declared before the subject is fetched, this runs on every way out, after the engine has
    // stopped reading. Results are computed from the caller's pointers, so none points into the
    // freed copy.
    ~CReleaseLongCopy() { ReleaseLongSubjectCopy(); }
};

}  // namespace

int RegexWholeMatchNeedsEngine(const CRegex& regex, int64_t units)
{
    if (units <= RegexWindowUnits())
        return 1;
    // A match reads no unit beyond its start's reach, so it is never longer than the reach.
    const int64_t reach = regex.m_u16.m_nReach;
    // With a reach of 5, no match can fill a text past the window, so the answer is 0; with -1 it
    // stays open.
    return reach >= 0 && reach < units ? 0 : WholeMatchTooLong;
}

int FrameMatchRegex(const char16_t* pattern, const char16_t* text)
{
    if (!pattern || !*pattern)
        return 0;
    // The compile comes first: an invalid pattern answers -1 whatever the text.
    CRegex* regex = NewRegexHost(ovFindReplaceCase, pattern, nullptr, false);
    if (!regex)
        return -1;
    const size_t length = std::char_traits<char16_t>::length(text);
    // Decided before the subject is scanned or copied, so an overlong text costs no more than its
    // length count.
    if (const int road = RegexWholeMatchNeedsEngine(*regex, int64_t(length)); road != 1) {
        DeleteRegexHost(regex);
        return road;
    }
    const CReleaseLongCopy release;
    const char16_t* read = EngineSubject(regex->m_u16, text, text + length);
    if (!read) {
        DeleteRegexHost(regex);
        return WholeMatchNoMemory;
    }
    const auto* subject = reinterpret_cast<const OnigUChar*>(read);
    // The bounds are those of the caller's text even when the engine reads a copy; offsets agree
    // because the copy has the same length.
    regex->m_u16.m_pStart = text;
    regex->m_u16.m_pEnd = text + length;
    const int matched = onig_match(RegexOf(regex->m_u16), subject, subject + length * 2, subject,
                                   RegionOf(regex->m_u16), ONIG_OPTION_NONE);
    DeleteRegexHost(regex);
    // `onig_match` returns the matched length in bytes, so "ab" needs 4. The pattern "a|ab" stops
    // after "a" with 2 and answers 0; an empty text matched by "a*" gives 0 of 0 and answers 1.
    return matched >= 0 && static_cast<size_t>(matched) == length * 2 ? 1 : 0;
}

int RegexMatchWhole(CRegex& regex, const char16_t* first, const char16_t* last, unsigned long retryLimit)
{
    CRegexMatcher& m = regex.m_u16;
    // A subject past the window counts as not matched here, not as a failure.
    if (!m.m_pRegex || PastWindow(first, last, 2))
        return 0;
    OnigMatchParam* param = onig_new_match_param();
    if (!param)
        return -1;
    onig_initialize_match_param(param);
    // The limit belongs to this one call, not to the expression or the process.
    onig_set_retry_limit_in_match_of_match_param(param, retryLimit);
    m.m_pStart = first;
    m.m_pEnd = last;
    const CReleaseLongCopy release;
    const char16_t* read = EngineSubject(m, first, last);
    if (!read) {
        onig_free_match_param(param);
        return -1;
    }
    const auto* start = reinterpret_cast<const OnigUChar*>(read);
    const auto* end = reinterpret_cast<const OnigUChar*>(read + (last - first));
    const int matched = onig_match_with_param(RegexOf(m), start, end, start, RegionOf(m), ONIG_OPTION_NONE, param);
    onig_free_match_param(param);
    // The engine running out of memory for its match state is no answer about the text.
    if (matched == ONIGERR_MEMORY)
        return -1;
    // Other negative results, the retry limit among them, end up as 0.
    return matched >= 0 && matched == end - start ? 1 : 0;
}

const char16_t* RegexSearch(CRegex& regex, const char16_t* first, const char16_t* last, const char16_t* from,
                            bool anchored, bool* failed)
{
    // Cleared first, so the early return below for a missing pattern or an overlong subject
    // reports plain no match.
    if (failed)
        *failed = false;
    CRegexMatcher& m = regex.m_u16;
    if (!m.m_pRegex || PastWindow(first, last, 2))
        return nullptr;
    m.m_pStart = first;
    m.m_pEnd = last;
    const CReleaseLongCopy release;
    const char16_t* read = EngineSubject(m, first, last);
    if (!read) {
        if (failed)
            *failed = true;
        return nullptr;
    }
    const auto* start = reinterpret_cast<const OnigUChar*>(read);
    const auto* end = reinterpret_cast<const OnigUChar*>(read + (last - first));
    // The start is carried into the engine's text by offset, while `start` stays at the beginning
    // so that look-behinds can see the units before `from`.
    const auto* at = reinterpret_cast<const OnigUChar*>(read + (from - first));
    OnigMatchParam* param = nullptr;
    // Zero must not be passed on, since the library takes it as unlimited; without a parameter its
    // default limit holds.
    if (m.m_nRetryLimit) {
        param = onig_new_match_param();
        if (!param) {
            if (failed)
                *failed = true;
            return nullptr;
        }
        onig_initialize_match_param(param);
        onig_set_retry_limit_in_match_of_match_param(param, m.m_nRetryLimit);
    }
    int result;
    if (anchored) {
        const int matched = param ? onig_match_with_param(RegexOf(m), start, end, at, RegionOf(m), ONIG_OPTION_NONE, param)
                                  : onig_match(RegexOf(m), start, end, at, RegionOf(m), ONIG_OPTION_NONE);
        // A match returns a length and a search returns a position. Replacing the length by the
        // offset of `at` lets both share the last line: `from` 3 units in gives 6 bytes, then
        // `first + 3`.
        result = matched >= 0 ? static_cast<int>(at - start) : matched;
    } else {
        result = param ? onig_search_with_param(RegexOf(m), start, end, at, end, RegionOf(m), ONIG_OPTION_NONE, param)
                       : onig_search(RegexOf(m), start, end, at, end, RegionOf(m), ONIG_OPTION_NONE);
    }
    if (param)
        onig_free_match_param(param);
    // Every negative answer but "no match" is the engine giving up (retry or stack limit,
    // memory): not the same as a text without a match.
    if (failed && result < 0 && result != ONIG_MISMATCH)
        *failed = true;
    return result >= 0 ? first + result / 2 : nullptr;
}

const char16_t* RegexSearchRange(CRegex& regex, const char16_t* first, const char16_t* last, const char16_t* from,
                                 const char16_t* range)
{
    CRegexMatcher& m = regex.m_u16;
    if (!m.m_pRegex || PastWindow(first, last, 2))
        return nullptr;
    m.m_pStart = first;
    m.m_pEnd = last;
    const CReleaseLongCopy release;
    const char16_t* read = EngineSubject(m, first, last);
    if (!read)
        return nullptr;  // RegexSubjectNoMemory tells it from no match
    const auto* start = reinterpret_cast<const OnigUChar*>(read);
    // Maps a position in the caller's text to the same offset in the text the engine reads.
    const auto at = [&](const char16_t* x) { return reinterpret_cast<const OnigUChar*>(read + (x - first)); };
    // `range` limits only where a match may begin. The subject still ends at `last`, so a match or
    // look-ahead may run beyond `range`.
    const int result = onig_search(RegexOf(m), start, at(last), at(from), at(range), RegionOf(m), ONIG_OPTION_NONE);
    return result >= 0 ? first + result / 2 : nullptr;
}

const char* RegexSearchU8(CRegex& regex, const char* first, const char* last, const char* from)
{
    CRegexMatcher& m = regex.m_u8;
    // Dividing bytes by 2 gives UTF-8 subjects the same limit in bytes as UTF-16 ones.
    if (!m.m_pRegex || PastWindow(first, last, 2))
        return nullptr;
    m.m_pStart = first;
    m.m_pEnd = last;
    const auto* start = reinterpret_cast<const OnigUChar*>(first);
    const auto* end = reinterpret_cast<const OnigUChar*>(last);
    const int result = onig_search(RegexOf(m), start, end, reinterpret_cast<const OnigUChar*>(from), end,
                                   RegionOf(m), ONIG_OPTION_NONE);
    // Offsets are already in chars, so nothing is halved. The groups are in the `m_u8` region,
    // which `RegexGroup` does not read.
    return result >= 0 ? first + result : nullptr;
}

bool RegexGroup(const CRegex& regex, int group, int& start, int& length)
{
    const OnigRegion* region = RegionOf(regex.m_u16);
    // Group 0 is the whole match. The library marks a group that took no part with a negative
    // begin.
    if (!region || group < 0 || group >= region->num_regs || region->beg[group] < 0)
        return false;
    // Byte offsets become units: begin 6 and end 10 give start 3 and length 2.
    start = region->beg[group] / 2;
    length = (region->end[group] - region->beg[group]) / 2;
    return true;
}

int RegexGroupLength(const CRegex& regex, int group)
{
    int start = 0;
    int length = 0;
    // A group that matched nothing but took part gives 0, which keeps it apart from -1.
    return RegexGroup(regex, group, start, length) ? length : -1;
}

} // namespace ov
