// Base64 of the ASCII cells of a line in one walk (included inside a family's namespace by
// scalar/, sse2/ and avx2/ base64_units.cpp after their own `CellBlockMasks`, which gives the
// separator and quote bits of 32 units and whether any of them is 0x80 or above, and
// `EncodeCellOfLine`, the family's Base64 of one cell, which may write 16 units past its
// result and reads the line in place only where 16 units follow what it reads, else from
// the copy of the line's last 32 units with zeros behind them, so nothing outside the line
// is read): the line is split 32 units a step and each cell of the range encoded as soon as
// its end is found.

namespace {

/// The units of the line's tail copy: the last 32 units (or the whole shorter line) and 32
/// zeros behind them.
constexpr int32_t CellsTailUnits = 64;

/// Copies k units (k >= 0) from s to d, which do not overlap, by moves of sizes known at
/// compile time: no call inside the walk, whose vector constants then stay in registers.
[[gnu::always_inline]] inline void CopyUnits(char16_t* d, const char16_t* s, int32_t k)
{
    char* to = reinterpret_cast<char*>(d);
    const char* from = reinterpret_cast<const char*>(s);
    size_t bytes = size_t(k) * sizeof(char16_t);
    for (; bytes >= 32; bytes -= 32, to += 32, from += 32)
        std::memcpy(to, from, 32);
    if (bytes >= 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + bytes - 16, from + bytes - 16, 16);
    } else if (bytes >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + bytes - 8, from + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + bytes - 4, from + bytes - 4, 4);
    } else if (bytes == 2) {
        std::memcpy(to, from, 2);
    }
}

/// Fills tail with the line's last 32 units (or the whole shorter line) and zeros behind
/// them; the place in the line of its first unit.
[[gnu::always_inline]] inline int32_t FillCellsTail(const char16_t* line, int32_t n, char16_t (&tail)[CellsTailUnits])
{
    const int32_t base = n > 32 ? n - 32 : 0;
    if (n >= 32) {
        // Sizes known at compile time: moves without a call.
        std::memcpy(tail, line + base, 32 * sizeof(char16_t));
        std::memset(tail + 32, 0, 32 * sizeof(char16_t));
    } else {
        std::memset(tail, 0, sizeof(tail));
        CopyUnits(tail, line, n);
    }
    return base;
}

/// The separator and quote bits of the 32 units of the line from i (a multiple of 32 below
/// n), none past the line's end, and the ends of cells among them: each separator and the
/// line's end in its last block (bit 32 when that block is whole), only those before the
/// first quote when quote is not sep. Whether a unit read is 0x80 or above.
[[gnu::always_inline]] inline bool CellEndsOfBlock(const char16_t* line, int32_t n, const char16_t* tail, int32_t base,
                                                   int32_t i, char16_t sep, char16_t quote, uint64_t& ends,
                                                   uint32_t& quoted)
{
    const char16_t* const p = i + 32 <= n ? line + i : tail + (i - base);
    uint32_t seps = 0;
    quoted = 0;
    const bool high = CellBlockMasks(p, sep, quote, seps, quoted);
    if (n - i < 32) {
        const uint32_t inside = (uint32_t(1) << (n - i)) - 1;
        seps &= inside;
        quoted &= inside;
    }
    if (quote == sep)
        quoted = 0;
    ends = seps;
    if (n - i <= 32)
        ends |= uint64_t(1) << (n - i);
    if (quoted)
        ends &= (uint64_t(1) << __builtin_ctz(quoted)) - 1;  // the ends before the quote
    return high;
}

/// The first most cells (most >= 1) of the line [line, line + n) (n >= 1) split at every
/// unit sep, as begin and end pairs in bounds (room for most); their count, or -1 when a
/// unit quote (none when quote is sep) comes before the end of the last cell listed.
inline int32_t CellsAtUnitWalk(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t most,
                               CBeginEnd* bounds)
{
    if (n <= 0 || most <= 0)
        return 0;
    char16_t tail[CellsTailUnits];
    const int32_t base = FillCellsTail(line, n, tail);
    int32_t count = 0, begin = 0;
    for (int32_t i = 0; i < n; i += 32) {
        uint64_t ends = 0;
        uint32_t quoted = 0;
        CellEndsOfBlock(line, n, tail, base, i, sep, quote, ends, quoted);
        for (; ends != 0; ends &= ends - 1) {
            const int32_t end = i + __builtin_ctzll(ends);
            bounds[count] = CBeginEnd{begin, end};
            begin = end + 1;
            if (++count == most || end == n)
                return count;
        }
        if (quoted)
            return -1;
    }
    return count;
}

inline int64_t Base64AsciiCellsWalk(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t first,
                                    int32_t last, char16_t* out)
{
    if (n <= 0 || first < 0 || last < first)
        return 0;
    char16_t tail[CellsTailUnits];
    const int32_t base = FillCellsTail(line, n, tail);
    char16_t* o = out;
    bool any = false, high = false;
    int32_t cell = 0, cellBegin = 0;
    // Cell `cell` [cellBegin, end) of the range into o: the text before the range first, or
    // the separator before the cell.
    const auto encode = [&](int32_t end) __attribute__((always_inline)) {
        if (cell == first) {
            CopyUnits(o, line, cellBegin);
            o += cellBegin;
        } else {
            *o++ = sep;
        }
        any = any || end > cellBegin;
        o += EncodeCellOfLine(line, n, tail, base, cellBegin, end, o);
    };
    for (int32_t i = 0; i < n; i += 32) {
        uint64_t ends = 0;
        uint32_t quoted = 0;
        high = CellEndsOfBlock(line, n, tail, base, i, sep, quote, ends, quoted) || high;
        for (; ends != 0; ends &= ends - 1) {
            const int32_t end = i + __builtin_ctzll(ends);
            if (cell >= first) {
                encode(end);
                if (cell == last || end == n) {
                    if (high)
                        return -1;
                    if (!any)
                        return 0;
                    // The rest of the line from the separator on.
                    CopyUnits(o, line + end, n - end);
                    return o + (n - end) - out;
                }
            }
            ++cell;
            cellBegin = end + 1;
        }
        if (quoted)
            return -1;  // a quote inside the range or before it: the scanners decide
    }
    return 0;  // fewer cells than the range's first
}

}  // namespace
