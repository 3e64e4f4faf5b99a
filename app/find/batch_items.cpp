// Batch items, their dictionary form, linked files and the batch-list text.

#include "app/find/batch_items.h"

#include "app/find/list_file_fields.h"

#include "app/dialogs/model/dialog_text.h"
#include "app/shell/diagnostics.h"
#include "app/shell/folder_access.h"
#include "app/shell/strings.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/decode_head.h"
#include "core/runtime/platform/detail/path_utf.h"
#include "core/runtime/platform/files.h"
#include "core/search/find_flags.h"
#include "core/settings/cut_units.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>
#include <sys/stat.h>

namespace {

/// The letters of the flag field, in the order the writer puts them.
struct CLetter {
    char16_t letter;
    uint64_t bit;
};
// The order here is the column order of the written flag field, so moving or inserting an entry
// changes the text of every list written afterwards. Reading goes by letter and does not depend on
// it.
constexpr CLetter Letters[] = {
    {u'#', ovExFindNumberRange}, {u'C', ovFindReplaceCase}, {u'R', ovFindReplaceRegExp}, {u'E', ovFindReplaceEscSeq},
    {u'W', ovFindReplaceOnlyWord}, {u'F', ovExFindFuzzy},    {u'@', ovExFindLinkFile},
};

/// The most units of a string a message shows.
constexpr size_t ShownUnits = 60;

// Only CR and LF end a row of the batch list. Linked files go by IsLineBreak, which knows more
// breaks.
bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
constexpr auto NeedsEscape = OVListNeedsEscape;

/// A string as a message shows it: TAB and breaks as spaces, at most ShownUnits units (a
/// surrogate pair kept whole) and "…" after a cut.
std::string ShownString(std::u16string_view s)
{
    std::u16string shown = ov::CutUnits(s, ShownUnits);
    // A shorter copy is the sign of a cut. A pair that straddles the limit is left out whole: if
    // units 60 and 61 form one, 59 units and "…" are shown.
    const bool cut = shown.size() < s.size();
    std::replace_if(shown.begin(), shown.end(), NeedsEscape, u' ');
    return U16ToUtf8(shown) + (cut ? "\u2026" : "");
}

// Position does not matter, and spaces or unknown letters add nothing: " CR" and "RC" give the
// same bits. Letters are matched exactly, so a small "c" sets no bit.
uint64_t FlagsOfLetters(std::u16string_view field)
{
    uint64_t flags = 0;
    for (char16_t c : field)
        for (const CLetter& l : Letters)
            if (l.letter == c)
                flags |= l.bit;
    return flags;
}

// A missing key, null, a string or any other kind reads as false, so an incomplete dictionary
// still makes an item.
bool BoolOf(const rapidjson::Value& object, const char* key)
{
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd())
        return false;
    if (it->value.IsBool())
        return it->value.GetBool();
    // Any nonzero number counts as true, so 1, -1 and 0.5 all switch the option on.
    if (it->value.IsNumber())
        return it->value.GetDouble() != 0;
    return false;
}

// The value must be a string, which the callers check first. Passing the length keeps a NUL inside
// the text from ending it early.
std::u16string TextOf(const rapidjson::Value& value)
{
    return Utf8ToU16(std::string_view(value.GetString(), value.GetStringLength()));
}

rapidjson::Value StringValue(const std::u16string& s, rapidjson::Document::AllocatorType& allocator)
{
    const std::string utf8 = U16ToUtf8(s);
    // With the allocator given, rapidjson copies the bytes. Without it the value would point into
    // utf8, which is gone on return.
    return rapidjson::Value(utf8.data(), rapidjson::SizeType(utf8.size()), allocator);
}

/// The UTF-16 units of bytes in one byte order (a last odd byte dropped).
std::u16string Utf16Of(std::string_view bytes, bool bigEndian)
{
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed: without the cast a byte such as 0xE9 would be extended with
        // one bits and spoil the other half of the unit.
        const auto a = uint8_t(bytes[2 * i]), b = uint8_t(bytes[2 * i + 1]);
        // The bytes 00 41 give 0x0041 ("A") in big-endian order and 0x4100 in little-endian order.
        text[i] = char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    return text;
}

bool IsLineBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

OVBatchItem OVBatchItem::ItemWithFind(std::u16string find, std::u16string replace)
{
    OVBatchItem item;
    item.find = std::move(find);
    item.replace = std::move(replace);
    return item;
}

