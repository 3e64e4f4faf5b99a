#pragma once
// The records of one selection conversion run: CThreadConvert1Data, shared by every worker
// of the run, and CThreadConvert1UniqueData, one per worker, over the parallel driver's
// CParallelData and CParallelSlot.

#include "core/csv/scan.h"
#include "core/document/convert/cell_walk.h"
#include "core/document/doc_parallel.h"
#include "core/document/str_line.h"
#include "core/runtime/memory/buf.h"
#include "core/runtime/platform/status.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

class CFullHalfCore;
class CNumRange;
struct CSel;
struct CListedLinesKeep;
struct CLineNotes;

/// Units of the locale name buffer: at most 84 units of name and a terminator.
inline constexpr int ConvertLocaleUnits = 85;

/// What a cell deletion over lines in memory wrote in place of a line, noted before the
/// store so that the way back of a stop or a failure can rebuild the line in its own block
/// with no allocation (16 bytes): the line from the logs' first line, its old length, how
/// many cuts, the record's marks and the block's character flags. When m_byWide is set, a
/// CConvertCutWide follows. Then each cut's CBeginEnd, then the units of every cut, unless
/// m_byUnitsInBlock is set: the store then keeps the cut units in the line's own block,
/// behind the new text's terminator (the old text's room holds exactly them).
struct CConvertCutLine {
    uint32_t m_nLine;
    int32_t m_nOldLength;
    uint16_t m_nCuts;
    uint16_t m_wFlags;
    uint8_t m_byFlags;
    uint8_t m_byCharFlags;
    uint8_t m_byWide;
    uint8_t m_byUnitsInBlock;
};
static_assert(sizeof(CConvertCutLine) == 16);

/// The most cuts of a line whose cut units the store keeps in the line's own block (the
/// way back moves the units behind each cut once a cut).
inline constexpr int32_t CutUnitsInBlockMost = 4;

/// The whole note of a short line's one cut whose units stay in its block (16 bytes): the
/// line from the logs' first line, its old length with CutOneMark set (which no
/// CConvertCutLine's old length has), where the cut starts, the record's marks and the
/// block's character flags. The cut's length is what the line lost: its old length less
/// the length the store left. Only a line shorter than CutTwoMark units takes this form,
/// since that bit of the marked length tells the two forms apart.
struct CConvertCutOne {
    uint32_t m_nLine;
    uint32_t m_nMarkedLength;
    int32_t m_nBegin;
    uint16_t m_wFlags;
    uint8_t m_byFlags;
    uint8_t m_byCharFlags;
};
static_assert(sizeof(CConvertCutOne) == 16);
inline constexpr uint32_t CutOneMark = 0x80000000u;

/// The same for two cuts (24 bytes), its old length marked with CutOneMark and CutTwoMark
/// (the line shorter than CutTwoMark units): where each cut starts and the first one's
/// length; the second one's is the rest of what the line lost.
struct CConvertCutTwo {
    uint32_t m_nLine;
    uint32_t m_nMarkedLength;
    int32_t m_nBegin;
    int32_t m_nLength;
    int32_t m_nSecondBegin;
    uint16_t m_wFlags;
    uint8_t m_byFlags;
    uint8_t m_byCharFlags;
};
static_assert(sizeof(CConvertCutTwo) == 24);
inline constexpr uint32_t CutTwoMark = 0x40000000u;

/// A run of notes of consecutive lines whose one or two cuts' units stay in the block (16
/// bytes, then m_nCount entries, CConvertCutEntry for one cut and CConvertCutEntryTwo for
/// two, in one chunk): the first line from the logs' first line, CutRunMark where the
/// other forms hold the old length (no two-cut note is of an empty line), how many lines
/// and their cuts. A worker's short note of the line after the one before, with as many
/// cuts, becomes a run in place when its chunk has room, so the notes of a run of n lines
/// take 8n + 16 (12n + 16) bytes against 16n (24n).
struct CConvertCutRun {
    uint32_t m_nLine;
    uint32_t m_nMark;
    uint32_t m_nCount;
    uint32_t m_nCuts;
};
static_assert(sizeof(CConvertCutRun) == 16);
inline constexpr uint32_t CutRunMark = CutOneMark | CutTwoMark;

