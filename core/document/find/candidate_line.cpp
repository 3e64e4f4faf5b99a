// The candidate-line pre-scan: blocks of lines tested on a thread team of the worker pool;
// each block keeps its first passing line and lowers the shared best block, and blocks
// above the best one give up early.

#include "core/document/find/candidate_line.h"

#include "core/document/read/thread_buf.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/search/find_regex.h"
#include "core/search/find_string.h"
#include "core/search/regex_literal.h"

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
template <ECandidateStorage TStorage, bool Forward, ECandidateKind TKind>
struct CBlockScan {
    CDocCore& doc;
    const CCandidateRequest& r;
    int64_t blockLines;
    int64_t checkEvery;
    int64_t longest;
    int64_t* results;
    std::atomic<uint64_t>& best;
    char16_t* const* lowerBuffers;
    CRegex* const* regexes;
    /// Temporary-line-file storage: each member's read context and text buffer (null
    /// context: lines not held in memory are candidates).
    CThreadBuf* const* contexts;
    CLineBuf* lineBuffers;
    /// Raised once the request's stop said true (null: the call has no stop).
    std::atomic<bool>* stopped = nullptr;
    /// Per member, written and read only by that member: set once memory ran out while it
    /// tested a block (null: no member is ever spent, the plain kinds over memory lines).
    uint8_t* spent = nullptr;

    /// Tests block h. Memory running out while the member tests it (the engine's search, a
    /// read, a buffer's growth, a test hook) makes the block's first line in the search
    /// direction its candidate: the answer is never past a line that may hold a match, and
    /// nothing leaves the member. The member is spent then: its read context, line buffer
    /// and pattern may be half updated, so it never uses them again, and each later block
    /// it takes makes its first line the candidate.
    void operator()(uint64_t h, int member) const
    {
        const int64_t offset = static_cast<int64_t>(h) * blockLines;
        const int64_t from = Forward ? r.first + offset : r.last - offset;
        if (spent && spent[member]) {
            if (best.load() > h)
                Found(h, from);
            return;
        }
        auto scan = [&] { Scan(h, member, from); };
        if (!ov::CallCatchNoMemory(scan)) {
            if (spent)
                spent[member] = 1;
            Found(h, from);
        }
    }

    void Found(uint64_t h, int64_t line) const
    {
        results[h] = line;
        uint64_t seen = best.load();
        while (h < seen && !best.compare_exchange_weak(seen, h)) {
        }
    }

    void Scan(uint64_t h, int member, int64_t from) const
    {
        if (doc.m_findTuning.m_pfnCandidateBlockTaken)
            doc.m_findTuning.m_pfnCandidateBlockTaken(member);
        if (best.load() < h || Stopped(member))
            return;
        const int64_t to = Forward ? std::min(from + blockLines - 1, r.last) : std::max(from - blockLines + 1, r.first);
        char16_t* buffer = r.lower ? lowerBuffers[member] : nullptr;
        CRegex* regex = TKind == ECandidateKind::Regex ? regexes[member] : nullptr;
        CThreadBuf* context = TStorage == ECandidateStorage::File ? contexts[member] : nullptr;
        for (int64_t line = from;; line += Forward ? 1 : -1) {
            if (line % checkEvery == 0 && (best.load() < h || Stopped(member)))
                return;
            if (IsCandidateRecord(doc.RecordAt(line), buffer, regex, context, member)) {
                Found(h, line);
                return;
            }
            if (line == to)
                return;
        }
    }

    /// Whether the call is to stop: the calling thread (member 0) asks the request's stop
    /// and tells the others through the shared flag.
    bool Stopped(int member) const
    {
        if (!stopped)
            return false;
        if (stopped->load(std::memory_order_relaxed))
            return true;
        if (member == 0 && r.stop && r.stop(r.stopContext)) {
            stopped->store(true, std::memory_order_relaxed);
            return true;
        }
        return false;
    }

    /// True when the line of this record may hold a match: it passes the kind's test, or it
    /// cannot be tested here (too long to lower, or no scratch for this member).
    bool IsCandidateRecord(const CStrLine* rec, char16_t* buffer, CRegex* regex, CThreadBuf* context,
                           int member) const
    {
        int64_t len = rec->GetLength();
        const char16_t* text = rec->GetText();
        // Text not held in memory: read through the member's context, or (no context, or a
        // read that fails) a candidate, never passed over untested.
        if (!rec->m_pText && rec->m_cbStored != 0) {
            if (TStorage != ECandidateStorage::File || !context)
                return true;
            CStrPtrT<char16_t> out;
            // UTF-16 files through the wide reader, every other page through the byte one.
            const uint32_t page = doc.m_nFileCodePage;
            if (page == 65537 || page == 65538)
                rec->GetTextPtrCtx(&doc, out, lineBuffers[member], context);
            else
                rec->GetStrPtrBufCtx(&doc, out, lineBuffers[member], context);
            if (doc.m_findTuning.m_pfnCandidateLineRead)
                doc.m_findTuning.m_pfnCandidateLineRead(member);
            if (!out.m_p)
                return true;
            text = out.m_p;
            len = out.m_nLen;
        }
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
            return IsRegexCandidate(text, len, regex);
    }

