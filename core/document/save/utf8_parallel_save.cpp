// Large UTF-8 saves of documents held in memory: the range is cut into parts of consecutive
// lines, every part is converted into its own buffer on the worker pool, and the finished
// parts go to the file in order as one run. The bytes equal the sequential writer's.

#include "core/document/doc_core.h"
#include "core/document/save/memory_writer.h"
#include "core/document/save/my_file_write.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/lines/progress_counter.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

/// Lines sampled to estimate the line length of the first batch.
constexpr int64_t SampleLines = 1024;
/// UTF-16 units a part aims at, and the most lines of a part.
constexpr int64_t PartUnits = 262144;
/// Planned part buffer beyond two bytes a line: 1.5 MiB + 32.
constexpr int64_t PartSlackBytes = 1572896;
/// Bytes kept free at the end of a part buffer.
constexpr int64_t PartTailBytes = 32;

/// A part starts a cache line of its own: its worker adds to its counts at every line.
struct alignas(64) CUtf8SavePart {
    int64_t m_yFirst = 0;
    int64_t m_yEnd = 0;
    uint64_t m_nUnits = 0;
    uint64_t m_nBytes = 0;
    bool m_bFailed = false;
    /// Lone surrogates UTF-8 cannot hold (written as U+FFFD), and the line and column of
    /// the first of them.
    uint64_t m_nLossy = 0;
    int64_t m_yFirstLossy = -1;
    int64_t m_xFirstLossy = -1;
    CSaveBuf m_buf;
};

int PlanThreads()
{
    const int asked = Utf8SaveTuning().nThreads;
    const int threads = asked > 0 ? asked : int(std::thread::hardware_concurrency());
    return std::clamp(threads, 1, 1024);
}

// Room for at least bytes (plus the buffer's slack); false when memory ran out.
bool EnsurePartBuffer(CUtf8SavePart& part, int64_t bytes)
{
    const int64_t failAt = Utf8SaveTuning().yFailPartAt;
    if (failAt >= part.m_yFirst && failAt < part.m_yEnd)
        return false;
    if (part.m_buf.m_p && part.m_buf.m_n >= bytes)
        return true;
    return part.m_buf.GetBufNoThrow(bytes);
}

// Notes the lone surrogates of line y (text, n units) on its part.
void NoteLossyOfPart(CUtf8SavePart& part, int64_t y, const char16_t* text, int64_t n)
{
    int64_t first = -1;
    const uint64_t count = CountLoneSurrogates(text, n, first);
    if (count == 0)
        return;
    if (part.m_nLossy == 0) {
        part.m_yFirstLossy = y;
        part.m_xFirstLossy = first;
    }
    part.m_nLossy += count;
}

// Converts the part's lines until its planned end or until the buffer is full; records the
// actual end, units and bytes.
void ConvertPart(CDocCore& doc, CUtf8SavePart& part, int64_t plannedBytes, int64_t yLast,
                 const char* const eolBytes[4], const int eolLens[4], uint8_t newlineMode)
{
    part.m_nUnits = 0;
    part.m_nBytes = 0;
    part.m_nLossy = 0;
    part.m_yFirstLossy = part.m_xFirstLossy = -1;
    if (!EnsurePartBuffer(part, plannedBytes + 64)) {
        part.m_bFailed = true;
        return;
    }
    char* begin = part.m_buf.m_p;
    char* cursor = begin;
    char* usableEnd = begin + part.m_buf.m_n - PartTailBytes;
    int64_t y = part.m_yFirst;
    for (; y < part.m_yEnd; ++y) {
        const CStrLine& rec = *doc.RecordAt(y);
        const int64_t n = rec.GetLength();
        if (usableEnd - cursor < 3 * n + 2) {
            if (y != part.m_yFirst)
                break;
            if (!EnsurePartBuffer(part, 3 * n + 98)) {
                part.m_bFailed = true;
                return;
            }
            begin = cursor = part.m_buf.m_p;
            usableEnd = begin + part.m_buf.m_n - PartTailBytes;
        }
        if (n != 0) {
            const long written = Utf16ToUtf8_unbound(rec.GetText(), long(n), cursor);
            if (written != n)
                NoteLossyOfPart(part, y, rec.GetText(), n);
            cursor += written;
        }
        if (y != yLast) {
            const uint8_t kind = SaveLineEndKind(rec.GetLineEnd(), newlineMode);
            std::copy_n(eolBytes[kind], eolLens[kind], cursor);
            cursor += eolLens[kind];
        }
        part.m_nUnits += uint64_t(n);
    }
    part.m_yEnd = y;
    part.m_nBytes = uint64_t(cursor - begin);
}

}  // namespace

