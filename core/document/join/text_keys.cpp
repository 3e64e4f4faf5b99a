// The text keys of the separated-values join: the key cell (or whole line) of every line
// of a range as a `LINE_STR_LEN` record at its line's index, made by the typed sorts' key
// pass (its workers, line readers, arenas and view walk), which also fails the pass on a
// line it cannot read and on a view it cannot map instead of leaving keys unmade.

#include "core/document/join/join_keys.h"

#include "core/document/doc_core.h"
#include "core/document/sort/key_pass.h"

ov::HRESULT GetAllValues(CDocCore* doc, LINE_STR_LEN* keys, CDocProgress* progress, int32_t column, uint32_t flags,
                         int64_t first, int64_t end, std::vector<CMyHeap2Base*>* heaps, int32_t* threads,
                         const CSortKeySeams* seams)
{
    if (!doc || !heaps || first < 0 || end < first || end > doc->GetLineCount() || column < -1 ||
        (end > first && !keys))
        return static_cast<ov::HRESULT>(0x80070057u);
    const uint32_t keyFlags = flags & (JoinKeyFold | JoinKeyUnquote);
    return SortDocExtractKeys<LINE_STR_LEN>(doc, keys, progress, column, keyFlags, nullptr, first, end, nullptr,
                                            heaps, threads, nullptr, 0, seams);
}
