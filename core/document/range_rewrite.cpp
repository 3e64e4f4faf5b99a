// The frame of a whole-range rewrite: old text and revision before, undo steps after, the
// way back after a failure part-way.

#include "core/document/range_rewrite.h"
#include "core/document/history/history_list.h"
#include "core/document/history/listed_lines.h"
#include "core/document/history/range_text.h"
#include "core/document/history/text_spare.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/convert/convert_frame.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/document/text/whole_lines_copy.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/team.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/memory/private_heap.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>
#include <optional>

namespace {

std::atomic<int64_t> g_nOldTextCopies{0};
std::atomic<int64_t> g_nOnlyLineCopies{0};
std::atomic<int64_t> g_nIndentRecords{0};
std::atomic<int64_t> g_nIndentAddsRecords{0};
std::atomic<bool> g_bOldTextFailsForTest{false};
std::atomic<bool> g_bWayBackThrowsForTest{false};
std::atomic<bool> g_bWayBackCopiesForTest{false};
std::atomic<bool> g_bRecordsThrowForTest{false};
std::atomic<bool> g_bScribbleOnReleaseForTest{false};
std::atomic<int64_t> g_nWayBackStoreFailsAtForTest{-1};
std::atomic<bool> g_bIndentKeepsOldTextForTest{false};
std::atomic<int64_t> g_nListedLinesRecords{0};
std::atomic<bool> g_bListedLinesByLineForTest{false};
std::atomic<int64_t> g_nWorkersKeptRecords{0};
std::atomic<int64_t> g_nWorkersKeepBegun{0};
std::atomic<int64_t> g_nKnownMemoryLoadsTaken{0};
std::atomic<int64_t> g_nWorkersKeepLeastForTest{0};
std::atomic<bool> g_bListedLinesWholeForTest{false};
std::atomic<int64_t> g_nSpanRecords{0};
std::atomic<bool> g_bListedLinesWideForTest{false};
std::atomic<int64_t> g_nWideLinesRecords{0};
std::atomic<int64_t> g_nWorkersNotedIndents{0};
std::atomic<int> g_nWorkersNoteForTest{0};
/// Lines of the range read for the guess of its units before the workers note an indent.
constexpr int64_t UnitsGuessLines = 64;
constexpr uint32_t UndoAheadOfRewrite = 0x4000005;
constexpr uint32_t UndoInsertRange = 3;
/// Ranges of at least this many lines count the old lengths of UTF-8 lines read in place on
/// the pool, in blocks of this many lines (a multiple of 64: a block's change marks are
/// whole words).
constexpr int64_t ParallelLengthLines = 2048;
static_assert(ParallelLengthLines % 64 == 0);
/// Lines ahead whose text a walk over records fetches before it reads them.
constexpr int64_t TextAhead = 16;

}  // namespace

template <class TVisit>
void CRangeRewrite::ForEachOldLine(TVisit&& visit) const
{
    if (!m_anOnlyLines.empty()) {
        const char16_t* p = m_pOnlyText;
        for (size_t k = 0; k < m_anOnlyLines.size(); ++k) {
            const int32_t n = m_anOldLengths[k];
            if (!visit(m_anOnlyLines[k], p, n))
                return;
            p += n;
        }
        return;
    }
    const char16_t* p = OldText();
    const char16_t* end = p + m_nOldLength;
    for (int64_t y = m_nTop; y <= m_nBottom && p; ++y) {
        const char16_t* e = y == m_nBottom ? end : std::min(end, p + m_anOldLengths[size_t(y - m_nTop)]);
        if (!visit(y, p, int32_t(e - p)))
            return;
        p = e;
        const CStrLine* rec = m_doc.RecordAt(y);
        const uint8_t kind = rec ? rec->GetLineEnd() : LineEndNone;
        if (kind == LineEndCrLf && end - p >= 2 && p[0] == u'\r' && p[1] == u'\n')
            p += 2;
        else if (p < end && (*p == u'\r' || *p == u'\n'))
            ++p;
    }
}

CRangeRewrite::CRangeRewrite(CDocCore& doc, int64_t top, int64_t bottom)
    : m_doc(doc), m_heldHistory(doc), m_sourceWatch(doc), m_nTop(top), m_nBottom(bottom), m_nNewBottom(bottom), m_nOldBottomLength(doc.GetLineLength(bottom, true)),
      m_checkpoint(doc), m_nEnclosedChangesAtStart(doc.m_nEnclosedChanges)
{
}

CRangeRewrite::~CRangeRewrite()
{
    DropIndentRecordRoom();
    EndBulk();
    ReleaseOldText();
}

void CRangeRewrite::EndBulk()
{
    if (m_bBulk)
        m_doc.GetEditState().m_bBulkEdit = m_bBulkBefore;
    m_bBulk = false;
}

void CRangeRewrite::KeepOnlyLines(CUnsetVector<int64_t> lines, CUnsetVector<int32_t> lengths)
{
    // Only lines ascending, each once, inside the range: any other list takes the full copy.
    for (size_t k = 0; k < lines.size(); ++k)
        if (lines[k] < m_nTop || lines[k] > m_nBottom || (k > 0 && lines[k] <= lines[k - 1]))
            return;
    m_anOnlyLines = std::move(lines);
    if (lengths.size() == m_anOnlyLines.size())
        m_anGivenLengths = std::move(lengths);
}

void CRangeRewrite::KeepCheckedLines(CUnsetVector<int64_t> lines, CUnsetVector<int32_t> lengths,
                                     CUnsetVector<int32_t> starts, CUnsetVector<int32_t> spans,
                                     CUnsetVector<int64_t> offsets, int64_t lengthUnits, int64_t spanUnits,
                                     int32_t longest, bool lengthsLater)
{
    // The check found the lines ascending, each once: only the ends are compared with the range.
    const size_t n = lines.size();
    assert(std::adjacent_find(lines.begin(), lines.end(), [](int64_t a, int64_t b) { return a >= b; }) ==
               lines.end() &&
           "checked lines run strictly ascending");
    if (n == 0 || lines.front() < m_nTop || lines.back() > m_nBottom)
        return;
    if ((lengthsLater ? !lengths.empty() : lengths.size() != n) || starts.size() != n || spans.size() != n ||
        offsets.size() != n + 1) {
        KeepOnlyLines(std::move(lines));
        return;
    }
    m_bLengthsLater = lengthsLater;
#ifndef NDEBUG
    // Each span's old text starts where the spans before it end.
    assert(offsets[0] == 0 && offsets[n] == spanUnits && "the spans' offsets run from 0 to their sum");
    for (size_t k = 0; k < n; ++k)
        assert(offsets[k + 1] - offsets[k] == spans[k] && "each span's offset follows the span before it");
#endif
    m_anOnlyLines = std::move(lines);
    m_anGivenLengths = std::move(lengths);
    m_anGivenStarts = std::move(starts);
    m_anGivenSpans = std::move(spans);
    m_anGivenOffsets = std::move(offsets);
    m_bSumsKnown = true;
    m_nKnownLengthUnits = lengthUnits;
    m_nKnownSpanUnits = spanUnits;
    m_nKnownLongest = longest;
}

bool CRangeRewrite::WasMarked(size_t k, size_t i) const
{
    if (m_bWorkersKeep)
        return ((m_keep.marks[k / 64] >> (k % 64)) & 1) != 0;
    return m_anChangedBits.empty() ? true : ((m_anChangedBits[i / 64] >> (i % 64)) & 1) != 0;
}

void CRangeRewrite::KeepIndentOnly(std::u16string prefix)
{
    if (!g_bIndentKeepsOldTextForTest.load(std::memory_order_relaxed))
        m_sIndent = std::move(prefix);
}

void CRangeRewrite::KeepUnindentOnly(std::u16string prefix)
{
    if (g_bIndentKeepsOldTextForTest.load(std::memory_order_relaxed))
        return;
    m_sIndent = std::move(prefix);
    m_bIndentTakenOff = !m_sIndent.empty();
}

namespace {

/// The room the way back of a record whose lengths the workers learn makes at Begin for
/// one old line, in units: the longest line the document was read with, inside these.
constexpr int64_t SpanLineRoomLeast = 4096;
constexpr int64_t SpanLineRoomMost = 65536;

}  // namespace

bool CRangeRewrite::ListedRoad() const
{
    const CEditState& state = m_doc.GetEditState();
    return !g_bListedLinesByLineForTest.load(std::memory_order_relaxed) && !m_doc.IsFilterApplied() &&
           !m_doc.IsSmall() && !state.m_bUndoing && !state.m_bRedoing;
}

bool CRangeRewrite::SpansRoad(size_t count) const
{
    return m_anGivenStarts.size() == count && m_anGivenSpans.size() == count && !m_doc.UsesTempFile() &&
           m_doc.GetEditState().m_nCombineUndo == 0 && !g_bListedLinesWholeForTest.load(std::memory_order_relaxed);
}

bool CRangeRewrite::LearnedLengthsFit()
{
    if (!m_bLengthsLater || !m_bWorkersKeep)
        return true;
    if (m_keep.unfit)
        return false;
    const size_t count = m_anOnlyLines.size();
    int64_t total = m_keep.learnedUnits;
    {
        // Lines no worker reached (hidden ones skipped) still hold their old text.
        ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
        for (size_t k = 0; k < count; ++k) {
            if (k % 64 == 0 && k + 64 <= count && m_keep.reached[k / 64] == ~uint64_t(0)) {
                k += 63;
                continue;
            }
            if (Reached(k))
                continue;
            const CStrLine* rec = m_doc.RecordAt(m_anOnlyLines[k]);
            if (!rec || !rec->m_pText)
                return false;
            total += rec->m_pText->m_nLen;
        }
    }
    // The question a check of the lines before the work would have asked.
    return total <= int64_t(g_HostSettings.m_nMaxUndoSize);
}

