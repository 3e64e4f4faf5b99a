#pragma once
// A prepared find (`CFindSetup`: the pattern as the scans compare it, the line breaks a
// match spans, the parsed number range, the compiled regular expression and the prepared
// fuzzy pattern) and the records of the paged match search `CDocCore::FindMatchesPage`.

#include "core/document/doc_core.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CRegex;

/// Made by `CDocCore::SetupFind`; the owner releases it (its destructor frees the
/// expression through the stored deleter).
struct CFindSetup {
    CFindSetup();
    ~CFindSetup();
    CFindSetup(const CFindSetup&) = delete;
    CFindSetup& operator=(const CFindSetup&) = delete;

    std::u16string m_strPattern;     ///< lower-cased unless match case or regular expression
    int32_t m_nLines = 0;            ///< line breaks a match spans
    CNumRange m_range;
    CNumRange* m_pRange = nullptr;   ///< the range when the number-range flag is set
    CRegex* m_pRegex = nullptr;      ///< owned
    CRegex* (*m_pfnDeleteRegex)(CRegex*) = nullptr;
    CFuzzyFind m_fuzzy;              ///< allowed edits -1 until prepared
    CFuzzyFind* m_pFuzzy = nullptr;  ///< the fuzzy pattern when the fuzzy flag is set
};

/// One range of a page search.
struct CFindMatchesRange {
    CPointU m_ptStart;
    CPointU m_ptEnd;  ///< the search stops at this position
    uint8_t m_bBox = 0;
};

/// One match of a page.
struct CFindMatchesItem {
    CPointU m_ptStart;
    CPointU m_ptEnd;  ///< just after the match
    std::u16string m_strText;
    std::vector<std::u16string> m_groups;  ///< one per capture group
};

struct CFindMatchesResult {
    int64_t m_nMatches = 0;
    int64_t m_nLines = 0;  ///< grows for every match starting on another line than the one before
    std::vector<CFindMatchesItem> m_items;
    CPointU m_ptNext;      ///< where the next page starts (set when the page filled)
    bool m_bMore = false;  ///< a further match exists from m_ptNext on
};

/// The capture groups of a regular expression (named ones included), 0 to 9.
int CountRegexCaptureGroups(std::u16string_view pattern);
