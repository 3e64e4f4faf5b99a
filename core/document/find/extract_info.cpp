// The writer of the extract operations.

#include "core/document/find/extract_info.h"

#include "core/document/doc_core.h"
#include "core/document/read/read_workers.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/platform/detail/path_utf.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr uint64_t FlagFileNames = 0x800;
constexpr uint64_t FlagLineOnly = 0x2000000;
constexpr uint64_t FlagTruncated = 0x8000;
// The shift is done on a 64-bit one because bit 51 lies outside a plain int, where the shift would
// be undefined.
constexpr uint64_t FlagCountFrequency = uint64_t(1) << 51;

/// Pieces between two tests of the destination's size.
constexpr int32_t PiecesPerCheck = 10000;

// The mask keeps the index inside the four entries whatever bits the caller passes: kind 7 becomes
// 3, the empty text, so no end is added.
const char16_t* LineEndText(uint8_t kind)
{
    static const char16_t* const Texts[4] = {u"\r\n", u"\r", u"\n", u""};
    return Texts[kind & 3];
}

// True when at least some line text may lie in a file. Single lines of such a document can still
// be held in memory, which is why the scan asks each record again.
bool FileBacked(const CDocCore* doc)
{
    return doc->UsesTempFile() || doc->ReadsLinesInPlace();
}

/// Storage axis of the whole-line scans.
constexpr int StorageWide = 0, StorageByte = 1, StorageMem = 2;

}  // namespace

// Settles the kind first, since collecting, context lines and the file name prefix are all derived
// from it. Modes 2 and 3 fix the kind and ignore the two output flags.
void CExtractInfo::SetOutputOptions(uint64_t flags, uint8_t toString, int32_t linesAbove, int32_t linesBelow,
                                    const char16_t* separator, uint8_t mode)
{
    if (mode == 2 || mode == 3) {
        m_nKind = ExtractReplacement;
    } else {
        // The two flags form a number from 0 to 3, used directly as the kind: file names alone
        // give 1, line only gives 2, both give 3. The enumerators must keep these values. The
        // truncated flag counts only when the sum is 0.
        const uint8_t sum = uint8_t(((flags & FlagFileNames) ? 1 : 0) + ((flags & FlagLineOnly) ? 2 : 0));
        m_nKind = sum == 0 && (flags & FlagTruncated) ? ExtractFileLineTruncated : sum;
    }
    m_bToString = toString;
    m_bCollect = 0;
    // Counting needs the bare pieces, so it is taken up only for the two kinds without a file name
    // and only when the result goes to a document. Collecting then returns early and leaves
    // context, separator and prefix untouched.
    if ((flags & FlagCountFrequency) && toString == 0) {
        m_bCollect = m_nKind == ExtractLineOnly || m_nKind == ExtractMatchedOnly ? 1 : 0;
        if (m_bCollect)
            return;
    }
    const bool wholeLines =
        m_nKind == ExtractFileAndLine || m_nKind == ExtractLineOnly || m_nKind == ExtractFileLineTruncated;
    if (wholeLines) {
        m_nLinesAbove = std::max(linesAbove, 0);
        m_nLinesBelow = std::max(linesBelow, 0);
    }
    // The separator is stored only when context lines were asked for. The scan takes an empty
    // separator to mean that none is written.
    if (m_nLinesAbove != 0 || m_nLinesBelow != 0)
        m_strSeparator = separator ? separator : u"";
    m_bFileName = m_nKind == ExtractFileAndLine || m_nKind == ExtractFileNamesOnly ||
                          m_nKind == ExtractFileLineTruncated
                      ? 1
                      : 0;
    if (m_bToString >= 2)
        m_bToString = 1;
}

