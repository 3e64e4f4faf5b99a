// Filter conditions, their core records and the condition-list text.

#include "app/find/filter_conditions.h"

#include "app/find/list_file_fields.h"

#include "app/shell/strings.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

/// The letters of the fixed positions, in order, with their bits.
struct CLetter {
    char16_t letter;
    uint64_t bit;
};
// The row order is the column order of the written field, so moving a row changes the text
// OVFilterFlagLetters produces. Reading goes by the letter alone, which is why no letter may stand
// for two bits.
constexpr CLetter FixedLetters[] = {
    {u'#', ovExFindNumberRange}, {u'C', ovFindReplaceCase}, {u'R', ovFindReplaceRegExp},
    {u'E', ovFindReplaceEscSeq}, {u'W', ovFindReplaceOnlyWord}, {u'F', ovExFindFuzzy},
    {u'N', ovFindNegative},      {u'H', ovFindWholeString},  {u'O', ovFindLogicalOr},
    {u'B', ovExFindBookmarkedOnly}, {u'U', ovExFindUnbookmarkedOnly}, {u'<', ovExFilterBegin},
    {u'>', ovExFilterEnd},       {u'@', ovExFindLinkFile},
};
/// The newline kinds after the fixed positions, only with the newline bit.
constexpr CLetter NewlineLetters[] = {
    {u'0', ovExFindCrLf}, {u'1', ovExFindCrOnly}, {u'2', ovExFindLfOnly}, {u'3', ovExFindNLOthers}};

/// The most units of a string a message shows.
constexpr size_t ShownUnits = 60;

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
// These are the characters that end a field or a record in the list, so a string holding one
// cannot be written raw.
bool NeedsEscape(char16_t c) { return c == u'\t' || IsBreak(c); }

/// A string as a message shows it: TAB and breaks as spaces, at most ShownUnits units (a
/// surrogate pair kept whole) and "…" after a cut.
std::string ShownString(std::u16string_view s)
{
    size_t n = std::min(s.size(), ShownUnits);
    // With 61 units and a high surrogate at index 59, the cut moves back to 59 units, so half a
    // pair never reaches the UTF-8 conversion.
    if (n < s.size() && n > 0 && s[n - 1] >= 0xD800 && s[n - 1] < 0xDC00)
        --n;
    std::u16string shown(s.substr(0, n));
    std::replace_if(shown.begin(), shown.end(), [](char16_t c) { return c == u'\t' || IsBreak(c); }, u' ');
    return U16ToUtf8(shown) + (n < s.size() ? "\u2026" : "");
}

/// The number of records text holds: its lines (CR LF one break), empty text after the last
/// break none.
size_t RecordsIn(std::u16string_view text)
{
    // Lines are split here exactly as OVReadFilterConditions splits them, so the limit can be
    // checked before anything is appended. "a", CR LF, CR LF, "b" counts 3, the empty middle line
    // included.
    size_t records = 0;
    for (size_t p = 0; p < text.size(); ++records) {
        while (p < text.size() && !IsBreak(text[p]))
            ++p;
        // The increment inside the condition steps over the CR even when no LF follows, so a lone
        // CR is consumed here as well.
        if (p < text.size() && text[p] == u'\r' && ++p < text.size() && text[p] == u'\n')
            ++p;
        else if (p < text.size() && text[p] == u'\n')
            ++p;
    }
    return records;
}

void AppendNumber(std::u16string& out, int32_t n)
{
    const std::string digits = std::to_string(n);
    out.append(digits.begin(), digits.end());
}

/// A number field: spaces, an optional sign, decimal digits up to the first other
/// character, clamped to 32 bits; no digits give 0.
int32_t NumberOf(std::u16string_view field)
{
    size_t i = 0;
    while (i < field.size() && field[i] == u' ')
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == u'+' || field[i] == u'-'))
        negative = field[i++] == u'-';
    // The value saturates at 2147483648, one above INT32_MAX, so long digit runs cannot overflow
    // and -2147483648 can still be read. "99999999999" ends as 2147483647, and "-2x" as -2.
    int64_t value = 0;
    for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (field[i] - u'0'), int64_t(INT32_MAX) + 1);
    if (negative)
        value = -value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Position is ignored: spaces and unknown letters match no row, and a repeated letter changes
// nothing. A newline digit also sets the newline bit, without which its kind would not be written
// again.
uint64_t FlagsOfLetters(std::u16string_view field)
{
    uint64_t flags = 0;
    for (char16_t c : field) {
        for (const CLetter& l : FixedLetters)
            if (l.letter == c)
                flags |= l.bit;
        for (const CLetter& l : NewlineLetters)
            if (l.letter == c)
                flags |= l.bit | ovExFindMatchNL;
    }
    return flags;
}

}  // namespace

// The flags are stored as given, so the condition is enabled only if the caller includes bit 0.
OVFilterCondition OVFilterCondition::ConditionWithString(std::u16string string, uint64_t flags)
{
    OVFilterCondition condition;
    condition.string = std::move(string);
    condition.flags = flags;
    return condition;
}

// Clear bits become spaces to keep the columns fixed. With only the regular-expression bit set,
// the field is two spaces, "R" and eleven spaces.
std::u16string OVFilterFlagLetters(uint64_t flags)
{
    std::u16string field;
    for (const CLetter& l : FixedLetters)
        field += (flags & l.bit) ? l.letter : u' ';
    if (flags & ovExFindMatchNL)
        for (const CLetter& l : NewlineLetters)
            field += (flags & l.bit) ? l.letter : u' ';
    return field;
}