ov::HRESULT CRangeRewrite::BeginOnlyLines()
{
    const CSourceWatch watch(m_doc);
    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return changed;
    m_nRevision = m_doc.GetLineRevision(m_nTop);
    // The undo limits count the listed lines and their length, as the full copy counts its span.
    const size_t count = m_anOnlyLines.size();
    int64_t total = 0;
    // Listed lines whose text is in memory are measured and copied on the pool (many lines
    // far apart: each is a cache miss); a line of a file is read on this thread.
    CUnsetVector<int32_t> lengths;
    bool inMemory = false;
    // Lengths a check read just now (every line in memory): the workers of the conversion
    // read each line once, into the listed-lines record.
    const int64_t least = g_nWorkersKeepLeastForTest.load(std::memory_order_relaxed);
    const bool given = (m_bLengthsLater || m_anGivenLengths.size() == count) &&
                       count >= size_t(least > 0 ? least : ParallelLengthLines) &&
                       ParallelSortDetail::TeamThreads() >= 2;
    // Lengths no check read: only the road of the workers' record of spans, whose workers
    // learn them, and only where no question could come before the work. Anything else
    // goes back to the caller before anything changed or was asked.
    const uint32_t loadNow =
        m_bLengthsLater ? (m_bMemoryLoadKnown ? m_nKnownMemoryLoad : m_doc.MemoryLoadNow()) : 0;
    if (m_bLengthsLater) {
        const bool placed = m_bSumsKnown && m_anGivenOffsets.size() == count + 1 && m_anGivenOffsets[0] == 0 &&
                            m_anGivenOffsets[count] == m_nKnownSpanUnits;
        // Spans over the undo size would ask (their lines are longer still): that bounds the
        // record's room by the setting before any selection is checked against its line.
        if (!given || !ListedRoad() || !SpansRoad(count) || !placed ||
            int64_t(count) >= int64_t(g_HostSettings.m_nMaxUndoLines) ||
            m_nKnownSpanUnits > int64_t(g_HostSettings.m_nMaxUndoSize) ||
            !m_doc.UndoOverflowPasses(int64_t(count), loadNow))
            return LengthsNeeded;
    }
    auto measure = [&] {
        lengths.assign(count, -1);
        std::atomic<bool> missing{false};
        ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
        ParallelSortDetail::ParallelForStatic(size_t(0), count, size_t(ParallelLengthLines), [&](size_t from,
                                                                                             size_t to) {
            bool lacks = false;
            for (size_t k = from; k < to; ++k) {
                const CStrLine* rec = m_doc.RecordAt(m_anOnlyLines[k]);
                if (rec && rec->m_pText)
                    lengths[k] = rec->m_pText->m_nLen;
                else
                    lacks = true;
            }
            if (lacks)
                missing.store(true, std::memory_order_relaxed);
        });
        inMemory = !missing.load();
    };
    if (given) {
        lengths.swap(m_anGivenLengths);
        inMemory = true;
        if (m_bSumsKnown) {
            total = m_nKnownLengthUnits;
        } else {
            for (const int32_t n : lengths)
                total += n;
        }
    } else if (count >= size_t(ParallelLengthLines) && ParallelSortDetail::TeamThreads() >= 2 &&
        ov::CallCatchNoMemory(measure) && inMemory) {
        for (const int32_t n : lengths)
            total += n;
    } else {
        inMemory = false;
        for (const int64_t y : m_anOnlyLines)
            total += m_doc.GetLineLength(y, true);
    }
    if (!m_doc.GetEditState().m_bUndoing && (int64_t(count) >= int64_t(g_HostSettings.m_nMaxUndoLines) ||
                                              total > int64_t(g_HostSettings.m_nMaxUndoSize))) {
        // Too large to keep: the user goes on without undo (history cleared) or cancels.
        m_checkpoint.Restore();
        if (!AskGoOnWithoutUndo(m_doc, true))
            return static_cast<ov::HRESULT>(0x80004004u);
        m_doc.ClearUndoHistoryAgreed();
        m_anOnlyLines.clear();
        m_bKept = false;
        StartBulk();
        return S_TOO_LARGE_TO_UNDO;
    }
    // One undo record for each listed line (the memory load as the caller read it for this
    // operation, when it did).
    if (m_bMemoryLoadKnown)
        g_nKnownMemoryLoadsTaken.fetch_add(1, std::memory_order_relaxed);
    const uint32_t loadTaken = m_bLengthsLater ? loadNow : m_nKnownMemoryLoad;
    const int overflow = m_bMemoryLoadKnown || m_bLengthsLater
                             ? m_doc.CheckUndoOverflow(int64_t(count), true, loadTaken)
                             : m_doc.CheckUndoOverflow(int64_t(count), true);
    if (overflow != 0) {
        m_checkpoint.Restore();
        return static_cast<ov::HRESULT>(0x80004004u);
    }
    ov::HRESULT failure = static_cast<ov::HRESULT>(0x80004005u);
    const auto note = [&] {
        m_anSepPos = m_doc.m_anSepPos;
        m_anSavedSepWidth = m_doc.m_anSavedSepWidth;
        m_abColumnAlign = m_doc.m_abColumnAlign;
        const size_t n = size_t(std::max<int64_t>(m_nBottom + 1 - m_nTop, 0));
        if (given && m_bListed) {
            // The record is written by the conversion's workers, each line as it is
            // converted: here only its room, the places of the texts and the parts the
            // workers fill in (no item reached, no mark).
            // The selected spans alone when they were given: the step changes nothing
            // else of a line. A document whose new lines go to the line file keeps whole
            // lines (the way back reads the converted lines in memory). So does a step inside
            // an undo group the user combines: the whole old line is rebuilt at Undo from the
            // line as the step left it, and a later edit of the same group may change it.
            bool spans = SpansRoad(count);
            int64_t spanUnits = 0;
            int32_t longest = 0;
            if (spans && m_bSumsKnown) {
                // The check that gave the spans found each inside its line. Lengths the
                // workers learn: room for lines as long as the longest the document was read
                // with (at least SpanLineRoomLeast, at most SpanLineRoomMost); a worker
                // refuses a longer line before it changes it (the call then checks first).
                spanUnits = m_nKnownSpanUnits;
                longest = m_bLengthsLater ? int32_t(std::clamp<int64_t>(std::max<int64_t>(m_doc.m_nLongestLine,
                                                                                          m_doc.m_nMaxLineLength),
                                                                        SpanLineRoomLeast, SpanLineRoomMost))
                                          : m_nKnownLongest;
                m_sSpanLine.reserve(size_t(longest));
            } else if (spans) {
                // Each span inside its line, else whole lines.
                bool inside = true;
                for (size_t k = 0; k < count; ++k) {
                    const int32_t at = m_anGivenStarts[k], span = m_anGivenSpans[k];
                    inside = inside && at >= 0 && span >= 0 && int64_t(at) + span <= lengths[k];
                    spanUnits += span;
                    longest = std::max(longest, lengths[k]);
                }
                spans = inside;
                // The way back rebuilds one old line at a time without asking for memory.
                if (spans)
                    m_sSpanLine.reserve(size_t(longest));
            }
            char16_t* record = AllocateOldText(
                ListedLinesUnits(int64_t(count), spans ? spanUnits : total, spans, m_bWideLines) + 1);
            if (record) {
                const bool placed = spans && m_bSumsKnown && m_anGivenOffsets.size() == count + 1 &&
                                    m_anGivenOffsets[0] == 0 && m_anGivenOffsets[count] == spanUnits;
                if (!placed) {
                    m_anKeepAt.resize(count + 1);
                    m_anKeepAt[0] = 0;
                }
                if (placed) {
                    // The check placed the spans' texts one after another as it found them.
                    m_anKeepAt.swap(m_anGivenOffsets);
                    m_anGivenLengths.swap(lengths);
                } else if (spans) {
                    // The lengths the check found stay where they are: the way back and the
                    // lines no worker reached read them through the record's expected parts.
                    for (size_t k = 0; k < count; ++k)
                        m_anKeepAt[k + 1] = m_anKeepAt[k] + m_anGivenSpans[k];
                    m_anGivenLengths.swap(lengths);
                } else {
                    m_anOldLengths.resize(count);
                    for (size_t k = 0; k < count; ++k) {
                        m_anOldLengths[k] = lengths[k];
                        m_anKeepAt[k + 1] = m_anKeepAt[k] + lengths[k];
                    }
                }
                m_pOldText = record;
                ListedLinesPlaceParts(record, int64_t(count), m_keep, spans, spanUnits, m_bWideLines);
                m_keep.lines = m_anOnlyLines.data();
                m_keep.oldLengths = m_bLengthsLater ? nullptr : spans ? m_anGivenLengths.data() : m_anOldLengths.data();
                m_keep.learnedUnits = 0;
                m_keep.learnedLimit = int64_t(g_HostSettings.m_nMaxUndoSize);
                m_keep.spanLineRoom = m_bLengthsLater ? longest : 0;
                m_keep.unfit = false;
                m_keep.failed = false;
                m_keep.starts = spans ? m_anGivenStarts.data() : nullptr;
                m_keep.at = m_anKeepAt.data();
                if (spans)
                    std::fill_n(m_keep.shown, size_t(ListedLinesShownUnits), u'\0');
                m_bSpans = spans;
                m_anKeepReached.assign((count + 63) / 64, 0);
                m_keep.reached = m_anKeepReached.data();
                std::fill_n(m_keep.marks, (count + 63) / 64, uint64_t(0));
                m_pOnlyText = m_keep.text;
                m_bWorkersKeep = true;
                return true;
            }
        }
        if (m_bLengthsLater) {
            // No room for the workers' record: the lines are read first by the caller.
            failure = LengthsNeeded;
            return false;
        }
        m_anChangedBits.assign((n + 63) / 64, 0);
        m_anOldLengths.assign(count, 0);
        if (inMemory) {
            // The marks and the text under the line array's lock, on the pool: each line's
            // text at the place the lengths before it give.
            m_anOldLengths.assign(lengths.begin(), lengths.end());
            std::vector<int64_t> at(count + 1, 0);
            for (size_t k = 0; k < count; ++k)
                at[k + 1] = at[k] + lengths[k];
            // Going into the listed-lines record, the text is copied once, into its place
            // in the record's text in the undo list's heap (handed over by Finish).
            char16_t* record =
                m_bListed ? AllocateOldText(ListedLinesUnits(int64_t(count), total, false, m_bWideLines) + 1) : nullptr;
            if (record) {
                m_pOldText = record;
            } else {
                m_sOnlyText.resize(size_t(total));
            }
            char16_t* const into =
                record ? record + ListedLinesTextOffset(int64_t(count), false, m_bWideLines) : m_sOnlyText.data();
            m_pOnlyText = into;
            std::atomic<bool> moved{false};
            ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
            ParallelSortDetail::ParallelForStatic(size_t(0), count, size_t(ParallelLengthLines), [&](size_t from,
                                                                                                 size_t to) {
                for (size_t k = from; k < to; ++k) {
                    const int64_t y = m_anOnlyLines[k];
                    const size_t i = size_t(y - m_nTop);
                    const CStrLine* rec = m_doc.RecordAt(y);
                    if (!rec || !rec->m_pText || rec->m_pText->m_nLen != lengths[k]) {
                        moved.store(true, std::memory_order_relaxed);
                        continue;
                    }
                    if ((rec->m_wFlags & LineFlag::Changed) != 0)
                        std::atomic_ref<uint64_t>(m_anChangedBits[i / 64]).fetch_or(uint64_t(1) << (i % 64),
                                                                                     std::memory_order_relaxed);
                    std::copy_n(rec->m_pText->Text(), size_t(lengths[k]), into + at[k]);
                }
            });
            return !moved.load();
        }
        m_sOnlyText.reserve(size_t(total));
        std::vector<char16_t> buffer;
        for (size_t k = 0; k < count; ++k) {
            const int64_t y = m_anOnlyLines[k];
            const size_t i = size_t(y - m_nTop);
            {
                // The record read under the line array's lock, as the full road reads it.
                ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
                const CStrLine* rec = m_doc.RecordAt(y);
                if (rec && (rec->m_wFlags & LineFlag::Changed) != 0)
                    m_anChangedBits[i / 64] |= uint64_t(1) << (i % 64);
                if (rec && rec->m_pText) {
                    // Text held in memory is the line's own: taken as it is.
                    m_anOldLengths[k] = rec->m_pText->m_nLen;
                    m_sOnlyText.append(rec->m_pText->Text(), size_t(rec->m_pText->m_nLen));
                    continue;
                }
            }
            const int32_t len = m_doc.GetLineLength(y, true);
            buffer.resize(size_t(len) + 1);
            const int64_t got = m_doc.GetSelStringLogicalBuf(buffer.data(), buffer.size(), CPointU{0, y},
                                                             CPointU{len, y}, false, 0, true, false, false, false);
            if (got != int64_t(len) + 1) {
                if (got < 0)
                    failure = ov::HRESULT(got);
                return false;
            }
            m_anOldLengths[k] = len;
            m_sOnlyText.append(buffer.data(), size_t(len));
        }
        m_pOnlyText = m_sOnlyText.data();
        return true;
    };
    bool read = false;
    // Outside a replay, with no filter and full line records, the listed lines' marks go
    // into the listed-lines record with their text (no run records here).
    m_bListed = ListedRoad();
    m_bModifiedAtBegin = m_doc.m_bModified != 0;
    m_nDocRevisionAtBegin = m_doc.m_nRevision;
    m_bWideLines = count > 0 && (g_bListedLinesWideForTest.load(std::memory_order_relaxed) ||
                                 ListedLinesWide(m_anOnlyLines.front(), m_anOnlyLines.back()));
    auto take = [&] {
        read = note();
        // The revision runs cover the listed lines only, each block of consecutive ones: a
        // run over a line the step leaves alone would mark it changed when replayed after
        // a save.
        for (size_t k = 0; read && !m_bListed && k < count;) {
            size_t e = k + 1;
            while (e < count && m_anOnlyLines[e] == m_anOnlyLines[e - 1] + 1)
                ++e;
            m_doc.SaveHistoryRevision(m_anOnlyLines[k], m_anOnlyLines[e - 1] + 1);
            k = e;
        }
    };
    const bool room = ov::CallCatchNoMemory(take);
    const ov::HRESULT after = room && read ? watch.Check() : 0;
    if (!room || !read || after < 0) {
        m_bWorkersKeep = false;
        m_bSpans = false;
        DropOldLines();
        std::u16string().swap(m_sOnlyText);
        m_pOnlyText = nullptr;
        ReleaseOldText();
        m_checkpoint.Restore();
        // The source file's own status when it changed during the read.
        return !room ? static_cast<ov::HRESULT>(0x8007000Eu) : after < 0 ? after : failure;
    }
    m_bKept = true;
    m_bBreaksKnown = true;
    // A line holding CR or LF units of its own is recorded line by line, as every line is.
    m_bInlineBreaks = true;
    g_nOldTextCopies.fetch_add(1, std::memory_order_relaxed);
    g_nOnlyLineCopies.fetch_add(1, std::memory_order_relaxed);
    if (m_bWorkersKeep)
        g_nWorkersKeepBegun.fetch_add(1, std::memory_order_relaxed);
    StartBulk();
    return 0;
}

