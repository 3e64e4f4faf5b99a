#pragma once
// The per-line rebuild of the single-line apply loops: one line rewritten once for all
// the replacements that fall on it.

#include "core/document/replace/replace_records.h"

#include <cstddef>

/// Rebuilds a line (in memory) from a run of count records of that line in document order
/// (ranges within the line, texts without line breaks): in place when no record makes the
/// text longer, else through scratch. A last record that ends one past the text takes the
/// CR of a CR LF, which leaves LF. Copies of more than the tuning's parallel-copy units use
/// the parallel kernels. The line is marked edited and laid out again. 0 or 0x8007000E.
ov::HRESULT ActualReplaceLine_SingleLine(CStrLine* rec, CDocCore* doc, const CReplaceInfo* records, size_t count,
                                         CLineBuf& scratch, int64_t line);
/// The same for a run of insertions.
ov::HRESULT ActualReplaceLine_InsertSingleLine(CStrLine* rec, CDocCore* doc, const CReplaceInfo* records,
                                               size_t count, CLineBuf& scratch, int64_t line);
/// The new length of a line of length len after the run: len + the sum of (text length +
/// start - end), in 64 bits; a last record ending one past the text counts one more.
int64_t RebuiltLength(int64_t len, const CReplaceInfo* records, size_t count);