/// CConvertCutRun::m_nCuts: the cuts of each of its lines (1 or 2) in the low byte, and
/// these bits. CutRunFlagsOnce: every line of the run had the same record marks and block
/// character flags, stored once in a CConvertCutRunFlags right behind the head, and each
/// line's entry holds only its cut positions and old length (CConvertCutSlim,
/// CConvertCutSlimTwo) of 16 bits each, or of 8 bits each with CutRunBytes as well. A run
/// without these bits has the entries with the marks (CConvertCutEntry, CConvertCutEntryTwo).
inline constexpr uint32_t CutRunCutsMask = 0xFFu;
inline constexpr uint32_t CutRunFlagsOnce = 0x100u;
inline constexpr uint32_t CutRunBytes = 0x200u;

/// The record marks and block character flags of every line of a run with CutRunFlagsOnce.
struct CConvertCutRunFlags {
    uint16_t m_wFlags;
    uint8_t m_byFlags;
    uint8_t m_byCharFlags;
};
static_assert(sizeof(CConvertCutRunFlags) == 4);

/// A line of a run of one cut with CutRunFlagsOnce (4 bytes, or 2 with CutRunBytes): where
/// its cut starts and its old length; the cut's length is what the line lost.
template <class T>
struct CConvertCutSlim {
    T m_nBegin;
    T m_nOldLength;
};
static_assert(sizeof(CConvertCutSlim<uint16_t>) == 4 && sizeof(CConvertCutSlim<uint8_t>) == 2);

/// The same for two cuts (8 bytes, or 4): as a CConvertCutEntryTwo without the marks.
template <class T>
struct CConvertCutSlimTwo {
    T m_nBegin;
    T m_nLength;
    T m_nSecondBegin;
    T m_nOldLength;
};
static_assert(sizeof(CConvertCutSlimTwo<uint16_t>) == 8 && sizeof(CConvertCutSlimTwo<uint8_t>) == 4);

/// A line of a run of one cut (8 bytes): where its cut starts and its old length (both
/// below 2^16), the record's marks and the block's character flags. The cut's length is
/// what the line lost, as in a CConvertCutOne.
struct CConvertCutEntry {
    uint16_t m_nBegin;
    uint16_t m_nOldLength;
    uint16_t m_wFlags;
    uint8_t m_byFlags;
    uint8_t m_byCharFlags;
};
static_assert(sizeof(CConvertCutEntry) == 8);

/// A line of a run of two cuts (12 bytes): as a CConvertCutTwo, each value below 2^16.
struct CConvertCutEntryTwo {
    uint16_t m_nBegin;
    uint16_t m_nLength;
    uint16_t m_nSecondBegin;
    uint16_t m_nOldLength;
    uint16_t m_wFlags;
    uint8_t m_byFlags;
    uint8_t m_byCharFlags;
};
static_assert(sizeof(CConvertCutEntryTwo) == 12);

/// The form of a line's note in the cut logs.
enum class ECutNoteForm : uint8_t {
    One,   ///< CConvertCutOne
    Two,   ///< CConvertCutTwo
    Line,  ///< CConvertCutLine, with what follows it
    Run,   ///< CConvertCutRun, with its entries
};

/// The rest of a line's note when the short form cannot hold it: a line far from the
/// first, more cuts than 16 bits count, or a record whose block or stored bytes the store
/// changes (a line cut to nothing, stored bytes).
struct CConvertCutWide {
    int64_t m_nLine;
    StrStruct* m_pText;
    uint32_t m_cbStored;
    int32_t m_nCuts;
};

/// A chunk of a worker's log: whole pages, filled from the front behind this header.
struct CConvertCutChunk {
    CConvertCutChunk* m_pNext;
    size_t m_cbSize;  ///< bytes of the chunk, the header included
    size_t m_cbUsed;  ///< bytes filled, the header included
};

/// A worker's chain of chunks, appended to at its last chunk; the logs link the chains.
/// The last note of the last chunk when it is a short note of one or two cuts that a run
/// may take over (m_pShort, of line m_yShort, m_nShortCuts cuts) or a run (m_pRun, its
/// head's m_nCuts word m_nRunForm, whose next line would be m_yRunNext; with
/// CutRunFlagsOnce, m_nRunFlags holds its lines' marks as PackCutFlags packs them).
struct CConvertCutChain {
    CConvertCutChunk* m_pFirst = nullptr;
    CConvertCutChunk* m_pLast = nullptr;
    CConvertCutChain* m_pNextChain = nullptr;
    std::byte* m_pShort = nullptr;
    int64_t m_yShort = -1;
    int32_t m_nShortCuts = 0;
    uint32_t m_nRunForm = 0;
    std::byte* m_pRun = nullptr;
    int64_t m_yRunNext = -1;
    uint32_t m_nRunFlags = 0;
};

