// Conversions between logical positions and byte offsets in the source file, and between
// UTF-16 indexes, code points and display widths within a line.

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/layout/column_measure.h"
#include "core/document/layout/file_bytes.h"

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

namespace {

using PFN_BYTE_LENGTH = int64_t (*)(const CStrLine*, CDocCore*, uint32_t, CLineBuf&, IMLangConvertCharset*);

// The order of the tests decides: two-byte and single-byte pages are matched before the converter,
// so conv has no effect on them. GetDiskPosCore asks for the binary measure on page 65540,
// GetLogicalFromFilePosCore does not.
PFN_BYTE_LENGTH PickByteLength(const CDocCore* doc, uint32_t codePage, IMLangConvertCharset* conv, bool binary)
{
    if (binary && codePage == 65540)
        return &CStrLine::GetByteLengthBinary;
    if (codePage == 65537 || codePage == 65538)
        return &CStrLine::GetByteLengthUtf16;
    if (doc->m_bSingleByteCP)
        return &CStrLine::GetByteLengthSbcs;
    if (conv)
        return &CStrLine::GetByteLengthConv;
    return &CStrLine::GetByteLength;
}

/// Bytes of the first n units of text in the code page; -1 when they cannot be counted.
int64_t PrefixBytes(const CDocCore* doc, const char16_t* text, int64_t n, uint32_t codePage,
                    IMLangConvertCharset* conv)
{
    if (codePage == 65537 || codePage == 65538)
        return 2 * n;
    // Three units of text count as one byte here, and an incomplete group is dropped: 7 units give
    // 2 bytes.
    if (codePage == 65540)
        return n / 3;
    if (doc->m_bSingleByteCP)
        return n;
    if (n <= 0)
        return 0;
    if (conv)
        return Utf16ToFileBytes(conv, text, n);
    const int64_t bytes = WideToMultiByteHost(codePage, text, n, nullptr, 0);
    // n is above zero here, so a count of zero is treated as a failure too.
    return bytes > 0 ? bytes : -1;
}

/// Bytes of the first units of valid UTF-8 text of n bytes (all of them when the text is
/// shorter); false for invalid bytes or a count that ends inside a surrogate pair.
bool Utf8PrefixBytes(const uint8_t* p, int64_t n, int64_t units, int64_t& bytes)
{
    int64_t i = 0, u = 0;
    while (i < n && u < units) {
        const uint8_t b = p[i];
        const int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > n)
            return false;
        for (int k = 1; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        // A four-byte sequence becomes a surrogate pair, hence two units. For one ASCII letter
        // followed by such a sequence, units = 3 gives 5 bytes, while units = 2 would split the
        // pair and returns false.
        const int take = len == 4 ? 2 : 1;
        if (u + take > units)
            return false;
        u += take;
        i += len;
    }
    bytes = i;
    return true;
}

/// Bytes of the first units of a line whose text is still in the source file, counted
/// without loading the line: by unit size on wide and single-byte pages, by decoding on
/// UTF-8. False when the line must be loaded and converted.
bool PrefixBytesInPlace(CDocCore* doc, const CStrLine* rec, int64_t units, uint32_t codePage,
                        IMLangConvertCharset* conv, int64_t& bytes)
{
    // The stored bytes can stand for the line only while its text is not loaded and still lies in
    // the source file. A converter counts in its own encoding, so it also forces the loading path.
    if (!rec || rec->m_pText || !rec->InSourceFile() || conv)
        return false;
    const int64_t cb = rec->m_cbStored;
    if (codePage == 65537 || codePage == 65538) {
        bytes = 2 * std::min(units, cb / 2);
        return true;
    }
    if (codePage == 65540) {
        // Each stored byte shows as three units, so the cap is 3 * cb. With cb = 4, units = 7
        // gives 2 bytes and units = 20 gives 12 / 3 = 4.
        bytes = std::min(units, 3 * cb) / 3;
        return true;
    }
    if (doc->m_bSingleByteCP) {
        bytes = std::min(units, cb);
        return true;
    }
    if (codePage != 65001 || cb == 0)
        return false;
    const char* text = doc->m_File.GetBytes(rec->GetStoredPos(), uint64_t(cb));
    return text && Utf8PrefixBytes(reinterpret_cast<const uint8_t*>(text), cb, units, bytes);
}

/// Sum of the byte lengths of lines [0, end), from the byte-order mark; -1 when a line
/// cannot be measured.
int64_t SumLineBytes(CDocCore* doc, int64_t end, int64_t start, PFN_BYTE_LENGTH measure, uint32_t codePage,
                     IMLangConvertCharset* conv)
{
    CLineBuf scratch;
    int64_t total = start;
    for (int64_t line = 0; line < end; ++line) {
        const CStrLine* rec = doc->RecordAt(line);
        const int64_t bytes = rec ? measure(rec, doc, codePage, scratch, conv) : -1;
        if (bytes < 0)
            return -1;
        total += bytes;
    }
    return total;
}

// Tells whether the callers may take the record's stored position as the line's start offset. The
// shared empty text qualifies although it is not in the source file.
bool LineInSourceOrEmpty(const CStrLine* rec)
{
    return rec && (rec->InSourceFile() || rec->m_pText == &EmptyStrStruct);
}

}  // namespace

