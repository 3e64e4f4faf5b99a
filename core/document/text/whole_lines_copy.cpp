// Whole lines copied in blocks on the parallel loop: the units of each block first, then
// every block writes its lines at its own offset, reading each line as the span copy reads it.

#include "core/document/text/whole_lines_copy.h"

#include "core/document/text/sel_string_impl.h"

#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

/// Lines of one block of the copy.
constexpr int64_t BlockLines = 4096;

template <ESelStorage TKind>
bool CopyBlocks(CDocCore* doc, int64_t first, int64_t end, const int32_t* lengths, char16_t* out,
                const std::vector<int64_t>& offsets, bool& inlineBreaks)
{
    std::atomic<bool> failed{false};
    std::atomic<bool> breaks{false};
    const int64_t blocks = int64_t(offsets.size()) - 1;
    ParallelSortDetail::ParallelForStatic<int64_t>(0, blocks, 1, [&](int64_t b) {
        if (failed.load(std::memory_order_relaxed))
            return;
        const int64_t from = first + b * BlockLines;
        const int64_t to = std::min(end, from + BlockLines);
        char16_t* const blockEnd = out + offsets[size_t(b + 1)];
        bool ok = true;
        bool seen = false;
        auto copy = [&] {
            CGetSelStringUniqData part;
            part.Initialize(doc, nullptr);
            char16_t* p = out + offsets[size_t(b)];
            int64_t y = from;
            ov::sel_detail::WalkLines(doc->m_aLines, from, to, [&](const CStrLine& r) {
                const int32_t len = lengths[size_t(y - first)];
                // The room reaches past the line (its end, or the lines after it in the block),
                // so that a text longer than its recorded length shows as one.
                const int64_t room = blockEnd - p;
                const int64_t n = room > len ? ov::sel_detail::ReadLine<TKind, false>(doc, r, p, room, &part) : -1;
                if (n != len) {
                    ok = false;
                    return false;
                }
                seen = seen || std::any_of(p, p + n, [](char16_t c) { return c == u'\r' || c == u'\n'; });
                p += n;
                const char16_t* ends = nullptr;
                const int units = ov::sel_detail::LineEndOf<0>(r.m_byFlags, ends);
                for (int i = 0; i < units; ++i)
                    *p++ = ends[i];
                ++y;
                return true;
            });
            ok = ok && y == to && p == blockEnd;
        };
        if (!ov::CallCatchNoMemory(copy) || !ok)
            failed.store(true, std::memory_order_relaxed);
        if (seen)
            breaks.store(true, std::memory_order_relaxed);
    });
    inlineBreaks = breaks.load();
    return !failed.load();
}

}  // namespace

bool CopyWholeLinesByBlocks(CDocCore* doc, int64_t first, int64_t end, const int32_t* lengths, char16_t* out,
                            int64_t units, bool& inlineBreaks)
{
    inlineBreaks = false;
    if (end <= first)
        return units == 0;
    if (doc->m_nFileCodePage == 65540 || !doc->CanReadFileInParallel())
        return false;
    const int64_t blocks = (end - first + BlockLines - 1) / BlockLines;
    std::vector<int64_t> offsets;
    auto size = [&] { offsets.assign(size_t(blocks + 1), 0); };
    if (!ov::CallCatchNoMemory(size))
        return false;
    // The units of each block: its lines' lengths and their ends.
    ParallelSortDetail::ParallelForStatic<int64_t>(0, blocks, 1, [&](int64_t b) {
        const int64_t from = first + b * BlockLines;
        const int64_t to = std::min(end, from + BlockLines);
        int64_t sum = 0, y = from;
        ov::sel_detail::WalkLines(doc->m_aLines, from, to, [&](const CStrLine& r) {
            sum += lengths[size_t(y - first)] + LineEndUnits[r.m_byFlags & 3];
            ++y;
            return true;
        });
        offsets[size_t(b + 1)] = y == to ? sum : -1;
    });
    for (int64_t b = 0; b < blocks; ++b) {
        if (offsets[size_t(b + 1)] < 0)
            return false;
        offsets[size_t(b + 1)] += offsets[size_t(b)];
    }
    if (offsets[size_t(blocks)] != units)
        return false;
    // The temporary line file is read as the span copy reads it: pending lines released,
    // the whole file cached when it fits.
    const bool temp = doc->UsesTempFile();
    if (temp)
        doc->ReleasePendingLines();
    doc->m_TempLineFile.m_bAllCached.store(0);
    if (temp)
        doc->m_TempLineFile.CacheWholeFile();
    bool ok;
    if (!(doc->m_File.m_bFileBased & 1) && !temp)
        ok = CopyBlocks<ESelStorage::Mem>(doc, first, end, lengths, out, offsets, inlineBreaks);
    else if (doc->m_nFileCodePage == 65537 || doc->m_nFileCodePage == 65538)
        ok = CopyBlocks<ESelStorage::Wide>(doc, first, end, lengths, out, offsets, inlineBreaks);
    else
        ok = CopyBlocks<ESelStorage::Byte>(doc, first, end, lengths, out, offsets, inlineBreaks);
    doc->m_TempLineFile.m_bAllCached.store(0);
    return ok;
}