    /// The literal first (a plain substring test), then one engine search over the line.
    bool IsRegexCandidate(const char16_t* text, int64_t len, CRegex* regex) const
    {
        if (r.prefilter && !r.prefilter->MayMatch(text, len))
            return false;
        // Without the member's own expression every line is one.
        if (!regex)
            return true;
        const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
        // A line the engine cannot search is one: the find itself says so there.
        bool tooLong = false;
        return FindRegexInString(regex, text, text + len, true, &ms, &me, &next, false, false, text, text + len,
                                 false, &tooLong) != 0 ||
               tooLong;
    }
};

/// The members' own compiled patterns (one search at a time per `CRegex`).
struct CMemberRegexes {
    explicit CMemberRegexes(int members) : count(members), slots(new (std::nothrow) CRegex*[members]()) {}
    ~CMemberRegexes()
    {
        if (slots)
            for (int m = 0; m < count; ++m)
                DeleteRegexHost(slots[m]);
    }
    CMemberRegexes(const CMemberRegexes&) = delete;
    CMemberRegexes& operator=(const CMemberRegexes&) = delete;
    int count;
    std::unique_ptr<CRegex*[]> slots;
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

/// The test hook of memory running out where member m's state is made.
void MemoryRunsOut(const CFindTuning& tuning, int m)
{
    if (tuning.m_pfnCandidateMemoryRunsOut && tuning.m_pfnCandidateMemoryRunsOut(m))
        ov::RaiseNoMemory();
}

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
    if (r.last < r.first)
        return -1;
    if (TKind != ECandidateKind::Regex && r.n <= 0)
        return Forward ? r.first : r.last;
    // A cancel already asked for is seen before anything is made.
    if (r.stop && r.stop(r.stopContext))
        return CandidateStopped;
    const CFindTuning& tuning = doc.m_findTuning;
    const int64_t blockLines = std::max<int64_t>(1, tuning.m_nCandidateBlock);
    const int64_t checkEvery = std::max<int64_t>(1, tuning.m_nCandidateCheck);
    const int64_t longest = std::max<int64_t>(0, tuning.m_nCandidateLongest);
    const uint64_t blocks = static_cast<uint64_t>((r.last - r.first) / blockLines) + 1;
    const int members = CandidateMembers(tuning);