/// A line's record marks and its block's character flags in one word.
inline constexpr uint32_t PackCutFlags(uint16_t wFlags, uint8_t byFlags, uint8_t charFlags)
{
    return uint32_t(wFlags) | uint32_t(byFlags) << 16 | uint32_t(charFlags) << 24;
}

/// The values of a line of a run, whatever the run's form: its cut positions and old length
/// and its marks.
struct CConvertCutRunLine {
    int32_t m_nBegin;
    int32_t m_nLength;  ///< the first cut's (two cuts only)
    int32_t m_nSecondBegin;
    int32_t m_nOldLength;
    uint16_t m_wFlags;
    uint8_t m_byFlags;
    uint8_t m_byCharFlags;
};

/// The logs of the units a cell deletion over lines in memory takes out, one chain of
/// chunks a worker, the chunks taken from the arena platform's pages and given back when
/// the logs go. A line's note is complete before its store, so that the way back sees each
/// stored line and only those.
class CConvertCutLogs {
public:
    /// Bytes of a chunk (a note larger than that gets a chunk of its own).
    static constexpr size_t ChunkBytes = size_t(1) << 20;

    explicit CConvertCutLogs(int64_t firstLine) : m_yFirst(firstLine) {}
    ~CConvertCutLogs();
    CConvertCutLogs(const CConvertCutLogs&) = delete;
    CConvertCutLogs& operator=(const CConvertCutLogs&) = delete;