OVBatchItem OVBatchItem::ItemWithLinkedFile(std::u16string text, bool matchCase)
{
    // The grant has to come before the move below, which leaves text without its path. It gets the
    // path as typed, with a leading "~" not yet expanded.
    OVFolderAccess::GrantUrl(U16ToUtf8(text));
    OVBatchItem item;
    item.find = std::move(text);
    item.linkFile = true;
    item.matchCase = matchCase;
    return item;
}

std::optional<OVBatchItem> OVBatchItem::ItemWithDictionary(const rapidjson::Value& value)
{
    // FindMember may be called on an object only, so this test must stay first.
    if (!value.IsObject())
        return std::nullopt;
    // "find" is the one required member, though it may be an empty string. The others are optional
    // and a wrong type is passed over.
    const auto find = value.FindMember("find");
    if (find == value.MemberEnd() || !find->value.IsString())
        return std::nullopt;
    OVBatchItem item;
    item.find = TextOf(find->value);
    if (const auto r = value.FindMember("replace"); r != value.MemberEnd() && r->value.IsString())
        item.replace = TextOf(r->value);
    item.enabled = BoolOf(value, "enabled");
    item.matchCase = BoolOf(value, "case");
    item.matchWord = BoolOf(value, "word");
    item.regularExpression = BoolOf(value, "regex");
    item.escapeSequence = BoolOf(value, "escape");
    item.numberRange = BoolOf(value, "numberRange");
    item.fuzzy = BoolOf(value, "fuzzy");
    item.linkFile = BoolOf(value, "link");
    if (const auto t = value.FindMember("title"); t != value.MemberEnd() && t->value.IsString())
        item.title = TextOf(t->value);
    // A negative number is taken with its bits unchanged, so -1 sets all 64. A fraction or a
    // string leaves the field as it was.
    if (const auto o = value.FindMember("otherFlags"); o != value.MemberEnd()) {
        if (o->value.IsUint64())
            item.otherFlags = o->value.GetUint64();
        else if (o->value.IsInt64())
            item.otherFlags = uint64_t(o->value.GetInt64());
    }
    return item;
}

uint64_t OVBatchItem::Flags() const
{
    // A linked item passes on only its case option; whatever else is set on it is left out here.
    // The case option also reaches the file's pairs through LinkedItemsWithError.
    if (linkFile)
        return ovExFindLinkFile | (matchCase ? ovFindReplaceCase : 0);
    uint64_t flags = 0;
    if (matchCase)
        flags |= ovFindReplaceCase;
    if (escapeSequence)
        flags |= ovFindReplaceEscSeq;
    if (matchWord)
        flags |= ovFindReplaceOnlyWord;
    if (regularExpression)
        flags |= ovFindReplaceRegExp;
    if (numberRange)
        flags |= ovExFindNumberRange;
    if (fuzzy)
        flags |= ovExFindFuzzy;
    return flags;
}

// Sets the search options only. The linked-file and enabled states are not touched, so a caller
// that needs them sets them itself, as ItemOfPair does.
void OVBatchItem::TakeFlags(uint64_t flags)
{
    matchCase = flags & ovFindReplaceCase;
    matchWord = flags & ovFindReplaceOnlyWord;
    regularExpression = flags & ovFindReplaceRegExp;
    escapeSequence = flags & ovFindReplaceEscSeq;
    numberRange = flags & ovExFindNumberRange;
    fuzzy = flags & ovExFindFuzzy;
}

std::string OVBatchItem::CountKey() const
{
    // The replacement is not part of the key, so editing it keeps the count. The flags are digits
    // and cannot hold a TAB, so the first TAB always parts them from the string; an item "abc"
    // without options has "0", TAB, "abc".
    return std::to_string(Flags()) + "\t" + U16ToUtf8(find);
}

int64_t OVBatchItem::Count() const
{
    // An outdated count is noticed here, so code that edits the item need not reset it. Counted as
    // "a" and changed to "b", the item answers -1; changed back to "a", it shows the old count
    // again.
    return !m_countKey.empty() && m_countKey == CountKey() ? m_count : -1;
}

void OVBatchItem::SetCount(int64_t count)
{
    m_count = count;
    // Zero is a real result (no match) and is kept with its key. The key is taken from the item as
    // it is now, so find and options must be final before the count is set.
    if (count >= 0)
        m_countKey = CountKey();
    else
        m_countKey.clear();
}

