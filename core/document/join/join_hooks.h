#pragma once
// The join's line source: what the driver asks of a document that may be held by the
// large-file model (its line count, its filter, its keys and the writing of the rows).
// The base answers for documents whose lines the core reads itself and refuses every
// large-file operation; the large-file model implements the interface for its documents.

#include "core/csv/cell_text.h"
#include "core/document/join/join_core.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/platform/status.h"
#include "core/runtime/psort/hash_yx.h"

#include <cstdint>
#include <vector>

class CDocCore;
class CDocProgress;
class CMyHeap2Base;

/// The row shapes the writer of a join has (the shape numbers the large-file model gets).
inline constexpr uint8_t JoinShapeColumns = 0;  ///< the cells of the column list
inline constexpr uint8_t JoinShapeOneLine = 1;  ///< the first document's whole line
inline constexpr uint8_t JoinShapeTwoLines = 2; ///< both whole lines with a separator between

class CJoinCsvHooks {
public:
    CJoinCsvHooks() = default;
    CJoinCsvHooks(const CJoinCsvHooks&) = delete;
    CJoinCsvHooks& operator=(const CJoinCsvHooks&) = delete;
    virtual ~CJoinCsvHooks() = default;

    /// The lines the join uses: the logical line count less an empty last line (a count of
    /// 0 or less unchanged).
    virtual int64_t JoinGetLines(CDocCore* doc);
    /// Whether the large-file view of doc shows a filter: false.
    virtual bool FastViewIsFilter(const CDocCore* doc) const;
    // The operations below are asked only for documents the large-file model holds; the
    // base refuses them with 0x80004001.
    /// Appends (line, -1) for every line of a column extraction the view shows.
    virtual ov::HRESULT FastViewLines(CDocCore* doc, int64_t lines, JoinPairs& pairs);
    /// The text keys of [first, end) as `GetAllValues` makes them; skip (second document
    /// only, may be null) is sized to the lines, non-zero for a line kept out of the
    /// unmatched rows.
    virtual ov::HRESULT FastViewGetAllValues(CDocCore* doc, LINE_STR_LEN* keys, CDocProgress* progress,
                                             int32_t column, uint32_t flags, int64_t first, int64_t end,
                                             std::vector<CMyHeap2Base*>* heaps, int32_t* threads,
                                             std::vector<uint8_t>* skip);
    /// The hashed keys of [first, end) as `CDocCore::GetAllHashSplit` makes them.
    virtual ov::HRESULT FastViewGetAllHashSplit(CDocCore* doc, std::vector<HASH_INFO256_Y>& keys,
                                                CDocProgress* progress, int32_t column, uint32_t flags,
                                                int64_t first, int64_t end, const char16_t* separator,
                                                int32_t limit, int32_t* threads, std::vector<uint8_t>* skip);
    virtual ov::HRESULT FastViewGetAllHashSplit(CDocCore* doc, std::vector<HASH_INFO256_YX>& keys,
                                                CDocProgress* progress, int32_t column, uint32_t flags,
                                                int64_t first, int64_t end, const char16_t* separator,
                                                int32_t limit, int32_t* threads, std::vector<uint8_t>* skip);
    /// Writes the rows of the pairs into result in the shape (see `CJoinCsvCore::Insert`).
    virtual ov::HRESULT FastViewInsertLines(uint8_t shape, const JoinPairs& pairs, CDocCore* doc1, CDocCore* doc2,
                                            CDocCore* result, uint8_t mode, const std::vector<CSortInfo>& columns,
                                            uint64_t tempLimit, CCellTextBuf& buf1, CCellTextBuf& buf2,
                                            const char16_t* separator, char16_t escape, char16_t quote);
};