void CDocCore::ReleasePendingLines()
{
    std::vector<int64_t> pending;
    pending.swap(m_anReleasePending);
    // A line an edit pins stays pending until a release after the edit.
    for (const int64_t line : pending) {
        if (IsPinnedLine(line))
            m_anReleasePending.push_back(line);
        else
            ReleaseLine(line);
    }
}

int64_t CDocCore::BomLength(uint32_t codePage) const
{
    // A recorded length wins. Only without one is the length derived from the signature flag and
    // the code page.
    if (m_nBomLength != 0)
        return m_nBomLength;
    if (!m_bSignature)
        return 0;
    return codePage == 65537 || codePage == 65538 ? 2 : codePage == 65001 ? 3 : 0;
}

// Finds the line's start, then adds the bytes before pos.x. The start comes straight from the
// record while the file order holds; otherwise all earlier lines are measured, which costs time in
// proportion to pos.y. The result is -1 for a line out of range or an earlier line that cannot be
// measured.
int64_t CDocCore::GetDiskPosCore(CPointU pos, uint32_t codePage, IMLangConvertCharset* conv)
{
    if (UsesTempFile())
        ReleasePendingLines();
    if (pos.y < 0 || pos.y >= GetLineCount())
        return -1;
    int64_t start;
    const CStrLine* rec = RecordAt(pos.y);
    if (m_bFileOrderIntact && !m_bSortedSinceSave && m_File.IsOpen() && LineInSourceOrEmpty(rec))
        start = int64_t(rec->GetStoredPos());
    else
        start = SumLineBytes(this, pos.y, BomLength(codePage), PickByteLength(this, codePage, conv, true), codePage,
                             conv);
    if (start < 0 || pos.x <= 0)
        return start;
    int64_t inPlace = 0;
    // Tried before GetStrLine so that a line still in the file need not be loaded just to count
    // its prefix.
    if (PrefixBytesInPlace(this, RecordAt(pos.y), pos.x, codePage, conv, inPlace))
        return start + inPlace;
    CStrLine* line = GetStrLine(pos.y);
    if (!line || !line->m_pText)
        return start;
    // An x beyond the line's text is cut to its length, so virtual space adds no bytes.
    const int64_t n = std::min<int64_t>(pos.x, line->m_pText->m_nLen);
    const int64_t bytes = PrefixBytes(this, line->m_pText->Text(), n, codePage, conv);
    // When the prefix cannot be counted the line's start is returned, not -1.
    return bytes > 0 ? start + bytes : start;
}

CPointU CDocCore::GetLogicalFromFilePosJustOpened(int64_t pos, int64_t first, int64_t end)
{
    constexpr CPointU None{-1, -1};
    int64_t line = first;
    if (first < end) {
        int64_t lo = first, hi = end;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            const CStrLine* rec = RecordAt(mid);
            // A probed line outside the source file has no position to compare, so the search
            // gives up and the caller falls back to summing lengths.
            if (!rec || !rec->InSourceFile())
                return None;
            if (int64_t(rec->GetStoredPos()) < pos)
                lo = mid + 1;
            else
                hi = mid;
        }
        line = lo;
        // A pos beyond the last start leaves lo one past the final line, which is then the line
        // that holds it.
        if (line >= GetLineCount())
            line = GetLineCount() - 1;
    }
    const CStrLine* rec = line >= 0 ? RecordAt(line) : nullptr;
    if (!rec)
        return None;
    if (pos >= int64_t(rec->GetStoredPos()))
        return CPointU{int64_t(int32_t(pos - int64_t(rec->GetStoredPos()))), line};
    // A pos before the first line's start, such as one inside the byte-order mark, belongs to no
    // line.
    if (line == 0)
        return None;
    const CStrLine* before = RecordAt(line - 1);
    if (!before)
        return None;
    return CPointU{int64_t(int32_t(pos - int64_t(before->GetStoredPos()))), line - 1};
}

