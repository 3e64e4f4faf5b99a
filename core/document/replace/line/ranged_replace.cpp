// The ranged rewriters: the rewriter families of the whole line with the range policy.

#include "core/document/replace/line/ranged_replace.h"

#include "core/document/replace/line/detail/line_families.h"
#include "core/document/replace/line/detail/line_regex.h"

using namespace ov::line_detail;

// Rewrites inside a range through two families, `ReplaceAllInLine` for every match and
// `ReplaceNextInLine` for one, while regular expressions use a single routine whose flag makes
// that choice.
int32_t RangedReplaceInLineMatchCase(const CLineArgs& a)
{
    return ReplaceAllInLine<CPlainWalk<CCaseExact>, CRangeOfLine>(a);
}

// The bound follows the text: two replacements that each turn 3 units into 5 move a bound of 10 to
// 14.
int32_t RangedReplaceInLineIgnoreCase(const CLineArgs& a)
{
    return ReplaceAllInLine<CPlainWalk<CCaseIgnore>, CRangeOfLine>(a);
}

int32_t RangedReplaceInLineNumRange(const CLineArgs& a)
{
    return ReplaceAllInLine<CNumWalk, CRangeOfLine>(a);
}

int32_t RangedReplaceInLineFuzzy(const CLineArgs& a)
{
    return ReplaceAllInLine<CFuzzyWalk, CRangeOfLine>(a);
}

// The context's `m_bFirstMatchOnly` is not passed on, unlike in `ReplaceInLineMatcher`, so every
// match of the range is replaced.
int32_t RangedReplaceInLineRegex(const CLineArgs& a)
{
    return RegexReplaceInLine<CRangeOfLine>(a, false);
}

int32_t RangedReplaceNextInLineMatchCase(const CLineArgs& a)
{
    return ReplaceNextInLine<CPlainWalk<CCaseExact>, CRangeOfLine>(a);
}

int32_t RangedReplaceNextInLineIgnoreCase(const CLineArgs& a)
{
    return ReplaceNextInLine<CPlainWalk<CCaseIgnore>, CRangeOfLine>(a);
}

int32_t RangedReplaceNextInLineNumRange(const CLineArgs& a)
{
    return ReplaceNextInLine<CNumWalk, CRangeOfLine>(a);
}

int32_t RangedReplaceNextInLineFuzzy(const CLineArgs& a)
{
    return ReplaceNextInLine<CFuzzyWalk, CRangeOfLine>(a);
}

// Takes the first match in text order, even for a backward request.
int32_t RangedReplaceNextInLineRegex(const CLineArgs& a)
{
    return RegexReplaceInLine<CRangeOfLine>(a, true);
}
