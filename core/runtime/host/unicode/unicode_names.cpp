// Searching the character names for a pattern.

#include "core/runtime/host/unicode/unicode_data.h"

#include "core/runtime/host/unicode/detail/unicode_tables.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace ov {
namespace {

using namespace unicode_detail;

// Searches the sorted name table for entries whose name contains a pattern, case-sensitively, and
// returns their code points in ascending order. Entries flagged NameHexSuffix share a stored
// prefix that their code point in hexadecimal completes. UnicodeFilterNames therefore has
// JudgeGroup test the pattern once per run of such entries, and GroupEntryMatches then settles the
// single code points, building digits through HexOf when the prefix alone has not decided.
constexpr std::string_view HexChars = "0123456789ABCDEF";

std::string HexOf(uint32_t codePoint)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", codePoint);
    return buf;
}

// How a group of names with a hexadecimal suffix is judged.
struct CGroupRule {
    bool bAll = false;      ///< the prefix contains the pattern
    bool bDigits = false;   ///< match by the digits of the code point
    bool bPrefixed = false; ///< the digits must start the number (pattern had a hyphen)
    std::string_view digits;
};

// Splits a pattern that runs past the prefix at its last hyphen. With the prefix "CJK
// COMPATIBILITY IDEOGRAPH-", the pattern "IDEOGRAPH-F9" leaves the digits "F9", which must start
// the number, so U+F900 matches; a bare "F9" may stand anywhere, so U+2F900 matches too. The
// digits are a view into the pattern, which must outlive the rule.
CGroupRule JudgeGroup(std::string_view prefix, std::string_view pattern)
{
    CGroupRule rule;
    if (prefix.find(pattern) != std::string_view::npos) {
        rule.bAll = true;
        return rule;
    }
    const size_t hyphen = pattern.rfind('-');
    const std::string_view tail = hyphen == std::string_view::npos ? pattern : pattern.substr(hyphen + 1);
    // Code points have at most six digits and are written in upper case, so a longer or lower-case
    // tail cannot match.
    if (tail.empty() || tail.size() > 6 || tail.find_first_not_of(HexChars) != std::string_view::npos)
        return rule;
    if (hyphen != std::string_view::npos) {
        const std::string_view head = pattern.substr(0, hyphen + 1);
        if (prefix.size() < head.size() || prefix.substr(prefix.size() - head.size()) != head)
            return rule;
        rule.bPrefixed = true;
    }
    rule.bDigits = true;
    rule.digits = tail;
    return rule;
}

bool GroupEntryMatches(const CGroupRule& rule, uint32_t codePoint)
{
    if (rule.bAll)
        return true;
    if (!rule.bDigits)
        return false;
    const std::string hex = HexOf(codePoint);
    if (hex.size() < rule.digits.size())
        return false;
    return rule.bPrefixed ? hex.compare(0, rule.digits.size(), rule.digits) == 0
                          : hex.find(rule.digits) != std::string::npos;
}

} // namespace

int UnicodeFilterNames(int32_t* out, int capacity, const char* pattern, int blockIndex)
{
    if (capacity <= 0 || !pattern || !*pattern)
        return 0;
    const std::string_view pat(pattern);
    uint32_t first = 0, last = 0x10FFFF;
    int32_t blockFirst, blockLast;
    if (UnicodeBlockRange(blockIndex, blockFirst, blockLast)) {
        first = static_cast<uint32_t>(blockFirst);
        last = static_cast<uint32_t>(blockLast);
    }
    // The binary search needs Names in ascending code point order, as does the stop at `last`
    // below.
    const CNameEntry* e = std::lower_bound(Names, Names + NameCount, first,
                                           [](const CNameEntry& n, uint32_t cp) { return n.nCodePoint < cp; });
    int count = 0;
    // Zero never equals a word that carries the suffix flag, so the first grouped entry gets its
    // rule judged.
    uint32_t groupWord = 0;
    CGroupRule rule;
    for (; e != Names + NameCount && e->nCodePoint <= last && count < capacity; ++e) {
        const char* name = StringPool + (e->nNameWord & NameOffsetMask);
        bool match;
        if (e->nNameWord & NameHexSuffix) {
            if (e->nNameWord != groupWord) {
                groupWord = e->nNameWord;
                rule = JudgeGroup(name, pat);
            }
            match = GroupEntryMatches(rule, e->nCodePoint);
        } else {
            groupWord = 0;
            match = std::string_view(name).find(pat) != std::string_view::npos;
        }
        if (match)
            out[count++] = static_cast<int32_t>(e->nCodePoint);
    }
    return count;
}

} // namespace ov
