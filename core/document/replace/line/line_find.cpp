// The whole-line matchers: the first-match and every-match families over the walk of each
// mode, for the whole line.

#include "core/document/replace/line/line_find.h"

#include "core/document/replace/line/detail/line_families.h"

using namespace ov::line_detail;

// Pairs the walk of each match mode with one of two loops, `FirstInLine` for a single hit and
// `AllInLine` for a count, both without the extraction step.
int32_t FindInLineIgnoreCase(const CLineArgs& a)
{
    return FirstInLine<CPlainWalk<CCaseIgnore>, CWholeLine, false>(a);
}

int32_t FindInLineMatchCase(const CLineArgs& a)
{
    return FirstInLine<CPlainWalk<CCaseExact>, CWholeLine, false>(a);
}

int32_t FindAllInLineIgnoreCase(const CLineArgs& a)
{
    return AllInLine<CPlainWalk<CCaseIgnore>, CWholeLine, false>(a);
}

// Matches do not overlap: "aa" in "aaaa" from position 0 counts 2, at 0 and 2.
int32_t FindAllInLineMatchCase(const CLineArgs& a)
{
    return AllInLine<CPlainWalk<CCaseExact>, CWholeLine, false>(a);
}

int32_t FindInLineNumRange(const CLineArgs& a)
{
    return FirstInLine<CNumWalk, CWholeLine, false>(a);
}

int32_t FindAllInLineNumRange(const CLineArgs& a)
{
    return AllInLine<CNumWalk, CWholeLine, false>(a);
}

int32_t FindInLineFuzzy(const CLineArgs& a)
{
    return FirstInLine<CFuzzyWalk, CWholeLine, false>(a);
}

// Uses the same walk as `ReplaceInLineFuzzy`, which has to rewrite exactly the matches counted
// here.
int32_t FindAllInLineFuzzy(const CLineArgs& a)
{
    return AllInLine<CFuzzyWalk, CWholeLine, false>(a);
}
