// The ranged matchers: the families of the whole-line matchers with the range policy.

#include "core/document/replace/line/ranged_find.h"

#include "core/document/replace/line/detail/line_families.h"
#include "core/document/replace/line/detail/line_regex.h"

using namespace ov::line_detail;

// Supplies the find columns of the table in line_match_text.cpp: each mode has a first-match and
// an every-match routine of the same signature, all limited by `CRangeOfLine`.
int32_t RangedFindInLineMatchCase(const CLineArgs& a)
{
    return FirstInLine<CPlainWalk<CCaseExact>, CRangeOfLine, false>(a);
}

int32_t RangedFindInLineIgnoreCase(const CLineArgs& a)
{
    return FirstInLine<CPlainWalk<CCaseIgnore>, CRangeOfLine, false>(a);
}

int32_t RangedFindInLineNumRange(const CLineArgs& a)
{
    return FirstInLine<CNumWalk, CRangeOfLine, false>(a);
}

int32_t RangedFindInLineFuzzy(const CLineArgs& a)
{
    return FirstInLine<CFuzzyWalk, CRangeOfLine, false>(a);
}

// Bit 0 has no effect here, so the forward flag set by `ReplaceInLineText` changes only the other
// modes.
int32_t RangedFindInLineRegex(const CLineArgs& a)
{
    return RegexInLine<CRangeOfLine, 0, true>(a);
}

int32_t RangedFindAllInLineMatchCase(const CLineArgs& a)
{
    return AllInLine<CPlainWalk<CCaseExact>, CRangeOfLine, false>(a);
}

// A match must lie wholly inside the range: "abc" in "xxabcabc" with start 2 and bound 5 counts 1,
// since the second match begins at 5.
int32_t RangedFindAllInLineIgnoreCase(const CLineArgs& a)
{
    return AllInLine<CPlainWalk<CCaseIgnore>, CRangeOfLine, false>(a);
}

int32_t RangedFindAllInLineNumRange(const CLineArgs& a)
{
    return AllInLine<CNumWalk, CRangeOfLine, false>(a);
}

int32_t RangedFindAllInLineFuzzy(const CLineArgs& a)
{
    return AllInLine<CFuzzyWalk, CRangeOfLine, false>(a);
}

int32_t RangedFindAllInLineRegex(const CLineArgs& a)
{
    return RegexInLine<CRangeOfLine, 0, false>(a);
}