// Binds and empties the destination and sets the write counters to zero, so it has to run before
// the first line is written. The counters are set even when the heap cannot be had; the caller
// learns of that from the returned status.
ov::HRESULT CExtractInfo::StartDestDoc(CDocCore* dest)
{
    m_pDestDoc = dest;
    dest->RemoveAll(true);
    const ov::HRESULT status = dest->EnsureHeap(1, 0);
    dest->m_aLines.UpdateEnd();
    m_nLinePos = 0;
    m_nDestChars = 0;
    m_nLinesWritten = 0;
    m_bPartial = 0;
    // The setting is shifted by 20 bits, so 10 gives 10485760, and a negative one counts as 0,
    // which the first size test exceeds as soon as anything is written. Without file-based mode
    // the limit is too high to be met in practice. With temp writing off, the done flag makes each
    // `TempCheck` return at once.
    if (g_bTempFileWrite)
        m_nTempThreshold = uint64_t(g_bUseFileBased ? uint64_t(std::max(g_nTempFileSize, 0)) : 0x7FFFFFFFull)
                           << 20;
    else
        m_bTempDone = 1;
    return status;
}

// Remembers the source's last record and the end to write for it. A last line often has no line
// end, but in the result other lines may follow it, so none is replaced by CR LF. Writers
// recognise the line by comparing record pointers, so this must run again for each new source.
void CExtractInfo::SetSourceDoc(const CDocCore* src)
{
    const int64_t lines = src->GetLineCount();
    if (lines == 0) {
        m_pLastLine = nullptr;
        m_nLastLineEnd = LineEndCrLf;
        return;
    }
    m_pLastLine = src->RecordAt(lines - 1);
    const uint8_t kind = src->GetReturnType(lines - 1);
    m_nLastLineEnd = kind == LineEndNone ? LineEndCrLf : kind;
}

// Returns false so that callers can write `return Fail()`. The modified flag is set on the first
// failure only, as `m_bPartial` guards it.
bool CExtractInfo::Fail()
{
    // What was written stays; the destination says it was changed and the caller says the
    // result is partial.
    if (!m_bPartial && m_pDestDoc)
        m_pDestDoc->SetModifiedFlag(true);
    m_bPartial = 1;
    return false;
}

// The single way by which pieces become destination lines. In string mode it only appends text and
// line end, so the length bound and the counters below apply to documents alone.
bool CExtractInfo::WriteLine(const char16_t* text, int64_t length, uint8_t lineEnd)
{
    // A negative length is a fault of the caller: it never becomes an empty line.
    if (length < 0)
        return Fail();
    if (m_bToString) {
        m_strOutput.append(text, size_t(length));
        m_strOutput += LineEndText(lineEnd);
        return true;
    }
    // A line longer than a line may be is never made: the kernels, the editing and the
    // file writers all rely on that bound. The length is tested whole, before any cut to
    // the stored line's 32-bit count.
    if (length > int64_t(MaxLineUnits)) {
        // An earlier failure reason is kept, so the first cause is the one `AppendMatchedLine`
        // reports.
        if (!ov::Failed(m_nFailReason))
            m_nFailReason = ov::E_EXTRACT_LINE_TOO_LONG;
        return Fail();
    }
    CDocCore* dest = m_pDestDoc;
    const int64_t at = dest->GetLineCount();
    // The record is appended before its text is stored, so a failed store has to take it out again
    // at index `at`. Otherwise the destination would keep a line without valid text.
    CStrLine* rec = reinterpret_cast<CStrLine*>(dest->m_aLines.AppendRecord());
    if (!rec)
        return Fail();
    ov::HRESULT status = ov::E_FAIL;
    if (!(m_pfnStoreFails && m_pfnStoreFails(m_nLinesWritten)))
        status = rec->StoreText(dest, text, int32_t(length), &m_nLinePos, lineEnd);
    if (ov::Failed(status)) {
        dest->m_aLines.DeleteRange(at, at + 1);
        return Fail();
    }
    ++m_nLinesWritten;
    // Each line counts its length plus two units for the line end, even where the real end is
    // shorter. The sum is an estimate for `TempCheck`, not an exact size.
    m_nDestChars += uint64_t(length) + 2;
    return true;
}