// Works in two stages: find the line and the byte offset in it, then turn that offset into a
// UTF-16 index unless keepByte is set. The search by stored positions is tried first; if it finds
// nothing, line lengths are summed from the top.
CPointU CDocCore::GetLogicalFromFilePosCore(int64_t pos, bool keepByte, uint32_t codePage, IMLangConvertCharset* conv)
{
    constexpr CPointU None{-1, -1};
    CPointU found = None;
    if (m_bFileOrderIntact && !m_bSortedSinceSave && m_File.IsOpen())
        found = GetLogicalFromFilePosJustOpened(pos, 0, GetLineCount());
    if (found.x < 0 || found.y < 0) {
        // The sums below start after the byte-order mark, while stored positions include it, so
        // only this path subtracts it.
        int64_t at = pos - BomLength(codePage);
        if (at < 0)
            return None;
        const PFN_BYTE_LENGTH measure = PickByteLength(this, codePage, conv, false);
        CLineBuf scratch;
        found = None;
        int64_t sum = 0, before = 0;
        for (int64_t line = 0; line < GetLineCount(); ++line) {
            const CStrLine* rec = RecordAt(line);
            const int64_t bytes = rec ? measure(rec, this, codePage, scratch, conv) : -1;
            if (bytes < 0)
                return None;
            if (at < sum + bytes) {
                found = CPointU{at - sum, line};
                break;
            }
            before = sum;
            sum += bytes;
        }
        // The end of the file is the end of the last line when that line has no line end
        // (the offset a position at the document's end converts to).
        const int64_t last = GetLineCount() - 1;
        if (found.y < 0 && last >= 0 && at == sum && RecordAt(last)->GetLineEnd() == LineEndNone)
            found = CPointU{at - before, last};
        if (found.y < 0)
            return None;
    }
    if (keepByte || found.x == 0)
        return found;
    if (codePage == 65537 || codePage == 65538) {
        // An odd offset falls back to the unit that contains it: byte 7 gives index 3.
        found.x /= 2;
        return found;
    }
    if (!conv && (m_bSingleByteCP || codePage == 65539))
        return found;
    CStrLine* rec = GetStrLine(found.y);
    if (!rec || !rec->m_pText)
        return None;
    const int64_t n = rec->m_pText->m_nLen;
    const int64_t cap = n * (conv ? 8 : 5) + 1024;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size_t(cap)]);
    // One unit beyond m_nLen is converted as well, so the text buffer must be readable there.
    const int64_t made = bytes ? WideToMultiByteHost(codePage, rec->m_pText->Text(), n + 1, bytes.get(), cap) : 0;
    // A failed conversion keeps the line number and sets only x to -1, which differs from the
    // result for no line at all.
    if (made <= 0 || made < found.x)
        return CPointU{-1, found.y};
    std::unique_ptr<char16_t[]> units(new (std::nothrow) char16_t[size_t(found.x + 1024)]);
    if (!units)
        return CPointU{-1, found.y};
    // Only the first found.x bytes are decoded, and the number of units they yield is the index.
    // In UTF-8, a two-byte letter before offset 2 gives x = 1.
    found.x = BytesToWideHost(codePage, bytes.get(), found.x, units.get(), found.x + 1024);
    return found;
}

int64_t CDocCore::GetDiskPos(CPointU pos)
{
    if (pos.y < 0 || pos.y >= GetLineCount() || m_nFileCodePage == 50225)
        return -1;
    return GetDiskPosCore(pos, m_nFileCodePage, nullptr);
}

CPointU CDocCore::GetLogicalFromFilePos(int64_t pos, bool keepByte)
{
    // Page 50225 is refused in both directions, page 65540 only in this one.
    if (pos < 0 || m_nFileCodePage == 50225 || m_nFileCodePage == 65540)
        return CPointU{-1, -1};
    // GetLogicalFromFilePosCore does not release pending lines itself, unlike GetDiskPosCore, so
    // it is done here first.
    if (UsesTempFile())
        ReleasePendingLines();
    return GetLogicalFromFilePosCore(pos, keepByte, m_nFileCodePage, nullptr);
}

