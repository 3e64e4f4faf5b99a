// The whole-line rewriters: every match of the line collected by the walk of its mode,
// then the line written once with its undo records (line_match.h).

#include "core/document/replace/line/line_replace.h"

#include "core/document/doc_core.h"
#include "core/document/replace/line/detail/line_match.h"
#include "core/document/replace/line/regex_steps.h"
#include "core/document/replace/line/undo_append.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace ov::line_detail;

namespace {

int64_t ReplaceLengthOf(const CLineArgs& a)
{
    return a.pReplace ? std::max<int32_t>(a.nReplaceLen, 0) : 0;
}

bool EqualsFind(const CLineArgs& a, int64_t start, int64_t end)
{
    return end - start == a.nFindLen && a.pFind &&
           std::memcmp(a.pText + start, a.pFind, size_t(end - start) * sizeof(char16_t)) == 0;
}

bool HoldsLineBreak(const std::u16string& text)
{
    return text.find_first_of(u"\r\n") != std::u16string::npos;
}

template <class TCase>
int32_t ReplaceInLinePlain(const CLineArgs& a)
{
    const int64_t len = a.nLen;
    const int64_t n = a.nFindLen;
    const int64_t s = a.nStart;
    if (!ValidLine(a) || n <= 0 || !a.pFind || s > len)
        return 0;
    CBoundCell bound(a.pBound, len);
    if (len < n) {
        bound.Keep(len);
        return 0;
    }
    if (len - s < n)
        return 0;
    TCase policy;
    policy.Prepare(a.pFind, int32_t(n));
    CLineEdits& edits = ThreadLineEdits();
    edits.Clear();
    ForEachPlainMatch(a.pText, len, s, policy, n, (a.nFlags & ovFindReplaceOnlyWord) != 0, [&](int64_t p) {
        CLineEdit e;
        e.start = p;
        e.end = p + n;
        e.bNoText = TCase::SameAsFind || EqualsFind(a, p, p + n);
        edits.edits.push_back(e);
        return true;
    });
    if (edits.edits.empty())
        return 0;
    return WriteRewrite(a, edits, a.pReplace, ReplaceLengthOf(a), RewriteRecordsOn(a, true), bound);
}

/// The counting rewriters: the occurrences of the whole line, found with the kernels.
template <bool TIgnoreCase>
int32_t FastReplaceInLine(const CLineArgs& a, const char16_t* upper)
{
    const int64_t len = a.nLen;
    const int32_t n = a.nFindLen;
    if (!ValidLine(a) || n <= 0 || !a.pFind || len < n)
        return 0;
    const char16_t* t = a.pText;
    const char16_t* end = t + len;
    CLineEdits& edits = ThreadLineEdits();
    edits.Clear();
    for (const char16_t* p = t;;) {
        const char16_t* q = TIgnoreCase ? wmemstr_ic(p, end, a.pFind, n, upper) : wmemstr(p, end, a.pFind, n);
        if (!q)
            break;
        CLineEdit e;
        e.start = q - t;
        e.end = e.start + n;
        e.bNoText = !TIgnoreCase || EqualsFind(a, e.start, e.end);
        edits.edits.push_back(e);
        p = q + n;
    }
    if (edits.edits.empty())
        return 0;
    bool records = RewriteRecordsOn(a, false);
    const int64_t count = int64_t(edits.edits.size());
    // Lengthy undo is given up before a lengthening line takes the list past its mark.
    if (records && ReplaceLengthOf(a) > n && g_HostSettings.m_bDiscardLengthyUndo &&
        int64_t(a.pHistory->Size()) + count > ReplaceTuningOf(a.pDoc).m_nLengthyUndoRecords) {
        GiveUpReplaceUndo(a.pDoc, a.pHistory);
        records = false;
    }
    CBoundCell noBound(nullptr, len);
    return WriteRewrite(a, edits, a.pReplace, ReplaceLengthOf(a), records, noBound);
}

}  // namespace

int32_t ReplaceInLineIgnoreCase(const CLineArgs& a)
{
    return ReplaceInLinePlain<CCaseIgnore>(a);
}

