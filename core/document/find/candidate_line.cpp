// The candidate-line pre-scan: blocks of lines tested on a thread team of the worker pool;
// each block keeps its first passing line and lowers the shared best block, and blocks
// above the best one give up early.

#include "core/document/find/candidate_line.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/search/find_string.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

namespace ov::find_detail {

namespace {

constexpr int MaxMembers = 1024;
constexpr int64_t ChunkDivisor = 16;
/// Units of a lowering buffer beyond the longest lowered line.
constexpr int64_t LowerSlack = 32;

/// The per-call state shared by the members; made on the calling thread before any member
/// starts. Each block's entry is written only by the member that scans the block and read
/// only after the team has finished.
template <bool Forward, ECandidateKind TKind>
struct CBlockScan {
    CDocCore& doc;
    const CCandidateRequest& r;
    int64_t blockLines;
    int64_t checkEvery;
    int64_t longest;
    int64_t* results;
    std::atomic<uint64_t>& best;
    char16_t* const* lowerBuffers;

    void operator()(uint64_t h, int member) const
    {
        if (best.load() < h)
            return;
        const int64_t offset = static_cast<int64_t>(h) * blockLines;
        const int64_t from = Forward ? r.first + offset : r.last - offset;
        const int64_t to = Forward ? std::min(from + blockLines - 1, r.last) : std::max(from - blockLines + 1, r.first);
        char16_t* buffer = r.lower ? lowerBuffers[member] : nullptr;
        for (int64_t line = from;; line += Forward ? 1 : -1) {
            if (line % checkEvery == 0 && best.load() < h)
                return;
            if (IsCandidate(line, buffer)) {
                results[h] = line;
                uint64_t seen = best.load();
                while (h < seen && !best.compare_exchange_weak(seen, h)) {
                }
                return;
            }
            if (line == to)
                return;
        }
    }