// Only what the records tell without loading a line: callers run it while memory for a
// line is being found, so it must not load one.
int64_t CDocCore::GetDiskPosFast(CPointU pos)
{
    if (pos.y < 0 || pos.y >= GetLineCount() || !m_bFileOrderIntact || m_bSortedSinceSave || !m_File.IsOpen())
        return -1;
    const CStrLine* rec = RecordAt(pos.y);
    if (!LineInSourceOrEmpty(rec))
        return -1;
    const int64_t start = int64_t(rec->GetStoredPos());
    if (pos.x <= 0)
        return start;
    // Counting a prefix needs the text, so an unloaded line has an answer only for its start.
    if (!rec->m_pText)
        return -1;
    const int64_t n = std::min<int64_t>(pos.x, rec->m_pText->m_nLen);
    const int64_t bytes = PrefixBytes(this, rec->m_pText->Text(), n, m_nFileCodePage, nullptr);
    // A prefix that cannot be counted gives -1 here, where GetDiskPosCore would return the line's
    // start.
    return bytes >= 0 ? start + bytes : -1;
}

// ---- The mapped-view walk ---------------------------------------------------------------

namespace {
[[noreturn]] void MapViewFailure(const char* text)
{
    ov::AddExceptionNotes("%s", text);
    ov::RaiseBadSize();
}
}  // namespace

// Finds the first line in [first, end) that the mapped view does not hold completely and puts its
// file offset in nextPos. When end is returned, nextPos is left untouched, so it must not be read
// then. A negative result means no line could be determined; an empty line range or view raises.
int64_t CDocCore::GetLogicalFromFilePosForMapView(int64_t first, int64_t end, uint64_t viewBegin, uint64_t viewEnd,
                                                  uint64_t& nextPos)
{
    char note[256];
    if (first >= end || viewBegin >= viewEnd) {
        snprintf(note, sizeof note,
                 "GetLogicalFromFilePosForMapView() failed: nCurrentViewBegin = %lld, nCurrentViewEnd = %lld, "
                 "yMin = %lld, yMax = %lld",
                 (long long)viewBegin, (long long)viewEnd, (long long)first, (long long)end);
        MapViewFailure(note);
    }
    if (m_bFileOrderIntact) {
        if (viewEnd == m_File.m_nFileSize)
            return end;
        const CPointU at = GetLogicalFromFilePosJustOpened(int64_t(viewEnd), first, end);
        if (at.y < 0)
            return at.y;
        if (at.y >= end)
            return end;
        const CStrLine* rec = RecordAt(at.y);
        if (rec && rec->InSourceFile()) {
            nextPos = rec->GetStoredPos();
            return at.y;
        }
        return -1;
    }
    // Loaded lines and lines outside the source file do not depend on the mapped bytes, so the
    // walk skips them.
    auto viewed = [](const CStrLine* rec) { return rec && rec->InSourceFile() && !rec->m_pText; };
    const CStrLine* firstRec = RecordAt(first);
    if (viewed(firstRec) && firstRec->GetStoredPos() > viewEnd)
        return -1;
    int64_t previous = -1;
    for (int64_t line = first; line < end; ++line) {
        const CStrLine* rec = RecordAt(line);
        if (!viewed(rec))
            continue;
        const uint64_t offset = rec->GetStoredPos();
        // Offsets must not fall before the view, and the first line that counts must start within
        // it; otherwise the ranges do not match and the walk raises.
        if (offset < viewBegin || (previous < 0 && offset > viewEnd)) {
            snprintf(note, sizeof note,
                     "GetLogicalFromFilePosForMapView() failed: nPos = %lld, nCurrentViewBegin = %lld, "
                     "nCurrentViewEnd = %lld, yMin = %lld, yMax = %lld",
                     (long long)offset, (long long)viewBegin, (long long)viewEnd, (long long)first, (long long)end);
            MapViewFailure(note);
        }
        if (offset > viewEnd) {
            const CStrLine* prev = RecordAt(previous);
            // If the previous line ends within the view, the next one starts afresh; otherwise the
            // previous line is cut and must be taken again. With viewEnd = 100 and a next offset
            // of 120, a previous line at 80 with 15 bytes gives nextPos 120, and with 30 bytes
            // gives 80.
            if (prev->GetStoredPos() + prev->m_cbStored <= viewEnd) {
                nextPos = offset;
                return line;
            }
            nextPos = prev->GetStoredPos();
            return previous;
        }
        previous = line;
    }
    return end;
}

