// The whole-line matchers: one algorithm for both case policies of the plain modes, the
// number-range and the fuzzy matchers over their walks.

#include "core/document/replace/line/line_find.h"

#include "core/document/replace/line/detail/line_match.h"
#include "core/search/find_flags.h"
#include "core/search/num_range_match.h"

#include <string>

using namespace ov::line_detail;

namespace {

void WriteMatchCells(const CLineArgs& a, int64_t start, int64_t end)
{
    if (a.pMatchStart)
        *a.pMatchStart = int32_t(start);
    if (a.pMatchEnd)
        *a.pMatchEnd = int32_t(end);
}

/// The line's text, an empty one for a null text.
const char16_t* TextOf(const CLineArgs& a)
{
    return a.pText ? a.pText : u"";
}

template <class TCase>
int32_t FindInLinePlain(const CLineArgs& a)
{
    const int64_t len = a.nLen;
    const int64_t n = a.nFindLen;
    const int64_t s = a.nStart;
    if (!ValidLine(a) || s > len || n < 0 || len < n || len - s < n || (n > 0 && !a.pFind))
        return 0;
    const bool forward = (a.nFlags & ovFindNext) != 0;
    const char16_t* t = TextOf(a);
    int64_t p = -1;
    if (n == 0) {
        p = forward ? s : len;
    } else {
        TCase policy;
        policy.Prepare(a.pFind, int32_t(n));
        const bool word = (a.nFlags & ovFindReplaceOnlyWord) != 0;
        if (forward)
            ForEachPlainMatch(t, len, s, policy, n, word, [&](int64_t q) {
                p = q;
                return false;
            });
        else
            p = LastPlainMatch(t, len, s, policy, n, word);
    }
    if (p < 0)
        return 0;
    CMatchRecorder recorder(a);
    recorder.Record(p, p + n);
    WriteMatchCells(a, p, p + n);
    return 1;
}

template <class TCase>
int32_t FindAllInLinePlain(const CLineArgs& a)
{
    const int64_t len = a.nLen;
    const int64_t n = a.nFindLen;
    const int64_t s = a.nStart;
    // An empty find text would match at one place for ever.
    if (!ValidLine(a) || n <= 0 || !a.pFind || s > len || len < n || len - s < n)
        return 0;
    TCase policy;
    policy.Prepare(a.pFind, int32_t(n));
    CMatchRecorder recorder(a);
    const bool word = (a.nFlags & ovFindReplaceOnlyWord) != 0;
    return int32_t(ForEachPlainMatch(a.pText, len, s, policy, n, word, [&](int64_t p) {
        recorder.Record(p, p + n);
        return true;
    }));
}

/// Records a number match: with replacement records the built replacement; false when it
/// cannot be built.
bool RecordNumMatch(const CLineArgs& a, CMatchRecorder& recorder, std::u16string& built, int64_t s, int64_t e,
                    ov_date_time* date)
{
    if (!recorder.WantsInfos()) {
        recorder.Record(s, e);
        return true;
    }
    if (!BuildNumReplacement(a, s, e, date, built))
        return false;
    recorder.Record(s, e, built.data(), int64_t(built.size()));
    return true;
}

}  // namespace

int32_t FindInLineIgnoreCase(const CLineArgs& a)
{
    return FindInLinePlain<CCaseIgnore>(a);
}

int32_t FindInLineMatchCase(const CLineArgs& a)
{
    return FindInLinePlain<CCaseExact>(a);
}

int32_t FindAllInLineIgnoreCase(const CLineArgs& a)
{
    return FindAllInLinePlain<CCaseIgnore>(a);
}

int32_t FindAllInLineMatchCase(const CLineArgs& a)
{
    return FindAllInLinePlain<CCaseExact>(a);
}

int32_t FindInLineNumRange(const CLineArgs& a)
{
    const int64_t len = a.nLen;
    if (!a.pNumRange || !ValidLine(a) || a.nStart > len)
        return 0;
    CBoundCell bound(a.pBound, len);
    const char16_t* t = TextOf(a);
    const CNumRange& range = *a.pNumRange;
    ov_date_time date{};
    const char16_t* match[2] = {nullptr, nullptr};
    const bool found = (a.nFlags & ovFindNext)
                           ? FindNumRangeInString(t + a.nStart, t, t + len, range, match, RangeDate(range, date))
                           : FindNumRangeInStringBackward(t + len, t, t + len, range, match, RangeDate(range, date));
    if (!found)
        return 0;
    const int64_t s = match[0] - t;
    const int64_t e = match[1] - t;
    CMatchRecorder recorder(a);
    std::u16string built;
    if (!RecordNumMatch(a, recorder, built, s, e, RangeDate(range, date)))
        return -1;
    WriteMatchCells(a, s, e);
    return 1;
}

int32_t FindAllInLineNumRange(const CLineArgs& a)
{
    if (!a.pNumRange || !ValidLine(a) || a.nStart > a.nLen)
        return 0;
    CBoundCell bound(a.pBound, a.nLen);
    CMatchRecorder recorder(a);
    std::u16string built;
    bool failed = false;
    const int64_t count = ForEachNumMatch(a, [&](int64_t s, int64_t e, ov_date_time* date) {
        failed = !RecordNumMatch(a, recorder, built, s, e, date);
        return !failed;
    });
    return failed ? -1 : int32_t(count);
}

int32_t FindInLineFuzzy(const CLineArgs& a)
{
    if (!ValidLine(a) || a.nStart > a.nLen)
        return 0;
    CBoundCell bound(a.pBound, a.nLen);
    CFuzzyLine line;
    if (!line.Prepare(a))
        return 0;
    int64_t start = -1, length = 0, end = 0;
    if (a.nFlags & ovFindNext) {
        line.ForEach([&](int64_t s, int64_t n, int64_t e) {
            start = s;
            length = n;
            end = e;
            return false;
        });
    } else if (!line.Last(start, length, end)) {
        start = -1;
    }
    if (start < 0)
        return 0;
    CMatchRecorder recorder(a);
    recorder.Record(start, start + length);
    WriteMatchCells(a, start, end);
    return 1;
}

int32_t FindAllInLineFuzzy(const CLineArgs& a)
{
    if (!ValidLine(a) || a.nStart > a.nLen)
        return 0;
    CBoundCell bound(a.pBound, a.nLen);
    CFuzzyLine line;
    if (!line.Prepare(a))
        return 0;
    CMatchRecorder recorder(a);
    return int32_t(line.ForEach([&](int64_t s, int64_t n, int64_t) {
        recorder.Record(s, s + n);
        return true;
    }));
}