int32_t ReplaceInLineMatchCase(const CLineArgs& a)
{
    return ReplaceInLinePlain<CCaseExact>(a);
}

int32_t FastReplaceInLineMatchCase(const CLineArgs& a)
{
    return FastReplaceInLine<false>(a, nullptr);
}

int32_t FastReplaceInLineIgnoreCase(const CLineArgs& a, const char16_t* findUpper)
{
    if (a.nFindLen <= 0 || !a.pFind)
        return 0;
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
    if (!a.pNumRange || !ValidLine(a) || a.nStart > a.nLen)
        return 0;
    CBoundCell bound(a.pBound, a.nLen);
    CLineEdits& edits = ThreadLineEdits();
    edits.Clear();
    std::u16string built;
    bool failed = false;
    ForEachNumMatch(a, [&](int64_t s, int64_t e, ov_date_time* date) {
        if (!BuildNumReplacement(a, s, e, date, built)) {
            failed = true;
            return false;
        }
        CLineEdit edit;
        edit.start = s;
        edit.end = e;
        edit.textAt = int64_t(edits.texts.size());
        edit.textLen = int64_t(built.size());
        edit.bNoText = EqualsFind(a, s, e);
        edit.bBreak = HoldsLineBreak(built);
        edits.texts += built;
        edits.edits.push_back(edit);
        return true;
    });
    // A replacement that cannot be built fails the line before anything is written.
    if (failed)
        return -1;
    if (edits.edits.empty())
        return 0;
    const int32_t count = WriteRewrite(a, edits, nullptr, 0, RewriteRecordsOn(a, false), bound);
    if (count > 0 && a.pLineBreak)
        *a.pLineBreak = edits.edits.back().bBreak ? 1 : 0;
    return count;
}

int32_t ReplaceInLineFuzzy(const CLineArgs& a)
{
    if (!ValidLine(a) || a.nStart > a.nLen)
        return 0;
    CBoundCell bound(a.pBound, a.nLen);
    CFuzzyLine line;
    if (!line.Prepare(a))
        return 0;
    CLineEdits& edits = ThreadLineEdits();
    edits.Clear();
    line.ForEach([&](int64_t s, int64_t n, int64_t) {
        CLineEdit e;
        e.start = s;
        e.end = s + n;
        edits.edits.push_back(e);
        return true;
    });
    if (edits.edits.empty())
        return 0;
    return WriteRewrite(a, edits, a.pReplace, ReplaceLengthOf(a), RewriteRecordsOn(a, true), bound);
}

int32_t ReplaceInLineMatcher(const CLineArgs& a)
{
    CRegExpReplaceData* ctx = a.pCtx;
    if (!ValidLine(a) || a.nStart > a.nLen)
        return 0;
    if (!ctx || !a.pOut || !a.pLineLen)
        return -1;
    CBoundCell bound(a.pBound, a.nLen);
    const char16_t* text = a.pText ? a.pText : NULL_STR;
    const char16_t* search = text;
    if ((a.nFlags & FindLowerCaseText) && a.pLower) {
        CLineBuf& lower = *a.pLower;
        if (int64_t(lower.m_n) < a.nLen + 64)
            lower.GetBuf(int(a.nLen + 64));
        MakeLowerFast(text, lower.m_p, long(a.nLen));
        lower.m_p[a.nLen] = 0;
        search = lower.m_p;
    }
    ctx->m_pLineBuf = a.pOut;
    ctx->m_pLineLen = a.pLineLen;
    ctx->m_pHistory = a.pHistory;
    const bool records = RewriteRecordsOn(a, false);
    const unsigned options = a.pDoc && a.pDoc->m_nCsvMode != 0 ? 7 : 3;
    const int32_t count = RegExpRewriteLineIn(*ctx, text, search, a.nLen, a.nLine, 0, int32_t(a.nLen),
                                              int(LineRevisionOf(a)), records, options);
    if (count <= 0)
        return count;
    if (a.pLineBreak)
        *a.pLineBreak = ctx->m_bReplaceHasLF;
    bound.Keep(*a.pLineLen);
    return count;
}
