// The built-in tag parser: one scan forward to the end of the position, one walk back to
// the end of the name, then the parts.

#include "core/search/tag_pos.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

bool IsDigitUnit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsNumberUnit(char16_t c) { return c == u'-' || IsDigitUnit(c); }
bool IsSeparator(char16_t c) { return c == u' ' || c == u'(' || c == u':'; }
bool IsTrimmed(char16_t c) { return c == u' ' || c == u'>' || IsNumberUnit(c); }

enum class Form { Paren, ColonSpace, Colon, End };

/// The unit at p, or 0 at the line's end.
char16_t At(const char16_t* p, const char16_t* last) { return p < last ? *p : 0; }

}  // namespace

int32_t ReadTagNumber(const char16_t* p, const char16_t* last)
{
    while (p < last && (*p == u' ' || *p == u'\t'))
        ++p;
    bool negative = false;
    if (p < last && (*p == u'+' || *p == u'-')) {
        if (!IsDigitUnit(At(p + 1, last)))
            return 0;
        negative = *p++ == u'-';
    }
    int64_t value = 0;
    for (; p < last && IsDigitUnit(*p); ++p)
        value = std::min<int64_t>(value * 10 + (*p - u'0'), INT32_MAX);
    return int32_t(negative ? -value : value);
}

namespace {

/// Where the scan stopped and what it saw.
struct CTagStop {
    const char16_t* stop = nullptr;     ///< the unit that ends the position
    const char16_t* nameEnd = nullptr;  ///< the end of the file name
    Form form = Form::End;
    bool digits = false;                ///< a line part may follow the name
};

/// The first position in parentheses followed by ":" among the scanned units, "(" directly
/// after a unit of the name that is no separator, only "-", digits and ":" inside: the tag a
/// find-in-files line ends its path with, whatever colons and spaces the path holds.
bool FindParenPosition(const char16_t* first, const char16_t* last, CTagStop& found)
{
    const char16_t* const end = last - first > TagScanUnits ? first + TagScanUnits : last;
    for (const char16_t* p = first + 2; p < end; ++p) {
        if (*p != u')' || At(p + 1, last) != u':')
            continue;
        const char16_t* open = p;
        while (open > first && (IsNumberUnit(open[-1]) || open[-1] == u':'))
            --open;
        if (open - first < 2 || open[-1] != u'(' || IsSeparator(open[-2]))
            continue;
        found.stop = p;
        found.nameEnd = open - 1;
        found.form = Form::Paren;
        for (const char16_t* q = open; q < p && !found.digits; ++q)
            found.digits = IsNumberUnit(*q);
        return true;
    }
    return false;
}

/// The scan of every other form: forward to the end of the position, then back to the end
/// of the name, never looking at the line's first unit. False when the line holds no tag.
bool ScanTag(const char16_t* first, const char16_t* last, CTagStop& found)
{
    bool paren = false, space = false, digits = false;
    Form form = Form::End;
    const char16_t* stop = first;
    for (const char16_t* p = first;; ++p) {
        const char16_t c = *p, n = At(p + 1, last);
        if (paren && c == u')' && n == u':') {
            form = Form::Paren;
            stop = p;
            break;
        }
        if ((paren || space) && IsNumberUnit(c))
            digits = true;
        if (space && c == u':' && n == u' ') {
            form = Form::ColonSpace;
            stop = p;
            break;
        }
        if (c == u':' && n != u'\\' && !IsNumberUnit(n)) {
            form = Form::Colon;
            stop = p;
            break;
        }
        if (n == u'(')
            paren = true;
        else if (n == u' ')
            space = true;
        if (p + 1 == last || p + 1 - first >= TagScanUnits) {
            stop = p + 1;
            break;
        }
    }
    if (form == Form::Paren)
        space = false;
    else if (form != Form::End)
        paren = false;
    if (stop == first)
        return false;
    if (form != Form::Colon && !space && At(stop, last) != u')')
        return false;
    const char16_t* end = stop;
    for (const char16_t* q = stop - 1; q > first;) {
        if (IsSeparator(*q)) {
            end = q--;
            continue;
        }
        if (!IsNumberUnit(*q))
            break;
        const char16_t* run = q;
        while (run > first && IsNumberUnit(run[-1]))
            --run;
        if (run == first || !IsSeparator(run[-1]))
            break;
        end = run;
        q = run - 1;
    }
    // The name is followed directly by the parenthesis, or by the colon or space before
    // the position.
    const char16_t atEnd = At(end, last);
    if (paren ? atEnd != u'(' : (space || form == Form::Colon) && atEnd != u':' && atEnd != u' ')
        return false;
    found.stop = stop;
    found.nameEnd = end;
    found.form = form;
    found.digits = digits;
    return true;
}

}  // namespace

int32_t GetTagPos(const char16_t* first, const char16_t* last, const char16_t** start, const char16_t** lineStart,
                  const char16_t** columnStart, const char16_t** nameEnd, bool noColumn)
{
    *lineStart = nullptr;
    *columnStart = nullptr;
    if (!first || last <= first)
        return 0;
    CTagStop found;
    if (!FindParenPosition(first, last, found) && !ScanTag(first, last, found))
        return 0;
    // The tag's end: the ")" of the parenthesised form, the ":" of every form, one more ":".
    const char16_t* tagEnd = found.stop;
    if (found.form == Form::Paren && tagEnd < last)
        ++tagEnd;
    if (tagEnd < last)
        ++tagEnd;
    if (At(tagEnd, last) == u':')
        ++tagEnd;
    const char16_t* trimmed = first;
    while (trimmed < last && IsTrimmed(*trimmed))
        ++trimmed;
    if (trimmed >= tagEnd)
        return 0;
    *start = trimmed;
    *nameEnd = found.nameEnd;
    if (found.digits) {
        *lineStart = found.nameEnd + 1;
        if (!noColumn) {
            const char16_t* p = *lineStart;
            while (p < tagEnd && *p != u')' && *p != u':')
                ++p;
            if (At(p, last) == u':')
                *columnStart = p + 1;
        }
    }
    return int32_t(tagEnd - trimmed);
}

bool ParseTagJumpLine(const char16_t* line, bool noColumn, CTagJump& jump)
{
    const char16_t* last = line + std::char_traits<char16_t>::length(line);
    const char16_t *start = nullptr, *lineStart = nullptr, *columnStart = nullptr, *nameEnd = nullptr;
    jump.m_nTagLength = GetTagPos(line, last, &start, &lineStart, &columnStart, &nameEnd, noColumn);
    if (jump.m_nTagLength == 0)
        return false;
    jump.m_strFile.assign(line, size_t(nameEnd - line));
    jump.m_nLine = TagNoNumber;
    jump.m_nColumn = TagNoNumber;
    if (lineStart) {
        const int32_t v = ReadTagNumber(lineStart, last);
        jump.m_nLine = v >= 1 ? v - 1 : v;
    }
    if (columnStart) {
        const int32_t v = ReadTagNumber(columnStart, last);
        jump.m_nColumn = (v > 0 ? v : 0) - 1;
    }
    return true;
}