ov::HRESULT CRangeRewrite::NoteMarksAndLines()
{
    if (const ov::HRESULT noted = NoteLines(); noted < 0)
        return noted;
    return RecordMarks();
}

ov::HRESULT CRangeRewrite::NoteLines()
{
    m_nRevision = m_doc.GetLineRevision(m_nTop);
    m_bKept = true;
    auto note = [&] {
        NoteOldLines();
        // The way back of an indent takes no memory: its copy of a line's text without the
        // prefix has room for the longest line here.
        if (!m_sIndent.empty() && !m_anOldLengths.empty())
            m_sWayBack.reserve(size_t(m_nLongestOld));
    };
    if (ov::CallCatchNoMemory(note))
        return 0;
    return DropNotesNoMemory();
}

ov::HRESULT CRangeRewrite::RecordMarks()
{
    auto record = [&] {
        // The range's marks were just read: the revision runs over it come from them. The
        // runs start at the range's top: a run over a line above it would mark that line
        // changed when replayed after a save.
        m_doc.SaveHistoryRevision(m_nTop, m_nBottom + 1, m_nTop, m_anChangedBits);
        // And the lines' marks: Undo of a step that gives the block back as one text puts
        // them back on their lines after it.
        m_doc.SaveHistoryLineMarks(m_nTop, m_nBottom + 1);
    };
    if (ov::CallCatchNoMemory(record))
        return 0;
    return DropNotesNoMemory();
}

ov::HRESULT CRangeRewrite::DropNotesNoMemory()
{
    // Out of memory before any line changed (the marks' records half written, or the
    // notes): nothing is kept, the history is as it was.
    m_bKept = false;
    DropOldLines();
    m_checkpoint.Restore();
    return static_cast<ov::HRESULT>(0x8007000Eu);
}

ov::HRESULT CRangeRewrite::AskFirstWhenTooLong()
{
    if (!RangeTooLongToKeep(&m_doc, CPointU{0, m_nTop}, CPointU{m_nOldBottomLength, m_nBottom}))
        return 0;
    m_nRevision = m_doc.GetLineRevision(m_nTop);
    m_bKept = false;
    // Nothing is recorded yet: the history stands as it was before the question (the redo
    // list the checkpoint held aside with it), and going on gives it all up.
    m_checkpoint.Restore();
    const ov::HRESULT answer = GoOnWithoutKeeping(&m_doc);
    if (answer >= 0)
        StartBulk();
    return answer;
}

bool CRangeRewrite::TakeIndentRecordRoom()
{
    // A replay's record for the other way gives that way up when it finds no room (the
    // step is done all the same): only an edit's record takes its room here.
    const CEditState& state = m_doc.GetEditState();
    if (state.m_bUndoing || state.m_bRedoing || state.m_bHistoryOff)
        return true;
    CHistoryList& list = m_doc.m_UndoList;
    // The indent record and the few of the group's own after it, and a block for its prefix.
    // The block is the indent's own until its record is written: a record of another text
    // written meanwhile (the marks', a nested command's) cannot take it.
    DropIndentRecordRoom();
    if (!list.IncReserve(4))
        return false;
    if (m_sIndent.empty())
        return true;
    m_pIndentBlock = TakeHistoryTextBlock(list, m_sIndent.size() + 1);
    return m_pIndentBlock != nullptr;
}

void CRangeRewrite::DropIndentRecordRoom()
{
    if (m_pIndentBlock)
        m_doc.m_UndoList.FreeText(m_pIndentBlock);
    m_pIndentBlock = nullptr;
}

ov::HRESULT CRangeRewrite::Begin()
{
    if (!m_anOnlyLines.empty())
        return BeginOnlyLines();
    if (!m_sIndent.empty()) {
        // An indent keeps no old text: the marks and lengths of the lines tell the way back
        // which lines grew by the prefix, and the undo record names the range and prefix.
        if (const ov::HRESULT changed = CheckSourceUnchanged(m_doc); changed < 0)
            return changed;
        // The workers of the indent note each line as they read it: no pass over the lines
        // here.
        if (const ov::HRESULT byWorkers = BeginWorkersNote(); byWorkers <= 0)
            return byWorkers;
        if (const ov::HRESULT noted = NoteLines(); noted < 0)
            return noted;
        // The undo limits are asked as the old-text copy asks them, although the record
        // holds no text (its undo copies the range's text for redo). An Undo or Redo never
        // asks them: the step it replays was within them, or was asked about, already. The
        // question comes before any record of the step: the marks' records alone may pass
        // the limit of undo records and let the older steps go before the user could cancel.
        const CEditState& state = m_doc.GetEditState();
        const bool replaying = state.m_bUndoing || state.m_bRedoing;
        if (!replaying && (m_nBottom - m_nTop >= int64_t(g_HostSettings.m_nMaxUndoLines) ||
                           m_nRangeUnits > int64_t(g_HostSettings.m_nMaxUndoSize))) {
            m_bKept = false;
            DropOldLines();
            if (!AskGoOnWithoutUndo(m_doc, true)) {
                m_checkpoint.Restore();
                return static_cast<ov::HRESULT>(0x80004004u);
            }
            m_doc.ClearUndoHistoryAgreed();
            StartBulk();
            return S_TOO_LARGE_TO_UNDO;
        }
        if (const ov::HRESULT recorded = RecordMarks(); recorded < 0)
            return recorded;
        if (!TakeIndentRecordRoom())
            return DropNotesNoMemory();
        m_bIndentKept = true;
        m_bBreaksKnown = true;
        StartBulk();
        return 0;
    }
    // Old text read from a source file that changed would be put back as the document's.
    const CSourceWatch watch(m_doc);
    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return changed;
    if (const ov::HRESULT asked = AskFirstWhenTooLong(); asked != 0)
        return asked;
    // The lengths first: the copy puts every line at the place they give it.
    if (const ov::HRESULT noted = NoteMarksAndLines(); noted < 0)
        return noted;
    CRangeTextCopier copier;
    copier.allocate = [this](int64_t units) { return AllocateOldText(units); };
    copier.release = [this](char16_t* p) {
        m_pOldText = p;
        ReleaseOldText();
    };
    copier.copy = [this](char16_t* buffer, uint64_t units, CPointU from, CPointU to) {
        return CopyOldText(buffer, units, from, to);
    };
    const ov::HRESULT taken = GetRangeTextWith(&m_doc, CPointU{0, m_nTop}, CPointU{m_nOldBottomLength, m_nBottom},
                                               copier, &m_pOldText, &m_nOldLength);
    if (!m_pOldText)
        ReleaseOldText();  // an empty range: the heap is not held
    const ov::HRESULT read = taken >= 0 ? watch.Check() : 0;
    if (read < 0) {
        ReleaseOldText();
        m_pOldText = nullptr;
        m_nOldLength = 0;
        m_bKept = false;
        DropOldLines();
        m_checkpoint.Restore();
        return read;
    }
    m_bKept = taken >= 0;
    if (m_bKept)
        g_nOldTextCopies.fetch_add(1, std::memory_order_relaxed);
    if (!m_bKept)
        DropOldLines();
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO) {
        m_checkpoint.Restore();
        return taken;
    }
    StartBulk();
    if (m_bKept && !m_bBreaksKnown)
        ForEachOldLine([&](int64_t, const char16_t* p, int32_t n) {
            m_bInlineBreaks =
                m_bInlineBreaks || std::any_of(p, p + n, [](char16_t c) { return c == u'\r' || c == u'\n'; });
            return true;
        });
    return taken;
}

int64_t CRangeRewrite::OldTextCopies() { return g_nOldTextCopies.load(std::memory_order_relaxed); }

int64_t CRangeRewrite::OnlyLineCopies() { return g_nOnlyLineCopies.load(std::memory_order_relaxed); }

int64_t CRangeRewrite::IndentRecords() { return g_nIndentRecords.load(std::memory_order_relaxed); }

int64_t CRangeRewrite::IndentAddsRecords() { return g_nIndentAddsRecords.load(std::memory_order_relaxed); }

int64_t CRangeRewrite::ListedLinesRecords() { return g_nListedLinesRecords.load(std::memory_order_relaxed); }

int64_t CRangeRewrite::WorkersKeptRecords() { return g_nWorkersKeptRecords.load(std::memory_order_relaxed); }

int64_t CRangeRewrite::WorkersKeepBegun() { return g_nWorkersKeepBegun.load(std::memory_order_relaxed); }

int64_t CRangeRewrite::KnownMemoryLoadsTaken() { return g_nKnownMemoryLoadsTaken.load(std::memory_order_relaxed); }

int64_t CRangeRewrite::SpanRecords() { return g_nSpanRecords.load(std::memory_order_relaxed); }

int64_t CRangeRewrite::WorkersNotedIndents() { return g_nWorkersNotedIndents.load(std::memory_order_relaxed); }

void CRangeRewrite::SetWorkersNoteForTest(int mode) { g_nWorkersNoteForTest.store(mode); }

void CRangeRewrite::SetListedLinesWholeForTest(bool whole) { g_bListedLinesWholeForTest.store(whole); }

void CRangeRewrite::SetListedLinesWideForTest(bool wide) { g_bListedLinesWideForTest.store(wide); }

int64_t CRangeRewrite::WideLinesRecords() { return g_nWideLinesRecords.load(std::memory_order_relaxed); }

void CRangeRewrite::SetWorkersKeepLeastForTest(int64_t least) { g_nWorkersKeepLeastForTest.store(least); }

const char16_t* CRangeRewrite::EnclosingFrameText()
{
    static const char16_t marker[1] = {0};
    return marker;
}

ov::HRESULT CRangeRewrite::Begin(const char16_t* callerText, int64_t callerLength)
{
    if (callerText == EnclosingFrameText()) {
        // The enclosing frame checked the source when it began; a later strip's reads
        // check again.
        if (const ov::HRESULT changed = CheckSourceUnchanged(m_doc); changed < 0)
            return changed;
        m_bEnclosed = true;
        m_nRevision = m_doc.GetLineRevision(m_nTop);
        StartBulk();
        return 0;
    }
    if (const ov::HRESULT changed = CheckSourceUnchanged(m_doc); changed < 0)
        return changed;
    m_bKept = true;
    KeepLayoutAndMarks();
    // The caller's copy must be the range's text: every line and the end that follows it
    // (the last line's end aside), else the way back would put other text in.
    if (callerLength != m_nRangeUnits || (m_nRangeUnits > 0 && !callerText)) {
        EndBulk();
        m_bKept = false;
        m_checkpoint.Restore();  // the redo list stays
        return static_cast<ov::HRESULT>(0x80070057u);
    }
    m_nRevision = m_doc.GetLineRevision(m_nTop);
    m_pCallerText = m_nRangeUnits > 0 ? callerText : u"";
    m_nOldLength = callerLength;
    return 0;
}

void CRangeRewrite::KeepLayoutAndMarks()
{
    if (m_bKept)
        NoteOldLines();
    StartBulk();
}

void CRangeRewrite::DropOldLines()
{
    std::vector<int32_t>().swap(m_anSepPos);
    std::vector<int32_t>().swap(m_anSavedSepWidth);
    std::vector<uint8_t>().swap(m_abColumnAlign);
    std::vector<uint64_t>().swap(m_anChangedBits);
    decltype(m_anOldLengths)().swap(m_anOldLengths);
    std::u16string().swap(m_sWayBack);
    std::vector<uint64_t>().swap(m_anNotedBits);
    std::vector<CSourcePlace>().swap(m_aSourcePlaces);
    m_bWorkersNote = false;
    m_nRangeUnits = 0;
    m_nLongestOld = 0;
}

void CRangeRewrite::SetOldTextFailsForTest(bool fails) { g_bOldTextFailsForTest.store(fails); }
void CRangeRewrite::SetWayBackThrowsForTest(bool throws) { g_bWayBackThrowsForTest.store(throws); }
void CRangeRewrite::SetWayBackCopiesForTest(bool copies) { g_bWayBackCopiesForTest.store(copies); }
void CRangeRewrite::SetRecordsThrowForTest(bool throws) { g_bRecordsThrowForTest.store(throws); }
void CRangeRewrite::SetScribbleOnReleaseForTest(bool scribbles) { g_bScribbleOnReleaseForTest.store(scribbles); }
void CRangeRewrite::SetWayBackStoreFailsAtForTest(int64_t line) { g_nWayBackStoreFailsAtForTest.store(line); }
void CRangeRewrite::SetIndentKeepsOldTextForTest(bool keeps) { g_bIndentKeepsOldTextForTest.store(keeps); }
void CRangeRewrite::SetListedLinesByLineForTest(bool byLine) { g_bListedLinesByLineForTest.store(byLine); }