    // Everything the members use is allocated here, never on a member: a failed
    // allocation (a null answer, or memory running out inside what is made) makes lines
    // candidates (the answer stays right), never a stop, and leaves nothing behind.
    std::unique_ptr<int64_t[]> results(new (std::nothrow) int64_t[blocks]);
    if (!results)
        return Forward ? r.first : r.last;
    std::fill(results.get(), results.get() + blocks, int64_t(-1));
    CLowerBuffers lower(r.lower ? members : 0);
    if (r.lower && lower.slots) {
        for (int m = 0; m < members; ++m) {
            if (tuning.m_pfnCandidateAllocFails && tuning.m_pfnCandidateAllocFails(m))
                continue;
            auto make = [&] {
                MemoryRunsOut(tuning, m);
                lower.slots[m] = new (std::nothrow) char16_t[static_cast<size_t>(longest + LowerSlack)]();
            };
            (void)ov::CallCatchNoMemory(make);
        }
    }
    // Each member searches with its own compiled pattern, made here; a pattern that does not
    // compile (or memory for it) switches the jump off.
    CMemberRegexes regexes(TKind == ECandidateKind::Regex ? members : 0);
    if constexpr (TKind == ECandidateKind::Regex) {
        if (!regexes.slots || !r.find)
            return -2;
        for (int m = 0; m < members; ++m) {
            if (tuning.m_pfnCandidateRegexFails && tuning.m_pfnCandidateRegexFails(m))
                return -2;
            auto make = [&] {
                MemoryRunsOut(tuning, m);
                regexes.slots[m] = NewRegexHost(r.flags, r.find, nullptr, false);
            };
            if (!ov::CallCatchNoMemory(make) || !regexes.slots[m])
                return -2;
        }
    }
    // Read contexts of the temporary-line-file storage, made here; a member without one
    // makes every line not held in memory a candidate.
    const int readers = TStorage == ECandidateStorage::File ? members : 0;
    std::unique_ptr<std::unique_ptr<CThreadBuf>[]> contexts(new (std::nothrow) std::unique_ptr<CThreadBuf>[readers]);
    std::unique_ptr<CThreadBuf*[]> contextSlots(new (std::nothrow) CThreadBuf*[readers]());
    std::unique_ptr<CLineBuf[]> lineBuffers(new (std::nothrow) CLineBuf[readers]);
    if (contexts && contextSlots && lineBuffers)
        for (int m = 0; m < readers; ++m) {
            if (tuning.m_pfnCandidateAllocFails && tuning.m_pfnCandidateAllocFails(m))
                continue;
            // The context's read window is allocated by its constructor, which raises the
            // escape when memory runs out: the member then has no context.
            auto make = [&] {
                MemoryRunsOut(tuning, m);
                contexts[m].reset(new (std::nothrow) CThreadBuf(&doc, false, false));
            };
            if (ov::CallCatchNoMemory(make))
                contextSlots[m] = contexts[m].get();
        }
    static CThreadBuf* const NoContexts[MaxMembers] = {};
    const bool haveContexts = contexts && contextSlots && lineBuffers;
    // Without the spent flags no member could be told to leave its state alone after a fault.
    std::unique_ptr<uint8_t[]> spent(new (std::nothrow) uint8_t[static_cast<size_t>(members)]());
    if (!spent)
        return Forward ? r.first : r.last;
    static char16_t* const NoBuffers[MaxMembers] = {};
    static CRegex* const NoRegexes[MaxMembers] = {};
    std::atomic<uint64_t> best{blocks};
    CBlockScan<TStorage, Forward, TKind> scan{doc,
                                              r,
                                              blockLines,
                                              checkEvery,
                                              longest,
                                              results.get(),
                                              best,
                                              lower.slots ? lower.slots.get() : NoBuffers,
                                              regexes.slots ? regexes.slots.get() : NoRegexes,
                                              haveContexts ? contextSlots.get() : NoContexts,
                                              haveContexts ? lineBuffers.get() : nullptr,
                                              nullptr,
                                              spent.get()};
    const uint64_t chunk = std::max<uint64_t>(1, blocks / (static_cast<uint64_t>(members) * ChunkDivisor));
    if (!r.stop) {
        ParallelSortDetail::ParallelForThread<uint64_t>(blocks, chunk, scan, members);
    } else {
        // The calling thread asks the stop between its lines and, once it has no block left,
        // while the others still test theirs.
        std::atomic<bool> stopped{false};
        scan.stopped = &stopped;
        auto wait = [&] { (void)scan.Stopped(0); };
        ParallelSortDetail::ParallelForThreadWaiting<uint64_t>(blocks, chunk, scan, 1, wait, members);
        if (stopped.load())
            return CandidateStopped;
    }
    const uint64_t found = best.load();
    return found < blocks ? results[found] : -1;
}

namespace {

template <ECandidateKind TKind>
void FlagLinesOfKind(CDocCore& doc, const CCandidateRequest& r, int64_t block, int members, uint8_t* flags)
{
    static char16_t* const NoBuffers[MaxMembers] = {};
    static CRegex* const NoRegexes[MaxMembers] = {};
    static CThreadBuf* const NoContexts[MaxMembers] = {};
    std::atomic<uint64_t> unused{0};
    // The plain kinds over memory lines: no lowering, regular expression or read context.
    const CBlockScan<ECandidateStorage::Mem, true, TKind> test{
        doc, r, block, 1, 0, nullptr, unused, NoBuffers, NoRegexes, NoContexts, nullptr, nullptr, nullptr};
    const int64_t count = r.last - r.first + 1;
    const int64_t blocks = (count + block - 1) / block;
    // The records of a chunk lie one after another: a block's lines are walked a chunk's run
    // at a time, the record found once for each run.
    const CStrLineArray& lines = doc.m_aLines;
    const int64_t perChunk = lines.m_nLinesPerChunk;
    const uint32_t recordBytes = lines.RecordBytes();
    auto body = [&](int64_t k, int member) {
        const int64_t from = r.first + k * block, to = std::min(r.last, from + block - 1);
        for (int64_t line = from; line <= to;) {
            const int64_t runEnd = perChunk > 0 ? std::min(to, (line / perChunk + 1) * perChunk - 1) : to;
            const char* rec = lines.RecordAt(line);
            for (; line <= runEnd; ++line, rec += recordBytes)
                flags[line - r.first] =
                    test.IsCandidateRecord(reinterpret_cast<const CStrLine*>(rec), nullptr, nullptr, nullptr, member)
                        ? 1
                        : 0;
        }
    };
    members = std::clamp(members, 1, MaxMembers);
    if (members >= 2 && blocks >= 2)
        ParallelSortDetail::ParallelForThread<int64_t>(blocks, 1, body, members);
    else
        for (int64_t k = 0; k < blocks; ++k)
            body(k, 0);
}

}  // namespace

