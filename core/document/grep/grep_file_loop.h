#pragma once
// Find in one file: the loop every scan of find in files shares (claiming files, opening and
// mapping them in views, detecting their encoding, choosing how their text is searched,
// cutting views, carrying line numbers across views, the end of a file) with the search of
// one view as its parameter, and the plain and number-range scans built on it.

#include "core/document/grep/grep_data.h"
#include "core/document/grep/grep_result_lines.h"

#include <atomic>
#include <cstdint>

class CDocCore;

/// Statuses of one file of find in files (beyond those of the walk).
inline constexpr ov::HRESULT StatusGrepNulByte = 0x20000004;         ///< skipped: a NUL byte in its head
inline constexpr ov::HRESULT StatusGrepMatchLimit = 0x20000007;      ///< the match limit was reached
inline constexpr ov::HRESULT StatusGrepNotWritable = 0x2000000F;     ///< the find text is not writable in its code page
inline constexpr ov::HRESULT StatusGrepViewFailed = static_cast<ov::HRESULT>(0xA0000024u);
inline constexpr ov::HRESULT StatusGrepStoppedAtLimit = static_cast<ov::HRESULT>(0xA0000031u);
inline constexpr ov::HRESULT StatusGrepBadExpression = static_cast<ov::HRESULT>(0xA0000040u);
/// The expression engine gave up in a file (its retry limit, stack or memory): the matches
/// after that point are unknown, so the file is not reported as fully searched.
inline constexpr ov::HRESULT StatusGrepExpressionGaveUp = static_cast<ov::HRESULT>(0xA0000041u);

/// Find-flag bits the scans read.
inline constexpr uint64_t GrepMatchCase = 0x2;
inline constexpr uint64_t GrepWholeWord = 0x40;
inline constexpr uint64_t GrepSkipBinary = 0x80;     ///< skip a file whose head holds a NUL byte
inline constexpr uint64_t GrepRegExp = 0x100;
inline constexpr uint64_t GrepLiteralBreaks = 1ull << 32;  ///< CR and LF of the find text match literally
inline constexpr uint64_t GrepNumberRange = 1ull << 44;
inline constexpr uint64_t GrepFuzzy = 1ull << 48;
/// An expression is searched on a lower-cased copy of the text.
inline constexpr uint64_t GrepLowerCopy = 1ull << 61;
/// Added to the flags whenever an expression is compiled over files: line breaks literal,
/// the text's start and end count as line ends.
inline constexpr uint64_t GrepCompileOverFiles = 0x0600000100000000ull;

/// The largest view when the memory setting allows no more, and the most it may allow.
inline constexpr int64_t GrepDefaultView = 0x8000000;
inline constexpr int64_t GrepLargestView = 0x20000000;
/// Files of at most this many bytes (that fit one view) are read whole instead of mapped:
/// mapping and unmapping change the process's mappings under one lock that every task's
/// page faults take too, which costs more than the read for small files.
inline constexpr int64_t GrepReadWholeBytes = 0x100000;
/// The bytes of one piece of a view whose bytes are converted to UTF-16 for a plain or
/// number-range search (the converted text, twice as many bytes, stays in a core's cache).
inline constexpr int64_t GrepConvertPieceBytes = 0x20000;
/// How far into a file's first view a NUL byte marks it as binary.
inline constexpr int64_t GrepBinaryReach = 0x4000000;

/// Test seams of one run's file scans (CGrepData::m_pFileSeams); the defaults are the
/// editor's.
struct CGrepFileSeams {
    /// The largest view in bytes (0: from the memory setting); views are cut from half of it
    /// (at most the default threshold).
    int64_t m_nLargestView = 0;
    /// Where the number-range cut falls without a line end in the view's second half, in
    /// units or bytes (0: the default).
    int64_t m_nFixedCut = 0;
    /// How far into the first view a NUL byte marks a file as binary (0: the default).
    int64_t m_nBinaryReach = 0;
    /// The bytes the head of a line carried across views keeps (0: a largest view's, at
    /// least the default view's).
    int64_t m_nCarriedHeadBytes = 0;
    /// Called by a task with each file index it claimed, before it looks at the file.
    void (*m_pfnClaimed)(CGrepData& run, int32_t index) = nullptr;
    /// Called after view k of a file is mapped, before it is read (a test may shorten the
    /// file here); answering false makes the mapping fail.
    bool (*m_pfnViewMapped)(const CGrepFileInfo& file, int64_t view) = nullptr;
    /// The bytes of one converted piece (0: `GrepConvertPieceBytes`).
    int64_t m_nConvertPiece = 0;
    /// Backtracking steps one expression search may take (0: the engine's own limit).
    unsigned long m_nRegexRetryLimit = 0;
    /// Called before each slice of a view the integer-range scan across lines takes after
    /// the view's first (a test may cancel the run here).
    void (*m_pfnNextSlice)(CGrepData& run) = nullptr;
    /// Called by a task after it compiled its own expression.
    void (*m_pfnCompiled)(const CGrepUniqueData& task) = nullptr;
    /// An expression is always run over each whole view, never line by line on the lines
    /// its literal or anchor picks (a test compares the two).
    bool m_bRegexWholeViews = false;
    /// When set, counts the views an expression was run on line by line.
    std::atomic<int64_t>* m_pRegexLineViews = nullptr;
    /// An expression's lines are always converted with their views, never picked in a UTF-8
    /// file's bytes and converted alone (a test compares the two).
    bool m_bRegexUnitLines = false;
    /// When set, counts the views of bytes an expression was run on line by line.
    std::atomic<int64_t>* m_pRegexByteViews = nullptr;
};