char16_t* CRangeRewrite::AllocateOldText(int64_t units)
{
    if (g_bOldTextFailsForTest.load(std::memory_order_relaxed))
        return nullptr;
    CHistoryList& list = m_doc.m_UndoList;
    if (!list.m_heap.EnsureHeap())
        return nullptr;
    // Every unit is written before it is read (the copy, or the record's parts and its
    // terminator): a large text may take the pages a text of this kind left when it was
    // freed, whose first writes then take no fault (a fresh record of many selections far
    // apart faults its pages in one by one under the conversion's workers).
    auto* text =
        static_cast<char16_t*>(ov::PrivateHeapAllocReusing(list.m_heap.m_hHeap, size_t(units) * sizeof(char16_t)));
    if (text) {
        m_pAllocated = text;
        m_nAllocatedUnits = units;
        // The frame owns the block from here: memory running out before the caller keeps it
        // frees it on the way out instead of leaving it in the heap until the history goes.
        if (!m_pOldText)
            m_pOldText = text;
    }
    if (text && !m_hOldTextHeap) {
        // While the frame holds a text of the heap, clearing the list keeps the heap.
        m_hOldTextHeap = list.m_heap.m_hHeap;
        ++list.m_nLoans;
    }
    return text;
}

void CRangeRewrite::ReleaseOldText()
{
    if (!m_hOldTextHeap)
        return;
    if (m_pOldText && m_pOldText == m_pAllocated && g_bScribbleOnReleaseForTest.load(std::memory_order_relaxed))
        std::fill_n(reinterpret_cast<unsigned char*>(m_pOldText), size_t(m_nAllocatedUnits) * sizeof(char16_t),
                    static_cast<unsigned char>(0x5A));
    if (m_pOldText)
        ov::PrivateHeapFree(m_hOldTextHeap, m_pOldText);
    m_pAllocated = nullptr;
    m_nAllocatedUnits = 0;
    m_pOldText = nullptr;
    m_hOldTextHeap = nullptr;
    if (m_doc.m_UndoList.m_nLoans > 0)
        --m_doc.m_UndoList.m_nLoans;
}

int64_t CRangeRewrite::CopyOldText(char16_t* buffer, uint64_t units, CPointU from, CPointU to)
{
    const int64_t lines = m_nBottom + 1 - m_nTop;
    const int64_t bottomLength = lines > 0 ? m_anOldLengths[size_t(lines - 1)] : 0;
    const int64_t whole = m_nRangeUnits - bottomLength;
    bool breaks = false;
    if (lines >= ParallelLengthLines && ParallelSortDetail::TeamThreads() >= 2 &&
        int64_t(units) > m_nRangeUnits && bottomLength == m_nOldBottomLength &&
        CopyWholeLinesByBlocks(&m_doc, m_nTop, m_nBottom, m_anOldLengths.data(), buffer, whole, breaks)) {
        // The last line as the span copy takes a line's start.
        const int64_t n = m_doc.GetSelStringLogicalBuf(buffer + whole, units - uint64_t(whole), CPointU{0, m_nBottom},
                                                       to, false, 0, true, false, false, false);
        if (n == bottomLength + 1) {
            const char16_t* last = buffer + whole;
            m_bInlineBreaks = breaks || std::any_of(last, last + bottomLength,
                                                    [](char16_t c) { return c == u'\r' || c == u'\n'; });
            m_bBreaksKnown = true;
            return whole + n;
        }
    }
    return m_doc.GetSelStringLogicalBuf(buffer, units, from, to, false, 0, true, false, false, false);
}

void CRangeRewrite::StartBulk()
{
    CEditState& state = m_doc.GetEditState();
    m_bBulkBefore = state.m_bBulkEdit;
    state.m_bBulkEdit = true;
    m_bBulk = true;
}

namespace {

/// The UTF-16 length of a line its record tells alone (the line store's rule), or -1 when
/// the bytes of the line in the source file must be read for it.
int32_t LengthFromRecord(const CDocCore& doc, const CStrLine& rec)
{
    if (rec.m_pText)
        return rec.m_pText->m_nLen;
    if (rec.m_cbStored == 0)
        return 0;
    const uint32_t page = doc.m_nFileCodePage;
    if (!rec.InSourceFile() || page == 65537 || page == 65538)
        return int32_t(rec.m_cbStored / 2);
    return -1;
}

}  // namespace

void CRangeRewrite::NoteOldLines()
{
    m_anSepPos = m_doc.m_anSepPos;
    m_anSavedSepWidth = m_doc.m_anSavedSepWidth;
    m_abColumnAlign = m_doc.m_abColumnAlign;
    const size_t n = size_t(std::max<int64_t>(m_nBottom + 1 - m_nTop, 0));
    m_anChangedBits.assign((n + 63) / 64, 0);
    m_anOldLengths.resize(n);
    m_nRangeUnits = 0;
    // The UTF-16 length of a UTF-8 line read in place is counted from its bytes: for a
    // large range that is left to the pool, through the column workers' line reader.
    const bool counted =
        n >= ParallelLengthLines && ParallelSortDetail::TeamThreads() >= 2 && m_doc.m_nFileCodePage == 65001;
    std::atomic<bool> deferred{false};
    std::atomic<int64_t> endUnits{0}, textUnits{0};
    std::atomic<int32_t> longest{0};
    m_aSourcePlaces.clear();
    m_bPlacesLost = false;
    std::mutex placesLock;
    std::atomic<bool> placesLost{false};
    {
        // The marks, the ends and the lengths the records tell, on the pool in blocks of
        // lines while this thread holds the line array's lock (no record changes meanwhile);
        // each block adds up its units and finds its longest line as it goes.
        ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
        const CStrLineArray& array = m_doc.m_aLines;
        const int64_t perChunk = array.m_nLinesPerChunk;
        const uint64_t recordBytes = array.RecordBytes();
        ParallelSortDetail::ParallelForStatic(m_nTop, m_nBottom + 1, ParallelLengthLines, [&](int64_t from,
                                                                                             int64_t to) {
            int64_t units = 0, text = 0;
            int32_t most = 0;
            bool later = false;
            std::vector<CSourcePlace> places;
            // The records a chunk of the line array at a time: no division a line.
            for (int64_t y = from; y < to;) {
                const int64_t chunkFirst = perChunk > 0 ? y / perChunk * perChunk : 0;
                const int64_t chunkEnd = perChunk > 0 ? std::min(to, chunkFirst + perChunk) : to;
                const char* base = array.RecordAt(chunkFirst);
                const auto recordAt = [&](int64_t line) -> const CStrLine* {
                    return base ? reinterpret_cast<const CStrLine*>(base + uint64_t(line - chunkFirst) * recordBytes)
                                : m_doc.RecordAt(line);
                };
                for (; y < chunkEnd; ++y) {
                    // The texts' heads lie apart: fetched a few lines ahead, their misses
                    // overlap.
                    if (y + TextAhead < chunkEnd)
                        if (const CStrLine* ahead = recordAt(y + TextAhead); ahead && ahead->m_pText)
                            __builtin_prefetch(ahead->m_pText);
                    const CStrLine* rec = recordAt(y);
                    const size_t i = size_t(y - m_nTop);
                    if (rec && (rec->m_wFlags & LineFlag::Changed) != 0)
                        m_anChangedBits[i / 64] |= uint64_t(1) << (i % 64);
                    if (rec && rec->m_pText && rec->InSourceFile() && !placesLost.load(std::memory_order_relaxed)) {
                        try {
                            places.push_back({y, rec->m_dwPosLow, rec->m_cbStored, rec->m_wFlags, rec->m_byFlags});
                        } catch (const std::bad_alloc&) {
                            placesLost.store(true, std::memory_order_relaxed);
                        }
                    }
                    const int32_t len = rec ? LengthFromRecord(m_doc, *rec) : 0;
                    later = later || len < 0;
                    m_anOldLengths[i] = len;
                    text += std::max(len, 0);
                    most = std::max(most, len);
                    if (y < m_nBottom)
                        units += rec && rec->GetLineEnd() == LineEndCrLf ? 2 : 1;
                }
            }
            endUnits.fetch_add(units, std::memory_order_relaxed);
            textUnits.fetch_add(text, std::memory_order_relaxed);
            for (int32_t seen = longest.load(std::memory_order_relaxed);
                 most > seen && !longest.compare_exchange_weak(seen, most, std::memory_order_relaxed);) {
            }
            if (later)
                deferred.store(true, std::memory_order_relaxed);
            if (!places.empty() && !placesLost.load(std::memory_order_relaxed)) {
                const std::lock_guard<std::mutex> hold(placesLock);
                try {
                    m_aSourcePlaces.insert(m_aSourcePlaces.end(), places.begin(), places.end());
                } catch (const std::bad_alloc&) {
                    placesLost.store(true, std::memory_order_relaxed);
                }
            }
        });
    }
    m_bPlacesLost = placesLost.load();
    if (m_bPlacesLost)
        std::vector<CSourcePlace>().swap(m_aSourcePlaces);
    else
        std::sort(m_aSourcePlaces.begin(), m_aSourcePlaces.end(),
                  [](const CSourcePlace& a, const CSourcePlace& b) { return a.line < b.line; });
    m_nRangeUnits = endUnits.load();
    if (deferred.load() && counted) {
        ParallelSortDetail::ParallelForStatic(m_nTop, m_nBottom + 1, ParallelLengthLines, [&](int64_t from,
                                                                                             int64_t to) {
            CThreadBuf context(&m_doc, true, false);
            CLineBuf buf;
            CColText text;
            auto count = [&] {
                for (int64_t y = from; y < to; ++y) {
                    int32_t& len = m_anOldLengths[size_t(y - m_nTop)];
                    if (len < 0 &&
                        ReadColumnLine<EColStorage::A, false>(&m_doc, m_doc.RecordAt(y), buf, &context, text))
                        len = text.n;
                }
            };
            ov::CallCatchNoMemory(count);  // lines left uncounted are counted below
        });
        // A line the reader could not give is measured as the line store measures it.
        for (int64_t y = m_nTop; y <= m_nBottom; ++y) {
            int32_t& len = m_anOldLengths[size_t(y - m_nTop)];
            if (len < 0)
                len = m_doc.GetLineLength(y, true);
        }
    } else if (deferred.load()) {
        // Other code pages: the line store converts the bytes, one line after another.
        ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
        for (int64_t y = m_nTop; y <= m_nBottom; ++y) {
            int32_t& len = m_anOldLengths[size_t(y - m_nTop)];
            if (len < 0)
                len = m_doc.RecordAt(y)->GetLengthLocked(&m_doc, true);
        }
    }
    if (!deferred.load()) {
        // Every length came from its record: the blocks added them up.
        m_nRangeUnits += textUnits.load();
        m_nLongestOld = longest.load();
        return;
    }
    m_nLongestOld = 0;
    for (const int32_t len : m_anOldLengths) {
        m_nRangeUnits += len;
        m_nLongestOld = std::max(m_nLongestOld, len);
    }
}

bool CRangeRewrite::FarWithinUndoSize() const
{
    // A few lines spread over the range, their mean length taken four times over (with
    // two units a line end): a range of even lines lies far below what this counts.
    const int64_t n = m_nBottom + 1 - m_nTop;
    const int64_t taken = std::min(n, UnitsGuessLines);
    int64_t units = 0;
    {
        ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
        for (int64_t k = 0; k < taken; ++k) {
            const CStrLine* rec = m_doc.RecordAt(m_nTop + k * n / taken);
            units += rec && rec->m_pText ? rec->m_pText->m_nLen : 0;
        }
    }
    const double guess = 4.0 * double(units) / double(std::max<int64_t>(taken, 1)) * double(n) + 2.0 * double(n);
    return guess <= double(g_HostSettings.m_nMaxUndoSize);
}

