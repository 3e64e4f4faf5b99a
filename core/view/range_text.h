#pragma once
// The text of a logical range of a document as stored (line ends included), read under the
// map-fault guard of a file read in place.

#include "core/document/doc_core.h"

#include <string>

namespace ov {

/// Appends the text of [from, to) to out, with skipHidden without the lines the filter
/// hides: 0, or why it cannot be read (out then as it was).
inline HRESULT ReadRange(CDocCore& doc, CPointU from, CPointU to, std::u16string& out, bool skipHidden = false)
{
    if (from.y == to.y && from.x == to.x)
        return 0;
    const int64_t length =
        doc.GetSelStringLength(from, to, false, 0, 0x7FFFFFFE, false, skipHidden, false, false, 0, true);
    if (length < 0)
        return HRESULT(length);
    std::u16string text(size_t(length) + 1, u'\0');
    const int64_t written =
        doc.GetSelStringLogicalBuf(text.data(), text.size(), from, to, false, 0, false, skipHidden, false, false);
    if (written < 0)
        return HRESULT(written);
    if (written < 1)
        return E_FAIL;
    text.resize(size_t(written - 1));
    out += text;
    return 0;
}

}  // namespace ov
