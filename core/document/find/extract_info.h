#pragma once
// CExtractInfo: the writer behind the extract operations. It copies found, bookmarked or
// visible lines, matched strings, replacement texts or file names of source documents into
// a destination document (or a string, or a list of copies for frequency counting), with
// context lines, separator lines and path prefixes by the output kind, and moves the
// destination's text into a temporary file once it grows past the configured size. It
// does not search.

#include "core/document/frequency/splitters.h"
#include "core/runtime/memory/private_heap.h"
#include "core/runtime/platform/status.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ov {

/// An extracted line would be longer than a line may be: the extract stopped there, the
/// lines before it kept in the result. Told apart from a line too long for an expression
/// to search, whose advice (give the repeats a limit) does not fit.
inline constexpr HRESULT E_EXTRACT_LINE_TOO_LONG = static_cast<HRESULT>(0xA00000B0u);

}  // namespace ov

class CDocCore;
class CStrLine;
struct CPointU;
class CExtractInfo;
class CExtractJoin;

/// Output kinds.
inline constexpr uint8_t ExtractFileAndLine = 0;
inline constexpr uint8_t ExtractFileNamesOnly = 1;
inline constexpr uint8_t ExtractLineOnly = 2;
inline constexpr uint8_t ExtractMatchedOnly = 3;
inline constexpr uint8_t ExtractFileLineAndMatched = 4;
inline constexpr uint8_t ExtractFileAndMatched = 5;
inline constexpr uint8_t ExtractFileLineTruncated = 6;
inline constexpr uint8_t ExtractReplacement = 7;

/// `ExtractFoundLines` selections.
inline constexpr uint8_t ExtractBookmarked = 0;
inline constexpr uint8_t ExtractFound = 3;
inline constexpr uint8_t ExtractVisible = 4;

/// What one worker of a threaded extract pass was given to write in the block of lines it
/// walks: the pieces in the order given (their texts copied) and, for each matched line,
/// where its pieces end and its match count. The finished block goes to the pass's writer.
struct CExtractShard {
    struct CPiece {
        size_t at = 0;
        /// Units; -1 for a NUL-terminated text written split at its line ends.
        int32_t length = 0;
        uint8_t lineEnd = 0;
    };
    struct CLine {
        size_t to = 0;
        int64_t count = 0;
    };
    std::u16string m_strText;
    std::vector<CPiece> m_aPieces;
    std::vector<CLine> m_aLines;
    /// The writer the finished blocks go to.
    CExtractJoin* m_pJoin = nullptr;
};

/// The writer of a threaded extract pass: workers hand it each block of lines they walked
/// to its end, and it writes the blocks into the job in line order while the pass runs
/// (one writer at a time, the job touched by that one alone), as one thread would have. A
/// worker handing over a block while the blocks waiting to be written hold more than
/// `window` units (their texts and 8 a piece) waits until they hold fewer, the writing
/// failed or the pass stops: what the workers hold stays bounded, and the job's move to
/// its temporary line file happens as on one thread.
class CExtractJoin {
public:
    CExtractJoin(CExtractInfo& job, int64_t first, size_t window, const std::atomic<bool>& stop)
        : m_job(job), m_nNext(first), m_nWindow(window), m_stop(stop)
    {
    }
    CExtractJoin(const CExtractJoin&) = delete;
    CExtractJoin& operator=(const CExtractJoin&) = delete;
    /// Takes the block [first, end) of shard (leaving the shard empty) and writes every
    /// block that follows the lines written; memory may run out before the block is kept.
    void Hand(CExtractShard& shard, int64_t first, int64_t end);
    /// After the pass: 0; the writer's failure (0x80004005, or 0x8007000E when memory ran
    /// out; the job marked partial); and, when complete is set (every worker succeeded),
    /// 0x80004005 with the job marked partial if the blocks written do not reach end.
    ov::HRESULT Finish(int64_t end, bool complete);
    /// The matches and the matched lines whose pieces were all written.
    int64_t Matches() const { return m_nMatches; }
    int64_t Lines() const { return m_nLines; }
    /// The most units that waited to be written at once, and the most units of one block.
    size_t MostWaiting() const { return m_nMostWaiting; }
    size_t LargestBlock() const { return m_nLargestBlock; }

private:
    struct CBlock {
        int64_t first = 0;
        int64_t end = 0;
        std::u16string text;
        std::vector<CExtractShard::CPiece> pieces;
        std::vector<CExtractShard::CLine> lines;
        size_t Units() const { return text.size() + 8 * pieces.size(); }
    };
    void Write(const CBlock& block);
    CExtractInfo& m_job;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<CBlock>> m_aWaiting;
    int64_t m_nNext;
    size_t m_nWindow;
    const std::atomic<bool>& m_stop;
    bool m_bWriting = false;
    ov::HRESULT m_status = ov::S_OK;
    int64_t m_nMatches = 0;
    int64_t m_nLines = 0;
    size_t m_nMostWaiting = 0;
    size_t m_nLargestBlock = 0;
    size_t m_nWaitingUnits = 0;
};

