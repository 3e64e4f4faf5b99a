#pragma once
// Stand-in for the large-file model's matcher record, which the large-file model owns: the
// fields the in-line matcher `FastViewMatchInLine` reads and writes, filled by hand until
// the model's `Init`, `Clone` and several-strings search land. The several-strings search
// finds nothing for now; the fuzzy settings of the large-file find are the host's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CNumRange;
class CFuzzyCore;
struct CRegex;
struct CFuzzyFind;

namespace ov {

/// The set of several find strings, shared by the clones of a matcher.
struct CFastViewMultiStrings;

/// One compiled find request of the large-file model (fields in the model's order).
struct CFastViewMatcher {
    std::u16string m_strFind;        ///< as passed in
    uint64_t m_nFlags = 0;           ///< as passed in
    std::u16string m_strPattern;     ///< the find text as prepared (lower-cased without match case)
    std::u16string m_strUpper;       ///< the prepared text upper-cased, for plain text ignoring case
    std::u16string m_strWordChars;   ///< extra word characters of the whole-word test
    uint64_t m_nEffFlags = 0;        ///< flags after preparation: bit 1 match case, bit 6 whole word
    CRegex* m_pRegex = nullptr;      ///< the matcher's own regular expression
    CNumRange* m_pNumRange = nullptr;
    CFuzzyFind* m_pFuzzy = nullptr;
    std::shared_ptr<CFastViewMultiStrings> m_pMulti;
    bool m_bLowerRegex = false;          ///< the expression runs on a lower-cased copy
    std::vector<char16_t> m_lowerRegex;  ///< that copy
    const char16_t* m_pLastText = nullptr;  ///< text of the last regular-expression match
    uint64_t m_nLastLen = 0;

    /// The next match of any of the several strings in [from, n). For now: none.
    bool FindNextMulti(const char16_t* text, int64_t n, int64_t from, int64_t* start, int64_t* length);
};

/// The fuzzy settings of the large-file find. For now the host's.
const CFuzzyCore& FastViewFuzzy();

}  // namespace ov