// ---- Character units and widths --------------------------------------------------------

CPointU CDocCore::LogicalToLogicalUtf32(CPointU pos)
{
    // A simple line needs no conversion, so it is returned unchanged and without being loaded.
    if (pos.x <= 0 || pos.y < 0 || pos.y >= GetLineCount() || IsSimpleLine(pos.y))
        return pos;
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec || !rec->m_pText || rec->m_pText->m_nLen == 0)
        return CPointU{0, pos.y};
    const int64_t n = std::min<int64_t>(pos.x, rec->m_pText->m_nLen);
    return CPointU{int64_t(Utf16Utf32Len(rec->m_pText->Text(), (unsigned long)n)), pos.y};
}

CPointU CDocCore::LogicalWToLogicalA(CPointU pos, bool skipLong)
{
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    if (pos.x <= 0)
        return CPointU{0, pos.y};
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec)
        return CPointU{0, pos.y};
    const int32_t length = rec->GetLength();
    // On very long lines with an assumed fixed-width font, the index itself serves as the column,
    // which avoids measuring the text.
    if (skipLong && g_bAssumeFixedWidthFont && length > g_nDisableCalcColor)
        return pos;
    if (length == 0 || !rec->m_pText)
        return CPointU{0, pos.y};
    const char16_t* text = rec->m_pText->Text();
    const int64_t n = std::min<int64_t>(pos.x, length);
    const int width = IsSimpleLine(pos.y) ? GetStringWidth<false>(text, text + n) : GetStringWidth<true>(text, text + n);
    // Each position beyond the line's end counts as one column: 4 units of total width 6 and x = 7
    // give 6 + 3 = 9.
    return CPointU{width + (pos.x - n), pos.y};
}

CPointU CDocCore::LogicalAToLogicalW(CPointU pos)
{
    if (pos.x <= 0 || pos.y < 0 || pos.y >= GetLogicalLines())
        return CPointU{0, pos.y};
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec || !rec->m_pText || rec->m_pText->m_nLen == 0)
        return CPointU{0, pos.y};
    const char16_t* text = rec->m_pText->Text();
    const int64_t length = rec->m_pText->m_nLen;
    if (!IsSimpleLine(pos.y))
        return CPointU{WidthToLengthW(text, length, pos.x), pos.y};
    int64_t sum = 0, i = 0;
    while (i < length && sum < pos.x) {
        const char16_t c = text[i++];
        sum += c > 160 ? g_abCharWidth[c] : 1;
    }
    // A wide character that passes the target is stepped back over. With widths 1 and 2, a target
    // of 2 reaches sum 3 and gives index 1, while a target of 3 gives index 2.
    return CPointU{sum > pos.x ? i - 1 : i, pos.y};
}

// Returns the longest prefix of whole clusters that fits in width. A cluster counts with the width
// of its first character alone; the units that follow it in the cluster add nothing.
int64_t WidthToLengthW(const char16_t* text, int64_t length, int64_t width)
{
    if (width <= 0)
        return 0;
    const char16_t* p = text;
    const char16_t* end = text + length;
    int64_t sum = 0;
    while (p < end && sum < width) {
        const char16_t c = *p;
        int w;
        // The width table is indexed by a single unit, so a surrogate pair is first joined into
        // its code point: D83D DE00 becomes 0x1F600. A lone half takes the table path.
        if (IsHighSurrogateUnit(c) && p + 1 < end && IsLowSurrogateUnit(p[1]))
            w = ov::UnicodeCharacterWidth(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00),
                                          g_bBasicAmbiguousWide);
        else
            w = c <= 160 ? 1 : g_abCharWidth[c];
        const char16_t* next = ClusterEnd(p, end, false);
        // The test comes before p moves, so a wide character that would straddle the limit is left
        // out whole: widths 1 and 2 with width = 2 return 1.
        if (sum + w > width)
            break;
        sum += w;
        p = next;
    }
    return p - text;
}
