// The per-text routines of Base64 decoding and encoding (ids 0x10009 to 0x1000C) and their
// walk over the cells of a range, each cell by itself.

#include "core/document/convert/cell_walk.h"
#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_scratch.h"
#include "core/runtime/config/base64.h"
#include "core/runtime/config/mime_codec.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/kernels/base64_units.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

namespace ov::conv1 {

namespace {

constexpr uint32_t Utf8 = 65001;
/// The longest line whose ASCII cells are encoded by the one walk (its buffer is 4n + 64
/// units); longer lines take the cell list.
constexpr int32_t AsciiCellsWalkLineMost = 65536;

/// The value of a Base64 unit, 0xFE for "=", 0xFF for a unit outside the alphabet.
constexpr std::array<uint8_t, 128> MakeBase64Values()
{
    std::array<uint8_t, 128> table{};
    for (auto& v : table)
        v = 0xFF;
    constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[uint8_t(Alphabet[i])] = uint8_t(i);
    table[uint8_t('=')] = 0xFE;
    return table;
}
constexpr std::array<uint8_t, 128> Base64Values = MakeBase64Values();

/// The bytes of a group of four values as `base64_decode2` gives them ("=" and the padding
/// are 0xFF, which gives its six bits as 63 in the first two places): the second byte needs
/// a third unit of the alphabet, the third byte a fourth.
inline uint8_t* PutGroup(const uint8_t* g, uint8_t* o)
{
    const uint8_t c1 = g[0] & 63, c2 = g[1] & 63;
    *o++ = uint8_t(c1 << 2 | c2 >> 4);
    if (g[2] >= 64)
        return o;
    *o++ = uint8_t(c2 << 4 | g[2] >> 2);
    if (g[3] >= 64)
        return o;
    *o++ = uint8_t(g[2] << 6 | g[3]);
    return o;
}

/// Plain Base64 of a text without MIME encoded words, as `DecodeBase64` decodes it (units
/// outside the alphabet and "=" dropped, the padding completed). In UTF-8, with room for k
/// units, whole groups of the alphabet that give ASCII bytes other than 0 are first written
/// straight to out by `Base64DecodeAsciiGroups` (skipped when groupsTried says the caller
/// already tried that road on the same units); any other text goes in one pass into the
/// caller's byte buffer, and UTF-8 of ASCII bytes is then written without a converter.
uint32_t DecodePlainBase64(const char16_t* first, int32_t k, char16_t* out, int64_t room, uint32_t codePage,
                           std::vector<uint8_t>& bytes, int64_t& count, bool groupsTried)
{
    if (codePage == Utf8 && room >= k && !groupsTried) {
        // Whole groups of ASCII bytes other than 0 are their own units.
        const int64_t units = Base64DecodeAsciiGroups(first, k, out);
        if (units >= 0) {
            count = units;
            return 0;
        }
    }
    if (bytes.size() < size_t(k) / 4 * 3 + 8)
        bytes.resize(size_t(k) / 4 * 3 + 8);
    uint8_t* o = bytes.data();
    uint8_t group[4];
    int in = 0;
    int32_t i = 0;
    if (k % 4 == 0) {
        // Whole groups of the alphabet, the last one perhaps padded as "x=" or "==": each
        // group gives its bytes without a test per unit; any other text goes unit by unit.
        const int32_t pad = k >= 4 && first[k - 1] == u'=' ? (first[k - 2] == u'=' ? 2 : 1) : 0;
        uint8_t any = 0;
        for (int32_t j = 0; j < k - pad; ++j)
            any |= first[j] < 128 ? Base64Values[first[j]] : 0xFF;
        if (any < 64) {
            const int32_t whole = (k - pad) / 4 * 4;
            for (; i < whole; i += 4) {
                const uint32_t v = uint32_t(Base64Values[first[i]]) << 18 | uint32_t(Base64Values[first[i + 1]]) << 12 |
                                   uint32_t(Base64Values[first[i + 2]]) << 6 | Base64Values[first[i + 3]];
                o[0] = uint8_t(v >> 16);
                o[1] = uint8_t(v >> 8);
                o[2] = uint8_t(v);
                o += 3;
            }
        }
    }
    for (; i < k; ++i) {
        const char16_t c = first[i];
        const uint8_t v = c < 128 ? Base64Values[c] : 0xFF;
        if (v == 0xFF)
            continue;
        group[in++] = v == 0xFE ? 0xFF : v;
        if (in == 4) {
            o = PutGroup(group, o);
            in = 0;
        }
    }
    if (in == 1)
        return StatusBase64InvalidLength;
    if (in > 1) {
        for (int j = in; j < 4; ++j)
            group[j] = 0xFF;
        o = PutGroup(group, o);
    }
    const size_t made = size_t(o - bytes.data());
    bool ascii = true;
    for (size_t i = 0; i < made; ++i) {
        if (bytes[i] == 0)
            return StatusBase64ZeroByte;
        ascii = ascii && bytes[i] < 0x80;
    }
    if (made == 0)
        return StatusBase64NothingToDo;
    if (room <= 0)
        return StatusCodecNoRoom;
    if (ascii && codePage == Utf8 && int64_t(made) <= room) {
        for (size_t i = 0; i < made; ++i)
            out[i] = char16_t(bytes[i]);
        count = int64_t(made);
        return 0;
    }
    count = BytesToWideHost(codePage, reinterpret_cast<const char*>(bytes.data()), int64_t(made), out, room);
    return count == 0 ? uint32_t(ov::LastErrorFailure()) : 0;
}

/// The UTF-8 bytes of [p, p + k) into bytes (at least 3k); a lone surrogate gives the
/// bytes of U+FFFD, as the converter gives them. Their count.
int64_t Utf8Of(const char16_t* p, int32_t k, uint8_t* bytes)
{
    uint8_t* o = bytes;
    for (int32_t i = 0; i < k; ++i) {
        const uint32_t c = p[i];
        if (c < 0x80) {
            *o++ = uint8_t(c);
        } else if (c < 0x800) {
            *o++ = uint8_t(0xC0 | (c >> 6));
            *o++ = uint8_t(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < k && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            const uint32_t v = 0x10000 + ((c - 0xD800) << 10) + (p[++i] - 0xDC00);
            *o++ = uint8_t(0xF0 | (v >> 18));
            *o++ = uint8_t(0x80 | ((v >> 12) & 0x3F));
            *o++ = uint8_t(0x80 | ((v >> 6) & 0x3F));
            *o++ = uint8_t(0x80 | (v & 0x3F));
        } else {
            const uint32_t v = c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c;
            *o++ = uint8_t(0xE0 | (v >> 12));
            *o++ = uint8_t(0x80 | ((v >> 6) & 0x3F));
            *o++ = uint8_t(0x80 | (v & 0x3F));
        }
    }
    return o - bytes;
}

/// Whether the text holds "=?", the start of every MIME encoded word.
bool MayHoldEncodedWord(const char16_t* p, int32_t k)
{
    for (int32_t i = 0; i + 1 < k; ++i) {
        if (p[i] == u'=' && p[i + 1] == u'?')
            return true;
    }
    return false;
}

/// Makes room for need units in out, keeping its first used units.
void GrowKeeping(CSpanBuf& out, int64_t used, int64_t need)
{
    if (need <= out.m_n)
        return;
    CSpanBuf bigger;
    bigger.GetBuf(std::max<int64_t>(need, out.m_n + out.m_n / 2));
    std::memcpy(bigger.m_p, out.m_p, size_t(used) * 2);
    std::swap(bigger.m_p, out.m_p);
    std::swap(bigger.m_n, out.m_n);
}

/// Appends count units to out at `at`, growing it with its contents when needed.
void Append(CSpanBuf& out, int64_t& at, const char16_t* p, int64_t count)
{
    GrowKeeping(out, at, at + count + 64);
    std::memcpy(out.m_p + at, p, size_t(count) * 2);
    at += count;
}

/// The Base64 text of the k units at p in the code page, written into out at `at` with
/// room kept for `after` more units (out grows with its first `at` units): its length, or
/// E_FAIL when the code page gives no bytes.
int64_t EncodeInto(const CConvertParams& params, const char16_t* p, int32_t k, CSpanBuf& out, int64_t at,
                   int64_t after)
{
    if (params.m_nCodePage == Utf8 && AllAsciiUnits(p, k)) {
        // ASCII in UTF-8: the units are the bytes, encoded as they are read.
        const int64_t length = Base64EncodedLength(k);
        GrowKeeping(out, at, at + length + after + 292);
        const int64_t written = Base64EncodeAsciiUnits(p, k, out.m_p + at);
        assert(written == length);
        return written;
    }
    std::vector<uint8_t>& bytes = params.Scratch().m_base64Bytes;
    const uint32_t codePage = params.m_nCodePage;
    // The code page's most bytes per unit, shift sequences included, bound any text of k units.
    const int64_t most = int64_t(ov::CodePageLongestUnit(codePage)) * k;
    if (most <= 0)
        return ov::E_FAIL;
    if (int64_t(bytes.size()) < most + 324)
        bytes.resize(size_t(most + 324));
    const int64_t got = codePage == Utf8 ? Utf8Of(p, k, bytes.data())
                                         : WideToMultiByteHost(codePage, p, k, reinterpret_cast<char*>(bytes.data()),
                                                               int64_t(bytes.size()));
    if (got <= 0)
        return ov::E_FAIL;
    // 4 * ceil(bytes / 3) units, sized before the write and checked after it.
    const int64_t length = Base64EncodedLength(got);
    GrowKeeping(out, at, at + length + after + 292);
    const int64_t written = base64_encode(bytes.data(), got, out.m_p + at, out.m_n - at - after);
    assert(written == length);
    return written == length ? length : int64_t(ov::E_FAIL);
}

/// The units of [p, end) at o, one by one: the text between two cells is mostly a separator.
inline char16_t* CopyShort(const char16_t* p, const char16_t* end, char16_t* o)
{
    if (end - p > 8) {
        std::memcpy(o, p, size_t(end - p) * 2);
        return o + (end - p);
    }
    while (p < end)
        *o++ = *p++;
    return o;
}

/// Base64 of the given cells of a line of ASCII units in UTF-8 (the units are the bytes):
/// the new line's exact length first, then every cell written once into out by the vector
/// encoder of the kernel table's family, read in place or, near the line's end, from a copy
/// of the rest of the line in copy with room behind it, the text between the cells copied.
/// The cells end where one is out of order, as the general walk ends them.
int32_t Base64AsciiCellsOfLine(const CConvertParams& params, const char16_t* line, int32_t n, const CBeginEnd* cells,
                               int32_t count, CSpanBuf& copy, CSpanBuf& out, int32_t& u)
{
    int64_t length = n;
    int32_t from = 0, used = 0;
    bool any = false;
    for (; used < count; ++used) {
        const CBeginEnd range = cells[used];
        if (range.m_nEnd > n || range.m_nBegin < from || range.m_nEnd < range.m_nBegin)
            break;
        const int32_t k = range.m_nEnd - range.m_nBegin;
        length += Base64EncodedLength(k) - k;
        any = any || k > 0;
        from = range.m_nEnd;
    }
    if (!any)
        return 0;
    if (length > params.m_nLineMost)
        return E_CONVERT_LINE_TOO_LONG;
    // The encoder reads 16 units past a cell and writes 16 past its result: a cell ending
    // 16 units or more before the line's end is read in place, the cells from the first
    // one that does not (their ends only grow) from a copy of the rest of the line with 16
    // units of 0 behind it.
    EnsureSpanBuf(out, length + 288);
    int32_t tail = n;
    for (int32_t c = 0; c < used; ++c) {
        if (cells[c].m_nEnd > n - 16) {
            tail = cells[c].m_nBegin;
            break;
        }
    }
    EnsureSpanBuf(copy, int64_t(n - tail) + 16);
    std::memcpy(copy.m_p, line + tail, size_t(n - tail) * 2);
    std::memset(copy.m_p + (n - tail), 0, 16 * 2);
    const char16_t* p = line;
    char16_t* o = out.m_p;
    const ov::kernels::PFN_BASE64_ASCII_UNITS encode = ov::kernels::Base64AsciiUnitsKernel();
    from = 0;
    for (int32_t c = 0; c < used; ++c) {
        const CBeginEnd range = cells[c];
        o = CopyShort(p + from, p + range.m_nBegin, o);
        const int32_t k = range.m_nEnd - range.m_nBegin;
        const bool inPlace = range.m_nBegin < tail;
        // Checked in every build: a shortfall would read or write past the buffers.
        if ((inPlace ? range.m_nEnd > n - 16 : copy.m_n < int64_t(n - tail) + 16) ||
            out.m_n - (o - out.m_p) < Base64EncodedLength(k) + 16)
            ov::RaiseBadSize();
        o += encode(inPlace ? p + range.m_nBegin : copy.m_p + (range.m_nBegin - tail), k, o);
        from = range.m_nEnd;
    }
    o = CopyShort(p + from, p + n, o);
    assert(o - out.m_p == length);
    u = int32_t(length);
    return 1;
}

}  // namespace

namespace {

/// `FromBase64Span`; groupsTried: the caller has already tried `Base64DecodeAsciiGroups` on
/// the span and it declined.
ov::HRESULT DecodeSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                       CSpanBuf& out, int32_t& u, bool groupsTried)
{
    // The decoded text is never longer than the span: the Kind's bound of n + 288 holds it.
    int64_t count = k;
    const int64_t room = out.m_n - (int64_t(n) - k);
    const uint32_t r = MayHoldEncodedWord(line + s, k)
                           ? DecodeBase64(line + s, line + s + k, out.m_p + s, room, params.m_nCodePage, count, false)
                           : DecodePlainBase64(line + s, k, out.m_p + s, room, params.m_nCodePage,
                                               params.Scratch().m_base64Bytes, count, groupsTried);
    if (r == StatusBase64NothingToDo)
        return 0;
    if (r != 0)
        return ov::HRESULT(r);
    assert(count >= 0 && count <= k);
    u = int32_t(count);
    return 1;
}

}  // namespace

ov::HRESULT FromBase64Span(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                           CSpanBuf& out, int32_t& u)
{
    return DecodeSpan(params, line, n, s, k, out, u, false);
}

ov::HRESULT ToBase64Span(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                         CSpanBuf& out, int32_t& u)
{
    const int64_t length = EncodeInto(params, line + s, k, out, s, int64_t(n) - s - k);
    if (length < 0)
        return ov::HRESULT(length);
    if (!params.Fits(n, k, length))
        return E_CONVERT_LINE_TOO_LONG;
    u = int32_t(length);
    return 1;
}

int32_t Base64CellsOfLine(const CConvertParams& params, const CSV& mode, const char16_t* p, int32_t n,
                          int32_t first, int32_t lastAsked, bool encode, CSpanBuf& out, int32_t& u, ov::HRESULT& held)
{
    if (encode && params.m_nCodePage == Utf8 && n <= AsciiCellsWalkLineMost &&
        !g_bBase64CellListForTest.load(std::memory_order_relaxed)) {
        // ASCII cells at a one-unit separator: split and encoded in one walk of the kernel
        // table's family straight into the new line; a line it declines takes the road below.
        char16_t sep = 0, quote = 0;
        // The walk needs room for 4n + 64 units before it knows whether it takes the line: when
        // that room cannot be had, the cell list's road below (which needs less) decides.
        const int64_t room = 4 * int64_t(n) + 64;
        if (n > 0 && p && SplitsAtOneUnit(mode, sep, quote) && (out.m_n >= room || out.TryGetBuf(room))) {
            const int64_t length = ov::kernels::Base64AsciiCellsKernel()(p, n, sep, quote, first, lastAsked, out.m_p);
            if (length == 0)
                return 0;
            if (length > 0) {
                assert(length + 16 <= out.m_n);
                if (length > params.m_nLineMost)
                    return E_CONVERT_LINE_TOO_LONG;
                u = int32_t(length);
                return 1;
            }
        }
    }
    CConvertScratch& scratch = params.Scratch();
    bool ascii = false;
    bool split = false;
    int64_t cells = 0;  // the cells listed in scratch.m_cells (which may hold more entries)
    if (!encode && n > 0 && p && n <= AsciiCellsWalkLineMost && first >= 0 && first <= lastAsked &&
        !g_bBase64CellListForTest.load(std::memory_order_relaxed)) {
        // Decoding: the cells up to the range's last by the split of the cells walk.
        char16_t sep = 0, quote = 0;
        if (SplitsAtOneUnit(mode, sep, quote)) {
            const int32_t most = int32_t(std::min<int64_t>(int64_t(lastAsked) + 1, int64_t(n) + 1));
            // Grown, never shrunk, so that a line is not filled up to its range's end each time.
            if (scratch.m_cells.size() < size_t(most))
                scratch.m_cells.resize(size_t(most));
            const int32_t count = ov::kernels::CellsAtUnitKernel()(p, n, sep, quote, most, scratch.m_cells.data());
            if (count >= 0) {
                cells = count;
                split = true;
            }
        }
    }
    if (!split) {
        ScanConvertCells(mode, p, n, scratch.m_cells, encode && params.m_nCodePage == Utf8 ? &ascii : nullptr);
        cells = int64_t(scratch.m_cells.size());
    }
    const int32_t last = int32_t(std::min<int64_t>(lastAsked, cells - 1));
    if (first < 0 || first > last)
        return 0;
    if (ascii)
        return Base64AsciiCellsOfLine(params, p, n, scratch.m_cells.data() + first, last - first + 1, scratch.m_cell,
                                      out, u);
    EnsureSpanBuf(out, int64_t(n) + 288);
    if (split && params.m_nCodePage == Utf8) {
        // Decoding cells that are all whole groups of ASCII in one loop; any other cell (a
        // MIME encoded word, a failing cell, bytes that are not ASCII) sends the line below.
        int32_t end = 0;
        bool changes = false;
        int64_t length =
            Base64DecodeAsciiCells(p, scratch.m_cells.data() + first, last - first + 1, out.m_p, end, changes);
        if (length >= 0) {
            if (!changes)
                return 0;
            Append(out, length, p + end, n - end);
            if (length > params.m_nLineMost)
                return E_CONVERT_LINE_TOO_LONG;
            u = int32_t(length);
            return 1;
        }
    }
    int64_t at = 0;
    int32_t from = 0;
    bool any = false;
    for (int32_t c = first; c <= last; ++c) {
        const CBeginEnd range = scratch.m_cells[size_t(c)];
        if (range.m_nEnd > n || range.m_nBegin < from || range.m_nEnd < range.m_nBegin)
            break;
        if (at + (range.m_nBegin - from) + 64 <= out.m_n)
            at = CopyShort(p + from, p + range.m_nBegin, out.m_p + at) - out.m_p;  // mostly a separator
        else
            Append(out, at, p + from, range.m_nBegin - from);
        const int32_t k = range.m_nEnd - range.m_nBegin;
        const char16_t* kept = p + range.m_nBegin;
        int32_t v = k;
        if (k > 0 && encode) {
            // Straight into the new line, with room for the rest of the line behind it.
            const int64_t length = EncodeInto(params, kept, k, out, at, int64_t(n) - range.m_nEnd);
            if (length >= 0) {
                at += length;
                any = true;
                from = range.m_nEnd;
                continue;
            }
            if (held >= 0)
                held = ov::HRESULT(length);
        } else if (k > 0) {
            // Straight into the new line: decoding never lengthens a cell, so the room is
            // always there; the test keeps a shipped build safe should that ever change.
            assert(at + k <= out.m_n);
            const bool groupsTried = params.m_nCodePage == Utf8 && at + k <= out.m_n;
            if (groupsTried) {
                const int64_t units = Base64DecodeAsciiGroups(kept, k, out.m_p + at);
                if (units >= 0) {
                    at += units;
                    any = true;
                    from = range.m_nEnd;
                    continue;
                }
            }
            // The cell alone, as a line of its own, into the cell buffer.
            CSpanBuf& cell = scratch.m_cell;
            EnsureSpanBuf(cell, int64_t(k) + 288);
            int32_t w = k;
            const ov::HRESULT r = DecodeSpan(params, kept, k, 0, k, cell, w, groupsTried);
            if (r > 0) {
                kept = cell.m_p;
                v = w;
                any = true;
            } else if (r < 0 && held >= 0) {
                held = r;  // the cell keeps its text; the other cells still convert
            }
        }
        Append(out, at, kept, v);
        from = range.m_nEnd;
    }
    if (!any)
        return 0;
    Append(out, at, p + from, n - from);
    if (at > params.m_nLineMost)
        return E_CONVERT_LINE_TOO_LONG;
    u = int32_t(at);
    return 1;
}

}  // namespace ov::conv1