// Decides whether the destination moves to a temporary file. The size is looked at on each 10000th
// piece only, to keep the cost per line low. Callers that do not know how far the scan has come
// pass 0, 0 and get no forecast.
bool CExtractInfo::TempCheck(int64_t index, int64_t bound)
{
    if (m_bTempDone || m_bToString)
        return true;
    ++m_nPieces;
    if (m_nPieces % PiecesPerCheck != 0)
        return true;
    bool over = m_nDestChars > m_nTempThreshold;
    // The whole-line scans foresee the size the whole scan reaches from the share scanned.
    if (!over && index >= 10001 && bound > 0)
        over = uint64_t(bound / index) * m_nDestChars > m_nTempThreshold;
    if (!over)
        return true;
    // A destination that already uses a temp file skips the move. In both cases the done flag ends
    // further tests, so the move is made at most once.
    if (!m_pDestDoc->UsesTempFile() &&
        ((m_pfnTempMoveFails && m_pfnTempMoveFails()) || m_pDestDoc->SetWriteTempSub() == 0))
        return Fail();
    m_bTempDone = 1;
    return true;
}

ov::HRESULT CExtractInfo::AppendMatchedLine(const char16_t* text, int64_t length, uint8_t lineEnd)
{
    // The writer's own reason (a line too long) where it gave one, else memory.
    if (!WriteLine(text, length, lineEnd))
        return ov::Failed(m_nFailReason) ? m_nFailReason : ov::E_OUTOFMEMORY;
    return TempCheck(0, 0) ? ov::S_OK : ov::E_FAIL;
}

// Frequency mode: the piece is copied into the job's heap and only its pointer is kept. Lack of
// memory is raised, not returned, so the result is always true and the line scan may ignore it.
bool CExtractInfo::Collect(const char16_t* text, int32_t length)
{
    const size_t n = size_t(std::max(length, 0));
    auto* block = static_cast<char16_t*>(m_pHeap->Alloc(WordCopyUnits(n) * sizeof(char16_t)));
    if (!block)
        ov::RaiseNoMemory();
    m_apPieces.push_back(PlaceWord(block, text, n));
    return true;
}

bool CExtractInfo::ExtractSubSeparator(uint8_t lineEnd)
{
    return WriteLine(m_strSeparator.data(), int64_t(m_strSeparator.size()), lineEnd);
}

// String mode appends the bare path, while a document line gets a colon and a space after it. Both
// use the source's default line end, not that of a particular line.
bool CExtractInfo::ExtractFileName(const CDocCore* src)
{
    if (m_bToString) {
        m_strOutput += ov::posix::detail::PathAsText(src->m_strPath);
        m_strOutput += LineEndText(src->m_byDefReturnType);
        return true;
    }
    m_strWork = ov::posix::detail::PathAsText(src->m_strPath) + u": ";
    return WriteLine(m_strWork.data(), int64_t(m_strWork.size()), src->m_byDefReturnType);
}

// Buffers a piece for a worker instead of writing it. The offset is stored, not a pointer, because
// the growing string may move its text. Length -1 marks a NUL-terminated piece, whose terminator
// is stored too so that `Write` can hand it on as such.
bool CExtractInfo::Keep(const char16_t* text, int32_t length, uint8_t lineEnd)
{
    CExtractShard& shard = *m_pShard;
    const size_t at = shard.m_strText.size();
    if (length < 0) {
        shard.m_strText += text;
        shard.m_strText.push_back(u'\0');
    } else {
        shard.m_strText.append(text, size_t(length));
    }
    shard.m_aPieces.push_back({at, length, lineEnd});
    return true;
}

// Makes this object a worker's front end. With `m_pShard` set, the two piece-writing `ExtractSub`
// overloads go to `Keep` before they look at any output mode, so the destination is touched only
// by the job object.
void CExtractInfo::StartShard(const CExtractInfo& job, CExtractShard* shard)
{
    m_nKind = job.m_nKind;
    m_pLastLine = job.m_pLastLine;
    m_nLastLineEnd = job.m_nLastLineEnd;
    m_pShard = shard;
}

void CExtractInfo::BeginShardBlock()
{
    CExtractShard& shard = *m_pShard;
    shard.m_aPieces.clear();
    shard.m_aLines.clear();
    shard.m_strText.clear();
}

// Records how many pieces the block holds up to the end of this line, so it must be called after
// the line's last piece. A line without pieces repeats the previous number.
void CExtractInfo::EndShardLine(int64_t count)
{
    CExtractShard& shard = *m_pShard;
    shard.m_aLines.push_back({shard.m_aPieces.size(), count});
}