// The allocator must be that of the document the value will live in, since the copied strings
// belong to it.
rapidjson::Value OVBatchItem::Dictionary(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("find", StringValue(find, allocator), allocator);
    object.AddMember("replace", StringValue(replace, allocator), allocator);
    object.AddMember("enabled", enabled, allocator);
    object.AddMember("case", matchCase, allocator);
    object.AddMember("word", matchWord, allocator);
    object.AddMember("regex", regularExpression, allocator);
    object.AddMember("escape", escapeSequence, allocator);
    object.AddMember("numberRange", numberRange, allocator);
    object.AddMember("fuzzy", fuzzy, allocator);
    object.AddMember("link", linkFile, allocator);
    // Title and other flags are written only when there is something to keep; ItemWithDictionary
    // accepts their absence.
    if (!title.empty())
        object.AddMember("title", StringValue(title, allocator), allocator);
    if (otherFlags)
        object.AddMember("otherFlags", rapidjson::Value(uint64_t(otherFlags)), allocator);
    return object;
}

CFindReplacePair OVBatchItem::Record() const
{
    // Bit 0 holds the enabled state in a record. The list writer turns it into "on" or "off", and
    // ItemOfPair reads it back.
    return CFindReplacePair(find, replace, Flags() | (enabled ? 1 : 0));
}

std::optional<std::vector<OVBatchItem>> OVBatchItem::LinkedItemsWithError(COVBatchError* error) const
{
    const std::string path = OVExpandLinkedPath(find);
    std::string words;
    // The reading has already failed when this runs; stat only sorts the reason. ENOENT means
    // missing, while a folder without access, for one, gives unreadable. Callers may pass no error
    // object and then get just the empty result.
    const auto failed = [&](std::string description) -> std::optional<std::vector<OVBatchItem>> {
        if (error) {
            struct stat st {};
            const bool missing = ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
            error->kind = missing ? COVBatchError::EKind::Missing : COVBatchError::EKind::Unreadable;
            error->path = path;
            error->description = std::move(description);
        }
        return std::nullopt;
    };
    std::optional<std::string> bytes = OVReadListFile(path, &words);
    if (!bytes)
        return failed(std::move(words));
    // Decoding can need more memory than the file's own size, as each ASCII byte becomes a
    // two-byte unit. Running out is told as a file too large instead of ending the command.
    try {
        return OVLinkedPairsOfText(OVLinkedFileText(*bytes), matchCase);
    } catch (const std::bad_alloc&) {
        return failed(OVLocalizedWith("The file \u201c%s\u201d is too large to be read as a list.", OVDisplayText(path)));
    }
}

std::optional<std::u16string> OVLinkedPathText(std::string_view path, std::string& refusal)
{
    // A character beyond U+FFFF must not be refused: U+1F480 is the pair D83D DC80, whose second
    // unit lies in the kept-byte range but follows a high surrogate.
    std::u16string text = ov::posix::PathFromUtf8(path);
    // A kept byte is a lone unit of U+DC80 to U+DCFF; the same units after a high surrogate
    // are the low half of a character.
    for (size_t i = 0; i < text.size(); ++i)
        if (ov::posix::detail::IsKeptByte(text[i]) && (i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF)) {
            refusal = OVLocalizedWith("The file \u201c%s\u201d cannot be linked: its path holds bytes that are not UTF-8, "
                                      "and a linked file is kept by its path as text. Rename the file or a folder "
                                      "above it to link it.",
                                      OVDisplayText(path));
            return std::nullopt;
        }
    return text;
}

std::string OVExpandLinkedPath(std::u16string_view path)
{
    std::string utf8 = U16ToUtf8(path);
    // Only "~" alone or before a slash means the home folder; "~other/list" stays as it is. With
    // the home "/home/u", "~/a.txt" becomes "/home/u/a.txt", the slash coming from the path.
    if (!utf8.empty() && utf8[0] == '~' && (utf8.size() == 1 || utf8[1] == '/'))
        utf8 = OVHomeFolder() + utf8.substr(1);
    return utf8;
}