    /// True when the line may hold a match: it passes the kind's test, or it cannot be
    /// tested here (too long to lower, or no scratch for this member).
    bool IsCandidate(int64_t line, char16_t* buffer) const
    {
        const CStrLine* rec = doc.RecordAt(line);
        const int64_t len = rec->GetLength();
        const char16_t* text = rec->GetText();
        if constexpr (TKind != ECandidateKind::Regex) {
            if (len < r.n)
                return false;
        }
        if (!text)
            text = u"";
        if (r.lower && len > 0) {
            if (len > longest || !buffer)
                return true;
            MakeLowerFast(text, buffer, static_cast<long>(len));
            text = buffer;
        }
        if constexpr (TKind == ECandidateKind::Case)
            return wmemstr(text, text + len, r.find, static_cast<int>(r.n)) != nullptr;
        else if constexpr (TKind == ECandidateKind::NoCase)
            return wmemstr_ic(text, text + len, r.find, static_cast<int>(r.n), r.alt) != nullptr;
        else
            return true;
    }
};

/// Frees the per-member lowering buffers.
struct CLowerBuffers {
    explicit CLowerBuffers(int members) : count(members), slots(new (std::nothrow) char16_t*[members]()) {}
    ~CLowerBuffers()
    {
        if (slots)
            for (int m = 0; m < count; ++m)
                delete[] slots[m];
    }
    CLowerBuffers(const CLowerBuffers&) = delete;
    CLowerBuffers& operator=(const CLowerBuffers&) = delete;
    int count;
    std::unique_ptr<char16_t*[]> slots;
};

}  // namespace

int CandidateMembers(const CFindTuning& tuning)
{
    int members = tuning.m_nCandidateMembers;
    if (members <= 0)
        members = std::min(ov::HardwareThreadCount(), g_nMaxThread);
    return std::clamp(members, 1, MaxMembers);
}

template <ECandidateStorage TStorage, bool Forward, ECandidateKind TKind>
int64_t FindCandidateLine(CDocCore& doc, const CCandidateRequest& r)
{
    static_assert(TStorage != ECandidateStorage::File, "the temporary line file needs its own block scan");
    if (r.last < r.first)
        return -1;
    if constexpr (TKind == ECandidateKind::Regex) {
        if constexpr (!RegexCandidateReady)
            return -2;
    }
    if (TKind != ECandidateKind::Regex && r.n <= 0)
        return Forward ? r.first : r.last;
    const CFindTuning& tuning = doc.m_findTuning;
    const int64_t blockLines = std::max<int64_t>(1, tuning.m_nCandidateBlock);
    const int64_t checkEvery = std::max<int64_t>(1, tuning.m_nCandidateCheck);
    const int64_t longest = std::max<int64_t>(0, tuning.m_nCandidateLongest);
    const uint64_t blocks = static_cast<uint64_t>((r.last - r.first) / blockLines) + 1;
    const int members = CandidateMembers(tuning);

    // Everything the members use is allocated here, never on a member: a failed
    // allocation makes lines candidates (the answer stays right), never a stop.
    std::unique_ptr<int64_t[]> results(new (std::nothrow) int64_t[blocks]);
    if (!results)
        return Forward ? r.first : r.last;
    std::fill(results.get(), results.get() + blocks, int64_t(-1));
    CLowerBuffers lower(r.lower ? members : 0);
    if (r.lower && lower.slots) {
        for (int m = 0; m < members; ++m) {
            if (tuning.m_pfnCandidateAllocFails && tuning.m_pfnCandidateAllocFails(m))
                continue;
            lower.slots[m] = new (std::nothrow) char16_t[static_cast<size_t>(longest + LowerSlack)]();
        }
    }
    static char16_t* const NoBuffers[MaxMembers] = {};
    std::atomic<uint64_t> best{blocks};
    CBlockScan<Forward, TKind> scan{doc,    r,       blockLines, checkEvery, longest,
                                    results.get(), best, lower.slots ? lower.slots.get() : NoBuffers};
    const uint64_t chunk = std::max<uint64_t>(1, blocks / (static_cast<uint64_t>(members) * ChunkDivisor));
    ParallelSortDetail::ParallelForThread<uint64_t>(blocks, chunk, scan, members);
    const uint64_t found = best.load();
    return found < blocks ? results[found] : -1;
}

#define OV_CANDIDATE_INSTANCE(S, F, K) template int64_t FindCandidateLine<S, F, K>(CDocCore&, const CCandidateRequest&);
#define OV_CANDIDATE_KINDS(S, F)                                                                                      \
    OV_CANDIDATE_INSTANCE(S, F, ECandidateKind::NoCase)                                                                \
    OV_CANDIDATE_INSTANCE(S, F, ECandidateKind::Case)                                                                  \
    OV_CANDIDATE_INSTANCE(S, F, ECandidateKind::Regex)
OV_CANDIDATE_KINDS(ECandidateStorage::Mem, true)
OV_CANDIDATE_KINDS(ECandidateStorage::Mem, false)
OV_CANDIDATE_KINDS(ECandidateStorage::InPlace, true)
OV_CANDIDATE_KINDS(ECandidateStorage::InPlace, false)
#undef OV_CANDIDATE_KINDS
#undef OV_CANDIDATE_INSTANCE

namespace {

using S = ECandidateStorage;
using K = ECandidateKind;

/// [storage: Mem, InPlace][direction: backward, forward][kind].
constexpr PFN_CANDIDATE Instances[2][2][3] = {
    {{&FindCandidateLine<S::Mem, false, K::NoCase>, &FindCandidateLine<S::Mem, false, K::Case>,
      &FindCandidateLine<S::Mem, false, K::Regex>},
     {&FindCandidateLine<S::Mem, true, K::NoCase>, &FindCandidateLine<S::Mem, true, K::Case>,
      &FindCandidateLine<S::Mem, true, K::Regex>}},
    {{&FindCandidateLine<S::InPlace, false, K::NoCase>, &FindCandidateLine<S::InPlace, false, K::Case>,
      &FindCandidateLine<S::InPlace, false, K::Regex>},
     {&FindCandidateLine<S::InPlace, true, K::NoCase>, &FindCandidateLine<S::InPlace, true, K::Case>,
      &FindCandidateLine<S::InPlace, true, K::Regex>}},
};

}  // namespace

PFN_CANDIDATE CandidateLineInstance(ECandidateStorage storage, bool forward, ECandidateKind kind)
{
    int s;
    switch (storage) {
    case ECandidateStorage::Mem: s = 0; break;
    case ECandidateStorage::InPlace: s = 1; break;
    default: return nullptr;
    }
    return Instances[s][forward ? 1 : 0][static_cast<int>(kind)];
}

}  // namespace ov::find_detail

int64_t CDocCore::FindCandidateLine(int64_t first, int64_t last, const char16_t* find, int64_t n, const char16_t* alt,
                                    uint64_t flags, bool forward)
{
    using namespace ov::find_detail;
    CCandidateRequest request;
    request.first = first;
    request.last = last;
    request.find = find;
    request.n = n;
    request.alt = alt;
    request.flags = flags;
    const ECandidateKind kind = (flags & FindFlag::RegExp) ? ECandidateKind::Regex
                                : alt                      ? ECandidateKind::NoCase
                                                           : ECandidateKind::Case;
    return CandidateLineInstance(ECandidateStorage::Mem, forward, kind)(*this, request);
}