ov::HRESULT CRangeRewrite::BeginWorkersNote()
{
    const int mode = g_nWorkersNoteForTest.load(std::memory_order_relaxed);
    const int64_t n = m_nBottom + 1 - m_nTop;
    const CEditState& state = m_doc.GetEditState();
    // Only for a caller that hands the notes to the workers, over lines held in memory
    // whose marks the records carry, outside a replay (which reads every line itself).
    if (mode < 0 || !m_bMayWorkersNote || n < 1 || state.m_bUndoing || state.m_bRedoing || m_bIndentTakenOff ||
        ColumnsFileBacked(&m_doc) || m_doc.IsFilterApplied() || m_doc.IsSmall())
        return 1;
    // A range the limits may refuse is asked about before the work, from the frame's pass.
    if (m_nBottom - m_nTop >= int64_t(g_HostSettings.m_nMaxUndoLines))
        return 1;
    if (mode == 0 && (n < ParallelLengthLines || ParallelSortDetail::TeamThreads() < 2 || !FarWithinUndoSize()))
        return 1;
    m_nRevision = m_doc.GetLineRevision(m_nTop);
    const size_t words = size_t((n + 63) / 64);
    auto make = [&] {
        m_anSepPos = m_doc.m_anSepPos;
        m_anSavedSepWidth = m_doc.m_anSavedSepWidth;
        m_abColumnAlign = m_doc.m_abColumnAlign;
        m_anChangedBits.assign(words, 0);
        m_anNotedBits.assign(words, 0);
        m_anOldLengths.resize(size_t(n));
    };
    if (!ov::CallCatchNoMemory(make) || !TakeIndentRecordRoom()) {
        DropOldLines();
        m_checkpoint.Restore();
        return static_cast<ov::HRESULT>(0x8007000Eu);
    }
    // The bottom line is noted here: the work may convert it apart from the workers.
    const size_t last = size_t(n - 1);
    {
        ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
        const CStrLine* rec = m_doc.RecordAt(m_nBottom);
        m_anOldLengths[last] = m_nOldBottomLength;
        m_anNotedBits[last / 64] |= uint64_t(1) << (last % 64);
        if (rec && (rec->m_wFlags & LineFlag::Changed) != 0)
            m_anChangedBits[last / 64] |= uint64_t(1) << (last % 64);
    }
    m_notes.first = m_nTop;
    m_notes.end = m_nBottom;
    m_notes.bottom = m_nBottom;
    m_notes.oldLengths = m_anOldLengths.data();
    m_notes.marks = m_anChangedBits.data();
    m_notes.noted = m_anNotedBits.data();
    m_bKept = true;
    m_bWorkersNote = true;
    m_bIndentKept = true;
    m_bBreaksKnown = true;
    g_nWorkersNotedIndents.fetch_add(1, std::memory_order_relaxed);
    StartBulk();
    return 0;
}

ov::HRESULT CRangeRewrite::EndWork(ov::HRESULT status)
{
    if (m_bWorkEnded || !m_bWorkersNote || !m_bKept)
        return status;
    m_bWorkEnded = true;
    const int64_t n = m_nBottom + 1 - m_nTop;
    // The lines above the bottom went to workers that noted them (the bottom line Begin
    // noted: the work may convert it alone).
    const bool handed = m_notes.taken || n == 1;
    const bool complete = handed && m_notes.lines.load() == n - 1;
    if (!handed) {
        // Without the notes a failure cannot be taken back line by line and a success has
        // no marks to record: the changed lines stay, marked (without undo after a success).
        m_bKept = false;
        m_bIndentKept = false;
        if (status == 0) {
            m_doc.GiveUpUndoForStep();
            m_doc.GetPrompt()->ConfirmNoUndo(false);
        }
        return status;
    }
    const int32_t bottomLength = m_anOldLengths[size_t(n - 1)];
    if (complete) {
        m_nRangeUnits = m_notes.units.load() + bottomLength;
        m_nLongestOld = std::max(m_notes.longest.load(), bottomLength);
    } else {
        // Stopped or failed part-way: a line no worker read still holds its old text.
        m_nRangeUnits = 0;
        m_nLongestOld = 0;
        ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
        for (int64_t y = m_nTop; y <= m_nBottom; ++y) {
            const size_t i = size_t(y - m_nTop);
            const CStrLine* rec = m_doc.RecordAt(y);
            m_nRangeUnits += Noted(i) ? m_anOldLengths[i] : rec ? LengthFromRecord(m_doc, *rec) : 0;
            if (Noted(i))
                m_nLongestOld = std::max(m_nLongestOld, m_anOldLengths[i]);
            if (y < m_nBottom)
                m_nRangeUnits += rec && rec->GetLineEnd() == LineEndCrLf ? 2 : 1;
        }
    }
    // The way back's copy of a line without the prefix, room for the longest noted line:
    // taking the indent off then asks for no memory.
    auto reserve = [&] { m_sWayBack.reserve(size_t(m_nLongestOld)); };
    const bool room = status == 1 || ov::CallCatchNoMemory(reserve);
    if (!room && status == 0)
        return static_cast<ov::HRESULT>(0x8007000Eu);
    // A stop or a failure part-way: Finish takes the indent off every line a worker noted
    // (nothing is left changed, sounder than asking and keeping half an indent). An indent
    // that changed nothing asks nothing.
    if (status < 0 || status == 1)
        return status;
    // The undo-size question the frame's own pass asks before the work, over the text as it
    // was: the indent comes off first (no memory is asked for), so nothing the question's
    // loop lets run (drawing, reads, saves, edits) sees the indented lines. Declined, the
    // step is done with; agreed, the history goes and the caller runs the indent again
    // without undo.
    const CEditState& state = m_doc.GetEditState();
    if (!state.m_bUndoing && !state.m_bRedoing && m_nRangeUnits > int64_t(g_HostSettings.m_nMaxUndoSize)) {
        if (!TakeIndentBack()) {
            // A way back that failed itself: the changed lines stay, without undo.
            m_bKept = false;
            m_bIndentKept = false;
            m_doc.GiveUpUndoForStep();
            m_doc.GetPrompt()->ConfirmNoUndo(false);
            return status;
        }
        m_doc.m_anSepPos = m_anSepPos;
        m_doc.m_anSavedSepWidth = m_anSavedSepWidth;
        m_doc.m_abColumnAlign = m_abColumnAlign;
        Relayout();
        m_bIndentTakenBack = true;
        m_doc.NotifyViews(0);
        if (!AskGoOnWithoutUndo(m_doc, true))
            return static_cast<ov::HRESULT>(0x80004004u);
        m_doc.ClearUndoHistoryAgreed();
        m_bKept = false;
        m_bIndentKept = false;
        m_bWorkAgain = true;
        return 1;
    }
    if (!complete) {
        // A line above the bottom was not read by the workers: no record can be trusted,
        // the changed lines stay without undo.
        m_bKept = false;
        m_bIndentKept = false;
        m_doc.GiveUpUndoForStep();
        m_doc.GetPrompt()->ConfirmNoUndo(false);
        return status;
    }
    // The marks the workers noted, as the runs the frame's own pass would have recorded
    // before the work (no record was written since).
    auto record = [&] {
        if (g_bRecordsThrowForTest.load(std::memory_order_relaxed))
            ov::RaiseNoMemory();
        m_doc.SaveHistoryRevision(m_nTop, m_nBottom + 1, m_nTop, m_anChangedBits);
        m_doc.SaveHistoryLineMarks(m_nTop, m_nBottom + 1);
        // The indent record Finish writes finds its room after these.
        if (!m_doc.m_UndoList.IncReserve(4))
            ov::RaiseNoMemory();
    };
    if (!ov::CallCatchNoMemory(record))
        return static_cast<ov::HRESULT>(0x8007000Eu);
    return status;
}

CRangeRewrite::EOutcome CRangeRewrite::Finish(ov::HRESULT status, int64_t changedLines)
{
    // A caller that did not end the work itself: ended here.
    if (changedLines > 0)
        status = EndWork(status);
    // A refusal after lines were stored: a history held at the user's word goes.
    if (status < 0 && changedLines > 0)
        m_heldHistory.Failed();
    EndBulk();
    if (m_bEnclosed) {
        // The enclosing frame records the step, or puts the old text back.
        if (changedLines <= 0)
            return EOutcome::Nothing;
        ++m_doc.m_nEnclosedChanges;
        m_doc.m_bFileOrderIntact = 0;
        Relayout();
        m_doc.SetModifiedFlagInternal(true);
        if (status >= 0)
            m_doc.OnAfterEdit();
        m_doc.NotifyViews(0);
        return status >= 0 ? EOutcome::Done : EOutcome::KeptChanged;
    }
    if (changedLines <= 0) {
        // Nothing was rewritten: no group for an edit that never happened.
        if (m_bKept)
            m_checkpoint.Restore();
        if (!m_bHoldOldText)
            ReleaseOldText();
        return EOutcome::Nothing;
    }
    bool rolledBack = false;
    bool undoGivenUp = false;
    if (status >= 0 && m_bKept && !m_anOnlyLines.empty() && m_nNewBottom != m_nBottom) {
        // The listed lines moved: their records would put the old text on other lines. The
        // step cannot be undone, so no undo step is left that gives back only the selection.
        m_bKept = false;
        m_doc.GiveUpUndoForStep();
        undoGivenUp = true;
    }
    if (status < 0 && m_bKept && m_nNewBottom != m_nBottom) {
        // The line count moved: the old text cannot be laid over the lines one by one.
        m_bKept = false;
    }
    if (status >= 0 && m_bIndentKept && m_nNewBottom != m_nBottom) {
        // The lines moved: the record would take the prefix off other lines.
        m_bKept = false;
        m_doc.GiveUpUndoForStep();
        undoGivenUp = true;
    }
    if (status < 0 && m_bIndentKept && m_nNewBottom != m_nBottom)
        m_bKept = false;
    // A line ending in a lone CR before an empty line ending in LF reads, as one text, as a
    // line ending in CR LF: the range is recorded in pieces cut between such lines (every
    // line where it was), so that Undo and Redo keep the empty line.
    std::vector<int64_t> cuts;
    if (status >= 0 && m_bKept && !m_pCallerText && !m_bInlineBreaks && !m_bIndentKept && m_anOnlyLines.empty() &&
        m_nNewBottom == m_nBottom)
        cuts = LinesRunningTogether();
    if (status < 0 && m_bKept && (m_bIndentTakenBack || (m_bIndentKept ? TakeIndentBack() : PutOldTextBack()))) {
        m_checkpoint.Restore();
        m_doc.m_anSepPos = m_anSepPos;
        m_doc.m_anSavedSepWidth = m_anSavedSepWidth;
        m_doc.m_abColumnAlign = m_abColumnAlign;
        rolledBack = true;
    } else if (m_bKept && m_bIndentKept && status < 0) {
        // A way back that failed itself: some lines lack the prefix (the failed line, lines
        // never reached, lines already taken back), so a record would take the user's own
        // indentation off them. No record: the step cannot be undone, its lines stay marked.
        m_doc.GiveUpUndoForStep();
        undoGivenUp = true;
    } else if (m_bKept && m_bIndentKept) {
        // Success: the prefix comes off again on undo (after its undo: goes on again).
        const uint32_t adds = m_bIndentTakenOff ? HistoryFlag::IndentAdds : 0;
        auto record = [&] {
            if (g_bRecordsThrowForTest.load(std::memory_order_relaxed))
                ov::RaiseNoMemory();
            m_doc.SaveHistory(CPointU{0, m_nTop}, CPointU{0, m_nBottom},
                              HistoryOp::Nothing | HistoryFlag::IndentLines | adds, 0, m_sIndent.data(),
                              int64_t(m_sIndent.size()), 0, true, m_nRevision);
        };
        // Written by an undo or a redo, a record that finds no room gives up the other list
        // (the step is done) as the old text's records do.
        const CEditState& state = m_doc.GetEditState();
        if (state.m_bUndoing || state.m_bRedoing) {
            undoGivenUp = !RecordOrGiveUp(record) || undoGivenUp;
        } else {
            // Its room and its prefix's own block were taken before any line changed: the
            // block becomes the spare the record's copy takes at once.
            MakeHistoryTextSpare(m_doc.m_UndoList, m_pIndentBlock, m_sIndent.size() + 1);
            m_pIndentBlock = nullptr;
            m_doc.SaveHistory(CPointU{0, m_nTop}, CPointU{0, m_nBottom}, HistoryOp::Nothing | HistoryFlag::IndentLines,
                              0, m_sIndent.data(), int64_t(m_sIndent.size()), 0, true, m_nRevision);
        }
        m_doc.SetModifiedFlagInternal(true);
        (adds ? g_nIndentAddsRecords : g_nIndentRecords).fetch_add(1, std::memory_order_relaxed);
    } else if (m_bKept && !m_pCallerText && m_bInlineBreaks && m_nNewBottom == m_nBottom) {
        // Line by line only while every line is where it was.
        bool stray = false;
        auto record = [&] {
            if (m_bListed && !m_anOnlyLines.empty())
                stray = !SaveListedLinesRecord();
            else
                SaveHistoryByLine();
        };
        const bool recorded = RecordOrGiveUp(record);
        m_bFailureRecorded = status < 0 && recorded && !stray;
        if (recorded && stray) {
            // A listed line not as the workers left it: no record can be trusted, so the
            // step cannot be undone, and the user is told so.
            m_doc.GiveUpUndoForStep();
            m_doc.GetPrompt()->ConfirmNoUndo(false);
        }
        undoGivenUp = !recorded || stray || undoGivenUp;
        m_doc.SetModifiedFlagInternal(true);
    } else if (m_bKept && !m_pCallerText && m_anOnlyLines.empty()) {
        // Success, or a way back that failed itself: the old text stays undoable. A
        // caller that gave its own copy records the step with it.
        // The step takes the frame's copy over when it goes into the undo list whose heap
        // holds it (a list the host set meanwhile has another heap: it gets a copy).
        auto record = [&] {
            if (g_bRecordsThrowForTest.load(std::memory_order_relaxed))
                ov::RaiseNoMemory();
            // The block's marks after the step, recorded last: Redo, which gives the block
            // back as one text too, puts them back on their lines.
            if (!cuts.empty() && SaveHistoryInPieces(cuts)) {
                m_doc.SaveHistoryLineMarks(m_nTop, m_nNewBottom + 1);
                return;
            }
            if (m_pOldText && m_hOldTextHeap == m_doc.m_UndoList.m_heap.m_hHeap)
                m_doc.SaveHistoryTakingText(CPointU{0, m_nTop}, CPointU{m_nOldBottomLength, m_nBottom},
                                            UndoAheadOfRewrite, m_pOldText, m_nOldLength, 0, true, m_nRevision);
            else
                m_doc.SaveHistory(CPointU{0, m_nTop}, CPointU{m_nOldBottomLength, m_nBottom}, UndoAheadOfRewrite, 0,
                                  m_pOldText, m_nOldLength, 0, true, m_nRevision);
            m_doc.SetModifiedFlagInternal(true);
            m_doc.SaveHistory(CPointU{0, m_nTop}, CPointU{m_doc.GetLineLength(m_nNewBottom, true), m_nNewBottom},
                              UndoInsertRange, 0, nullptr, 0, 0, true, m_nRevision);
            m_doc.SaveHistoryLineMarks(m_nTop, m_nNewBottom + 1);
        };
        const bool recorded = RecordOrGiveUp(record);
        m_bFailureRecorded = status < 0 && recorded;
        undoGivenUp = !recorded || undoGivenUp;
        m_doc.SetModifiedFlagInternal(true);
    }
    DropIndentRecordRoom();
    if (!m_bHoldOldText)
        ReleaseOldText();
    m_doc.m_bFileOrderIntact = 0;
    Relayout();
    if (rolledBack) {
        m_doc.NotifyViews(0);
        return EOutcome::RolledBack;
    }
    m_doc.SetModifiedFlagInternal(true);
    if (status >= 0)
        m_doc.OnAfterEdit();
    m_doc.NotifyViews(0);
    return status >= 0 && !undoGivenUp ? EOutcome::Done : EOutcome::KeptChanged;
}

