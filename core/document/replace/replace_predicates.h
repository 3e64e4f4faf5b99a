#pragma once
// The shape tests by which ActualReplace picks its loop (parallel over long lists), and
// the small pieces of the replace commands: whether a replacement is recorded as a text
// difference, the upkeep of a multi-selection while its selections are replaced, a
// position kept relative to the document's end, and a selection array reserved without
// failing.

#include "core/document/replace/replace_records.h"

#include <cstddef>
#include <vector>

/// Every record inserts nothing (text length 0).
bool IsNoInsert(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning = nullptr);
/// Every range is empty.
bool IsNoDelete(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning = nullptr);
/// Every range starts and ends on one line.
bool IsAllSingleLineDelete(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning = nullptr);
/// No text holds a CR or an LF within its length (a NUL is text).
bool IsAllSingleLineInsert(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning = nullptr);
/// Every text equals the first record's (length and units); true for an empty list.
bool IsSameStr(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning = nullptr);

/// Whether a replacement is recorded as a minimal difference (find flag bit 56): always
/// for a regular expression (0x100), else when the texts are equal or share a first unit
/// or, after their common prefix, a last unit (the replacement lower-cased without match
/// case, 0x1).
bool NeedTextDiff(const char16_t* find, int findLength, const char16_t* replace, int replaceLength, uint64_t flags);

/// Shifts the selections before current (which lie at or after the replaced text) after
/// the replacement in current moved its end from oldEnd to its second position.
void AdjustAfterReplaceSel(std::vector<CSel>& sels, CSel* current, CPointU oldEnd);

/// Grows the selection array's capacity to n (never shrinking it, keeping its contents);
/// false when memory ran out.
bool TryReserveSelArray(std::vector<CSel>& sels, size_t n);

/// Whether a pass that rewrote lines in place (no line added or removed, none hidden or
/// shown) leaves the view lines as they are: without wrapping, a comparison or a filter each
/// line's view line is its own number, which a complete numbering (its first and last lines
/// and the total checked) already holds. linesBefore: the line count before the pass.
bool ViewLinesStayAfterRewrite(CDocCore& doc, int64_t linesBefore);

/// Remembers a position relative to the end of the document (lines from the line count,
/// units from its line's end) and gives it back after edits above it.
class CSaveBottomPos {
public:
    CSaveBottomPos(CDocCore* doc, CPointU pos);
    CPointU GetPos() const;

private:
    CDocCore* m_pDoc;
    int64_t m_nLinesFromEnd;
    int64_t m_nUnitsFromEnd;
};
