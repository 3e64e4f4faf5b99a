// The filter's per-line entry: one choice of the ranged routine by the find flags.

#include "core/document/replace/line/line_match_text.h"

#include "core/document/replace/line/ranged_find.h"
#include "core/document/replace/line/ranged_replace.h"
#include "core/search/find_flags.h"

namespace {

enum class EMatchKind { NumRange, Regex, Fuzzy, MatchCase, IgnoreCase };

EMatchKind KindOf(const CLineArgs& a)
{
    if ((a.nFlags & ovExFindNumberRange) && a.pNumRange)
        return EMatchKind::NumRange;
    if (a.nFlags & ovFindReplaceRegExp)
        return EMatchKind::Regex;
    if (a.nFlags & ovExFindFuzzy)
        return EMatchKind::Fuzzy;
    return (a.nFlags & ovFindReplaceCase) ? EMatchKind::MatchCase : EMatchKind::IgnoreCase;
}

using PFN_LINE_ROUTINE = int32_t (*)(const CLineArgs&);

/// Rows: the kinds in order; columns: rewrite, find the first, find all.
constexpr PFN_LINE_ROUTINE Routines[5][3] = {
    {RangedReplaceInLineNumRange, RangedFindInLineNumRange, RangedFindAllInLineNumRange},
    {RangedReplaceInLineRegex, RangedFindInLineRegex, RangedFindAllInLineRegex},
    {RangedReplaceInLineFuzzy, RangedFindInLineFuzzy, RangedFindAllInLineFuzzy},
    {RangedReplaceInLineMatchCase, RangedFindInLineMatchCase, RangedFindAllInLineMatchCase},
    {RangedReplaceInLineIgnoreCase, RangedFindInLineIgnoreCase, RangedFindAllInLineIgnoreCase},
};

}  // namespace

int32_t ReplaceInLineText(const CLineArgs& a)
{
    const EMatchKind kind = KindOf(a);
    // A mode without what it matches with cannot answer; it fails rather than say "none".
    if ((kind == EMatchKind::Regex && (!a.pCtx || (!a.pRegex && !a.pCtx->m_pRegex))) ||
        (kind == EMatchKind::Fuzzy && !a.pFuzzy))
        return -1;
    const int row = int(kind);
    if (a.pOut)
        return Routines[row][0](a);
    if (a.pCtx && !a.pCtx->m_bFirstMatchOnly)
        return Routines[row][2](a);
    // One hit decides: the first match going forward stops the search there.
    CLineArgs forward = a;
    forward.nFlags |= ovFindNext;
    return Routines[row][1](forward);
}
