#pragma once
// The document's lines for the multi-line separator followers, and the joins they
// collect turned into replacement records.

#include "core/csv/sep_multiline.h"
#include "core/document/doc_core.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/memory/private_heap.h"

#include <vector>

/// Reads the lines of a document for the followers: the lines GetStrLineIfValid counts,
/// their text (valid until the next ReadLine) and their line-end kind. A line that has
/// stored text but cannot be read is a failure, never an empty line.
class CDocLineSource : public ILineSource {
public:
    explicit CDocLineSource(CDocCore* doc) : m_pDoc(doc) {}

    int64_t LineCount() const override { return m_pDoc->GetLogicalLines(); }
    int32_t ReadLine(int64_t line, const char16_t*& text, int32_t& len) override;
    uint8_t LineEnd(int64_t line) const override;

private:
    CDocCore* m_pDoc;
    CLineBuf m_buf;
};

/// The heap the join texts come from (owned by the caller).
using CSepJoinHeap = CMyHeap<char16_t, 0u, 16ul>;

/// Appends one replacement record per join, its text a NUL-terminated copy from heap.
/// Every text is allocated before any record is appended: on out of memory nothing is
/// appended and the result is 0x8007000E (E_OUTOFMEMORY); 0 otherwise.
ov::HRESULT AppendSepJoins(const std::vector<CSepJoin>& joins, std::vector<CReplaceInfo>& list, CSepJoinHeap& heap);
