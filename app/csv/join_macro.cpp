// The text of a join in a macro (see join_macro.h).

#include "app/csv/join_macro.h"

#include <array>

namespace {

// Writes a join as one statement of a JavaScript or VBScript macro. OVJoinMacroText puts the
// arguments together: the flags as named constants, each document with its key column, the result
// columns as one select text, then the separator and the limit. The select text is built first as
// plain text and only then made a string literal, so its own quotes and the script's escaping stay
// two separate layers. The functions keep no state and work from their arguments alone.
constexpr uint32_t SplitMask = 0x600;

struct CFlagName {
    uint32_t bit;
    const char* name;
};

/// The options in the order the flags text lists them.
constexpr std::array<CFlagName, 8> OptionNames = {{
    {ovJoinUniqueKey1, "ovJoinUniqueKey1"},
    {ovJoinUniqueKey2, "ovJoinUniqueKey2"},
    {ovJoinIncludeAll1, "ovJoinIncludeAll1"},
    {ovJoinIncludeAll2, "ovJoinIncludeAll2"},
    {ovJoinMatchCase, "ovJoinMatchCase"},
    {ovJoinFuzzy, "ovJoinFuzzy"},
    {ovJoinIgnoreHeadings1, "ovJoinIgnoreHeadings1"},
    {ovJoinIgnoreHeadings2, "ovJoinIgnoreHeadings2"},
}};

/// The constant of a kind field that takes the swap bit; null for any other.
const char* SwappableKindName(uint32_t kind)
{
    switch (kind) {
    case ovJoinContain: return "ovJoinContain";
    case ovJoinStartWith: return "ovJoinStartWith";
    case ovJoinEndWith: return "ovJoinEndWith";
    case ovJoinMatchSplitOne: return "ovJoinMatchSplitOne";
    default: return nullptr;
    }
}

void AppendAscii(std::u16string& out, const char* text)
{
    // Widens byte by byte without decoding UTF-8, so it suits only ASCII such as constant names
    // and digits. Document names are UTF-16 already and are appended directly.
    for (; *text; ++text)
        out += char16_t(static_cast<unsigned char>(*text));
}

void AppendNumber(std::u16string& out, int64_t n)
{
    AppendAscii(out, std::to_string(n).c_str());
}

bool Included(const CSortInfo& entry)
{
    return (entry.m_dwFlags & JoinColumnOutput) != 0;
}

bool OfSecond(const CSortInfo& entry)
{
    return (entry.m_dwFlags & JoinColumnSecond) != 0;
}

void AppendDocumentName(std::u16string& out, const std::u16string& name)
{
    // "+" and "|" split items as "," does: a name holding one is quoted too.
    const bool quoted = name.find_first_of(u",>+|") != std::u16string::npos;
    if (quoted)
        out += u'"';
    out += name;
    if (quoted)
        out += u'"';
    out += u'>';
}

/// The index after the run that starts at entry first; last gets the run's last column.
size_t RunEnd(const std::vector<CSortInfo>& columns, size_t first, int64_t& last)
{
    // Entry first must be an included one. Entries that are not included are stepped over without
    // ending the run: columns 0, 1, 7 (not included), 2, 5 of one document give last = 2 and
    // return index 4, so the caller goes on at column 5.
    last = columns[first].m_nColumn;
    size_t next = first + 1;
    // The script join gives every column of a range its item's combining: a combined
    // column's run would combine the columns after it too, so it stays one column.
    if (columns[first].m_dwFlags & JoinColumnCombine)
        return next;
    for (; next < columns.size(); ++next) {
        const CSortInfo& entry = columns[next];
        if (!Included(entry))
            continue;
        // A run ends at a combined column, which needs its own joining sign, at a column of the
        // other document, or at a gap or step back in the numbers.
        if ((entry.m_dwFlags & JoinColumnCombine) || OfSecond(entry) != OfSecond(columns[first]) ||
            int64_t(entry.m_nColumn) != last + 1)
            break;
        last = entry.m_nColumn;
    }
    return next;
}

std::u16string KeyLiteral(int64_t key, uint32_t flags, bool javaScript)
{
    std::u16string text;
    // Columns count from 1 in the macro, so key 2 becomes ":3". A simple merge matches no key
    // columns and gets an empty literal.
    if ((flags & JoinKindField) != ovJoinSimpleMerge) {
        text = u":";
        AppendNumber(text, key + 1);
    }
    return OVMacroStringLiteral(text, javaScript);
}

}  // namespace

bool OVJoinIsSplitKind(uint32_t flags)
{
    // The masked bits are compared as a whole with the split value, not just tested for being
    // non-zero, so a kind that has some other mix of them is not taken for a split.
    return (flags & SplitMask) == ovJoinMatchSplitBoth;
}

// JavaScript gets backslash escapes. A VBScript literal is closed around each special character
// and joined again: a"b becomes "a" & Chr(34) & "b". Other units, surrogate halves included, are
// copied as they are.
std::u16string OVMacroStringLiteral(const char16_t* text, size_t length, bool javaScript)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::u16string out = u"\"";
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (javaScript) {
            switch (c) {
            case u'\t': out += u"\\t"; continue;
            case u'\n': out += u"\\n"; continue;
            case u'\r': out += u"\\r"; continue;
            case u'"': out += u"\\\""; continue;
            case u'\\': out += u"\\\\"; continue;
            default: break;
            }
            if (c < 0x20 || c == 0x7F) {
                out += u"\\x";
                // Only values below 0x20 and 0x7F get here, so two hex digits are enough: 0x1B
                // becomes \x1B.
                out += char16_t(Hex[c >> 4]);
                out += char16_t(Hex[c & 0xF]);
            } else {
                out += c;
            }
        } else if (c < 0x20 || c == u'"' || c == 0x7F) {
            out += u"\" & Chr(";
            AppendNumber(out, c);
            out += u") & \"";
        } else {
            out += c;
        }
    }
    out += u'"';
    // A special character at either end leaves an empty literal beside it, which is cut off: a
    // lone tab goes from "" & Chr(9) & "" to Chr(9). Quotes in the text have become Chr(34) by
    // now, so the text itself cannot look like such an end. An empty text stays "".
    if (!javaScript) {
        static constexpr std::u16string_view Lead = u"\"\" & ";
        static constexpr std::u16string_view Trail = u" & \"\"";
        if (out.compare(0, Lead.size(), Lead) == 0)
            out.erase(0, Lead.size());
        // The length test comes first because the subtraction is unsigned and would wrap for a
        // short text.
        if (out.size() >= Trail.size() && out.compare(out.size() - Trail.size(), Trail.size(), Trail) == 0)
            out.erase(out.size() - Trail.size());
    }
    return out;
}

