// Scalar separated-values column kernels: column positions with and without quoting,
// column widths of a line, and the separator count of a quoted byte line.

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <cstring>

namespace ov::scalar {
namespace {

// Outcome of walking a line to a column.
struct CColumnWalk {
    bool found = false;      // the column exists
    bool malformed = false;  // a quoted cell was malformed on the way
    int pos = 0;             // column start
    int cellLen = 0;
    int separators = 0;      // separators passed
};

// Skips the quoted cell starting at line[i] (a quote); returns the index after its closing
// quote, or -1 when the cell is malformed (no closing quote, or text after it).
int SkipQuoted(const char16_t* line, int len, int i, char16_t sep, char16_t quote)
{
    for (int j = i + 1; j < len; ++j) {
        if (line[j] != quote)
            continue;
        if (j + 1 < len && line[j + 1] == quote) {
            ++j;  // a doubled quote is text
            continue;
        }
        if (j + 1 == len || line[j + 1] == sep)
            return j + 1;
        return -1;
    }
    return -1;
}

CColumnWalk WalkToColumn(const char16_t* line, int len, int column, char16_t sep, bool quoted, char16_t quote)
{
    CColumnWalk w;
    int i = 0, start = 0, remaining = column;
    bool cellStart = true;
    int end = len;  // a stray quote ends the scan as if the line ended there
    while (i < end) {
        const char16_t u = line[i];
        if (quoted && cellStart && u == quote) {
            const int after = SkipQuoted(line, end, i, sep, quote);
            if (after < 0) {
                w.malformed = true;
                return w;
            }
            i = after, cellStart = false;
            continue;
        }
        if (quoted && u == quote) {
            end = i;
            break;
        }
        cellStart = false;
        if (u == sep) {
            if (remaining == 0) {
                w.found = true, w.pos = start, w.cellLen = i - start;
                return w;
            }
            ++w.separators;
            if (--remaining == 0)
                start = i + 1;
            cellStart = true;
        }
        ++i;
    }
    if (remaining == 0)
        w.found = true, w.pos = start, w.cellLen = len - start;  // the cell runs to the line's end
    return w;
}

int ColumnPos(const char16_t* line, int len, int column, int* cellLen, char16_t sep, bool quoted, char16_t quote)
{
    const CColumnWalk w = WalkToColumn(line, len, column, sep, quoted, quote);
    if (w.malformed) {
        *cellLen = -1;
        return -1;
    }
    *cellLen = w.found ? w.cellLen : 0;
    return w.found ? w.pos : -1;
}

int ColumnPosAdjust(const char16_t* line, int len, int column, int* cellLen, int* columnsPassed, char16_t sep,
                    bool quoted, char16_t quote)
{
    const CColumnWalk w = WalkToColumn(line, len, column, sep, quoted, quote);
    if (w.found && !w.malformed) {
        *cellLen = w.cellLen, *columnsPassed = column;
        return w.pos;
    }
    *cellLen = 0, *columnsPassed = w.separators;
    return len;
}

} // namespace

int GetOneColumnPos_TN(const char16_t* line, int len, int column, int* cellLen, char16_t sep)
{
    return ColumnPos(line, len, column, cellLen, sep, false, 0);
}

int GetOneColumnPos_TAD(const char16_t* line, int len, int column, int* cellLen, char16_t sep, char16_t quote)
{
    return ColumnPos(line, len, column, cellLen, sep, true, quote);
}

int GetOneColumnPosAdjust_TN(const char16_t* line, int len, int column, int* cellLen, int* columnsPassed,
                             char16_t sep)
{
    return ColumnPosAdjust(line, len, column, cellLen, columnsPassed, sep, false, 0);
}

int GetOneColumnPosAdjust_TAD(const char16_t* line, int len, int column, int* cellLen, int* columnsPassed,
                              char16_t sep, char16_t quote)
{
    return ColumnPosAdjust(line, len, column, cellLen, columnsPassed, sep, true, quote);
}

int AdjustSepPosSimple(char16_t sep, const char16_t*& cursor, const char16_t* last, std::vector<int>* widths)
{
    if (!widths || widths->empty())
        return -1;
    const char16_t* p = cursor;
    for (size_t col = 0; col < widths->size(); ++col) {
        const char16_t* s = p;
        while (s < last && *s != sep)
            ++s;
        const int width = int(s - p);
        if (width > (*widths)[col])
            (*widths)[col] = width;
        if (s >= last) {
            cursor = last;
            return int(col);
        }
        p = s + 1;
    }
    cursor = p;
    return -1;
}

int CountCharQuotedA(const char* first, const char* last, char sep, char quote)
{
    int count = 0;
    const char* p = first;
    while (p < last) {
        if (*p == quote) {
            // Quoted cell: find the closing quote; a doubled quote is text.
            const char* q = p + 1;
            for (;;) {
                q = static_cast<const char*>(std::memchr(q, static_cast<unsigned char>(quote), size_t(last - q)));
                if (!q)
                    return -1;
                if (q + 1 == last)
                    return count;
                if (q[1] == quote) {
                    q += 2;
                    if (q >= last)
                        return -1;
                    continue;
                }
                if (q[1] != sep)
                    return -1;
                break;
            }
            ++count;
            p = q + 2;
            continue;
        }
        for (; p < last && *p != sep; ++p)
            if (*p == quote)
                return -1;
        if (p == last)
            return count;
        ++count;
        ++p;
    }
    return count;
}

} // namespace ov::scalar
