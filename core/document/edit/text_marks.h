#pragma once
// The line marks that go with a line's text when lines are split and joined: the bookmark,
// the hidden flag of a line filter and, in full records, the fold's two collapse marks.

#include "core/document/doc_core.h"

#include <cstdint>

/// Marks taken off a line, still counted in the document's bookmark count.
struct CTextMarks {
    uint8_t flags = 0;
    uint64_t wrap = 0;
    bool Any() const { return flags != 0 || wrap != 0; }
};

/// The flag bits and the wrap-word bits that are text marks.
inline constexpr uint8_t TextMarkFlags = LINE_HIDDEN | LINE_BOOKMARK;
inline constexpr uint64_t TextMarkWrapBits = (uint64_t(1) << 61) | (uint64_t(1) << 62);

/// Lowers the document's bookmark count by one (never below 0).
void LowerBookmarks(CDocCore& doc);

/// Takes the marks off rec and hands them back (the bookmark stays counted).
CTextMarks TakeTextMarks(const CDocCore& doc, CStrLine& rec);

/// Takes the marks that go down with the text when rec is split at column x (a typed break,
/// a paste, a drop): the hidden flag of a line filter goes with the
/// line's start, so it stays on the first part unless the split is at column 0 (the join
/// that takes the break back keeps the flag of the line the start of its text is on).
CTextMarks TakeMarksOfSplit(const CDocCore& doc, CStrLine& rec, int64_t x);

/// Gives rec the marks taken: in place of its own, or beside them (keepOwn). The bookmark
/// count follows, so that a line marked twice counts once and a mark put over is dropped.
void PutTextMarks(CDocCore& doc, CStrLine& rec, const CTextMarks& marks, bool keepOwn);