void CExtractInfo::EndShardBlock(int64_t first, int64_t end)
{
    m_pShard->m_pJoin->Hand(*m_pShard, first, end);
}

// Takes over a finished block and writes blocks in line order, whichever worker brings them. A
// block starting at 100 stays queued until the one ending at 100 is written, so blocks must join
// without gaps. The worker that finds no writer active becomes the writer; the others only queue.
void CExtractJoin::Hand(CExtractShard& shard, int64_t first, int64_t end)
{
    auto block = std::make_unique<CBlock>();
    block->first = first;
    block->end = end;
    // Swapping happens before the lock is taken, which keeps the locked part short, and leaves the
    // shard with empty buffers for its next block.
    block->text.swap(shard.m_strText);
    block->pieces.swap(shard.m_aPieces);
    block->lines.swap(shard.m_aLines);
    std::unique_lock<std::mutex> hold(m_lock);
    // After a failed write nothing more is written: the block goes.
    if (m_status < 0)
        return;
    const size_t units = block->Units();
    m_aWaiting.push_back(std::move(block));
    m_nWaitingUnits += units;
    m_nMostWaiting = std::max(m_nMostWaiting, m_nWaitingUnits);
    m_nLargestBlock = std::max(m_nLargestBlock, units);
    if (!m_bWriting) {
        m_bWriting = true;
        // The search for the next block and the clearing of `m_bWriting` happen under one hold of
        // the lock. A block queued during a write is therefore found by the next search and cannot
        // be left without a writer.
        while (m_status >= 0) {
            auto next = std::find_if(m_aWaiting.begin(), m_aWaiting.end(),
                                     [&](const std::unique_ptr<CBlock>& b) { return b->first == m_nNext; });
            if (next == m_aWaiting.end())
                break;
            std::unique_ptr<CBlock> taken = std::move(*next);
            m_aWaiting.erase(next);
            m_nWaitingUnits -= taken->Units();
            // The lock is released while writing so that other workers can queue blocks.
            // `m_bWriting` stays true meanwhile, which keeps a second writer out.
            hold.unlock();
            Write(*taken);
            taken.reset();
            hold.lock();
            m_changed.notify_all();
        }
        if (m_status < 0) {
            m_aWaiting.clear();
            m_nWaitingUnits = 0;
        }
        m_bWriting = false;
        m_changed.notify_all();
    }
    // The stop flag is set without a notice (a failing worker, a cancel): looked at again
    // from time to time.
    while (m_nWaitingUnits > m_nWindow && m_status >= 0 && !m_stop.load(std::memory_order_relaxed))
        m_changed.wait_for(hold, std::chrono::milliseconds(20));
}

void CExtractJoin::Write(const CBlock& block)
{
    // Only the writer (m_bWriting) reaches here; the counts and the status are read by
    // others under the lock once it is taken again, or after the pass.
    ov::HRESULT status = ov::S_OK;
    size_t line = 0;
    int64_t matches = 0, lines = 0;
    // Replays the pieces through the job's own `ExtractSub`, so the result goes the same way as
    // with one thread. Running out of memory is caught outside and becomes a status, so no
    // exception leaves while `m_bWriting` is set.
    auto write = [&] {
        for (size_t k = 0; k < block.pieces.size(); ++k) {
            const CExtractShard::CPiece& piece = block.pieces[k];
            const char16_t* text = block.text.data() + piece.at;
            const bool ok =
                piece.length < 0 ? m_job.ExtractSub(text) : m_job.ExtractSub(text, piece.length, piece.lineEnd);
            if (!ok) {
                status = ov::E_FAIL;
                return;
            }
            // A line counts once all its pieces are written, as one thread counts it.
            for (; line < block.lines.size() && block.lines[line].to <= k + 1; ++line) {
                matches += block.lines[line].count;
                ++lines;
            }
        }
        // Counts lines left over when the block has no pieces at all, since the loop above then
        // never runs.
        for (; line < block.lines.size(); ++line) {
            matches += block.lines[line].count;
            ++lines;
        }
    };
    if (!ov::CallCatchNoMemory(write))
        status = m_job.FailWith(ov::E_OUTOFMEMORY);
    const std::lock_guard<std::mutex> hold(m_lock);
    // Matches of lines finished before a failure are still added, but `m_nNext` moves on only
    // after a whole block, so nothing later is written behind a gap.
    m_nMatches += matches;
    m_nLines += lines;
    if (status < 0)
        m_status = status;
    else
        m_nNext = block.end;
}