std::u16string OVLinkedFileText(std::string_view bytes)
{
    std::u16string text;
    const auto b0 = bytes.size() > 1 ? uint8_t(bytes[0]) : 0, b1 = bytes.size() > 1 ? uint8_t(bytes[1]) : 0;
    // The mark is tested first because neither FE nor FF can occur in UTF-8. It also settles the
    // byte order, and substr(2) leaves it out of the text.
    if (bytes.size() > 1 && ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE))) {
        text = Utf16Of(bytes.substr(2), b0 == 0xFE);
    } else if (std::optional<std::u16string> utf8 = OVListFileText(bytes)) {
        text = std::move(*utf8);
    } else {
        // Not UTF-8: the core's detection decides (a guess it cannot convert: UTF-8 with
        // replacement characters).
        uint32_t cp = 65001;
        uint8_t unicode = 0, bom = 0, bigEndian = 0;
        // The converter takes its length as an int, so only the first INT_MAX bytes of a larger
        // file are decoded on this path.
        const int64_t n = int64_t(std::min<size_t>(bytes.size(), INT_MAX));
        if (GrepDecodeFile(bytes.data(), n, 65001, DecodeGuessAll, cp, unicode, bom, bigEndian, false, nullptr, 0) == 0 &&
            cp != 65001 && ov::HasConverter(cp)) {
            // The first call only measures and the second one fills. The text is then cut to what
            // was really written; a negative answer becomes 0 and leaves it empty for the fallback
            // below.
            const int units = ov::MultiByteToUtf16(cp, 0, bytes.data(), int(n), nullptr, 0);
            if (units > 0) {
                text.resize(size_t(units));
                text.resize(size_t(std::max(0, ov::MultiByteToUtf16(cp, 0, bytes.data(), int(n), text.data(), units))));
            }
        }
        if (text.empty())
            text = Utf8ToU16(bytes);
    }
    // A byte order mark still in front would become part of the first line's find string, which
    // would then match nothing ordinary.
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    return text;
}

std::vector<OVBatchItem> OVLinkedPairsOfText(std::u16string_view text, bool matchCase)
{
    std::vector<OVBatchItem> items;
    size_t p = 0;
    while (p < text.size()) {
        size_t end = p;
        while (end < text.size() && !IsLineBreak(text[end]))
            ++end;
        const std::u16string_view line = text.substr(p, end - p);
        p = end;
        // p moves on by at least one unit here unless the text has ended, so an empty line cannot
        // stall the loop.
        if (p < text.size())
            p += (text[p] == u'\r' && p + 1 < text.size() && text[p + 1] == u'\n') ? 2 : 1;
        const size_t tab = line.find(u'\t');
        const std::u16string_view first = line.substr(0, tab);
        // Lines without a find string and lines with one over the limit are skipped silently; the
        // rest of the file still counts.
        if (first.empty() || first.size() > OVLinkedFindMaxUnits)
            continue;
        std::u16string_view second;
        // Only the first two columns are used: "a", TAB, "b", TAB, "c" gives find "a" and replace
        // "b". A line without a TAB gives an empty replacement.
        if (tab != std::u16string_view::npos) {
            second = line.substr(tab + 1);
            second = second.substr(0, second.find(u'\t'));
        }
        OVBatchItem item = OVBatchItem::ItemWithFind(std::u16string(first), std::u16string(second));
        item.matchCase = matchCase;
        items.push_back(std::move(item));
    }
    return items;
}

std::u16string OVBatchFlagLetters(uint64_t flags)
{
    std::u16string field;
    // An unset bit leaves a space, so the field always has seven units: case and expression
    // together give a space, "CR" and four spaces.
    for (const CLetter& l : Letters)
        field += (flags & l.bit) ? l.letter : u' ';
    return field;
}

bool OVWriteBatchItems(const std::vector<CFindReplacePair>& records, std::u16string& text, std::string& refusal)
{
    // Rows are gathered in a local string so that a refusal halfway leaves the caller's text as it
    // was.
    std::u16string out;
    try {
        for (const CFindReplacePair& record : records) {
            std::u16string find = record.m_strFind, replace = record.m_strReplace;
            uint64_t flags = record.m_nFlags;
            // A raw TAB or break would split the row when it is read back. Strings without one are
            // written untouched, whatever their options.
            if (OVListHasRaw(find) || OVListHasRaw(replace)) {
                const char* what =
                    (flags & ovExFindLinkFile)      ? "The linked file \u201c%s\u201d has a tab or a line break in its path; the list cannot be written."
                    : (flags & ovExFindNumberRange) ? "The number range \u201c%s\u201d holds a tab or a line break; the list cannot be written."
                    : (flags & ovFindReplaceRegExp) && (OVListHasExtendedOrQuoted(find) || OVListHasExtendedOrQuoted(replace))
                        ? "The expression \u201c%s\u201d holds a tab or a line break in an extended-mode group or a quoted run; the list cannot be written."
                        : nullptr;
                if (what) {
                    refusal = OVLocalizedWith(what, ShownString(find));
                    return false;
                }
                // The expression option is tested before escape sequences, so a record with both
                // is escaped by the rules for expressions.
                if (flags & ovFindReplaceRegExp) {
                    find = OVListEscapeInSequences(find, EListStringKind::RegexFind);
                    replace = OVListEscapeInSequences(replace, EListStringKind::RegexReplace);
                } else if (flags & ovFindReplaceEscSeq) {
                    find = OVListEscapeInSequences(find, EListStringKind::Escapes);
                    replace = OVListEscapeInSequences(replace, EListStringKind::Escapes);
                } else {
                    find = OVListEscapePlain(find);
                    replace = OVListEscapePlain(replace);
                    // The escapes just written need this option to be understood on reading. It
                    // covers both strings, which is why both are escaped even if only one held a
                    // raw character. The item comes back with escape sequences on; the caller's
                    // record is not changed.
                    flags |= ovFindReplaceEscSeq;
                }
            }
            std::u16string title = record.m_strTitle;
            // A title is only shown, so breaks in it become spaces and never stop the writing.
            std::replace_if(title.begin(), title.end(), NeedsEscape, u' ');
            out += (flags & 1) ? u"on" : u"off";
            out += u'\t';
            out += find;
            out += u'\t';
            out += replace;
            out += u'\t';
            out += OVBatchFlagLetters(flags);
            out += u'\t';
            out += title;
            out += u"\r\n";
        }
    } catch (const std::bad_alloc&) {
        refusal = OVLocalized("There is not enough memory to write the list.");
        return false;
    }
    text = std::move(out);
    refusal.clear();
    return true;
}

