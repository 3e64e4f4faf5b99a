// The built-in tag parser: one scan forward to the end of the position and one walk back to
// the end of the name, or a find-in-files position in parentheses (first in a results
// document's line, else only where the scan finds no tag); then the parts. Over a
// line with its end, or a NUL-terminated line read only as far as its tag.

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

/// The end of a line given by its last unit (a line may hold NUL units).
struct CEndBound {
    const char16_t* last;
    bool Before(const char16_t* p) const { return p < last; }
};
/// The end of a NUL-terminated line, found as the scan reaches it (its length is never
/// counted: a results line is read only up to its tag).
struct CNulBound {
    bool Before(const char16_t* p) const { return *p != 0; }
};

/// The unit at p, or 0 at the line's end.
template <class TBound>
char16_t At(const char16_t* p, TBound bound)
{
    return bound.Before(p) ? *p : 0;
}

template <class TBound>
int32_t ReadNumber(const char16_t* p, TBound bound)
{
    while (bound.Before(p) && (*p == u' ' || *p == u'\t'))
        ++p;
    bool negative = false;
    if (bound.Before(p) && (*p == u'+' || *p == u'-')) {
        if (!IsDigitUnit(At(p + 1, bound)))
            return 0;
        negative = *p++ == u'-';
    }
    int64_t value = 0;
    for (; bound.Before(p) && IsDigitUnit(*p); ++p)
        value = std::min<int64_t>(value * 10 + (*p - u'0'), INT32_MAX);
    return int32_t(negative ? -value : value);
}

}  // namespace

int32_t ReadTagNumber(const char16_t* p, const char16_t* last)
{
    return ReadNumber(p, CEndBound{last});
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
template <class TBound>
bool FindParenPosition(const char16_t* first, TBound bound, CTagStop& found)
{
    for (const char16_t* p = first; p - first < TagScanUnits && bound.Before(p); ++p) {
        if (*p != u')' || p - first < 2 || At(p + 1, bound) != u':')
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
template <class TBound>
bool ScanTag(const char16_t* first, TBound bound, CTagStop& found)
{
    bool paren = false, space = false, digits = false;
    Form form = Form::End;
    const char16_t* stop = first;
    for (const char16_t* p = first;; ++p) {
        const char16_t c = *p, n = At(p + 1, bound);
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
        if (!bound.Before(p + 1) || p + 1 - first >= TagScanUnits) {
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
    if (form != Form::Colon && !space && At(stop, bound) != u')')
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
    const char16_t atEnd = At(end, bound);
    if (paren ? atEnd != u'(' : (space || form == Form::Colon) && atEnd != u':' && atEnd != u' ')
        return false;
    found.stop = stop;
    found.nameEnd = end;
    found.form = form;
    found.digits = digits;
    return true;
}

}  // namespace

namespace {

/// The stop of the line's tag. A results line's path may hold colons, spaces and
/// parentheses, and its "(n):" always follows the whole path, so that position wins there;
/// in any other line an earlier stop ("a.c:4: see b.c(7): here") names the file.
template <class TBound>
bool FindTag(const char16_t* first, TBound bound, TagLineKind kind, CTagStop& found)
{
    if (kind == TagLineKind::Results)
        return FindParenPosition(first, bound, found) || ScanTag(first, bound, found);
    return ScanTag(first, bound, found) || FindParenPosition(first, bound, found);
}

template <class TBound>
int32_t TagPos(const char16_t* first, TBound bound, const char16_t** start, const char16_t** lineStart,
               const char16_t** columnStart, const char16_t** nameEnd, bool noColumn, TagLineKind kind)
{
    *lineStart = nullptr;
    *columnStart = nullptr;
    if (!bound.Before(first))
        return 0;
    CTagStop found;
    if (!FindTag(first, bound, kind, found))
        return 0;
    // The tag's end: the ")" of the parenthesised form, the ":" of every form, one more ":".
    const char16_t* tagEnd = found.stop;
    if (found.form == Form::Paren && bound.Before(tagEnd))
        ++tagEnd;
    if (bound.Before(tagEnd))
        ++tagEnd;
    if (At(tagEnd, bound) == u':')
        ++tagEnd;
    const char16_t* trimmed = first;
    while (bound.Before(trimmed) && IsTrimmed(*trimmed))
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
            if (At(p, bound) == u':')
                *columnStart = p + 1;
        }
    }
    return int32_t(tagEnd - trimmed);
}

}  // namespace

int32_t GetTagPos(const char16_t* first, const char16_t* last, const char16_t** start, const char16_t** lineStart,
                  const char16_t** columnStart, const char16_t** nameEnd, bool noColumn, TagLineKind kind)
{
    if (!first || last <= first) {
        *lineStart = nullptr;
        *columnStart = nullptr;
        return 0;
    }
    return TagPos(first, CEndBound{last}, start, lineStart, columnStart, nameEnd, noColumn, kind);
}

bool ParseTagJumpLine(const char16_t* line, bool noColumn, TagLineKind kind, CTagJump& jump)
{
    const char16_t *start = nullptr, *lineStart = nullptr, *columnStart = nullptr, *nameEnd = nullptr;
    jump.m_nTagLength = TagPos(line, CNulBound{}, &start, &lineStart, &columnStart, &nameEnd, noColumn, kind);
    if (jump.m_nTagLength == 0)
        return false;
    jump.m_strFile.assign(line, size_t(nameEnd - line));
    jump.m_nLine = TagNoNumber;
    jump.m_nColumn = TagNoNumber;
    if (lineStart) {
        const int32_t v = ReadNumber(lineStart, CNulBound{});
        jump.m_nLine = v >= 1 ? v - 1 : v;
    }
    if (columnStart) {
        const int32_t v = ReadNumber(columnStart, CNulBound{});
        jump.m_nColumn = (v > 0 ? v : 0) - 1;
    }
    return true;
}
