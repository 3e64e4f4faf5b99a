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

// A part is checked as up to this many pieces cut at line ends, each of at least
// MinPieceBytes, so that on a loaded machine the threads that start late or run slowly
// take fewer of them; the pieces' results are folded back into the part's.
constexpr int PiecesPerPart = 8;
constexpr long MinPieceBytes = 0x400000;

// One result folded after another, in text order: a NUL anywhere makes the text binary;
// mixed kinds or a line over the limit make it invalid; no break changes nothing.
void Fold(unsigned char& kind, int64_t& total, unsigned char rKind, int64_t rCount)
{
    if (kind == NL_NULL)
        return;
    if (rKind == NL_NULL) {
        kind = NL_NULL, total = 0;
    } else if (kind == NL_INVALID) {
        return;
    } else if (rKind == NL_NONE || kind == NL_NONE || kind == rKind) {
        if (rKind != NL_NONE)
            kind = rKind;
        total += rCount;
    } else {
        kind = NL_INVALID, total = 0;
    }
}

// True when the line that runs from the last break of [first, last) to last is longer than
// limit: the check of the whole part measures it at the break that ends it, which begins
// the next piece.
bool TrailingLineTooLong(const char* first, const char* last, long limit)
{
    if (last - first <= limit)
        return false;
    return !memrchr2X(last - limit - 1, '\r', '\n', (unsigned long)(limit + 1));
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
    // The pieces of every part, in text order; a part of one piece is checked as before.
    std::vector<CThreadFile> pieces;
    std::vector<size_t> firstPiece(split.size() + 1, 0);
    auto splitPieces = [&] {
        for (size_t i = 0; i < split.size(); ++i) {
            firstPiece[i] = pieces.size();
            const long bytes = long(split[i].pEnd - split[i].pStart);
            const int n = split.size() < 2 ? 1 : int(std::min<long>(PiecesPerPart, bytes / MinPieceBytes));
            SplitParts(split[i].pStart, split[i].pEnd, std::max(n, 1), pieces);
        }
        firstPiece[split.size()] = pieces.size();
    };
    if (!ov::GuardedMapAccess(splitPieces)) {
        faulted = true;
        return {NL_NULL, 0};
    }
    // Each piece writes only its own result; the caller's vector is filled afterwards on
    // this thread.
    std::vector<CCrLfPart> pieceResults(pieces.size());
    std::vector<uint8_t> trailingTooLong(pieces.size(), 0);
    std::vector<uint8_t> lastOfPart(pieces.size(), 0);
    for (size_t i = 0; i < split.size(); ++i)
        lastOfPart[firstPiece[i + 1] - 1] = 1;
    std::atomic<bool> partFaulted{false};
    auto checkOne = [&](int64_t i) {
        const CThreadFile& piece = pieces[size_t(i)];
        CCrLfPart r{};
        bool tooLong = false;
        auto check = [&] {
            r = checkPart(piece.pStart, piece.pEnd, maxLineLen);
            // The last line of a part is measured by the caller, as before.
            tooLong = !lastOfPart[size_t(i)] && (r.m_nKind <= NL_LF || r.m_nKind == NL_NONE) &&
                      TrailingLineTooLong(piece.pStart, piece.pEnd, maxLineLen);
        };
        if (ov::GuardedMapAccess(check)) {
            pieceResults[size_t(i)] = r;
            trailingTooLong[size_t(i)] = tooLong;
        } else {
            pieceResults[size_t(i)] = {NL_NULL, 0, false};
            partFaulted.store(true, std::memory_order_relaxed);
        }
    };
    const int64_t count = int64_t(pieces.size());
    if (count == 1) {
        checkOne(0);
    } else {
        const int64_t block = std::max<int64_t>(1, count / (16 * int64_t(ParallelSortDetail::TeamThreads())));
        ParallelSortDetail::ParallelFor<int64_t>(count, block, checkOne);
    }
    faulted = partFaulted.load(std::memory_order_relaxed);
    // The parts' results: their pieces folded in order.
    std::vector<CCrLfPart> results(split.size());
    for (size_t i = 0; i < split.size(); ++i) {
        if (firstPiece[i + 1] - firstPiece[i] == 1) {
            results[i] = pieceResults[firstPiece[i]];
            continue;
        }
        unsigned char kind = NL_NONE;
        int64_t lines = 0;
        bool ascii = true;
        for (size_t j = firstPiece[i]; j < firstPiece[i + 1]; ++j) {
            const CCrLfPart& r = pieceResults[j];
            Fold(kind, lines, r.m_nKind, r.m_nKind == NL_INVALID ? 0 : r.m_nCount);
            ascii = ascii && r.m_bAscii && r.m_nKind <= NL_LF;
            if (trailingTooLong[j])
                Fold(kind, lines, NL_INVALID, 0);
        }
        results[i] = {kind, kind <= NL_LF ? lines : 0, kind <= NL_LF && ascii};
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