// Call it once the workers are done. If the pass claims to be complete but the written blocks stop
// before `end`, a block is missing and the result is a failure. A stopped pass keeps its status.
ov::HRESULT CExtractJoin::Finish(int64_t end, bool complete)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_status >= 0 && complete && m_nNext < end)
        m_status = m_job.FailWith(ov::E_FAIL);
    return m_status;
}

// The order of the tests matters: a shard buffers whatever the mode, then collecting, then string
// output, and only then a destination line.
bool CExtractInfo::ExtractSub(const char16_t* text, int32_t length, uint8_t lineEnd)
{
    if (m_pShard)
        return Keep(text, length, lineEnd);
    if (m_bCollect)
        return Collect(text, length);
    if (m_bToString) {
        m_strOutput.append(text, size_t(std::max(length, 0)));
        m_strOutput += u"\r\n";
        return true;
    }
    return WriteLine(text, length, lineEnd) && TempCheck(0, 0);
}

// Splits the text at its line breaks, each part becoming a line ended by CR LF. The text
// "a\r\nb\n" gives three lines, "a", "b" and an empty one, because a part is written before the
// terminator is tested.
bool CExtractInfo::ExtractSub(const char16_t* text)
{
    if (m_pShard)
        return Keep(text, -1, 0);
    if (m_bToString) {
        m_strOutput += text;
        m_strOutput += u"\r\n";
        return true;
    }
    const char16_t* p = text;
    for (;;) {
        const char16_t* q = p;
        while (*q != 0 && *q != u'\r' && *q != u'\n')
            ++q;
        if (!WriteLine(p, int64_t(q - p), LineEndCrLf))
            return false;
        if (*q == 0)
            break;
        p = q + ((q[0] == u'\r' && q[1] == u'\n') ? 2 : 1);
    }
    return TempCheck(0, 0);
}

bool CExtractInfo::ExtractSub(CDocCore* src, CPointU begin, CPointU end)
{
    SetSourceDoc(src);
    if (begin.y <= end.y) {
        for (int64_t line = begin.y; line <= end.y; ++line) {
            CStrLine* rec = src->GetStrLine(line);
            if (!rec)
                return Fail();
            // The text is a copy, and the line end is also read before `ReleaseLine`, so nothing
            // below depends on the released line.
            const std::u16string text = rec->GetCString(src);
            const int64_t n = int64_t(text.size());
            int64_t from = 0, to = n;
            if (line == begin.y)
                from = std::min<int64_t>(begin.x, n);
            if (line == end.y)
                to = std::min<int64_t>(end.x, n);
            // Columns beyond the line are cut to its length, and an end before the start gives an
            // empty piece, not a negative length that `WriteLine` would refuse.
            to = std::max(to, from);
            const uint8_t kind = rec == m_pLastLine ? m_nLastLineEnd : rec->GetLineEnd();
            src->ReleaseLine(line);
            const bool ok = m_bCollect ? Collect(text.data() + from, int32_t(to - from))
                            : m_bToString ? (m_strOutput.append(text, size_t(from), size_t(to - from)),
                                             m_strOutput += u"\r\n", true)
                                          : WriteLine(text.data() + from, to - from, kind);
            if (!ok)
                return false;
        }
    }
    return m_bCollect || TempCheck(0, 0);
}