bool OVWriteFilterConditions(const std::vector<CFilterDlgItem>& items, std::u16string& text, std::string& refusal)
{
    // Everything is built in a local string and handed over only after the last item, so a refusal
    // halfway leaves the caller's text as it was.
    std::u16string out;
    for (const CFilterDlgItem& item : items) {
        std::u16string string = item.m_strFind;
        uint64_t flags = item.m_nFlags;
        if (std::any_of(string.begin(), string.end(), NeedsEscape)) {
            // The first matching case wins, so a linked file is reported as such even when its
            // expression bit is also set. A null message means the string can be written in an
            // escaped form.
            const char* what =
                (flags & ovExFindLinkFile)      ? "The linked file \"%s\" has a tab or a line break in its path; the list cannot be written."
                : (flags & ovExFindNumberRange) ? "The number range \"%s\" holds a tab or a line break; the list cannot be written."
                : (flags & ovFindReplaceRegExp) && OVListHasExtendedOrQuoted(string)
                    ? "The expression \"%s\" holds a tab or a line break in an extended-mode group or a quoted run; the list cannot be written."
                    : nullptr;
            if (what) {
                refusal = OVLocalizedWith(what, ShownString(string));
                return false;
            }
            // The expression bit is tested before the escape-sequence bit, so a string carrying
            // both is escaped by the expression rules.
            if (flags & ovFindReplaceRegExp) {
                string = OVListEscapeInSequences(string, EListStringKind::RegexFind);
            } else if (flags & ovFindReplaceEscSeq) {
                string = OVListEscapeInSequences(string, EListStringKind::Escapes);
            } else {
                // The escaped text only means the same string if it is read back as escape
                // sequences, so the bit must be set before the letters are written below. Only the
                // local copy of the flags changes, not the caller's item.
                string = OVListEscapePlain(string);
                flags |= ovFindReplaceEscSeq;
            }
        }
        // Bit 0 has no letter in the flag field; this first word is the only place it is kept.
        out += (flags & 1) ? u"on" : u"off";
        out += u'\t';
        out += string;
        out += u'\t';
        AppendNumber(out, item.m_nColumn);
        out += u'\t';
        out += OVFilterFlagLetters(flags);
        out += u'\t';
        AppendNumber(out, item.m_nBegin);
        out += u'\t';
        AppendNumber(out, item.m_nEnd);
        out += u"\r\n";
    }
    text = std::move(out);
    refusal.clear();
    return true;
}

bool OVReadFilterConditions(std::u16string_view text, uint64_t defaultFlags, std::vector<CFilterDlgItem>& items,
                            std::string& refusal)
{
    refusal.clear();
    // The inner minimum keeps the unsigned subtraction from wrapping when the list is already over
    // the limit. With 999,999 items present, one record is accepted and two are refused.
    if (RecordsIn(text) > OVFilterConditionsMaxRecords - std::min(items.size(), OVFilterConditionsMaxRecords)) {
        refusal = OVLocalizedWith("The list holds more than %lld conditions; it was not read.",
                                  int64_t(OVFilterConditionsMaxRecords));
        return false;
    }
    // Marks where the new items start, so that a failure removes just those and keeps the caller's
    // own.
    const size_t before = items.size();
    try {
        size_t p = 0;
        while (p < text.size()) {
            CFilterDlgItem item;
            item.m_nFlags = 0;
            const std::u16string_view first = OVListField(text, p);
            // The whole first field must match, so a line holding just "on" is a full record and
            // not a search for that word.
            if (first == u"on" || first == u"off") {
                item.m_nFlags = first == u"on" ? 1 : 0;
                // Each call continues from the position the previous one left, so these statements
                // must stay in the order the writer uses.
                item.m_strFind = std::u16string(OVListField(text, p));
                item.m_nColumn = NumberOf(OVListField(text, p));
                item.m_nFlags |= FlagsOfLetters(OVListField(text, p));
                item.m_nBegin = NumberOf(OVListField(text, p));
                item.m_nEnd = NumberOf(OVListField(text, p));
            } else {
                // A line "foo", TAB, "bar" gives the string "foo"; the skip below drops the rest.
                // Column and range keep the item's defaults.
                item.m_strFind = std::u16string(first);
                item.m_nFlags = defaultFlags | 1;
            }
            // The rest of the line, then its break (CR LF once).
            while (p < text.size() && !IsBreak(text[p]))
                ++p;
            // Consuming the break is what moves an empty line forward; such a line still yields an
            // item, with an empty string or field.
            if (p < text.size() && text[p] == u'\r') {
                if (++p < text.size() && text[p] == u'\n')
                    ++p;
            } else if (p < text.size() && text[p] == u'\n') {
                ++p;
            }
            items.push_back(std::move(item));
        }
    } catch (const std::bad_alloc&) {
        // Erasing at the end needs no new memory, so the rollback works even after an allocation
        // has failed.
        items.erase(items.begin() + std::ptrdiff_t(before), items.end());
        refusal = OVLocalized("There is not enough memory to read the list; nothing was added.");
        return false;
    }
    return true;
}
