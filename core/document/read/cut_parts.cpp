// ScanNewLines: cuts the source file's current buffer into parts whose line-end counts are
// exact, for the parallel read; the byte cutter and the two UTF-16 cutters over the
// line-break kind checkers. A buffer it cannot cut is left to the sequential readers.

#include "core/document/doc_core.h"
#include "core/document/read/parallel_read.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_read_data.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

/// Highest last-line index a read may reach.
constexpr int64_t MostLastLine = 0xFFFFFFFFFD;
/// Longest line of the byte readers (their cut), in bytes.
constexpr uint64_t ByteMaxLine = 0x3FFFFFC;
/// Least bytes of a piece of a part (see CCutter::PiecesPerPart), and the most pieces of one part.
constexpr uint64_t DefaultPieceBytes = uint64_t(4) << 20;
constexpr uint64_t MostPiecesPerPart = 8;

/// The break units of a text: bytes, or UTF-16 units read in host order.
template <class TUnit>
struct CBreaks {
    TUnit cr;
    TUnit lf;
};

const char* FindLastBreak(const char* first, const char* last, CBreaks<char> b)
{
    return memrchr2X(first, b.cr, b.lf, (unsigned long)(last - first));
}

const char16_t* FindLastBreak(const char16_t* first, const char16_t* last, CBreaks<char16_t> b)
{
    return wmemrchr2X(first, b.cr, b.lf, (unsigned long)(last - first));
}

bool HasNul(const char* first, const char* last)
{
    return first < last && memchr_fast(first, '\0', (unsigned long)(last - first)) != nullptr;
}

bool HasNul(const char16_t* first, const char16_t* last)
{
    return first < last && wmemchr_fast(first, u'\0', (unsigned long)(last - first)) != nullptr;
}

/// The end of the last whole line of [first, last): on the last line end (the CR of a
/// CR LF), or one unit back when the last unit is a CR; null when there is no line end.
template <class TUnit>
const TUnit* LastLineEnd(const TUnit* first, const TUnit* last, CBreaks<TUnit> b)
{
    if (first >= last)
        return nullptr;
    if (last[-1] == b.cr)
        return last - 1;
    const TUnit* p = FindLastBreak(first, last, b);
    if (p && *p == b.lf && p > first && p[-1] == b.cr)
        --p;
    return p;
}

/// True when the last line of the part (after its last line end) is longer than limit.
template <class TUnit>
bool LastLineTooLong(const CThreadFile& part, uint64_t limit, CBreaks<TUnit> b)
{
    const auto* first = reinterpret_cast<const TUnit*>(part.pStart);
    const auto* last = reinterpret_cast<const TUnit*>(part.pEnd);
    if (uint64_t(last - first) <= limit)
        return false;
    return !FindLastBreak(last - limit - 1, last, b);
}

/// Parts of perPart consecutive pieces each (the last part may hold fewer): the span of its
/// pieces, their line-end count and whether all are ASCII, and all well-formed UTF-8.
void GroupPieces(const std::vector<CThreadFile>& pieces, int perPart, std::vector<CThreadFile>& parts)
{
    for (size_t k = 0; k < pieces.size(); k += size_t(perPart)) {
        const size_t end = std::min(pieces.size(), k + size_t(perPart));
        int64_t lines = 0;
        bool ascii = true, utf8 = true, tooLong = false;
        for (size_t i = k; i < end; ++i) {
            tooLong |= pieces[i].nLines < 0;
            lines += std::max(pieces[i].nLines, 0);
            ascii &= pieces[i].bAscii;
            utf8 &= pieces[i].bUtf8;
        }
        const int32_t count = tooLong ? -1 : lines < (int64_t(1) << 31) ? int32_t(lines) : 0;
        parts.push_back({pieces[k].pStart, pieces[end - 1].pEnd, count, ascii, utf8});
    }
}

