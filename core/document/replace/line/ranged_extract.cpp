// The ranged extractors: the extractor families of the whole line with the range policy.

#include "core/document/replace/line/ranged_extract.h"

#include "core/document/replace/line/detail/line_families.h"
#include "core/document/replace/line/detail/line_regex.h"

using namespace ov::line_detail;

// Runs the extractor families with `CRangeOfLine` in place of `CWholeLine`, so the range decides
// which matches are taken while the walks stay those of the whole-line extractors.
int32_t RangedExtractInLineMatchCase(const CLineArgs& a)
{
    return FirstInLine<CPlainWalk<CCaseExact>, CRangeOfLine, true>(a);
}

int32_t RangedExtractInLineIgnoreCase(const CLineArgs& a)
{
    return FirstInLine<CPlainWalk<CCaseIgnore>, CRangeOfLine, true>(a);
}

int32_t RangedExtractInLineNumRange(const CLineArgs& a)
{
    return FirstInLine<CNumWalk, CRangeOfLine, true>(a);
}

int32_t RangedExtractInLineFuzzy(const CLineArgs& a)
{
    return FirstInLine<CFuzzyWalk, CRangeOfLine, true>(a);
}

int32_t RangedExtractInLineRegex(const CLineArgs& a)
{
    // Differs from `RangedFindInLineRegex` only in the middle argument, 3 here for the Extract
    // step and 0 there for Collect.
    return RegexInLine<CRangeOfLine, 3, true>(a);
}

int32_t RangedExtractAllInLineMatchCase(const CLineArgs& a)
{
    return AllInLine<CPlainWalk<CCaseExact>, CRangeOfLine, true>(a);
}

int32_t RangedExtractAllInLineIgnoreCase(const CLineArgs& a)
{
    return AllInLine<CPlainWalk<CCaseIgnore>, CRangeOfLine, true>(a);
}

int32_t RangedExtractAllInLineNumRange(const CLineArgs& a)
{
    return AllInLine<CNumWalk, CRangeOfLine, true>(a);
}

int32_t RangedExtractAllInLineFuzzy(const CLineArgs& a)
{
    return AllInLine<CFuzzyWalk, CRangeOfLine, true>(a);
}

// The last argument here chooses between the first match (`true`) and every match (`false`); in
// the `FirstInLine` and `AllInLine` calls that place turns extraction on.
int32_t RangedExtractAllInLineRegex(const CLineArgs& a)
{
    return RegexInLine<CRangeOfLine, 3, false>(a);
}
