// Stand-in for inserting a typed or pasted string, until the typing and insertion work
// lands: stream, line and box text go in at the caret (over the selection, which is deleted
// first) through the document's insertion; multi-byte input and the cell and
// multi-selection roads are not served here.

#include "core/view/view_core.h"

#include <string>

int CViewCore::InsertTypedStringCore(IViewCoreHooks& hooks, const char16_t* text, unsigned kind, bool prefix, bool wrap,
                                     bool multiByte, bool convertLineEnds, bool select, bool /*plain*/,
                                     bool /*asBox*/, const char16_t* end, bool passOn, int64_t passOnCount,
                                     bool passOnLast)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    if (d.m_bSel && !SelInsideRestrict())
        return int(0x80004005u);
    if (multiByte)
        return int(0x80004001u);
    if (!end)
        end = text + std::char_traits<char16_t>::length(text);
    CPointU at = d.m_ptLogicalCaret;
    if (d.m_bSel) {
        CPointU top, bottom;
        if (d.m_bBox && !d.m_pSelArray) {
            GetSelTopBottom(top, bottom, false);
            at = doc.ViewToLogical(top, 0x10, -1);
        } else {
            GetLogicalSelTopBottom(top, bottom, false);
            at = top;
        }
        if (DeleteStringCore(hooks, false, true, false, false, false, -1, false, true) < 0)
            return int(0x80004005u);
    }
    if (d.m_pSelArray)
        hooks.EditDeselect();
    const CPointU before = at;
    const ov::HRESULT hr = doc.InsertTypedStringLogical(at, text, kind & 0xF, prefix && !wrap, false, convertLineEnds,
                                                        0, nullptr, end, passOn, passOnCount, true, passOnLast);
    if (hr < 0)
        return hr;
    hooks.SetLogicalCaretPosCurr(at, 0x40 | (doc.m_nCsvMode == 0 ? 0x0C : 0x08) | 1);
    if (select) {
        d.m_ptSelStart = before;
        d.m_ptSelEnd = at;
        if (!PosEqual(before, at)) {
            hooks.SetSel(true);
            hooks.TextEdited(1);
        }
    } else {
        hooks.CaretLineEdited(false);
    }
    return hr;
}