/// Merges the kinds of parts checked one by one, as the byte checker merges its own.
CCrLfType MergeKinds(const std::vector<CCrLfType>& results)
{
    unsigned char kind = NL_NONE;
    int64_t total = 0;
    for (const CCrLfType& r : results) {
        if (r.m_nKind == NL_NULL)
            return {NL_NULL, 0};
        if (kind == NL_INVALID)
            continue;
        if (r.m_nKind == NL_INVALID || r.m_nCount < 0) {
            kind = NL_INVALID, total = 0;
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

/// The UTF-16 counters make one part: the cutter splits the text at line ends (a CR LF
/// never cut) and checks the pieces on the worker pool. Each piece after the first begins
/// with the line end it counts. faulted: a piece touched a vanished page of the map.
CCrLfType CountWide(const char16_t* first, const char16_t* last, long limit, int nParts, bool bigEndian,
                    std::vector<CThreadFile>& parts, bool& faulted)
{
    const auto check = bigEndian ? CheckNullCrLfTypeW_BE : CheckNullCrLfTypeW;
    const auto next = bigEndian ? NextCrLfW_BE : NextCrLfW;
    const char16_t lf = bigEndian ? char16_t(0x0A00) : char16_t(0x000A);
    const char16_t cr = bigEndian ? char16_t(0x0D00) : char16_t(0x000D);
    std::vector<const char16_t*> starts{first};
    const int64_t step = nParts >= 2 ? (last - first) / nParts : 0;
    for (int i = 1; i < nParts && step > 0; ++i) {
        const char16_t* from = starts.back() + step;
        if (from >= last)
            break;
        const char16_t* q = next(from, last);
        if (!q)
            break;
        if (*q == lf && q[-1] == cr)
            --q;
        if (q <= starts.back())
            continue;
        starts.push_back(q);
    }
    const size_t n = starts.size();
    std::vector<CCrLfType> results(n, CCrLfType{NL_NULL, 0});
    std::atomic<bool> anyFault{false};
    auto checkOne = [&](int64_t i) {
        const char16_t* s = starts[size_t(i)];
        const char16_t* e = size_t(i) + 1 < n ? starts[size_t(i) + 1] : last;
        std::vector<CThreadFile> one;
        one.reserve(1);
        CCrLfType r{NL_NULL, 0};
        auto run = [&] { r = check(s, e, limit, &one, 1); };
        if (ov::GuardedMapAccess(run))
            results[size_t(i)] = r;
        else
            anyFault.store(true, std::memory_order_relaxed);
    };
    ParallelSortDetail::ParallelFor<int64_t>(int64_t(n), 1, checkOne);
    faulted = anyFault.load();
    for (size_t i = 0; i < n; ++i) {
        const char16_t* e = i + 1 < n ? starts[i + 1] : last;
        const int64_t count = results[i].m_nCount;
        parts.push_back({reinterpret_cast<const char*>(starts[i]), reinterpret_cast<const char*>(e),
                         count >= 0 && count < (int64_t(1) << 31) ? int32_t(count) : -1, false});
    }
    return MergeKinds(results);
}

/// One cut of the current buffer.
class CCutter {
public:
    CCutter(CMyFile& file, CThreadReadData& data) : m_file(file), m_data(data) {}
    ov::HRESULT Run();

private:
    template <class TUnit>
    ov::HRESULT Cut(CBreaks<TUnit> b, uint64_t limit);
    int FreeThreads(uint64_t scanBytes);
    bool EndsRange() const;
    bool Continues() const { return m_data.m_nMaxPieces > 0; }
    void Give(int32_t threads);
    /// The parallel read counted the line end that opens a continuing buffer; a buffer
    /// left to the sequential readers has it taken and counted again by the driver.
    void GiveBackCarried(uint8_t kind, size_t unit)
    {
        m_data.m_nReadBytes.fetch_sub(uint64_t(kind == NL_CRLF ? 2 : 1) * unit);
    }
    void NoParts()
    {
        m_file.m_vThreadFile.clear();
        m_file.m_vThreadPieces.clear();
        m_file.m_nNumOfNL = -1;
    }
    /// Pieces each of nParts parts of a byte buffer is cut into: several once a piece still
    /// holds the tuning's least bytes, so a worker that finishes early takes over pieces of
    /// the others (on a machine whose processors are shared, workers run at unequal speeds).
    int PiecesPerPart(uint64_t bytes, int nParts) const
    {
        const CParallelReadTuning* t = m_data.m_pDoc ? m_data.m_pDoc->m_pParallelReadTuning : nullptr;
        const uint64_t least = t && t->m_nPieceBytes ? t->m_nPieceBytes : DefaultPieceBytes;
        if (nParts < 2)
            return 1;
        return int(std::clamp<uint64_t>(bytes / uint64_t(nParts) / least, 1, MostPiecesPerPart));
    }
    uint64_t PartBytes() const
    {
        const CParallelReadTuning* t = m_data.m_pDoc ? m_data.m_pDoc->m_pParallelReadTuning : nullptr;
        return t && t->m_nPartBytes ? t->m_nPartBytes : 262144;
    }
    int32_t MaxThreads() const
    {
        const CParallelReadTuning* t = m_data.m_pDoc ? m_data.m_pDoc->m_pParallelReadTuning : nullptr;
        return t && t->m_nThreads > 0 ? t->m_nThreads : g_nMaxThread;
    }

    CMyFile& m_file;
    CThreadReadData& m_data;
};

bool CCutter::EndsRange() const
{
    const CMyFile& f = m_file;
    return f.m_bWindowed ? f.m_pDataEnd == f.m_pViewData + (f.m_nRangeEnd - f.m_nRangeStart)
                         : f.m_nDataEnd == f.m_nRangeEnd;
}

void CCutter::Give(int32_t threads)
{
    g_nThreadsUsed.fetch_add(threads);
    m_file.m_nThreadsReserved += threads;
}

int CCutter::FreeThreads(uint64_t scanBytes)
{
    const uint64_t byBytes = scanBytes / PartBytes() + 1;
    const int32_t free = std::max<int32_t>(1, MaxThreads() - g_nThreadsUsed.load());
    return int(std::min<uint64_t>(byBytes, uint64_t(free)));
}

template <class TUnit>
ov::HRESULT CCutter::Cut(CBreaks<TUnit> b, uint64_t limit)
{
    CMyFile& f = m_file;
    const auto* first = reinterpret_cast<const TUnit*>(f.m_pRead);
    auto* last = reinterpret_cast<const TUnit*>(f.m_pRead + (f.m_pDataEnd - f.m_pRead) / ptrdiff_t(sizeof(TUnit)) *
                                                                ptrdiff_t(sizeof(TUnit)));
    f.m_vThreadFile.clear();
    f.m_vThreadPieces.clear();
    f.m_bNeedToAppendNL = 0;
    const bool endsRange = EndsRange();
    // A buffer left to the sequential readers keeps its end: the line end at the read
    // position and the rest of the data are theirs.
    const char* const dataEnd = f.m_pDataEnd;
    const uint64_t dataEndPos = f.m_nDataEnd, dataSize = f.m_nDataSize;
    auto keepEnd = [&] {
        f.m_pDataEnd = dataEnd;
        f.m_nDataEnd = dataEndPos;
        f.m_nDataSize = dataSize;
        NoParts();
    };
    if (!endsRange) {
        // The buffer keeps whole lines; the bytes from its last line end on (that line
        // end included) open the next buffer.
        if (const TUnit* end = LastLineEnd(first, last, b)) {
            const auto* newEnd = reinterpret_cast<const char*>(end);
            const uint64_t dropped = uint64_t(f.m_pDataEnd - newEnd);
            last = end;
            f.m_pDataEnd = newEnd;
            if (!f.m_bWindowed) {
                f.m_nDataEnd -= dropped;
                f.m_nDataSize -= dropped;
            }
        }
    }
    const int nParts = FreeThreads(uint64_t(last - first) * sizeof(TUnit));
    Give(nParts);
    f.m_vThreadFile.reserve(size_t(nParts));
    CCrLfType r;
    bool faulted = false;
    if constexpr (sizeof(TUnit) == 2) {
        r = CountWide(first, last, long(limit), nParts, f.m_bBigEndian != 0, f.m_vThreadFile, faulted);
    } else {
        // A UTF-8 text is tested for well-formed UTF-8 in the same pass as its line ends
        // are counted, so the parts need not read it from memory again for the test.
        const bool utf8 = (m_data.m_nCodePage & 0x1FFFF) == 65001;
        const auto count = f.m_bBinaryAscii ? CheckCrLfTypeA : utf8 ? CheckNullCrLfTypeUtf8A : CheckNullCrLfTypeA;
        const int perPart = PiecesPerPart(uint64_t(last - first), nParts);
        if (perPart > 1) {
            r = count(first, last, long(limit), &f.m_vThreadPieces, nParts * perPart);
            GroupPieces(f.m_vThreadPieces, perPart, f.m_vThreadFile);
        } else {
            r = count(first, last, long(limit), &f.m_vThreadFile, nParts);
        }
    }
    if (faulted)
        return ov::E_READ_FAULT;
    // A counter that made fewer parts than asked gives the threads it did not use back.
    const int32_t unused = nParts - int32_t(std::max<size_t>(f.m_vThreadFile.size(), 1));
    if (unused > 0)
        Give(-unused);
    uint8_t kind = r.m_nKind;
    if (kind == NL_NULL) {
        if (Continues() && !m_data.IsStopRequested())
            GiveBackCarried(f.m_nNLType, sizeof(TUnit));
        f.m_bContainNull = 1;
        f.m_nNLType = NL_NULL;
        keepEnd();
        return ov::S_OK;
    }
    f.m_bContainNull = 0;
    if (kind == NL_NONE || first == last) {
        f.m_vThreadFile.assign(1, CThreadFile{reinterpret_cast<const char*>(first),
                                              reinterpret_cast<const char*>(last), 0, false});
        kind = NL_NONE;
        r.m_nCount = 0;
    }
    if (kind <= NL_LF) {
        // The counter checks the lines that end inside a part; the line at a part's end is
        // checked here (for pieces: the line at each piece's end).
        for (const auto* list : {&f.m_vThreadFile, &f.m_vThreadPieces})
            for (const CThreadFile& part : *list)
                if (part.nLines < 0 || LastLineTooLong(part, limit, b))
                    kind = NL_INVALID;
    }
    const bool continues = Continues();
    const uint8_t previousKind = f.m_nNLType;
    if (continues && kind != previousKind)
        kind = NL_INVALID;
    f.m_nNLType = kind;
    if (m_data.IsStopRequested() || kind == NL_INVALID || kind == NL_FORCED || kind == NL_NONE) {
        keepEnd();
        if (continues && !m_data.IsStopRequested())
            GiveBackCarried(previousKind, sizeof(TUnit));
        if (kind == NL_NONE) {
            // One part of count 0: the buffer holds no line end.
            f.m_vThreadFile.assign(1, CThreadFile{f.m_pRead, f.m_pDataEnd, 0, false});
            f.m_nNumOfNL = (m_data.m_pArray ? m_data.m_pArray : &m_data.m_pDoc->m_aLines)->m_nCount;
        }
        return ov::S_OK;
    }
    const CStrLineArray* array = m_data.m_pArray ? m_data.m_pArray : &m_data.m_pDoc->m_aLines;
    int64_t lastLine = array->m_nCount + r.m_nCount;
    if (lastLine > MostLastLine) {
        keepEnd();
        return E_LINES_TOO_LARGE;
    }
    if (endsRange && (m_data.m_nLastLineOptions & 1) && first < last && last[-1] != b.cr && last[-1] != b.lf)
        f.m_bNeedToAppendNL = 1;
    if (continues) {
        // The first part begins with the line end carried from the previous buffer, which
        // closed that buffer's last line.
        for (auto* list : {&f.m_vThreadFile, &f.m_vThreadPieces}) {
            if (list->empty())
                continue;
            CThreadFile& head = list->front();
            head.pStart += (kind == NL_CRLF ? 2 : 1) * sizeof(TUnit);
            --head.nLines;
        }
        --lastLine;
    }
    f.m_nNumOfNL = lastLine;
    return ov::S_OK;
}

ov::HRESULT CCutter::Run()
{
    CMyFile& f = m_file;
    // The threads of the previous buffer go back before new ones are taken.
    if (f.m_nThreadsReserved) {
        g_nThreadsUsed.fetch_sub(f.m_nThreadsReserved);
        f.m_nThreadsReserved = 0;
    }
    if (f.m_bBinaryHex) {
        f.m_bContainNull = 0;
        NoParts();
        return ov::S_OK;
    }
    if (!f.m_pRead || !f.m_pDataEnd || f.m_pRead > f.m_pDataEnd) {
        NoParts();
        return ov::S_OK;
    }
    if (f.m_nRangeStart != 0 || f.m_nRangeEnd != f.m_nFileSize || m_data.m_nTextStore == 2) {
        // Only whole files are cut; the rest is only examined for NUL.
        NoParts();
        if (f.m_bUnicode)
            f.m_bContainNull = HasNul(reinterpret_cast<const char16_t*>(f.m_pRead),
                                      reinterpret_cast<const char16_t*>(f.m_pRead + (f.m_pDataEnd - f.m_pRead) / 2 * 2));
        else if (!f.m_bBinaryAscii)
            f.m_bContainNull = HasNul(f.m_pRead, f.m_pDataEnd);
        return ov::S_OK;
    }
    if (f.m_bUnicode) {
        uint64_t limit = std::max<uint64_t>(f.m_nMaxLineBytes / 2, 1);
        // A streamed buffer (a whole file larger than the memory budget) is read with the
        // readers' cap: no piece of a line fills the buffer, so a long line is cut 2 units
        // short of the buffer's size. The parts must cut it at the same place as the readers,
        // or a line would come out in other pieces than a read in one pass gives.
        if ((f.m_nStorage & ~2) != 1)
            limit = std::min<uint64_t>(limit, std::max<uint64_t>((f.StreamBytes() - 4) / 2, 1));
        return f.m_bBigEndian ? Cut<char16_t>({char16_t(0x0D00), char16_t(0x0A00)}, limit)
                              : Cut<char16_t>({u'\r', u'\n'}, limit);
    }
    const uint64_t configured = f.m_nMaxLineBytes;
    return Cut<char>({'\r', '\n'}, configured == 0 || configured > ByteMaxLine ? ByteMaxLine : configured);
}

}  // namespace

ov::HRESULT ScanNewLines(CMyFile* file, CThreadReadData* data)
{
    return CCutter(*file, *data).Run();
}