bool CDocCore::OnSaveDocument_Utf8Parallel(int64_t& line, int64_t end, CMyFileWrite& writer,
                                           const char* const eolBytes[4], const int eolLens[4],
                                           CDocProgress* progress, uint8_t newlineMode)
{
    const int64_t yLast = GetLineCount() - 1;
    end = std::min(end, GetLineCount());
    const int threads = PlanThreads();
    const size_t maxParts = size_t(4) * size_t(threads);
    std::unique_ptr<CUtf8SavePart[]> parts(new (std::nothrow) CUtf8SavePart[maxParts]);
    std::unique_ptr<CMyFileWrite::CPart[]> pieces(new (std::nothrow) CMyFileWrite::CPart[maxParts]);
    if (!parts || !pieces)
        return true;  // nothing converted: the sequential writer takes the whole range

    // Estimate the line length from the first lines of the range.
    int64_t sampleLines = std::min(end - line, SampleLines);
    uint64_t sampleUnits = 0;
    for (int64_t y = line; y < line + sampleLines; ++y)
        sampleUnits += uint64_t(RecordAt(y)->GetLength());

    const int64_t yStart = line;
    while (line < end) {
        // Lines per part from the estimate, and the buffer a part plans for.
        const uint64_t units = std::max<uint64_t>(sampleUnits, 1);
        int64_t perPart = 1;
        if (units <= uint64_t(sampleLines) * uint64_t(PartUnits))
            perPart = std::min<int64_t>(int64_t(uint64_t(sampleLines) * uint64_t(PartUnits) / units), PartUnits);
        perPart = std::max<int64_t>(perPart, 1);
        const int64_t plannedBytes = 2 * perPart + PartSlackBytes;

        size_t planned = 0;
        for (int64_t y = line; y < end && planned < maxParts; y += perPart, ++planned) {
            parts[planned].m_yFirst = y;
            parts[planned].m_yEnd = std::min(end, y + perPart);
            parts[planned].m_bFailed = false;
        }
        const size_t grain = std::max<size_t>(planned / (16 * size_t(threads)), 1);
        ParallelSortDetail::ParallelFor<size_t>(planned, grain, [&](size_t i) {
            ConvertPart(*this, parts[i], plannedBytes, yLast, eolBytes, eolLens, newlineMode);
        });

        // Collect the finished parts in order, up to a part that ended early or failed.
        size_t collected = 0;
        bool stop = false;
        int64_t batchLines = 0;
        uint64_t batchUnits = 0;
        for (size_t i = 0; i < planned; ++i) {
            const CUtf8SavePart& part = parts[i];
            if (part.m_bFailed) {
                stop = true;
                break;
            }
            if (part.m_nLossy != 0) {
                writer.m_yLine = part.m_yFirstLossy;
                writer.NoteLossy(part.m_nLossy, part.m_xFirstLossy);
            }
            pieces[collected].m_pData = part.m_buf.m_p;
            pieces[collected].m_nLength = part.m_nBytes;
            ++collected;
            batchLines += part.m_yEnd - part.m_yFirst;
            batchUnits += part.m_nUnits;
            line = part.m_yEnd;
            if (i + 1 < planned && part.m_yEnd != parts[i + 1].m_yFirst)
                break;  // ended early: the rest is converted again next batch
        }
        if (collected != 0 && !writer.WriteParts(pieces.get(), collected))
            return false;
        if (progress && SteadyMilliseconds() - progress->m_nLastTime >= ov::ProgressReportMs) {
            progress->m_nItems = line - yStart;
            if (!progress->SetPos(line, progress->m_nTotal))
                return false;
        }
        if (stop)
            return true;
        sampleLines = batchLines;
        sampleUnits = batchUnits;
    }
    return true;
}