    /// A fresh chain of the calling worker; null when there is no memory for it.
    CConvertCutChain* Take();
    /// Notes line y's record and the units of cuts (ascending, apart) of its text p of n
    /// units at the end of chain; false when there is no memory, or when fault is set (a
    /// test's failing note): the chain is then as it was.
    /// With unitsInBlock the units are left out of the note: the store keeps them in the
    /// line's block (CutLineInPlace), which only a short note may say.
    bool Note(CConvertCutChain& chain, int64_t y, const CStrLine* rec, const char16_t* p, int32_t n,
              const CBeginEnd* cuts, int32_t count, bool fault = false, bool unitsInBlock = false) const;
    /// Whether a note of line y (from firstLine) of n units with count cuts taking out
    /// units of them is a short one (no CConvertCutWide), as Note decides it.
    static bool ShortNote(int64_t firstLine, int64_t y, const CStrLine* rec, int32_t n, int32_t count, size_t units);
    /// The form Note gives a short note of a line of n units with count cuts (unitsInBlock
    /// as Note takes it): one or two cuts whose units stay in the block of a line shorter
    /// than CutTwoMark units take their own forms, every other note the head's.
    static ECutNoteForm NoteForm(int32_t n, int32_t count, bool unitsInBlock);
    /// The form of the note at note, as the way back reads it.
    static ECutNoteForm FormAt(const std::byte* note);
    /// Notes line y's one or two cuts (the note as a CConvertCutOne or CConvertCutTwo
    /// would hold it, its values short enough for an entry) in the chain's run of as many
    /// cuts when y follows the run's last line, or as a run made of the chain's last note
    /// (the short note of line y - 1 with as many cuts) and this one, in the room of the
    /// last chunk; false, the chain as it was, otherwise.
    static bool NoteInRun(CConvertCutChain& chain, int64_t y, const CConvertCutOne& note);
    static bool NoteInRun(CConvertCutChain& chain, int64_t y, const CConvertCutTwo& note);
    /// Appends entry to the chain's run when its head's m_nCuts word is form, line y follows
    /// the run's last line and the last chunk has room; false, the chain as it was,
    /// otherwise.
    template <class TEntry>
    static bool AppendToRun(CConvertCutChain& chain, int64_t y, uint32_t form, const TEntry& entry)
    {
        CConvertCutChunk* last = chain.m_pLast;
        if (!chain.m_pRun || chain.m_nRunForm != form || y != chain.m_yRunNext || !last ||
            last->m_cbSize - last->m_cbUsed < sizeof entry)
            return false;
        std::memcpy(reinterpret_cast<std::byte*>(last) + last->m_cbUsed, &entry, sizeof entry);
        last->m_cbUsed += sizeof entry;
        uint32_t count = 0;
        std::memcpy(&count, chain.m_pRun + offsetof(CConvertCutRun, m_nCount), sizeof count);
        ++count;
        std::memcpy(chain.m_pRun + offsetof(CConvertCutRun, m_nCount), &count, sizeof count);
        ++chain.m_yRunNext;
        return true;
    }
    /// Whether a line's values fit entries of 8 bits (every value at most limit 0xFF) or of
    /// 16 bits (limit 0xFFFF): n above 0, the positions and the length from 0 to limit.
    static bool FitsEntryValues(const CConvertCutRunLine& line, int32_t cuts, int32_t limit)
    {
        return line.m_nOldLength > 0 && line.m_nOldLength <= limit && line.m_nBegin >= 0 &&
               line.m_nBegin <= limit &&
               (cuts == 1 || (line.m_nLength >= 0 && line.m_nLength <= limit && line.m_nSecondBegin >= 0 &&
                              line.m_nSecondBegin <= limit));
    }
    /// Appends line y (its values, cuts 1 or 2) to the chain's run as the run's form takes
    /// it: with CutRunFlagsOnce only when the line's marks are the run's and its values fit
    /// the run's entries. False, the chain as it was, when it does not continue the run.
    [[gnu::always_inline]] static bool AppendLineToRun(CConvertCutChain& chain, int64_t y,
                                                       const CConvertCutRunLine& line, int32_t cuts)
    {
        const uint32_t form = chain.m_nRunForm;
        if (!chain.m_pRun || y != chain.m_yRunNext || int32_t(form & CutRunCutsMask) != cuts)
            return false;
        if (!(form & CutRunFlagsOnce)) {
            if (!FitsEntryValues(line, cuts, int32_t(UINT16_MAX)))
                return false;
            if (cuts == 1)
                return AppendToRun(chain, y, form,
                                   CConvertCutEntry{uint16_t(line.m_nBegin), uint16_t(line.m_nOldLength),
                                                    line.m_wFlags, line.m_byFlags, line.m_byCharFlags});
            return AppendToRun(chain, y, form,
                               CConvertCutEntryTwo{uint16_t(line.m_nBegin), uint16_t(line.m_nLength),
                                                   uint16_t(line.m_nSecondBegin), uint16_t(line.m_nOldLength),
                                                   line.m_wFlags, line.m_byFlags, line.m_byCharFlags});
        }
        if (PackCutFlags(line.m_wFlags, line.m_byFlags, line.m_byCharFlags) != chain.m_nRunFlags)
            return false;
        if (form & CutRunBytes)
            return FitsEntryValues(line, cuts, int32_t(UINT8_MAX)) && AppendSlim<uint8_t>(chain, y, form, line, cuts);
        return FitsEntryValues(line, cuts, int32_t(UINT16_MAX)) && AppendSlim<uint16_t>(chain, y, form, line, cuts);
    }
    /// Note's work for line y of n units whose one or two cuts' units stay in its own block
    /// (a short note, as Note would take it with unitsInBlock) when the note goes into the
    /// chain's run as an entry: the same bytes, without the call. False, the chain as it
    /// was, when Note has to decide.
    static bool NoteInRunInline(CConvertCutChain& chain, int64_t y, const CStrLine* rec, int32_t n,
                                const CBeginEnd* cuts, int32_t count)
    {
        if (!chain.m_pRun || y != chain.m_yRunNext || (count != 1 && count != 2))
            return false;
        const StrStruct* block = rec->m_pText;
        const uint8_t charFlags = block && block != &EmptyStrStruct ? block->m_byCharFlags : uint8_t(0);
        const CConvertCutRunLine line{cuts[0].m_nBegin,
                                      count == 2 ? cuts[0].m_nEnd - cuts[0].m_nBegin : 0,
                                      count == 2 ? cuts[1].m_nBegin : 0,
                                      n,
                                      rec->m_wFlags,
                                      rec->m_byFlags,
                                      charFlags};
        return AppendLineToRun(chain, y, line, count);
    }
    /// The values of the next line of a run of form form (its head's m_nCuts word; flags
    /// the run's CConvertCutRunFlags when it has them) read at from, which moves past it.
    static CConvertCutRunLine ReadRunLine(const std::byte*& from, uint32_t form, const CConvertCutRunFlags& flags);
    int64_t FirstLine() const { return m_yFirst; }

private:
    template <class T>
    static bool AppendSlim(CConvertCutChain& chain, int64_t y, uint32_t form, const CConvertCutRunLine& line,
                           int32_t cuts)
    {
        if (cuts == 1)
            return AppendToRun(chain, y, form, CConvertCutSlim<T>{T(line.m_nBegin), T(line.m_nOldLength)});
        return AppendToRun(chain, y, form,
                           CConvertCutSlimTwo<T>{T(line.m_nBegin), T(line.m_nLength), T(line.m_nSecondBegin),
                                                 T(line.m_nOldLength)});
    }

public:
    /// Gives every noted line its old text back in its own block, and its record fields.
    /// Allocates nothing.
    void PutBack(CDocCore* doc) const;

private:
    const int64_t m_yFirst;
    std::mutex m_lock;
    CConvertCutChain* m_pChains = nullptr;  ///< nothing allocated until a worker takes one
};

