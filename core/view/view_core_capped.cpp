// Capped selected text: a bounded prefix of the selected text and whether it is complete.
// Stream selections are appended line by line and stop at the first line that does not
// fit; every other selection is counted and copied up to the cap.

#include "core/view/view_core.h"

#include "core/runtime/lines/append_line_capped.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>

namespace {

/// The line end written after a line in a line-end mode: none for a line without one, LF,
/// CR LF or none for modes 1 to 3, else the line's own.
const char16_t* LineEndForMode(uint8_t kind, uint8_t mode, int64_t& units)
{
    units = 0;
    if (kind == LineEndNone || mode == 3)
        return u"";
    if (mode == 1) {
        units = 1;
        return u"\n";
    }
    if (mode == 2 || kind == LineEndCrLf) {
        units = 2;
        return u"\r\n";
    }
    units = 1;
    return kind == LineEndLf ? u"\n" : u"\r";
}

/// The line's own line end ("\r\n" for a line without one, as a stream copy counts it).
const char16_t* OwnEnd(uint8_t kind, int64_t& units)
{
    units = kind == LineEndCrLf || kind == LineEndNone ? 2 : 1;
    return kind == LineEndLf ? u"\n" : kind == LineEndCr ? u"\r" : u"\r\n";
}

}  // namespace