/// One extraction job: one destination, any number of sources. Construct with every member
/// zero and m_pHeap a fresh heap of the caller's; `SetOutputOptions`; reset the destination
/// to a new empty document and save its wrap mode into m_nSavedWrapMode (wrap off);
/// `StartDestDoc`; the writers; `AppendDestLastLine`; `FinishDestDoc`.
///
/// A writer that fails keeps what it wrote before: the destination then holds a partial
/// result. It is marked modified, m_bPartial is set and m_nLinesWritten says how many lines
/// it holds; callers report `PartialStatus()` and never present it as complete.
class CExtractInfo {
public:
    /// Chooses the kind (mode 2 or 3: replacement texts; else flag 0x800 counts 1 and
    /// 0x2000000 counts 2, 0x8000 alone gives 6), collecting (flag bit 51 for kinds 2 and 3
    /// when not to a string), the context counts and separator (whole-line kinds) and the
    /// path prefix (kinds 0, 1 and 6).
    void SetOutputOptions(uint64_t flags, uint8_t toString, int32_t linesAbove, int32_t linesBelow,
                          const char16_t* separator, uint8_t mode);
    /// Empties the destination, makes sure of its text heap and readies the counters and
    /// the temporary-file threshold. The status of `CDocCore::EnsureHeap`.
    ov::HRESULT StartDestDoc(CDocCore* dest);
    /// Remembers the source's last line and the line end it is written with.
    void SetSourceDoc(const CDocCore* src);
    /// Whole lines of src: which 0 bookmarked, 3 found (with context lines), 4 visible.
    /// 0 (also for the destination as source), 0x80004005 when a write failed, 0x80004001
    /// for another which.
    ov::HRESULT ExtractFoundLines(CDocCore* src, uint8_t which);
    /// The text between two positions of src, one line per source line.
    bool ExtractSub(CDocCore* src, CPointU begin, CPointU end);
    /// One piece as one line with the line-end kind.
    bool ExtractSub(const char16_t* text, int32_t length, uint8_t lineEnd);
    /// A NUL-terminated text split at its line ends (every line written with CR LF).
    bool ExtractSub(const char16_t* text);
    bool ExtractSubSeparator(uint8_t lineEnd);
    /// The path of src and ": ".
    bool ExtractFileName(const CDocCore* src);
    /// The destination's final, empty line.
    bool AppendDestLastLine();
    /// Gives the destination the CSV mode of src through its mode setter, and src's
    /// separator positions when that mode is not 0 (kinds 2 and on), and its wrap mode back.
    void FinishDestDoc(const CDocCore* src);
    /// Gives the destination its wrap mode back and makes every appended line a row of its
    /// view (the lines went in as records only).
    void LayOutDest(CDocCore& dest) const;

    /// One line of a source's matches with the source line's line-end kind, then the size
    /// test of every 10,000th line: 0; `E_EXTRACT_LINE_TOO_LONG` for a line longer than a
    /// line may be; 0x8007000E when the destination cannot take the line (nothing of it
    /// stays); 0x80004005 when moving the destination's text into its temporary line file
    /// failed. A failure marks the job partial.
    ov::HRESULT AppendMatchedLine(const char16_t* text, int64_t length, uint8_t lineEnd);
    /// Marks the job partial for a failure outside the writers (a source line that cannot
    /// be read) and gives back status.
    ov::HRESULT FailWith(ov::HRESULT status)
    {
        Fail();
        return status;
    }