/// Test and bench seam of the cell deletion (false but there): lines in memory with no
/// undo copy take the copy of the whole block as their way back instead of cut logs.
inline std::atomic<bool> g_bCellBlockCopyForTest{false};

/// Test seam (false but there): every run of cut notes keeps each line's marks in its
/// entry, as when the lines' marks differ, so that a test can hold the slim runs against
/// the entries with marks.
inline std::atomic<bool> g_bCutRunMarksEachLineForTest{false};
/// Test and bench seam of the conversion workers (false but there): every longer line
/// takes a fresh block of the line heaps, as before the workers wrote new lines into the
/// blocks of the lines they had replaced.
inline std::atomic<bool> g_bConvertFreshBlocksForTest{false};
/// Test seam (false but there): Base64 of ASCII cells in UTF-8 takes the cell list (the
/// line split first, then each cell encoded) instead of the one walk that splits and
/// encodes, so that tests can hold the walk against it.
inline std::atomic<bool> g_bBase64CellListForTest{false};
/// Bytes of new line text the conversion workers wrote into the blocks of lines they had
/// replaced, since the process started (for tests and benches).
inline std::atomic<int64_t> g_nConvertReusedBytes{0};

/// The shared record. The driver fills the parameters; the run sets the piece (the head's
/// m_nFirst, m_nEnd, bMappedView) and the slot count; the workers write only the claim
/// counter and the stop flag.
struct CThreadConvert1Data : CParallelData {
    /// The width table of the width conversions, else null.
    const CFullHalfCore* m_pFullHalf = nullptr;
    /// First line of the whole parallel range.
    int64_t m_yRangeFirst = 0;
    /// The multi-selection (bottom-first, one selection a line) or null; with it the
    /// items of a piece are selections, item k being selection size - 1 - k.
    std::vector<CSel>* m_pSels = nullptr;
    char16_t m_szLocale[ConvertLocaleUnits] = {};
    /// The caller's parameter string (may be null).
    const char16_t* m_pszText = nullptr;
    CNumRange* m_pDateFormat = nullptr;
    const void* m_nLocaleId = nullptr;
    /// The cell range's first and last column (0-based, inclusive).
    int32_t m_xFirstColumn = 0;
    int32_t m_xLastColumn = 0;
    /// The conversion code page and the flags as the code page choice rewrote them.
    uint32_t m_nCodePage = 0;
    uint32_t m_nFlags = 0;
    uint32_t m_nParam = 0;
    int32_t m_cchText = 0;
    /// A cell range was given.
    uint8_t m_bColumns = 0;
    /// The lines the filter hides are converted too (the deletion of whole columns).
    uint8_t m_bEveryLine = 0;
    /// Quoted modes over a cell range: the lines (ascending) of records that run over
    /// several lines, each with its cells as the record reads them (null or empty: none).
    const std::vector<ov::conv1::CLineCells>* m_pOpenCells = nullptr;
    /// The cells of line y as its record reads them, null when it is a record of its own.
    const ov::conv1::CLineCells* RecordCellsAt(int64_t y) const
    {
        if (!m_pOpenCells || m_pOpenCells->empty())
            return nullptr;
        const auto it = std::lower_bound(m_pOpenCells->begin(), m_pOpenCells->end(), y,
                                         [](const ov::conv1::CLineCells& c, int64_t line) { return c.line < line; });
        return it != m_pOpenCells->end() && it->line == y ? &*it : nullptr;
    }
    /// Lines held in memory are noted here before each store, so that the caller can
    /// rebuild them (null: no notes).
    CConvertCutLogs* m_pCutLogs = nullptr;
    /// With the multi-selection: the listed-lines record the workers write each line's old
    /// text, marks and new length into as they convert it (null: nothing kept).
    CListedLinesKeep* m_pKeep = nullptr;
    /// Over whole lines: the notes the workers write of each line's old length and change
    /// mark as they read it, for the frame of the rewrite (null: none).
    CLineNotes* m_pNotes = nullptr;

