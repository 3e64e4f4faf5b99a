// The part split and merge of CheckNullCrLfTypeA, shared by the scalar and vector kernels
// (each passes its own per-part check).

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>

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

// Splits, checks and merges; the vectors it owns are gone when it returns, so a map fault
// can be raised afterwards without leaking them.
CCrLfType CheckAndMerge(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts,
                        int nParts, PfnCheckPartA checkPart, bool& faulted)
{
    // Every read of the text runs under a map-fault guard, so a fault never jumps over the
    // vectors owned here; a faulting part counts as unreadable (NUL) and the caller raises
    // the fault again on this thread.
    std::vector<CThreadFile> split;
    auto splitText = [&] { SplitParts(first, last, nParts, split); };
    if (!ov::GuardedMapAccess(splitText)) {
        faulted = true;
        return {NL_NULL, 0};
    }
    // Each part writes only its own result; the caller's vector is filled afterwards on
    // this thread.
    std::vector<CCrLfPart> results(split.size());
    std::atomic<bool> partFaulted{false};
    auto checkOne = [&](int64_t i) {
        const CThreadFile& part = split[size_t(i)];
        CCrLfPart r{};
        auto check = [&] { r = checkPart(part.pStart, part.pEnd, maxLineLen); };
        if (ov::GuardedMapAccess(check)) {
            results[size_t(i)] = r;
        } else {
            results[size_t(i)] = {NL_NULL, 0, false, false};
            partFaulted.store(true, std::memory_order_relaxed);
        }
    };
    const int64_t count = int64_t(split.size());
    if (count == 1) {
        checkOne(0);
    } else {
        const int64_t block = std::max<int64_t>(1, count / (16 * int64_t(ParallelSortDetail::TeamThreads())));
        ParallelSortDetail::ParallelFor<int64_t>(count, block, checkOne);
    }
    faulted = partFaulted.load(std::memory_order_relaxed);

    unsigned char kind = NL_NONE;
    int64_t total = 0;
    for (size_t i = 0; i < split.size(); ++i) {
        const CCrLfPart& r = results[i];
        parts->push_back({split[i].pStart, split[i].pEnd, PartLines(r.m_nCount), r.m_bAscii, r.m_bUtf8});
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

} // namespace

CCrLfType CheckNullCrLfTypeAWith(const char* first, const char* last, long maxLineLen,
                                 std::vector<CThreadFile>* parts, int nParts, PfnCheckPartA checkPart)
{
    parts->clear();
    if (first >= last)
        return {NL_NONE, 0};
    bool faulted = false;
    const CCrLfType r = CheckAndMerge(first, last, maxLineLen, parts, nParts, checkPart, faulted);
    if (faulted)
        ov::RaiseMapFault();  // the caller's own guard sees the fault of a worker's part
    return r;
}

} // namespace ov::scalar