void FlagCandidateLines(CDocCore& doc, const CCandidateRequest& r, int64_t block, int members, uint8_t* flags)
{
    if (r.last < r.first)
        return;
    // Only the plain kinds are offered; anything else leaves every line to the search.
    if (r.lower || (r.flags & ovFindReplaceRegExp) || r.n <= 0) {
        std::fill(flags, flags + (r.last - r.first + 1), uint8_t(1));
        return;
    }
    block = std::max<int64_t>(1, block);
    if (r.alt)
        FlagLinesOfKind<ECandidateKind::NoCase>(doc, r, block, members, flags);
    else
        FlagLinesOfKind<ECandidateKind::Case>(doc, r, block, members, flags);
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
OV_CANDIDATE_KINDS(ECandidateStorage::File, true)
OV_CANDIDATE_KINDS(ECandidateStorage::File, false)
#undef OV_CANDIDATE_KINDS
#undef OV_CANDIDATE_INSTANCE

namespace {

using S = ECandidateStorage;
using K = ECandidateKind;

/// [storage: Mem, InPlace, File][direction: backward, forward][kind].
constexpr PFN_CANDIDATE Instances[3][2][3] = {
    {{&FindCandidateLine<S::Mem, false, K::NoCase>, &FindCandidateLine<S::Mem, false, K::Case>,
      &FindCandidateLine<S::Mem, false, K::Regex>},
     {&FindCandidateLine<S::Mem, true, K::NoCase>, &FindCandidateLine<S::Mem, true, K::Case>,
      &FindCandidateLine<S::Mem, true, K::Regex>}},
    {{&FindCandidateLine<S::InPlace, false, K::NoCase>, &FindCandidateLine<S::InPlace, false, K::Case>,
      &FindCandidateLine<S::InPlace, false, K::Regex>},
     {&FindCandidateLine<S::InPlace, true, K::NoCase>, &FindCandidateLine<S::InPlace, true, K::Case>,
      &FindCandidateLine<S::InPlace, true, K::Regex>}},
    {{&FindCandidateLine<S::File, false, K::NoCase>, &FindCandidateLine<S::File, false, K::Case>,
      &FindCandidateLine<S::File, false, K::Regex>},
     {&FindCandidateLine<S::File, true, K::NoCase>, &FindCandidateLine<S::File, true, K::Case>,
      &FindCandidateLine<S::File, true, K::Regex>}},
};

}  // namespace

PFN_CANDIDATE CandidateLineInstance(ECandidateStorage storage, bool forward, ECandidateKind kind)
{
    int s;
    switch (storage) {
    case ECandidateStorage::Mem: s = 0; break;
    case ECandidateStorage::InPlace: s = 1; break;
    case ECandidateStorage::File: s = 2; break;
    default: return nullptr;
    }
    return Instances[s][forward ? 1 : 0][static_cast<int>(kind)];
}

}  // namespace ov::find_detail

int64_t CDocCore::FindCandidateLine(int64_t first, int64_t last, const char16_t* find, int64_t n, const char16_t* alt,
                                    uint64_t flags, bool forward, bool (*stop)(void*), void* stopContext)
{
    using namespace ov::find_detail;
    CCandidateRequest request;
    request.stop = stop;
    request.stopContext = stopContext;
    request.first = first;
    request.last = last;
    request.find = find;
    request.n = n;
    request.alt = alt;
    request.flags = flags;
    const ECandidateKind kind = (flags & ovFindReplaceRegExp) ? ECandidateKind::Regex
                                : alt                      ? ECandidateKind::NoCase
                                                           : ECandidateKind::Case;
    // The regular-expression loops test lines as they search them: lowered under the
    // lower-case text flag, with the pattern's required literal in the same form.
    // Memory running out as the literal test is made sends every line to the engine.
    ov::CRegexPrefilter literal;
    if (kind == ECandidateKind::Regex) {
        request.lower = (flags & FindLowerCaseText) != 0;
        auto make = [&] {
            if (m_findTuning.m_bRegexPrefilter)
                literal = ov::CRegexPrefilter(find ? find : u"", flags);
        };
        request.prefilter = ov::CallCatchNoMemory(make) ? &literal : nullptr;
    }
    // Lines kept in the temporary line file or read in place are read by each member.
    const ECandidateStorage storage =
        UsesTempFile() || ReadsLinesInPlace() ? ECandidateStorage::File : ECandidateStorage::Mem;
    return CandidateLineInstance(storage, forward, kind)(*this, request);
}