// Returns true only when out holds the whole selected text, which may be empty. False means either
// a cut at cap or a failure, so the caller cannot tell the two apart from the result alone.
bool CViewCore::GetSelTextCapped(std::u16string& out, uint64_t cap, bool quote, uint8_t lineEnd)
{
    out.clear();
    const CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const bool cellMode = InCellSelMode();
    if (!(cellMode && d.m_ptCell.y >= 0 && !d.m_bCellEdit) && d.m_bSel != 1)
        return true;
    const bool cellRange = cellMode && d.m_ptCellAnchor.y != -1 && !d.m_bCellEdit;
    // A box selection within one line reads like a stream, so it takes the line path too. Cell
    // ranges, multi-selections and boxes over several lines go through GetSelStringBufCore.
    const bool linePath = !cellRange && !d.m_pSelArray && !(d.m_bBox && d.m_ptSelStart.y != d.m_ptSelEnd.y);
    if (!linePath) {
        // The first call has no buffer and only counts. The count includes the terminator, so 1
        // means an empty text.
        const int64_t n = GetSelStringBufCore(nullptr, 0, nullptr, quote, lineEnd, false, false, false);
        if (n < 0)
            return false;
        if (n < 2)
            return true;
        std::u16string text;
        // Taking the minimum before adding 1 for the terminator keeps a huge cap from overflowing.
        // With n = 25 and cap = 10 the buffer has 11 units; with n = 5 it has 5.
        const uint64_t size = std::min<uint64_t>(cap, uint64_t(n - 1)) + 1;
        bool cut = false;
        int64_t r = 0;
        auto fill = [&] {
            text.assign(size_t(size), u'\0');
            r = GetSelStringBufCore(text.data(), size, nullptr, quote, lineEnd, false, false, false, &cut);
        };
        if (!ov::CallCatchNoMemory(fill) || r < 1)
            return false;
        // The returned length keeps U+0000 units of the text.
        text.resize(size_t(r - 1));
        const bool complete = !cut;
        // A cut can fall inside a surrogate pair, and the high half left at the end is dropped. A
        // complete text keeps such a unit, since it is then part of the selection.
        if (!complete && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
            text.pop_back();
        out = std::move(text);
        return complete;
    }
    CPointU start = d.m_ptSelStart, end = d.m_ptSelEnd;
    if (PosLess(end, start))
        std::swap(start, end);
    start = doc.LimitLogical(start, d.m_bSeparateCrLf != 0);
    end = doc.LimitLogical(end, d.m_bSeparateCrLf != 0);
    const bool hides = doc.MayHideLines();
    if (!ShownSpan(doc, start, end))
        return true;
    const char16_t* prefix = quote ? doc.QuotePrefix() : u"";
    const int64_t prefixLen = int64_t(std::char_traits<char16_t>::length(prefix));
    const int64_t lines = doc.GetLineCount();
    // One buffer serves all lines, so a text from textOf must be used up before the next call.
    CLineBuf scratch;
    auto textOf = [&](int64_t y, CStrPtrT<char16_t>& text) {
        text = {};
        doc.RecordAt(y)->GetStrPtrBuf(&doc, text, scratch);
        if (!text.m_p)
            text = {u"", 0};
    };
    auto putPrefix = [&] { return ov::AppendLineCapped(out, prefix, prefixLen, 0, prefixLen, nullptr, 0, cap); };
    bool complete = true;
    auto run = [&] {
        int64_t y = start.y;
        // Only a first line entered past its start needs this branch. From column 0 it is a whole
        // line, which the loop below handles.
        if (start.y < end.y && start.x > 0) {
            CStrPtrT<char16_t> text;
            textOf(y, text);
            const int64_t n = text.m_nLen;
            const uint8_t kind = doc.RecordAt(y)->GetLineEnd();
            int64_t units = 0;
            if (!putPrefix()) {
                complete = false;
                return;
            }
            // A start beyond the text lies inside the line end. In mode 0 only the rest of that
            // line end is copied: for "abc" with CR LF and start.x = 4, skip is 1 and just the LF
            // is written. The converting modes write their line end whole.
            if (lineEnd != 0 || start.x <= n) {
                const char16_t* le = LineEndForMode(kind, lineEnd, units);
                complete = ov::AppendLineCapped(out, text.m_p, n, std::min<int64_t>(start.x, n), n, le, units, cap);
            } else {
                const char16_t* own = OwnEnd(kind, units);
                const int64_t skip = std::min(start.x - n, units);
                complete = ov::AppendLineCapped(out, own, units, skip, units, nullptr, 0, cap);
            }
            if (!complete)
                return;
            ++y;
        }
        for (; y < end.y; ++y) {
            if (y < 0 || y >= lines || (hides && doc.IsHiddenLine(y)))
                continue;
            CStrPtrT<char16_t> text;
            textOf(y, text);
            int64_t units = 0;
            const char16_t* le = LineEndForMode(doc.RecordAt(y)->GetLineEnd(), lineEnd, units);
            if (!putPrefix() || !ov::AppendLineCapped(out, text.m_p, text.m_nLen, 0, text.m_nLen, le, units, cap)) {
                complete = false;
                return;
            }
        }
        // An end at column 0 takes nothing from its line, not even the quote prefix.
        if (end.x < 1 || end.y < 0 || end.y >= lines)
            return;
        CStrPtrT<char16_t> text;
        textOf(end.y, text);
        const int64_t n = text.m_nLen;
        const int64_t from = start.y == end.y ? start.x : 0;
        // Both bounds are limited to the text length, so columns inside the line end add no text
        // here; they are handled below.
        if (!putPrefix() || !ov::AppendLineCapped(out, text.m_p, n, std::min(from, n), std::min<int64_t>(end.x, n),
                                                  nullptr, 0, cap)) {
            complete = false;
            return;
        }
        if (lineEnd == 3 || end.x <= n)
            return;
        int64_t units = 0;
        const char16_t* le = lineEnd == 1 ? u"\n" : lineEnd == 0 ? OwnEnd(doc.RecordAt(end.y)->GetLineEnd(), units)
                                                                 : u"\r\n";
        // OwnEnd has set units for mode 0 only; a fixed line end gets its length here.
        if (lineEnd != 0)
            units = lineEnd == 1 ? 1 : 2;
        // a and b are the selected part of the line end, counted from the end of the text. For n =
        // 3 with CR LF, a selection from 0 to 4 gives 0 and 1, the CR alone; one from 4 to 5 gives
        // 1 and 2, the LF alone.
        const int64_t a = std::max<int64_t>(from - n, 0), b = std::min(n + units, int64_t(end.x)) - n;
        if (b > a)
            complete = ov::AppendLineCapped(out, le, units, a, b, nullptr, 0, cap);
    };
    // When memory runs out, out is not cleared and may still hold lines appended earlier.
    if (!ov::CallCatchNoMemory(run))
        return false;
    return complete;
}
