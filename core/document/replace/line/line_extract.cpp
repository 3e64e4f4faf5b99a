// The whole-line extractors: the first-match and every-match families with the extraction
// step, for the whole line.

#include "core/document/replace/line/line_extract.h"

#include "core/document/replace/line/detail/line_families.h"

using namespace ov::line_detail;

// Builds each extractor as one instantiation of a shared family: the walk type supplies the
// matches of its mode, `CWholeLine` the span, and the last template argument `true` turns on the
// extraction step that line_find.cpp leaves off.
int32_t ExtractInLineIgnoreCase(const CLineArgs& a)
{
    return FirstInLine<CPlainWalk<CCaseIgnore>, CWholeLine, true>(a);
}

int32_t ExtractInLineMatchCase(const CLineArgs& a)
{
    return FirstInLine<CPlainWalk<CCaseExact>, CWholeLine, true>(a);
}

int32_t ExtractInLineNumRange(const CLineArgs& a)
{
    return FirstInLine<CNumWalk, CWholeLine, true>(a);
}

int32_t ExtractInLineFuzzy(const CLineArgs& a)
{
    return FirstInLine<CFuzzyWalk, CWholeLine, true>(a);
}

// The answer is a count from here on: a line with three matches gives 3, where the first-match
// form gives 1.
int32_t ExtractAllInLineIgnoreCase(const CLineArgs& a)
{
    return AllInLine<CPlainWalk<CCaseIgnore>, CWholeLine, true>(a);
}

int32_t ExtractAllInLineMatchCase(const CLineArgs& a)
{
    return AllInLine<CPlainWalk<CCaseExact>, CWholeLine, true>(a);
}

int32_t ExtractAllInLineNumRange(const CLineArgs& a)
{
    return AllInLine<CNumWalk, CWholeLine, true>(a);
}

int32_t ExtractAllInLineFuzzy(const CLineArgs& a)
{
    return AllInLine<CFuzzyWalk, CWholeLine, true>(a);
}