std::string OVJoinFlagsText(uint32_t flags, bool javaScript)
{
    const uint32_t kind = flags & JoinKindField;
    std::string text;
    const auto add = [&text](const char* name) {
        if (!text.empty())
            text += " | ";
        text += name;
    };
    // A simple merge is written alone, even when option bits are set in the flags.
    if (kind == ovJoinSimpleMerge) {
        add("ovJoinSimpleMerge");
    } else {
        // A kind field without a name adds nothing, so flags without any named bit end as "0"
        // below. The limit option has no name here either, as the limit is an argument of its own.
        if (const char* name = SwappableKindName(kind)) {
            add(name);
            if (flags & ovJoinSwap)
                add("ovJoinSwap");
        } else if (kind == ovJoinMatchSplitBoth) {
            add("ovJoinMatchSplitBoth");
        }
        for (const CFlagName& option : OptionNames)
            if (flags & option.bit)
                add(option.name);
    }
    if (text.empty())
        return "0";
    // Turns "a | b" into "a Or b". The search goes on two places further, past the "Or" just
    // written.
    if (!javaScript)
        for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2))
            text.replace(at, 1, "Or");
    return text;
}

// Example: columns 0 to 2 of a.csv, which has three, then column 0 of b.csv combined with them
// give a.csv>1-+b.csv>:1. With five columns in a.csv the range would read 1-3.
std::u16string OVJoinSelectText(const std::vector<CSortInfo>& columns, const std::u16string& name1,
                                const std::u16string& name2, int64_t count1, int64_t count2)
{
    std::u16string text;
    size_t i = 0;
    while (i < columns.size()) {
        const CSortInfo& entry = columns[i];
        if (!Included(entry)) {
            ++i;
            continue;
        }
        // The sign before an item tells how it joins the one before: a comma starts a new column,
        // + combines and | coalesces. The coalesce bit counts only together with the combine bit,
        // and the first item written gets no sign whatever its flags are.
        if (!text.empty())
            text += !(entry.m_dwFlags & JoinColumnCombine) ? u',' : (entry.m_dwFlags & JoinColumnCoalesce) ? u'|' : u'+';
        const bool second = OfSecond(entry);
        AppendDocumentName(text, second ? name2 : name1);
        int64_t last = 0;
        const size_t next = RunEnd(columns, i, last);
        const int64_t first = entry.m_nColumn;
        if (last == first) {
            text += u':';
            AppendNumber(text, first + 1);
        } else {
            const int64_t count = second ? count2 : count1;
            AppendNumber(text, first + 1);
            text += u'-';
            // The end is left out when the run reaches the last column. A count below 1 never
            // matches, so the end is then written.
            if (!(count >= 1 && last == count - 1))
                AppendNumber(text, last + 1);
        }
        i = next;
    }
    return text;
}

std::optional<std::u16string> OVJoinUnwritableName(const std::vector<CSortInfo>& columns, const std::u16string& name1,
                                                   const std::u16string& name2)
{
    for (const CSortInfo& entry : columns) {
        const std::u16string& name = OfSecond(entry) ? name2 : name1;
        // Only included columns put a name into the select text, so a document with none of them
        // cannot be reported.
        if (Included(entry) && (name.find(u'"') != std::u16string::npos || name.size() > JoinColumnPartMost))
            return name;
    }
    return std::nullopt;
}

std::u16string OVJoinMacroText(const std::u16string& name1, int64_t key1, int64_t count1, const std::u16string& name2,
                               int64_t key2, int64_t count2, const std::vector<CSortInfo>& columns, uint32_t flags,
                               const std::u16string& separator, int32_t limit, bool javaScript)
{
    const bool split = OVJoinIsSplitKind(flags);
    // JavaScript calls with parentheses, VBScript as a statement without them, for example:
    // editor.Join ovJoinContain Or ovJoinMatchCase,"a.csv",":1","b.csv",":2","a.csv>1-","",0
    std::u16string text = javaScript ? u"editor.Join(" : u"editor.Join ";
    AppendAscii(text, OVJoinFlagsText(flags, javaScript).c_str());
    text += u',' + OVMacroStringLiteral(name1, javaScript);
    text += u',' + KeyLiteral(key1, flags, javaScript);
    text += u',' + OVMacroStringLiteral(name2, javaScript);
    text += u',' + KeyLiteral(key2, flags, javaScript);
    text += u',' + OVMacroStringLiteral(OVJoinSelectText(columns, name1, name2, count1, count2), javaScript);
    // Any kind that does not split gets an empty separator and the limit 0, whatever the caller
    // passed.
    text += u',' + OVMacroStringLiteral(split ? separator : std::u16string(), javaScript);
    text += u',';
    AppendNumber(text, split ? limit : 0);
    text += javaScript ? u");\r\n" : u"\r\n";
    return text;
}
