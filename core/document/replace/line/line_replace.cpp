// The whole-line rewriters: every match of the line collected by the walk of its mode,
// then the line written once with its undo records (line_match.h).

#include "core/document/replace/line/line_replace.h"

#include "core/document/doc_core.h"
#include "core/document/replace/line/detail/line_families.h"
#include "core/document/replace/line/detail/line_regex.h"
#include "core/document/replace/line/regex_steps.h"
#include "core/document/replace/line/undo_append.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "core/search/find_units.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace ov::line_detail;

namespace {

/// The counting rewriters: the occurrences of the whole line, found with the kernels.
template <bool TIgnoreCase>
int32_t FastReplaceInLine(const CLineArgs& a, const char16_t* upper)
{
    const int64_t len = a.nLen;
    const int32_t n = a.nFindLen;
    // An empty find text has to stop here: with `n` at 0 the loop below could never move `p`
    // forward.
    if (!ValidLine(a) || n <= 0 || !a.pFind || len < n)
        return 0;
    const char16_t* t = a.pText;
    const char16_t* end = t + len;
    // The list is the thread's own and outlives the call, so edits of an earlier line must be
    // cleared first.
    CLineEdits& edits = ThreadLineEdits();
    edits.Clear();
    for (const char16_t* p = t;;) {
        // The search resumes at `p` but also gets the line's start, so that a hit at `p` can still
        // be checked against the unit before it.
        const char16_t* q = ov::FirstWholeMatch(t, len, p, n, [&](const char16_t* from) {
            return TIgnoreCase ? wmemstr_ic(from, end, a.pFind, n, upper) : wmemstr(from, end, a.pFind, n);
        });
        if (!q)
            break;
        CLineEdit e;
        e.start = q - t;
        e.end = e.start + n;
        // An exact hit equals the find text, so its record needs no old text. Ignoring case, find
        // text "abc" lets a hit "abc" go without it, but "Abc" must be kept for undo to restore
        // the capital.
        e.bNoText = !TIgnoreCase || EqualsFind(a, e.start, e.end);
        edits.edits.push_back(e);
        p = q + n;
    }
    if (edits.edits.empty())
        return 0;
    bool records = RewriteRecordsOn(a, false);
    // Counted before a record is appended: with a mark of 0x100000 and 0xFFFFF records in the
    // list, one hit still fits and two give the undo up.
    const int64_t count = int64_t(edits.edits.size());
    // Lengthy undo is given up before a lengthening line takes the list past its mark.
    if (records && ReplaceLengthOf(a) > n && g_HostSettings.m_bDiscardLengthyUndo &&
        int64_t(a.pHistory->Size()) + count > ReplaceTuningOf(a.pDoc).m_nLengthyUndoRecords) {
        GiveUpReplaceUndo(a.pDoc, a.pHistory);
        records = false;
    }
    // The null cell keeps the caller's `pBound` out of the rewrite.
    CBoundCell noBound(nullptr, len);
    return WriteRewrite(a, edits, a.pReplace, ReplaceLengthOf(a), records, noBound);
}

}  // namespace

int32_t ReplaceInLineIgnoreCase(const CLineArgs& a)
{
    return ReplaceAllInLine<CPlainWalk<CCaseIgnore>, CWholeLine>(a);
}

int32_t ReplaceInLineMatchCase(const CLineArgs& a)
{
    return ReplaceAllInLine<CPlainWalk<CCaseExact>, CWholeLine>(a);
}

int32_t FastReplaceInLineMatchCase(const CLineArgs& a)
{
    // The exact branch never reads the upper-case forms, so null is enough.
    return FastReplaceInLine<false>(a, nullptr);
}

int32_t FastReplaceInLineIgnoreCase(const CLineArgs& a, const char16_t* findUpper)
{
    // Must precede the resize below, where a negative length cast to `size_t` would become a huge
    // one.
    if (a.nFindLen <= 0 || !a.pFind)
        return 0;
    // Declared outside the `if` because `findUpper` may point into it until the search returns.
    std::u16string made;
    if (!findUpper) {
        made.resize(size_t(a.nFindLen));
        MakeUpperFast(a.pFind, made.data(), long(a.nFindLen));
        findUpper = made.data();
    }
    return FastReplaceInLine<true>(a, findUpper);
}

int32_t ReplaceInLineNumRange(const CLineArgs& a)
{
    return ReplaceAllInLine<CNumWalk, CWholeLine>(a);
}

int32_t ReplaceInLineFuzzy(const CLineArgs& a)
{
    return ReplaceAllInLine<CFuzzyWalk, CWholeLine>(a);
}

int32_t ReplaceInLineMatcher(const CLineArgs& a)
{
    // Without a context the flag is false. The ranged regular-expression rewriters fix this
    // argument instead of reading it from the context.
    return RegexReplaceInLine<CWholeLine>(a, a.pCtx && a.pCtx->m_bFirstMatchOnly);
}
