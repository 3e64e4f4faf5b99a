#pragma once
// The pieces of the replace driver that stand on their own: the case test of the raw-byte
// search, the dropping of overlapped replacement records, the caller's progress report, and
// the pass in the selections of a multi-selection.

#include "core/document/replace/replace_records.h"
#include "core/runtime/platform/status.h"

#include <cstdint>
#include <vector>

class CDocCore;
class CDocProgress;
struct CRegex;
struct CSel;
struct CThreadReplaceData;

/// Whether the character at the start of text (n units: 1, or 2 for a surrogate pair; any
/// other count is false) has an upper-case form in the core's case table whose UTF-8
/// length differs from its own.
bool IsCaseFoldSpecial(const char16_t* text, int n);

/// Whether some character of the n units of text (a surrogate pair counted as one) is case
/// fold special. A lone surrogate ends the walk with false; null is false.
bool HasCaseLengthChange(const char16_t* text, int64_t n);

/// The filter's own pass of the replace engine, on the running thread, for as long as the
/// scope lives: only inside it does the engine take its filter road (the filter pass bit);
/// a caller's flags carrying that bit (a script's, an MCP client's) lose it at the engine's
/// entries and run the find or replace they name.
class CEngineFilterPassScope {
public:
    CEngineFilterPassScope();
    ~CEngineFilterPassScope();
    CEngineFilterPassScope(const CEngineFilterPassScope&) = delete;
    CEngineFilterPassScope& operator=(const CEngineFilterPassScope&) = delete;
    /// Whether a filter pass scope is open on the running thread.
    static bool Active();

private:
    bool m_bWas;
};

/// Removes every record whose start line is -1, keeping the others in order.
void RemoveDroppedReplaceInfo(std::vector<CReplaceInfo>& infos);

/// Reports a count and a 16.16 fraction to the caller's progress display; false when the
/// user cancelled. A null progress goes on.
bool UpdateDocProgress(CDocProgress* progress, int64_t count, uint32_t fraction);

/// Runs the pass described by data inside each selection of a multi-selection (sels in
/// descending document order, the bottom-most first; a selection ending above its start is
/// skipped), on one thread: a rewrite walks them bottom up, each line searched from the
/// selection's start on its first line to its end on its last, the undo records of every
/// selection merged as one step; every other pass walks them top down, so the select-all
/// ranges and collected records come in document order. A rewrite keeps the selections on
/// their text: a selection's end moves by the change of its last line, selections to its
/// right on that line and the request's end move with it, and once anything changed every
/// caret goes to its selection's end. The progress point (a rewrite's low-memory test, the
/// report, a cancel) falls every interval of lines counted across all selections; an extract
/// of file names ends at the first selection that wrote the name. The selections are checked
/// by the caller (in order, not overlapping). found receives the matches, lines the lines that
/// matched or changed. 0, 1 without selections, 0x80004004 cancelled, 0x80004005 a
/// per-line step failed, 0x8007000E out of memory: what was done before stays, with its
/// undo.
ov::HRESULT ReplaceStringSelArray(CDocCore& doc, CRegex* regex, CThreadReplaceData* data, std::vector<CSel*>& sels,
                                  std::vector<CReplaceInfo>* infos, int64_t* found, int64_t* lines);

/// Moves the selections (and their carets) after records applied at once: each record
/// replaced [m_ptStart, m_ptEnd) of the text before the replace by its text (m_nLength
/// units; CR LF, CR and LF each end a line). A point at or after a record's end follows the
/// text after it; a point before stays. Records sorted by start, not overlapping.
/// Every caret then goes to its selection's end.
void MoveSelsAfterReplace(std::vector<CSel*>& sels, const std::vector<CReplaceInfo>& applied);
/// Puts each selection's caret at its end (after a replace that changed text).
void PutCaretsAtEnds(std::vector<CSel*>& sels);