bool OVReadBatchItems(std::u16string_view text, std::vector<CFindReplacePair>& records)
{
    // An index and not an iterator, since push_back may move the records. After a failure exactly
    // the rows added here are removed and earlier ones stay.
    const size_t before = records.size();
    try {
        size_t p = 0;
        while (p < text.size()) {
            CFindReplacePair record;
            // A row without "on" or "off" counts as enabled, so plain "cat", TAB, "dog" is a
            // usable row. A find string that is itself "on" needs the marker before it, which the
            // writer always puts.
            record.m_nFlags = 1;
            std::u16string_view field = OVListField(text, p);
            if (field == u"on" || field == u"off") {
                if (field == u"off")
                    record.m_nFlags = 0;
                field = OVListField(text, p);
            }
            record.m_strFind = std::u16string(field);
            // Each call moves p past one field, so these calls must stay in column order: find,
            // replace, letters, title.
            record.m_strReplace = std::u16string(OVListField(text, p));
            record.m_nFlags |= FlagsOfLetters(OVListField(text, p));
            record.m_strTitle = ov::CutUnits(OVListField(text, p), OVBatchTitleMaxUnits);
            record.m_nWork = -1;
            // The rest of the line, then its break (CR LF once).
            while (p < text.size() && !IsBreak(text[p]))
                ++p;
            if (p < text.size() && text[p] == u'\r') {
                if (++p < text.size() && text[p] == u'\n')
                    ++p;
            } else if (p < text.size()) {
                ++p;
            }
            // A blank line adds a record too, with both strings empty; OVBatchItemsOfText leaves
            // such records out.
            records.push_back(std::move(record));
        }
    } catch (const std::bad_alloc&) {
        records.erase(records.begin() + std::ptrdiff_t(before), records.end());
        return false;
    }
    return true;
}

OVBatchItem OVBatchList::ItemOfPair(const CFindReplacePair& pair)
{
    OVBatchItem item = OVBatchItem::ItemWithFind(pair.m_strFind, pair.m_strReplace);
    item.enabled = pair.m_nFlags & 1;
    item.TakeFlags(pair.m_nFlags);
    // TakeFlags does not cover this bit. Without the line a linked file would come back as a
    // search for its own path.
    item.linkFile = pair.m_nFlags & ovExFindLinkFile;
    return item;
}

std::vector<OVBatchItem> OVBatchItemsOfText(std::u16string_view text)
{
    std::vector<CFindReplacePair> records;
    OVReadBatchItems(text, records);
    std::vector<OVBatchItem> items;
    items.reserve(records.size());
    for (const CFindReplacePair& record : records)
        if (!record.m_strFind.empty() || !record.m_strReplace.empty())
            items.push_back(OVBatchList::ItemOfPair(record));
    return items;
}

bool OVBatchTextOfItems(const std::vector<OVBatchItem>& items, std::u16string& text, std::string& refusal)
{
    std::vector<CFindReplacePair> records;
    records.reserve(items.size());
    for (const OVBatchItem& item : items)
        records.push_back(item.Record());
    // The writer's refusals apply here as well: on false, text is unchanged and refusal says why.
    return OVWriteBatchItems(records, text, refusal);
}