/// A view's text as one search sees it. Positions are units (bytes for byte text) from
/// m_pText.
template <class TUnit>
struct CGrepScanView {
    const TUnit* m_pText = nullptr;  ///< first unit of the view's text (after a signature)
    int64_t m_nSearched = 0;         ///< the searched length
    int64_t m_nAdvance = 0;          ///< matches starting at or after this belong to the next view
    int64_t m_nFrom = 0;             ///< the search starts here (after the rest of a crossing line)
    int64_t m_nContext = 0;          ///< units at the start seen as context only (no match begins there)
    int64_t m_nResume = 0;           ///< out: no match begins before this (after the last reported)
    bool m_bLast = false;            ///< the file's last view
    bool m_bEndsAtBreak = false;     ///< a line end follows the searched text
    bool m_bCrossing = false;        ///< out: the last line written crosses the view's end
    bool m_bHadMatch = false;        ///< out: a match was found in this file
    int64_t m_nFound = 0;            ///< out: matches of this view
    int64_t m_nFileFound = 0;        ///< matches of the file in the views before
    uint64_t m_nLine = 0;            ///< 0-based line number at m_pCounted
    const TUnit* m_pCounted = nullptr;  ///< line ends before this are counted in m_nLine
    uint32_t m_nCodePage = 0;        ///< the file's code page
    uint64_t m_nFilePos = 0;         ///< the file byte m_pText stands at
    double m_dBytesPerUnit = 1.0;    ///< the file bytes one unit of the text stands for
    bool m_bOneFile = false;         ///< the run's one file: its matches move the progress fraction
    CGrepFileInfo* m_pFile = nullptr;
    std::vector<const char16_t*>* m_pFrequency = nullptr;  ///< the task's found texts, or null
    CGrepContextView<TUnit> m_Context;  ///< context emission's view of the text
};

/// How a scan's views are cut.
enum class GrepViewCut {
    /// At a line end of the second half, else the whole view with an overlap of the find
    /// length (plain and fuzzy scans).
    Overlap,
    /// At a line end of the second half, else at a fixed length moved before a number
    /// (number ranges).
    AtLine,
    /// At a line end of the second half, the line end searched with its line; else before
    /// the last line that begins in the view, which the next view then holds whole. A line
    /// longer than the largest view, for a search whose matches read a bounded stretch
    /// around their start (`CGrepViewSearch::Reach`), goes on in views that overlap by twice
    /// that stretch, each match taken by the view that holds all it reads (a view whose
    /// overlap would hold a line end ends after that line end instead); without such a
    /// bound it is cut as AtLine does, with a notice line for the file (regular
    /// expressions, and the bulk find's batches with an expression).
    WholeLines,
};

/// Status of the notice line of a file with a line longer than the largest view searched
/// with an expression without a bound on its matches: a match across the cut inside that
/// line is not found.
inline constexpr ov::HRESULT StatusGrepLineTooLong = 0x20000013;