    /// Forgets the source written last (its last line and that line's end), before the
    /// job takes the next source document.
    void ResetSource()
    {
        m_pLastLine = nullptr;
        m_nLastLineEnd = 0;
    }
    /// Writes the destination's text into its temporary line file once more than bytes
    /// (UTF-16 units, 2 more per line) were written, whatever the host's settings say.
    void SetTempThreshold(uint64_t units)
    {
        m_nTempThreshold = units;
        m_bTempDone = 0;
    }

    /// Makes this job a shard of job for one worker of a threaded extract pass: what the
    /// pass reads of a job (its kind, the source's last line and its line end) as job has
    /// it, the pieces written kept in shard.
    void StartShard(const CExtractInfo& job, CExtractShard* shard);
    /// A shard's worker starts a block of lines: pieces of a block it did not finish go.
    void BeginShardBlock();
    /// A shard's worker stored every piece of a matched line with count matches.
    void EndShardLine(int64_t count);
    /// A shard's worker walked the block [first, end) to its end: the block goes to the
    /// pass's writer.
    void EndShardBlock(int64_t first, int64_t end);
    /// Whether a pass writing into this job may run on several workers, each into a shard
    /// written in line order by the pass's writer: matched texts and replacement texts (a file name is
    /// written once, by the first matching line).
    bool JoinsShards() const { return m_nKind == ExtractMatchedOnly || m_nKind == ExtractReplacement; }

    /// After a failed writer (the destination holds m_nLinesWritten lines) the reason a
    /// writer gave (`m_nFailReason`), else 0x80004005; 0 when no writer failed.
    ov::HRESULT PartialStatus() const
    {
        return !m_bPartial ? ov::S_OK : ov::Failed(m_nFailReason) ? m_nFailReason : ov::E_FAIL;
    }

    std::u16string m_strSeparator;
    std::u16string m_strOutput;
    std::u16string m_strWork;
    CWordList m_apPieces;
    CDocCore* m_pDestDoc = nullptr;
    CMyHeap<char16_t, 4u, 16ul>* m_pHeap = nullptr;
    uint64_t m_nDestChars = 0;
    uint64_t m_nTempThreshold = 0;
    uint64_t m_nLinePos = 0;
    int32_t m_nLinesAbove = 0;
    int32_t m_nLinesBelow = 0;
    int32_t m_nPieces = 0;
    uint8_t m_nKind = 0;
    uint8_t m_bToString = 0;
    uint8_t m_nSavedWrapMode = 0;
    uint8_t m_bCollect = 0;
    uint8_t m_bTempDone = 0;
    uint8_t m_bFileName = 0;
    uint8_t m_nLastLineEnd = 0;
    const CStrLine* m_pLastLine = nullptr;
    /// Set once a writer failed; the destination was marked modified.
    uint8_t m_bPartial = 0;
    /// Lines written into the destination.
    int64_t m_nLinesWritten = 0;
    /// Why the first writer that failed failed when it knows better than its callers (who
    /// say only that a line could not be written): `E_EXTRACT_LINE_TOO_LONG` for a line
    /// longer than a line may be, which no destination line ever is. 0 when none told.
    ov::HRESULT m_nFailReason = ov::S_OK;
    /// Test seam: true when the n-th destination line (from 0) is to fail to store.
    bool (*m_pfnStoreFails)(int64_t line) = nullptr;
    /// Test seam: true when the move to the temporary line file is to fail.
    bool (*m_pfnTempMoveFails)() = nullptr;
    /// Set in a shard: the writers of a pass keep their pieces here.
    CExtractShard* m_pShard = nullptr;

private:
    bool Keep(const char16_t* text, int32_t length, uint8_t lineEnd);
    bool WriteLine(const char16_t* text, int64_t length, uint8_t lineEnd);
    bool Fail();
    bool TempCheck(int64_t index, int64_t bound);
    bool Collect(const char16_t* text, int32_t length);
    template <int TStorage, uint8_t TWhich>
    ov::HRESULT ExtractFoundLinesScan(CDocCore* src);
};