bool CRangeRewrite::ReserveRecords()
{
    if (!m_bKept)
        return true;
    // The old text and the inserted range, or one replacement a line, and a few for the
    // group's own records.
    const int64_t lines = std::max<int64_t>(m_nBottom + 1 - m_nTop, 0);
    const uint64_t n = uint64_t(m_bInlineBreaks ? lines : 0) + 4;
    CHistoryList& list = m_doc.GetEditState().m_bUndoing ? m_doc.m_RedoList : m_doc.m_UndoList;
    return list.IncReserve(n);
}

template <class TRecord>
bool CRangeRewrite::RecordOrGiveUp(TRecord& record)
{
    if (ov::CallCatchNoMemory(record))
        return true;
    // The records found no room once the text had changed. Written by an undo or a redo,
    // they were the other list's: it goes (the step is done, it cannot be taken back the
    // other way). Written by an edit, the step cannot be undone.
    const CEditState& state = m_doc.GetEditState();
    if (state.m_bUndoing || state.m_bRedoing) {
        m_doc.ClearUndoHistory();
        m_bOtherWayLost = true;
        return true;
    }
    m_doc.GiveUpUndoForStep();
    // The user is told the step cannot be undone, as when the history is dropped.
    m_doc.GetPrompt()->ConfirmNoUndo(false);
    return false;
}

void CRangeRewrite::MoveBottom(int64_t delta)
{
    m_nNewBottom = m_nBottom + delta;
}

void CRangeRewrite::Relayout()
{
    m_doc.InvalidateLayout();
    m_doc.ReCalcPos(false, m_nTop, std::max(m_nBottom, m_nNewBottom) + 1, false);
}

std::vector<int32_t> CRangeRewrite::ListedNewLengths()
{
    // Many listed lines: which changed, and their new lengths, are found on the pool for
    // the lines held in memory (-2 unchanged, -1 left to the loop below).
    std::vector<int32_t> newLengths;
    const size_t count = m_anOnlyLines.size();
    if (count >= size_t(ParallelLengthLines) && ParallelSortDetail::TeamThreads() >= 2) {
        auto find = [&] {
            newLengths.assign(count, -1);
            std::vector<int64_t> at(count + 1, 0);
            for (size_t k = 0; k < count; ++k)
                at[k + 1] = at[k] + m_anOldLengths[k];
            ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
            ParallelSortDetail::ParallelForStatic(size_t(0), count, size_t(ParallelLengthLines), [&](size_t from,
                                                                                                 size_t to) {
                for (size_t k = from; k < to; ++k) {
                    const CStrLine* rec = m_doc.RecordAt(m_anOnlyLines[k]);
                    if (!rec || !rec->m_pText)
                        continue;
                    const int32_t n = m_anOldLengths[k], len = rec->m_pText->m_nLen;
                    const char16_t* old = m_pOnlyText + at[k];
                    newLengths[k] = len == n && std::equal(old, old + n, rec->m_pText->Text()) ? -2 : len;
                }
            });
        };
        if (!ov::CallCatchNoMemory(find))
            newLengths.clear();
    }
    // One length an old line (every line of the range when no lines were listed).
    std::vector<int32_t> lengths;
    size_t k = 0;
    ForEachOldLine([&](int64_t y, const char16_t* old, int32_t n) {
        const int32_t known = k < newLengths.size() ? newLengths[k] : -1;
        ++k;
        if (known != -1) {
            lengths.push_back(known);
            return true;
        }
        // A line the pool did not read (its text lies in a file): read here. A line that is
        // gone has no record to put back.
        int32_t now = -2;
        if (CStrLine* rec = m_doc.GetStrLine(y)) {
            const int32_t len = rec->GetLength();
            if (len != n || (n != 0 && !std::equal(old, old + n, rec->GetText())))
                now = len;
        }
        lengths.push_back(now);
        return true;
    });
    return lengths;
}

std::vector<int64_t> CRangeRewrite::LinesRunningTogether() const
{
    std::vector<int64_t> cuts;
    for (int64_t y = m_nTop; y < m_nBottom; ++y) {
        const CStrLine* rec = m_doc.RecordAt(y);
        const CStrLine* next = m_doc.RecordAt(y + 1);
        if (!rec || !next || rec->GetLineEnd() != LineEndCr || next->GetLineEnd() != LineEndLf)
            continue;
        const size_t k = size_t(y + 1 - m_nTop);
        if ((k < m_anOldLengths.size() && m_anOldLengths[k] == 0) || next->HasNoText())
            cuts.push_back(y);
    }
    return cuts;
}

bool CRangeRewrite::SaveHistoryInPieces(const std::vector<int64_t>& cuts)
{
    // Where each old line's text starts in the old text, and where the bottom one ends.
    std::vector<const char16_t*> starts;
    std::vector<int32_t> lengths;
    starts.reserve(size_t(m_nBottom - m_nTop + 1));
    lengths.reserve(size_t(m_nBottom - m_nTop + 1));
    ForEachOldLine([&](int64_t, const char16_t* p, int32_t n) {
        starts.push_back(p);
        lengths.push_back(n);
        return true;
    });
    if (starts.size() != size_t(m_nBottom - m_nTop + 1))
        return false;  // (never: the old text holds every line of the range)
    // Each piece as the whole range would be: its old text removed, its new text inserted.
    int64_t top = m_nTop;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const int64_t bottom = i < cuts.size() ? cuts[i] : m_nBottom;
        const size_t a = size_t(top - m_nTop), b = size_t(bottom - m_nTop);
        const char16_t* from = starts[a];
        const int64_t length = (starts[b] + lengths[b]) - from;
        const int32_t oldBottomLength = lengths[b];
        m_doc.SaveHistory(CPointU{0, top}, CPointU{oldBottomLength, bottom}, UndoAheadOfRewrite, 0,
                          length > 0 ? from : nullptr, length, 0, i == 0, m_nRevision);
        m_doc.SetModifiedFlagInternal(true);
        m_doc.SaveHistory(CPointU{0, top}, CPointU{m_doc.GetLineLength(bottom, true), bottom}, UndoInsertRange, 0,
                          nullptr, 0, 0, i == 0, m_nRevision);
        top = bottom + 1;
    }
    return true;
}

void CRangeRewrite::SaveHistoryByLine()
{
    const std::vector<int32_t> newLengths = ListedNewLengths();
    bool first = true;
    size_t k = 0;
    ForEachOldLine([&](int64_t y, const char16_t* old, int32_t n) {
        const int32_t known = k < newLengths.size() ? newLengths[k] : -2;
        ++k;
        if (known == -2)
            return true;
        // The replacement of the whole line: its undo puts the old text back inside the line.
        // An empty old text is no text: a length of 0 would copy up to the range's NUL.
        m_doc.SaveHistory(CPointU{0, y}, CPointU{known, y}, HistoryOp::ReplaceText, 0, n > 0 ? old : nullptr, n, 0,
                          first, RevisionModified);
        first = false;
        return true;
    });
}

