#pragma once
// The column list of a script join: the one parser of its text, and the resolution of its
// items into the output column list of the join.

#include "core/document/sort/sort_doc.h"
#include "core/runtime/platform/status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDocCore;
class CBasicDoc;

/// One item of a column-list text: the document it names (empty: none), its column text
/// and its combining flags (0, 0x4 combined with the column before, 0xC combined keeping
/// the first non-empty value).
struct CJoinColumnItem {
    std::u16string strDocument;
    std::u16string strColumn;
    uint32_t nFlags = 0;
};

/// The longest part of an item (a document name or a column text), in units.
inline constexpr size_t JoinColumnPartMost = 259;

/// Splits text into items: "," starts an item, "+" an item combined with the one before,
/// "|" one combined keeping the first non-empty value; "name>column" names the item's
/// document; double quotes quote (separators inside them are literal; a doubled quote adds
/// no quote character). An empty text gives no item. 0, or 0xA0000005 for a quote left
/// open or a part of 260 units or more (items then empty).
ov::HRESULT ParseJoinColumnList(std::u16string_view text, std::vector<CJoinColumnItem>& items);

/// Maps a document name used in a column list to a document (null: none).
using JoinDocumentFinder = std::function<CBasicDoc*(const std::u16string& name)>;

/// The output column list of a script join's column text (items resolved in the document
/// they name, else in doc1 and then doc2, ranges expanded, every entry written). 0; the
/// parser's failure; 0xA0000006 a named document that the finder (required then) does not
/// find or that is neither join document; 0xA0000007 a column not found.
ov::HRESULT MakeJoinColumns(CDocCore* doc1, CDocCore* doc2, std::u16string_view text, std::vector<CSortInfo>& out,
                            const JoinDocumentFinder& finder);