// Copies the selected lines whole. Storage and selection are template arguments, so the tests on
// them are settled at compile time and not repeated for each line.
template <int TStorage, uint8_t TWhich>
ov::HRESULT CExtractInfo::ExtractFoundLinesScan(CDocCore* src)
{
    int64_t top = 0, bound = src->GetLineCount();
    src->GetRestrictRange(top, bound, false);
    bound = std::min(bound, src->GetLineCount());
    // An empty last line is left out, but only when the range reaches the end of the document.
    if (bound == src->GetLineCount() && bound > 0 && src->GetLineLength(bound - 1, true) == 0)
        --bound;
    CLineBuf work;
    // The scratch buffer is sized for the longest line plus some room. The cap keeps the value
    // within int.
    if constexpr (TStorage != StorageMem)
        work.GetBuf(int(std::min<int64_t>(std::max<int64_t>(src->m_nMaxLineLength, src->m_nWrapWidth) + 96,
                                          0x7FFFFE00)));
    bool previousSelected = false;
    for (int64_t i = 0; i < bound; ++i) {
        const CStrLine* rec = src->RecordAt(i);
        bool selected;
        if constexpr (TWhich == ExtractBookmarked)
            selected = (rec->m_byFlags & LINE_BOOKMARK) != 0;
        else if constexpr (TWhich == ExtractFound)
            selected = (rec->m_byFlags & LINE_FIND_MARK) != 0;
        else
            selected = (rec->m_byFlags & LINE_HIDDEN) == 0;
        if (!selected) {
            previousSelected = false;
            continue;
        }
        const char16_t* text = rec->GetText();
        int32_t n = rec->GetLength();
        if constexpr (TStorage != StorageMem) {
            if (!rec->InMemory()) {
                CStrPtrT<char16_t> out;
                out.m_p = nullptr;
                out.m_nLen = 0;
                rec->GetStrPtrBuf(src, out, work);
                // A line whose stored text cannot be read is a failed write, never an empty
                // line in the result.
                if (!out.m_p && rec->m_cbStored != 0) {
                    Fail();
                    return ov::E_FAIL;
                }
                text = out.m_p;
                n = out.m_p ? out.m_nLen : 0;
            }
        }
        if (!text) {
            text = u"";
            n = 0;
        }
        if (m_bCollect) {
            Collect(text, n);
            continue;
        }
        const uint8_t kind = rec == m_pLastLine ? m_nLastLineEnd : rec->GetLineEnd();
        if (!previousSelected && !m_strSeparator.empty() && !ExtractSubSeparator(kind))
            return ov::E_FAIL;
        previousSelected = true;
        bool ok;
        if (m_bFileName) {
            m_strWork = ov::posix::detail::PathAsText(src->m_strPath);
            if (m_nKind == ExtractFileNamesOnly) {
                m_strWork += u": ";
            } else {
                m_strWork += u"(";
                // Line numbers count from 1, so index 4 of a.txt is written as "a.txt(5): "
                // followed by the text.
                const std::string number = std::to_string(i + 1);
                m_strWork.append(number.begin(), number.end());
                m_strWork += u"): ";
                m_strWork.append(text, size_t(n));
            }
            ok = WriteLine(m_strWork.data(), int64_t(m_strWork.size()), kind);
        } else {
            ok = WriteLine(text, n, kind);
        }
        if (!ok || !TempCheck(i, bound))
            return ov::E_FAIL;
    }
    return ov::S_OK;
}