/// The search of one view, the parameter of `GrepFileLoop`: what the plain, number-range,
/// expression and fuzzy scans differ in.
class CGrepViewSearch {
public:
    /// How views are cut when more follow: `GrepViewCut`.
    virtual GrepViewCut Cut() const = 0;
    /// True when a file in codePage is searched as bytes (it then needs no conversion).
    virtual bool SearchesBytes(const CGrepData& run, uint32_t codePage) const = 0;
    /// The find length the plain cut keeps as overlap: units, or bytes for byte text.
    virtual int32_t FindLength(const CGrepData& run, bool bytes) const = 0;
    /// The text that must be writable in a converted file's code page (length in n).
    virtual const char16_t* TextToWrite(const CGrepData& run, int32_t& n) const = 0;
    /// Searches [m_nFrom, m_nAdvance) of the view: 1 go on, 0 the file ends (format 1),
    /// `StatusGrepMatchLimit`, 0x80004004, or a failure status.
    virtual ov::HRESULT Search(CGrepData& run, CGrepScanView<char16_t>& view) = 0;
    virtual ov::HRESULT Search(CGrepData& run, CGrepScanView<char>& view) = 0;
    /// Out of memory while file was searched (in a view or around one): called before the
    /// loop drops the file's lines and leaves it not done for a later pass. A search that
    /// ends the run then keeps the lines here first.
    virtual void FileRanOutOfMemory(CGrepData& /*run*/, CGrepFileInfo& /*file*/) {}
    /// True when converted text of a mapped view may be searched in small pieces (find in
    /// one file's plain and number-range searches); false keeps the whole view, which a
    /// search splitting views into parts of its own needs.
    virtual bool SearchesInPieces() const { return false; }
    /// True when a match may span more units than FindLength says (a fuzzy pattern over
    /// treated text): the overlap cut then moves the next view's start back until
    /// `OverlapCovers` holds for the view's text from there.
    virtual bool WidensOverlap(const CGrepData& /*run*/) const { return false; }
    /// True when every match that begins before the n units at text, the end of a view,
    /// also ends before the view's end.
    virtual bool OverlapCovers(const CGrepData& /*run*/, const char16_t* /*text*/, int64_t /*n*/) const
    {
        return true;
    }
    /// True when no match of the search holds a line end: a view cut at a line start then
    /// needs no lines before the cut searched again.
    virtual bool MatchesStayInLines(const CGrepData& /*run*/) const { return false; }
    /// Units (UTF-16) around its start that everything one match reads lies within, -1 when
    /// unbounded: a line longer than a view is then searched in overlapping views.
    virtual int64_t Reach(const CGrepData& /*run*/) const { return -1; }
    /// True when a match's whole-word test reads the unit before and after it: the overlap
    /// cut inside a line then leaves a match that ends at the view's end to the next view,
    /// which begins a character before its search start as context.
    virtual bool ReadsBesideMatches(const CGrepData& /*run*/) const { return false; }

protected:
    ~CGrepViewSearch() = default;
};

/// The body of one find-in-files worker task: calls the run's per-task hook, then claims
/// files of the run and searches each with the scan the item needs (number range, regular
/// expression, fuzzy, plain), adding result and failure lines to each file's array and
/// marking it done. The status the task ended with: that of its last file, 0x8007000E (the
/// file being scanned is not done and has no lines), 0x80004004, 0x20000007 or 0xA0000031.
ov::HRESULT ThreadGrepFile(CDocCore& core, CGrepData& run, CGrepUniqueData& task);

/// Claims and scans files with search until none is left, the run is cancelled or the match
/// limit is reached; returns the status the task ends with (that of the last file, or
/// 0x8007000E, 0x80004004, 0xA0000031, 0x20000007). Each file gets its result and failure
/// lines and its done flag as the end of a file says.
ov::HRESULT GrepFileLoop(CDocCore& core, CGrepData& run, CGrepUniqueData& task, CGrepViewSearch& search);

/// The plain-string scan (four instances: match case or not, line breaks of the find text
/// literal or in any form) and the number-range scan.
ov::HRESULT GrepFilePlain(CDocCore& core, CGrepData& run, CGrepUniqueData& task);
ov::HRESULT GrepFileNumRange(CDocCore& core, CGrepData& run, CGrepUniqueData& task);
/// The regular-expression scan: 0xA0000040 when the expression does not compile.
ov::HRESULT GrepFileRegex(CDocCore& core, CGrepData& run, CGrepUniqueData& task);
/// The fuzzy scan (an empty pattern finds nothing).
ov::HRESULT GrepFileFuzzy(CDocCore& core, CGrepData& run, CGrepUniqueData& task);

/// True when every character of the UTF-8 forms lower and upper (the same number of bytes
/// each) differs between them in at most one byte, so that a byte-wise either-or search
/// accepts no third character ("я" D1 8F and "Я" D0 AF would also accept D0 8F and D1 AF).
bool GrepUtf8CaseFormsSearchable(const char* lower, const char* upper, int32_t n);

/// Skips the rest of a line that crossed the previous view's end: the first line end in
/// [from, searched) of the view's text (its CR for a CR LF), or -1 when the line goes on
/// past the searched text.
int64_t GrepMapToLineEndW(const char16_t* text, int64_t from, int64_t searched);
int64_t GrepMapToLineEndA(const char* text, int64_t from, int64_t searched);