    // Test seams (all off by default).
    /// Line whose store fails with m_nFaultStatus (out of memory escapes as a failing
    /// allocation does); -1 none.
    int64_t m_nFaultLine = -1;
    ov::HRESULT m_nFaultStatus = 0;
    /// Line whose note in the cut logs finds no memory; -1 none.
    int64_t m_nLogFaultLine = -1;
    /// Item at which the stop flag is raised as a cancel would (the item is not done); -1
    /// none.
    int64_t m_nStopAtItem = -1;
    /// With it set, the worker reaching item m_nStopAtItem calls it instead (and then does
    /// the item as any other): a test holds that worker there while others go on.
    void (*m_pfnAtStopItem)(CThreadConvert1Data& data) = nullptr;
    /// Worker records whose making runs out of memory from this index on (counted over
    /// the run in m_nRecordsMade); -1 none.
    int32_t m_nFailRecordFrom = -1;
    int32_t m_nRecordsMade = 0;
    /// The final flush of every worker fails as a failed write would.
    uint8_t m_bFailFlush = 0;

    /// The failure of the run's first item (in item order) whose text did not convert
    /// while the run went on (Base64); 0 for none. Told only when nothing changed.
    ov::HRESULT m_nHeldStatus = 0;
    int64_t m_nHeldItem = -1;
    std::mutex m_heldLock;
    /// Keeps the failure of item i when it is the first one so far.
    void HoldFailure(int64_t i, ov::HRESULT status)
    {
        std::lock_guard<std::mutex> lock(m_heldLock);
        if (m_nHeldItem < 0 || i < m_nHeldItem) {
            m_nHeldItem = i;
            m_nHeldStatus = status;
        }
    }

    uint32_t Id() const { return m_nFlags & 0xF000Fu; }
    bool SelScope() const { return m_pSels != nullptr; }
};

/// One line stored through the staging buffer, with what its record and selection held
/// before: put back when the flush that holds its text fails. `m_before` holds as many
/// bytes as the document's records have (a small record has no wrap word: its last eight
/// bytes here are zero and never written back).
struct CConvertPending {
    int64_t m_nLine;
    CStrLine m_before;
    CSel* m_pSel;
    int32_t m_nEndBefore;
    int32_t m_nCaretBefore;
};

/// The per-worker record: the driver's slot (thread buffer, static range, changed count,
/// heap) and the worker's buffers, which live as long as the record.
struct CThreadConvert1UniqueData : CParallelSlot {
    CThreadConvert1UniqueData() = default;
    ~CThreadConvert1UniqueData();
    CThreadConvert1UniqueData(const CThreadConvert1UniqueData&) = delete;
    CThreadConvert1UniqueData& operator=(const CThreadConvert1UniqueData&) = delete;

    /// Makes the worker's thread buffer on its heap and, for lines in a file, its read
    /// buffer; reserves the staged-line list. Raises out of memory.
    ov::HRESULT Initialize(CDocCore* doc, CThreadConvert1Data* data);

    /// The read buffer of lines that lie in a file.
    CLineBuf m_read;
    /// The scratch buffer: the new text of a line.
    CBuf<char16_t, int64_t> m_out;
    /// The cell walk's cells of a line and one cell's converted text.
    ov::conv1::CCellWalkBufs m_walk;
    /// Lines whose new text waits in the staging buffer.
    std::vector<CConvertPending> m_pending;
    /// The worker's answer.
    int32_t m_nStatus = 1;
    /// The worker's chain of cut units when the run keeps logs (taken at its first store).
    CConvertCutChain* m_pCutLog = nullptr;

    /// The driver's merge, slot by slot: a worker's own failure takes the place of the
    /// stop (0x80004004) that it caused in the others.
    ov::HRESULT Merge(CThreadConvert1Data& data, ov::HRESULT status) const;
};