// Widens the found marks by the context lines, then picks the scan for storage and selection. A
// source that is also the destination is left alone, since the scan would append to the document
// it is reading.
ov::HRESULT CExtractInfo::ExtractFoundLines(CDocCore* src, uint8_t which)
{
    if (src == m_pDestDoc)
        return ov::S_OK;
    if (which != ExtractBookmarked && which != ExtractFound && which != ExtractVisible)
        return ov::E_NOTIMPL;
    SetSourceDoc(src);
    const int64_t lines = src->GetLineCount();
    if (which == ExtractFound && !m_bCollect) {
        // Context lines get the found mark too; the command that set the marks clears them.
        if (m_nLinesBelow != 0) {
            int32_t left = 0;
            for (int64_t i = 0; i < lines; ++i) {
                CStrLine* rec = src->RecordAt(i);
                if (rec->m_byFlags & LINE_FIND_MARK)
                    left = m_nLinesBelow;
                else if (left != 0) {
                    rec->m_byFlags |= LINE_FIND_MARK;
                    --left;
                }
            }
        }
        if (m_nLinesAbove != 0) {
            int32_t left = 0;
            for (int64_t i = lines - 1; i >= 0; --i) {
                CStrLine* rec = src->RecordAt(i);
                if (rec->m_byFlags & LINE_FIND_MARK)
                    left = m_nLinesAbove;
                else if (left != 0) {
                    rec->m_byFlags |= LINE_FIND_MARK;
                    --left;
                }
            }
        }
    }
    int storage = StorageMem;
    if (FileBacked(src)) {
        const uint32_t page = src->m_nFileCodePage;
        storage = page == 65537 || page == 65538 || page == 65540 ? StorageWide : StorageByte;
    }
    using PFN_SCAN = ov::HRESULT (CExtractInfo::*)(CDocCore*);
    // Rows follow the values of the storage constants and columns the index computed below, so
    // both orders must be kept when an entry is added.
    static constexpr PFN_SCAN Scans[3][3] = {
        {&CExtractInfo::ExtractFoundLinesScan<StorageWide, ExtractBookmarked>,
         &CExtractInfo::ExtractFoundLinesScan<StorageWide, ExtractFound>,
         &CExtractInfo::ExtractFoundLinesScan<StorageWide, ExtractVisible>},
        {&CExtractInfo::ExtractFoundLinesScan<StorageByte, ExtractBookmarked>,
         &CExtractInfo::ExtractFoundLinesScan<StorageByte, ExtractFound>,
         &CExtractInfo::ExtractFoundLinesScan<StorageByte, ExtractVisible>},
        {&CExtractInfo::ExtractFoundLinesScan<StorageMem, ExtractBookmarked>,
         &CExtractInfo::ExtractFoundLinesScan<StorageMem, ExtractFound>,
         &CExtractInfo::ExtractFoundLinesScan<StorageMem, ExtractVisible>},
    };
    const int column = which == ExtractBookmarked ? 0 : which == ExtractFound ? 1 : 2;
    return (this->*Scans[storage][column])(src);
}

// Adds the empty line that closes the result, so it belongs after all pieces. It bypasses
// `WriteLine`, so the written-line and size counters do not include it.
bool CExtractInfo::AppendDestLastLine()
{
    // A job in frequency mode ends its list with the final line too.
    if (m_bToString)
        return true;
    CDocCore* dest = m_pDestDoc;
    const int64_t at = dest->GetLineCount();
    CStrLine* rec = reinterpret_cast<CStrLine*>(dest->m_aLines.AppendRecord());
    if (!rec)
        return Fail();
    if (ov::Failed(rec->StoreText(dest, u"", 0, &m_nLinePos, LineEndCrLf))) {
        dest->m_aLines.DeleteRange(at, at + 1);
        return Fail();
    }
    return true;
}

// Runs after the last line is written, because the layout covers the lines present at that moment.
// A missing source, or one that is the destination itself, skips only the column settings.
void CExtractInfo::FinishDestDoc(const CDocCore* src)
{
    CDocCore* dest = m_pDestDoc;
    if (!dest || m_bToString)
        return;
    if (m_nKind >= 2 && src && dest != src) {
        // The mode through the document's own setter (which empties the separator
        // positions), then the source's positions, so the result's columns line up as the
        // source's did. Without the memory for the copy the result lays its columns out anew.
        dest->ChangeCsvMode(src->m_nCsvMode, false);
        if (dest->m_nCsvMode != 0) {
            auto copy = [&] { dest->m_anSepPos = src->m_anSepPos; };
            if (!ov::CallCatchNoMemory(copy))
                dest->m_anSepPos.clear();
        }
    }
    LayOutDest(*dest);
}

// Wrapping is restored only if a mode was saved and the document can wrap; all line positions are
// then computed anew for that mode.
void CExtractInfo::LayOutDest(CDocCore& dest) const
{
    if (m_nSavedWrapMode != 0 && dest.CanWrap()) {
        dest.SetWrapMode(m_nSavedWrapMode, 0);
        dest.ReCalcPos(false, 0, dest.GetLineCount(), false);
    } else {
        // Without this a pane over the result showed no row while holding every line.
        dest.SetViewLines(0, dest.GetLineCount(), -1, false);
    }
}