bool CRangeRewrite::SaveListedLinesRecord()
{
    const size_t count = m_anOnlyLines.size();
    std::vector<int32_t> newLengths;
    std::vector<uint64_t> marks;
    CListedLinesStep step;
    if (m_bWorkersKeep) {
        // The workers wrote the parts in place (a line no worker reached is unchanged).
        if (!KeepUnreachedLines())
            return false;
        step.lines = m_keep.outLines;
        step.lineSteps = m_keep.outLineSteps;
        step.oldLengths = m_keep.outOldLengths;
        step.newLengths = m_keep.newLengths;
        step.marks = m_keep.marks;
        if (m_bSpans) {
            step.spans = true;
            step.starts = m_keep.outStarts;
            step.spanLengths = m_keep.outSpanLengths;
            step.hashes = m_keep.outHashes;
            step.shown = m_keep.shown;
            if (!KeepShownLine())
                return false;
        }
    } else {
        newLengths = ListedNewLengths();
        // The marks of the listed lines, by their place in the list.
        marks.assign((count + 63) / 64, 0);
        for (size_t k = 0; k < count; ++k) {
            const size_t i = size_t(m_anOnlyLines[k] - m_nTop);
            if ((m_anChangedBits[i / 64] >> (i % 64)) & 1)
                marks[k / 64] |= uint64_t(1) << (k % 64);
        }
        step.lines = m_anOnlyLines.data();
        step.oldLengths = m_anOldLengths.data();
        step.newLengths = newLengths.data();
        step.marks = marks.data();
    }
    step.text = m_pOnlyText;
    step.count = int64_t(count);
    step.wideLines = m_bWideLines;
    step.firstLine = m_anOnlyLines.front();
    step.revision = m_nDocRevisionAtBegin;
    step.modifiedAtBegin = m_bModifiedAtBegin;
    step.modifiedAtRecord = m_doc.m_bModified != 0;
    // The workers' record placed each line's text at the sum of the lengths before it.
    int64_t textUnits = 0;
    if (m_bWorkersKeep && m_anKeepAt.size() == count + 1)
        textUnits = m_anKeepAt[count];
    else
        for (const int32_t n : m_anOldLengths)
            textUnits += n;
    const int64_t units = ListedLinesUnits(int64_t(count), textUnits, step.spans, m_bWideLines);
    if (m_bWideLines)
        g_nWideLinesRecords.fetch_add(1, std::memory_order_relaxed);
    const CPointU top{0, m_anOnlyLines.front()}, bottom{0, m_anOnlyLines.back()};
    constexpr uint32_t op = HistoryOp::Nothing | HistoryFlag::ListedLines;
    // The record asks the history's observer, as the first of the line records it stands for
    // would (with its own flag word, lines and text).
    // The record's modified-before bit says how the document stood when the step began (as
    // the first record the step stands for would), whether or not it opens its group; a
    // save sets it like every record's.
    const auto markBegin = [&] {
        CHistoryList& list = m_doc.m_UndoList;
        if (!list.Empty() && IsListedLinesRecord(list.Back())) {
            uint32_t& flag = list.m_aRecords.back().flag;
            flag = m_bModifiedAtBegin ? flag | HistoryFlag::ModifiedBefore : flag & ~HistoryFlag::ModifiedBefore;
        }
    };
    if (m_pOldText) {
        // Begin copied the text into its place: the rest is written around it and the
        // record takes the whole over (a list the host set meanwhile gets a copy).
        WriteListedLines(m_pOldText, step);
        if (m_hOldTextHeap == m_doc.m_UndoList.m_heap.m_hHeap)
            m_doc.SaveHistoryTakingText(top, bottom, op, m_pOldText, units, 0, true, m_nRevision);
        else
            m_doc.SaveHistory(top, bottom, op, 0, m_pOldText, units, 0, true, m_nRevision);
        markBegin();
        g_nListedLinesRecords.fetch_add(1, std::memory_order_relaxed);
        if (m_bWorkersKeep)
            g_nWorkersKeptRecords.fetch_add(1, std::memory_order_relaxed);
        if (step.spans)
            g_nSpanRecords.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    if (g_bOldTextFailsForTest.load(std::memory_order_relaxed))
        ov::RaiseNoMemory();
    // The text lies apart (read from a file, or no room in the heap at Begin): copied here.
    std::u16string record(size_t(units), u'\0');
    WriteListedLines(record.data(), step);
    m_doc.SaveHistory(top, bottom, op, 0, record.data(), units, 0, true, m_nRevision);
    markBegin();
    g_nListedLinesRecords.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool CRangeRewrite::KeepUnreachedLines()
{
    const size_t count = m_anOnlyLines.size();
    ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
    const uint64_t* reached = m_keep.reached;
    for (size_t k = 0; k < count; ++k) {
        // Words whose 64 items were all reached are passed over whole.
        if (k % 64 == 0 && k + 64 <= count && reached[k / 64] == ~uint64_t(0)) {
            k += 63;
            continue;
        }
        if (Reached(k))
            continue;
        const int64_t y = m_anOnlyLines[k];
        const CStrLine* rec = m_doc.RecordAt(y);
        if (!rec || !rec->m_pText)
            return false;
        // Lengths the workers learned: the line's own, its span inside it.
        const int32_t n = m_keep.oldLengths ? m_keep.oldLengths[k] : rec->m_pText->m_nLen;
        if (rec->m_pText->m_nLen != n ||
            (m_bSpans && int64_t(m_anGivenStarts[k]) + (m_anKeepAt[k + 1] - m_anKeepAt[k]) > int64_t(n)))
            return false;
        if (m_bSpans) {
            const int32_t at = m_anGivenStarts[k];
            const int32_t span = int32_t(m_anKeepAt[k + 1] - m_anKeepAt[k]);
            std::copy_n(rec->m_pText->Text() + at, size_t(span), m_keep.text + m_anKeepAt[k]);
            m_keep.outStarts[k] = at;
            m_keep.outSpanLengths[k] = span;
            m_keep.outHashes[k] = 0;
        } else {
            std::copy_n(rec->m_pText->Text(), size_t(n), m_keep.text + m_anKeepAt[k]);
        }
        m_keep.PutLine(int64_t(k), y);
        m_keep.outOldLengths[k] = n;
        if ((rec->m_wFlags & LineFlag::Changed) != 0)
            m_keep.marks[k / 64] |= uint64_t(1) << (k % 64);
        m_keep.newLengths[k] = ListedLineUnchanged;
        m_keep.reached[k / 64] |= uint64_t(1) << (k % 64);
    }
    return true;
}

bool CRangeRewrite::KeepShownLine()
{
    // The undo list shows the old text of a step that changed one line alone: the start of
    // that whole old line goes into the record (the line as it is now around the old span).
    const int64_t only = ListedLinesOnlyChanged(m_keep.newLengths, m_keep.count);
    if (only < 0)
        return true;
    const size_t k = size_t(only);
    const int32_t s = m_keep.outStarts[k], old = m_keep.outSpanLengths[k], n = m_keep.outOldLengths[k];
    const int32_t len = m_keep.newLengths[k], u = old + len - n;
    ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
    const CStrLine* rec = m_doc.RecordAt(m_anOnlyLines[k]);
    if (!rec || !rec->m_pText || rec->m_pText->m_nLen != len || u < 0 || s + u > len)
        return false;
    const char16_t* now = rec->m_pText->Text();
    const char16_t* span = m_keep.text + m_anKeepAt[k];
    char16_t* into = m_keep.shown;
    const int64_t most = ListedLinesShownUnits;
    int64_t put = 0;
    for (int32_t i = 0; i < s && put < most; ++i)
        into[put++] = now[i];
    for (int32_t i = 0; i < old && put < most; ++i)
        into[put++] = span[i];
    for (int32_t i = s + u; i < len && put < most; ++i)
        into[put++] = now[i];
    return true;
}

bool CRangeRewrite::PutOldSpansBack()
{
    CThreadBuf staging(&m_doc, true, false);
    bool ok = true;
    // Items 0 .. putBack - 1 hold their old text (or were never changed).
    size_t putBack = 0;
    const size_t count = m_anOnlyLines.size();
    for (size_t item = 0; item < count && ok; ++item) {
        // A line no worker reached was not changed, and its old span was not kept.
        if (!Reached(item)) {
            ++putBack;
            continue;
        }
        const int64_t y = m_anOnlyLines[item];
        CStrLine* rec = m_doc.GetStrLine(y);
        if (!rec || !rec->m_pText) {
            ok = false;
            break;
        }
        // The old length as the worker read it (the one the check found, when it read it).
        const int32_t n = m_keep.outOldLengths[item], len = rec->m_pText->m_nLen;
        const int32_t s = m_keep.outStarts[item], old = m_keep.outSpanLengths[item], u = old + len - n;
        if (u < 0 || s + u > len || size_t(n) > m_sSpanLine.capacity()) {
            ok = false;
            break;
        }
        // The old line: the line now with its new span replaced by the old one (inside the
        // room Begin reserved: no allocation).
        const char16_t* now = rec->m_pText->Text();
        const char16_t* span = m_keep.text + m_anKeepAt[item];
        m_sSpanLine.assign(now, size_t(s));
        m_sSpanLine.append(span, size_t(old));
        m_sSpanLine.append(now + s + u, size_t(len - s - u));
        const bool wasChanged = ((m_keep.marks[item / 64] >> (item % 64)) & 1) != 0;
        const bool same = len == n && std::equal(m_sSpanLine.begin(), m_sSpanLine.end(), now);
        if (!same) {
            staging.m_nLine = y;
            ok = y != g_nWayBackStoreFailsAtForTest.load(std::memory_order_relaxed) &&
                 !ov::Failed(rec->StoreTextInLineFile(&m_doc, m_sSpanLine.data(), n, staging));
        }
        if (ok) {
            if (wasChanged)
                rec->m_wFlags |= LineFlag::Changed;
            else
                rec->m_wFlags &= uint16_t(~LineFlag::Changed);
            ++putBack;
        }
    }
    return EndWayBack(ok, putBack, staging);
}

bool CRangeRewrite::EndWayBack(bool ok, size_t putBack, CThreadBuf& staging)
{
    if (!ok && m_bWorkersKeep) {
        for (size_t item = 0; item < putBack; ++item)
            if (Reached(item))
                m_keep.newLengths[item] = ListedLineUnchanged;
    }
    if (m_doc.UsesTempFile())
        ok = m_doc.FlushThreadBuf(staging) && ok;
    return ok;
}

namespace {

/// Whether the line rec, given a text of n units, takes it through the run of replaced
/// blocks: a line held only in memory whose own block holds more than n units. Its text
/// may then come from that block itself (the store moves the units, never asking for a
/// block).
bool ShrinksInOwnBlock(const CDocCore& doc, const CStrLine* rec, int32_t n)
{
    const StrStruct* own = rec->m_pText;
    return !doc.UsesTempFile() && own && own != &EmptyStrStruct && own->m_nLen > n &&
           (rec->m_byFlags & LINE_IN_SOURCE) == 0;
}

/// Stores the text of n units (n shorter than the line's, taken from a copy or from the line's own block) that taking
/// an indent off leaves, for the line rec, marked edited as every store marks it. A line
/// held only in memory
/// goes to the start of the run of the blocks of the lines before it (its own block when
/// it starts a run), as a conversion that makes lines shorter does: the lines stay packed,
/// with no room behind a text that no length tells, so the next indent writes its lines
/// into these blocks again instead of a fresh block for every line. Any other line goes
/// the way of the line file. A shorter text never asks for a block.
ov::HRESULT StoreWithoutIndent(CDocCore& doc, CStrLine* rec, const char16_t* text, int32_t n, CThreadBuf& staging,
                               ov::conv1::CReplacedBlocks& run)
{
    const StrStruct* own = rec->m_pText;
    if (ShrinksInOwnBlock(doc, rec, n)) {
        if (!ov::conv1::StoreLineReplacing(rec, own->Text(), own->m_nLen, text, n, nullptr, &run))
            return static_cast<ov::HRESULT>(0x8007000Eu);
        rec->MarkEdited(&doc);
        return ov::S_OK;
    }
    return rec->StoreTextInLineFile(&doc, text, n, staging);
}

/// Stores the text of n units (n longer than the line's, built in a buffer of its own) that
/// putting an indent in front gives the line rec, marked edited as every store marks it. A
/// line held only in memory takes the start of the run of the blocks of the lines before
/// it where the text fits there, else a new block of the editing thread's heap, as the
/// workers of an indent store it: lines packed by taking an indent off take their blocks
/// again instead of a fresh block for every line. Any other line goes the way of the line
/// file.
ov::HRESULT StoreWithIndent(CDocCore& doc, CStrLine* rec, const char16_t* text, int32_t n, CThreadBuf& staging,
                            ov::conv1::CReplacedBlocks& run)
{
    const StrStruct* own = rec->m_pText;
    if (!doc.UsesTempFile() && own && own != &EmptyStrStruct && own->m_nLen < n &&
        (rec->m_byFlags & LINE_IN_SOURCE) == 0) {
        CTextHeap* heap = doc.FirstHeap();
        if (!heap || !ov::conv1::StoreLineReplacing(rec, own->Text(), own->m_nLen, text, n, heap, &run))
            return static_cast<ov::HRESULT>(0x8007000Eu);
        rec->MarkEdited(&doc);
        return ov::S_OK;
    }
    return rec->StoreTextInLineFile(&doc, text, n, staging);
}

}  // namespace

bool CRangeRewrite::TakeIndentBack()
{
    if (m_doc.m_bRewriteWayBackFailsForTest)
        return false;
    // Memory running out on the way back (a store, the staging buffer) is a way back that
    // failed: the step gives up undo and its lines stay marked changed.
    bool ok = false;
    auto body = [&] { ok = TakeIndentBackBody(); };
    return ov::CallCatchNoMemory(body) && ok;
}

bool CRangeRewrite::TakeIndentBackBody()
{
    if (g_bWayBackThrowsForTest.load(std::memory_order_relaxed))
        ov::RaiseNoMemory();
    // After KeepUnindentOnly the work took the prefix off: it goes back on each line that
    // shrank by it; else it comes off each line that grew by it.
    const bool putBack = m_bIndentTakenOff;
    const bool copies = g_bWayBackCopiesForTest.load(std::memory_order_relaxed);
    CThreadBuf staging(&m_doc, true, false);
    const int32_t cut = int32_t(m_sIndent.size());
    bool ok = true;
    ov::conv1::CReplacedBlocks run;
    for (int64_t y = m_nTop; y <= m_nBottom && ok; ++y) {
        const size_t i = size_t(y - m_nTop);
        // A line the workers never read was never changed (its length was not noted).
        if (m_bWorkersNote && !Noted(i))
            continue;
        const int32_t old = m_anOldLengths[i];
        const int32_t now = putBack ? old - cut : old + cut;
        if ((putBack && old <= cut) || m_doc.GetLineLength(y, true) != now)
            continue;  // not reached by the work: its text is as it was
        CStrLine* rec = m_doc.GetStrLine(y);
        if (!rec || rec->GetLength() != now ||
            (!putBack && !std::equal(m_sIndent.begin(), m_sIndent.end(), rec->GetText()))) {
            ok = false;
            break;
        }
        // Within the room reserved before the work (or, with the workers' notes, after it)
        // for the longest old line: no allocation. Noted by the workers, a line held in
        // memory in a block of its own gives its text without the prefix from that block
        // (the store moves it down, never asking for memory).
        const char16_t* back = m_sWayBack.data();
        if (putBack) {
            m_sWayBack.assign(m_sIndent);
            m_sWayBack.append(rec->GetText(), size_t(now));
            back = m_sWayBack.data();
        } else if (m_bWorkersNote && !copies && ShrinksInOwnBlock(m_doc, rec, old)) {
            back = rec->m_pText->Text() + cut;
        } else {
            if (copies && m_sWayBack.capacity() < size_t(old)) {
                ok = false;  // the copy would ask for memory: as if there were none
                break;
            }
            m_sWayBack.assign(rec->GetText() + cut, size_t(old));
            back = m_sWayBack.data();
        }
        staging.m_nLine = y;
        ok = y != g_nWayBackStoreFailsAtForTest.load(std::memory_order_relaxed) &&
             !ov::Failed(putBack ? StoreWithIndent(m_doc, rec, back, old, staging, run)
                                 : StoreWithoutIndent(m_doc, rec, back, old, staging, run));
        const bool wasChanged = ((m_anChangedBits[i / 64] >> (i % 64)) & 1) != 0;
        if (ok) {
            if (wasChanged)
                rec->m_wFlags |= LineFlag::Changed;
            else
                rec->m_wFlags &= uint16_t(~LineFlag::Changed);
        }
    }
    if (m_doc.UsesTempFile())
        ok = m_doc.FlushThreadBuf(staging) && ok;
    return ok;
}

namespace {

/// Lines the undo of an indent takes the prefix off between two reports of its progress.
constexpr int64_t IndentReplayReportLines = 4096;

EIndentReplay ReplayIndentRecordBody(CDocCore& doc, const CHistoryRecord& record, bool& begun)
{
    const int64_t top = record.topY, bottom = record.bottomY;
    const std::u16string prefix(record.Text());
    if (top < 0 || bottom < top || bottom >= doc.GetLineCount() || prefix.empty())
        return EIndentReplay::Stranded;
    const int32_t cut = int32_t(prefix.size());
    // Redoing: the prefix goes in front of every non-empty line instead of coming off.
    const bool adds = (record.flag & HistoryFlag::IndentAdds) != 0;
    // The copy of a line without the prefix (with it, when it goes on) has room for the
    // longest line before anything is asked: memory running out for it comes before the
    // question, not after it.
    int32_t longest = 0;
    // A line that is the prefix alone would be left empty, and an empty line takes no
    // prefix: the redo could not give it back by putting the prefix on again.
    bool leavesEmpty = false;
    for (int64_t y = top; y <= bottom; ++y) {
        const int32_t n = doc.GetLineLength(y, true);
        longest = std::max(longest, n);
        leavesEmpty = leavesEmpty || n == cut;
    }
    if (adds && longest > INT32_MAX - cut)
        return EIndentReplay::Stranded;
    std::u16string rest;
    rest.reserve(size_t(adds ? longest + cut : std::max(longest - cut, 0)));
    CRangeRewrite rewrite(doc, top, bottom);
    // The other way is a record of the same kind where an indent could record one (lines
    // held in memory keep their blocks packed), else the old text.
    // (While the old-text copy is made to fail, the old-text road is taken, so that its
    // failure stays reachable: it is the road of filtered documents and compact records.)
    if (!doc.IsFilterApplied() && !doc.IsSmall() && !g_bOldTextFailsForTest.load(std::memory_order_relaxed)) {
        if (adds)
            rewrite.KeepIndentOnly(prefix);
        else if (!leavesEmpty)
            rewrite.KeepUnindentOnly(prefix);
    }
    // The user declined to go on without undo (the old text found no room) or memory ran
    // out: nothing changed, the record stays. Any other refusal (the source file changed)
    // leaves a record that cannot be followed. Agreed, the undo goes on with the history
    // given up.
    if (const ov::HRESULT refused = rewrite.Begin(); refused < 0 && refused != S_TOO_LARGE_TO_UNDO)
        return refused == static_cast<ov::HRESULT>(0x80004004u)   ? EIndentReplay::Unchanged
               : refused == static_cast<ov::HRESULT>(0x8007000Eu) ? EIndentReplay::NoMemory
                                                                  : EIndentReplay::Stranded;
    // The records for the other way have room before the prefix comes off: the undo is
    // done with its redo, or refused with nothing changed.
    if (!rewrite.ReserveRecords()) {
        rewrite.Finish(static_cast<ov::HRESULT>(0x8007000Eu), 0);
        return EIndentReplay::NoMemory;
    }
    ov::HRESULT status = 0;
    bool stranded = false;
    bool userStopped = false;
    int64_t changed = 0;
    // Made inside the guarded work: memory running out for it changes no line.
    std::optional<CThreadBuf> staging;
    ov::conv1::CReplacedBlocks run;
    auto work = [&] {
        staging.emplace(&doc, true, false);
        for (int64_t y = top; y <= bottom && status >= 0; ++y) {
            // A long undo shows how far it got; the user stopping it puts the lines back
            // and keeps the record (the undo sees the stop).
            if ((y - top) % IndentReplayReportLines == IndentReplayReportLines - 1 && doc.m_pEditProgress &&
                !doc.m_pEditProgress->ReportPos(y - top, bottom - top + 1, false)) {
                status = ov::E_ABORT;
                userStopped = true;
                break;
            }
            CStrLine* rec = doc.GetStrLine(y);
            if (!rec) {
                status = static_cast<ov::HRESULT>(0x80004005u);
                break;
            }
            const int32_t n = rec->GetLength();
            if (n == 0)
                continue;
            if (adds) {
                rest.assign(prefix);
                rest.append(rec->GetText(), size_t(n));
                staging->m_nLine = y;
                begun = true;
                if (const ov::HRESULT stored = StoreWithIndent(doc, rec, rest.data(), n + cut, *staging, run);
                    ov::Failed(stored)) {
                    status = stored;
                    break;
                }
                rec->m_wFlags |= LineFlag::Changed;
                ++changed;
                continue;
            }
            if (n < cut || !std::equal(prefix.begin(), prefix.end(), rec->GetText())) {
                // Not the text the indent left: the record cannot be followed.
                status = static_cast<ov::HRESULT>(0x80004005u);
                stranded = true;
                break;
            }
            rest.assign(rec->GetText() + cut, size_t(n - cut));
            staging->m_nLine = y;
            // From the first store on, a failure may leave a line changed.
            begun = true;
            if (const ov::HRESULT stored = StoreWithoutIndent(doc, rec, rest.data(), n - cut, *staging, run);
                ov::Failed(stored)) {
                status = stored;
                break;
            }
            rec->m_wFlags |= LineFlag::Changed;
            ++changed;
        }
    };
    if (!ov::CallCatchNoMemory(work))
        status = static_cast<ov::HRESULT>(0x8007000Eu);
    if (staging && doc.UsesTempFile() && !doc.FlushThreadBuf(*staging) && status >= 0)
        status = static_cast<ov::HRESULT>(0x80004005u);
    // No store begun: no line changed, the frame puts everything back.
    const int64_t touched = begun ? std::max<int64_t>(changed, status < 0 ? 1 : 0) : 0;
    const CRangeRewrite::EOutcome outcome = rewrite.Finish(status, touched);
    if (status >= 0 && outcome != CRangeRewrite::EOutcome::KeptChanged)
        return rewrite.OtherWayLost() ? EIndentReplay::DoneWithoutOtherWay : EIndentReplay::Done;
    // A failure whose lines went back leaves everything as it was; one whose way back
    // failed too leaves lines the record no longer describes.
    const bool back = outcome == CRangeRewrite::EOutcome::RolledBack || outcome == CRangeRewrite::EOutcome::Nothing;
    if (!back || stranded)
        return EIndentReplay::Stranded;
    if (userStopped)
        return EIndentReplay::Stopped;
    return status == static_cast<ov::HRESULT>(0x8007000Eu) ? EIndentReplay::NoMemory : EIndentReplay::Unchanged;
}

}  // namespace

EIndentReplay ReplayIndentRecord(CDocCore& doc, const CHistoryRecord& record)
{
    // Memory running out before the lines change (the prefix, the frame, its notes) leaves
    // the text as it was and the record not followed; it never leaves the undo.
    EIndentReplay replayed = EIndentReplay::Stranded;
    bool begun = false;
    CHistoryList& other = doc.GetEditState().m_bRedoing ? doc.m_UndoList : doc.m_RedoList;
    const CHistoryMark otherBefore = other.Mark();
    auto body = [&] { replayed = ReplayIndentRecordBody(doc, record, begun); };
    if (ov::CallCatchNoMemory(body))
        return replayed;
    if (begun)
        return EIndentReplay::Stranded;
    // No line changed: the records written for the other way so far go again.
    other.TruncateTo(otherBefore);
    return EIndentReplay::NoMemory;
}

void CRangeRewrite::PutSourcePlaceBack(int64_t y, CStrLine& rec, size_t& next) const
{
    while (next < m_aSourcePlaces.size() && m_aSourcePlaces[next].line < y)
        ++next;
    if (next == m_aSourcePlaces.size() || m_aSourcePlaces[next].line != y)
        return;
    // The text is the line's old text, which is what the source file holds at that place:
    // the line is again a loaded line of the file, not one the document wrote. This holds
    // only because the text put back equals the source bytes there. A copy the way back just
    // staged for the line stays listed in the staging buffer: the flags set here clear its
    // staged mark, and the buffer's flush skips a listed line without that mark.
    const CSourcePlace& place = m_aSourcePlaces[next];
    rec.m_dwPosLow = place.posLow;
    rec.m_cbStored = place.stored;
    constexpr uint16_t Place = LineFlag::PosHigh | LineFlag::Staged | LineFlag::Held;
    rec.m_wFlags = uint16_t((rec.m_wFlags & ~Place) | (place.wFlags & Place));
    rec.m_byFlags = uint8_t(rec.m_byFlags | LINE_IN_SOURCE);
}

bool CRangeRewrite::PutOldTextBack()
{
    if (m_doc.m_bRewriteWayBackFailsForTest)
        return false;
    if (m_bWorkersKeep && m_bSpans)
        return PutOldSpansBack();
    CThreadBuf staging(&m_doc, true, false);
    bool ok = true;
    size_t k = 0;
    // Items 0 .. putBack - 1 hold their old text (or were never changed).
    size_t putBack = 0;
    size_t place = 0;
    ForEachOldLine([&](int64_t y, const char16_t* p, int32_t n) {
        const size_t item = k++;
        // A line no worker reached was not changed, and its old text was not kept.
        if (m_bWorkersKeep && !Reached(item)) {
            ++putBack;
            return true;
        }
        const size_t i = size_t(y - m_nTop);
        const bool wasChanged = WasMarked(item, i);
        // A line whose text still lies in the source file, not loaded, was not touched and
        // keeps its record: nothing of the file is read (it may have changed on disk, which
        // may be why the work failed). One whose text in memory is the old text needs no
        // store either. The change mark alone does not tell: an undo inside the work may
        // have cleared it.
        CStrLine* rec = nullptr;
        {
            ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
            rec = y < m_doc.GetLogicalLines() ? m_doc.RecordAt(y) : nullptr;
        }
        const bool untouched = rec && !wasChanged && (rec->m_wFlags & LineFlag::Changed) == 0 && !rec->m_pText &&
                               (rec->m_byFlags & LINE_IN_SOURCE) != 0;
        if (untouched) {
            ++putBack;
            return true;
        }
        rec = m_doc.GetStrLine(y);
        if (!rec) {
            ok = false;
            return false;
        }
        const bool same = rec->m_pText && rec->m_pText->m_nLen == n && std::equal(p, p + n, rec->m_pText->Text());
        if (!untouched && !same) {
            staging.m_nLine = y;
            ok = y != g_nWayBackStoreFailsAtForTest.load(std::memory_order_relaxed) &&
                 !ov::Failed(rec->StoreTextInLineFile(&m_doc, p, n, staging));
        }
        if (ok) {
            if (!wasChanged)
                PutSourcePlaceBack(y, *rec, place);
            if (wasChanged)
                rec->m_wFlags |= LineFlag::Changed;
            else
                rec->m_wFlags &= uint16_t(~LineFlag::Changed);
            ++putBack;
        }
        return ok;
    });
    return EndWayBack(ok, putBack, staging);
}
