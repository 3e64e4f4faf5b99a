// The column list of a script join: its parser and the resolution of its items.

#include "core/document/join/join_columns.h"

#include "core/document/basic_doc.h"
#include "core/document/join/join_core.h"

#include <climits>

namespace {

// Turns column-list text into output column entries in two steps. The parser cuts the text into
// items in one pass; the resolver then looks each item up in the join documents and appends an
// entry per column of the range found. A failed parse leaves no items, while a failed lookup
// leaves the entries already appended to the output.
constexpr ov::HRESULT E_PART = static_cast<ov::HRESULT>(0xA0000005u);
constexpr ov::HRESULT E_NO_DOCUMENT = static_cast<ov::HRESULT>(0xA0000006u);
constexpr ov::HRESULT E_NO_COLUMN = static_cast<ov::HRESULT>(0xA0000007u);

}  // namespace

ov::HRESULT ParseJoinColumnList(std::u16string_view text, std::vector<CJoinColumnItem>& items)
{
    items.clear();
    if (text.empty())
        return 0;
    CJoinColumnItem item;
    std::u16string* part = &item.strColumn;
    bool quoted = false;
    bool named = false;  // the item's document part has ended at ">"
    // A separator closes one item but describes the next, so its flags go to the fresh item:
    // "a+b|c" gives a 0, b 0x4 and c 0xC.
    const auto endItem = [&](uint32_t nextFlags) {
        items.push_back(std::move(item));
        item = CJoinColumnItem{};
        item.nFlags = nextFlags;
        part = &item.strColumn;
        named = false;
    };
    for (const char16_t ch : text) {
        if (ch == u'"') {
            // Quotes may open anywhere in a part: a"b,c"d is the single column text ab,cd.
            quoted = !quoted;
            continue;
        }
        if (!quoted) {
            if (ch == u',' || ch == u'+' || ch == u'|') {
                endItem(ch == u',' ? 0 : ch == u'+' ? JoinColumnCombine : JoinColumnCombine | JoinColumnCoalesce);
                continue;
            }
            // Only the first unquoted ">" splits, so "D>a>b" names document D and column "a>b".
            if (ch == u'>' && !named) {
                item.strDocument = std::move(item.strColumn);
                item.strColumn.clear();
                named = true;
                continue;
            }
        }
        // Tested before appending, so 259 units fit and the next one fails; quote marks don't
        // count.
        if (part->size() >= JoinColumnPartMost) {
            items.clear();
            return E_PART;
        }
        part->push_back(ch);
    }
    if (quoted) {
        items.clear();
        return E_PART;
    }
    // No separator follows the last item; "a," therefore ends with an empty item.
    endItem(0);
    return 0;
}

ov::HRESULT MakeJoinColumns(CDocCore* doc1, CDocCore* doc2, std::u16string_view text, std::vector<CSortInfo>& out,
                            const JoinDocumentFinder& finder)
{
    std::vector<CJoinColumnItem> items;
    if (const ov::HRESULT parsed = ParseJoinColumnList(text, items); parsed < 0)
        return parsed;
    for (const CJoinColumnItem& item : items) {
        uint32_t flags = item.nFlags | JoinColumnOutput;
        CDocCore* doc = doc1;
        int32_t last = INT32_MIN;
        int32_t first = -1;
        if (!item.strDocument.empty()) {
            CDocCore* named = finder ? static_cast<CDocCore*>(finder(item.strDocument)) : nullptr;
            if (!named || (named != doc1 && named != doc2))
                return E_NO_DOCUMENT;
            // When both sides are the same document, its columns count as the first's.
            if (named == doc2 && doc2 != doc1)
                flags |= JoinColumnSecond;
            doc = named;
            first = doc->GetColumnIndex(item.strColumn.c_str(), &last);
        } else {
            first = doc1->GetColumnIndex(item.strColumn.c_str(), &last);
            if (first < 0 && doc2) {
                // The failed lookup may have changed the range end, so the marker is restored.
                last = INT32_MIN;
                first = doc2->GetColumnIndex(item.strColumn.c_str(), &last);
                flags |= JoinColumnSecond;
            }
        }
        if (first < 0)
            return E_NO_COLUMN;
        // An untouched marker means a single column; first 2 with last 4 gives 2, 3 and 4, all
        // with the item's flags.
        const int32_t end = last == INT32_MIN ? first : last;
        for (int32_t c = first; c <= end; ++c)
            out.push_back({c, flags});
    }
    return 0;
}
