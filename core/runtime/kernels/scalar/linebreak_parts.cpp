// The part split and merge of CheckNullCrLfTypeA, shared by the scalar and vector kernels
// (each passes its own per-part check).

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include "core/runtime/psort/parallel_for.h"

#include <algorithm>

namespace ov::scalar {
namespace {

// Splits [first, last) into at most nParts parts of about length / nParts bytes. Every part
// after the first begins with a break, and a CR LF pair is never cut.
void SplitParts(const char* first, const char* last, int nParts, std::vector<CThreadFile>& out)
{
    const long c = nParts >= 2 ? (last - first) / nParts : 0;
    const char* s = first;
    if (c > 15 && nParts >= 2) {
        for (int i = 0; i < nParts - 1; ++i) {
            const char* p = s + c;
            if (p >= last)
                break;
            const char* q = NextCrLfA(p, last);
            if (!q)
                break;
            if (*q == '\n' && q[-1] == '\r')
                --q;
            out.push_back({s, q, 0, false});
            s = q;
        }
    }
    out.push_back({s, last, 0, false});
}

int32_t PartLines(int64_t count)
{
    return count >= 0 && count < (int64_t(1) << 31) ? int32_t(count) : 0;
}

} // namespace

CCrLfType CheckNullCrLfTypeAWith(const char* first, const char* last, long maxLineLen,
                                 std::vector<CThreadFile>* parts, int nParts, PfnCheckPartA checkPart)
{
    parts->clear();
    if (first >= last)
        return {NL_NONE, 0};
    std::vector<CThreadFile> split;
    SplitParts(first, last, nParts, split);
    // Each part writes only its own result; the caller's vector is filled afterwards on
    // this thread.
    std::vector<CCrLfPart> results(split.size());
    const int64_t count = int64_t(split.size());
    if (count == 1) {
        results[0] = checkPart(first, last, maxLineLen);
    } else {
        const int64_t block = std::max<int64_t>(1, count / (16 * int64_t(ParallelSortDetail::TeamThreads())));
        ParallelSortDetail::ParallelFor<int64_t>(count, block, [&](int64_t i) {
            results[size_t(i)] = checkPart(split[size_t(i)].pStart, split[size_t(i)].pEnd, maxLineLen);
        });
    }

    unsigned char kind = NL_NONE;
    int64_t total = 0;
    for (size_t i = 0; i < split.size(); ++i) {
        const CCrLfPart& r = results[i];
        parts->push_back({split[i].pStart, split[i].pEnd, PartLines(r.m_nCount), r.m_bAscii});
        if (kind == NL_NULL)
            continue;
        if (r.m_nKind == NL_NULL) {
            kind = NL_NULL, total = 0;  // a NUL anywhere makes the text binary
        } else if (kind == NL_INVALID) {
            continue;
        } else if (r.m_nKind == NL_NONE || kind == NL_NONE || kind == r.m_nKind) {
            if (r.m_nKind != NL_NONE)
                kind = r.m_nKind;
            total += r.m_nCount;
        } else {
            kind = NL_INVALID, total = 0;
        }
    }
    return {kind, total};
}

} // namespace ov::scalar
