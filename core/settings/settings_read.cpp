#include "core/settings/settings_read.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/files.h"
#include "core/settings/settings_json.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cerrno>
#include <cstring>
#include <utility>
#include <variant>

namespace ov {
namespace {

const CSettingsFileCalls& SettingsFileCalls();

bool IsUtf8(std::string_view bytes)
{
    return bytes.empty() || ::CheckUtf8(bytes.data(), long(bytes.size()), nullptr) != 0;
}

std::u16string Utf16Of(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    if (!bytes.empty())
        text.resize(std::size_t(::Utf8ToUtf16_fast(bytes.data(), long(bytes.size()), text.data(), long(bytes.size()))));
    return text;
}

// A key as it can be shown: itself when UTF-8, else each byte from 0x80 up as "\xNN".
std::string ShownKey(std::string_view key)
{
    if (IsUtf8(key))
        return std::string(key);
    std::string shown;
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            shown += c;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        }
    }
    return shown;
}

// ---- the whole text at once -------------------------------------------------------------------
// A text that parses whole, with no key given twice and every member of a kind the store
// holds, is read from its parsed form, whatever the order of its keys: the common case, as
// fast as before the member-by-member read. Anything else goes the member-by-member way.

// A string value the reader takes: valid UTF-8 after the parser's escapes. A \u escape of
// a lone low surrogate reaches here as the bytes of a surrogate, which the check refuses.
bool DomString(const rapidjson::Value& value, std::u16string& out)
{
    const char* bytes = value.GetString();
    const std::size_t length = value.GetStringLength();
    if (!IsUtf8({bytes, length}))
        return false;
    out = Utf16Of({bytes, length});
    return true;
}

// Adds one member of a parsed text to store by the value rules; false for a value the format
// refuses.
bool DomMember(const std::string& key, const rapidjson::Value& value, CMemorySettings& store)
{
    if (value.IsBool()) {
        store.SetInt(key, value.GetBool() ? 1 : 0);
        return true;
    }
    if (value.IsNumber()) {
        if (!value.IsInt64() || value.IsDouble())
            return false;
        store.SetInt(key, value.GetInt64());
        return true;
    }
    if (value.IsString()) {
        std::u16string text;
        if (!DomString(value, text))
            return false;
        store.SetString(key, text);
        return true;
    }
    if (!value.IsArray())
        return false;
    const auto array = value.GetArray();
    if (array.Empty()) {
        store.SetEmptyArray(key);
        return true;
    }
    if (array[0].IsString()) {
        std::vector<std::u16string> texts;
        texts.reserve(array.Size());
        for (const auto& element : array) {
            if (!element.IsString())
                return false;
            if (!DomString(element, texts.emplace_back()))
                return false;
        }
        store.SetStringArray(key, std::move(texts));
        return true;
    }
    std::vector<int64_t> numbers;
    numbers.reserve(array.Size());
    for (const auto& element : array) {
        if (element.IsBool())
            numbers.push_back(element.GetBool() ? 1 : 0);
        else if (element.IsNumber() && element.IsInt64() && !element.IsDouble())
            numbers.push_back(element.GetInt64());
        else
            return false;
    }
    store.SetIntArray(key, std::move(numbers));
    return true;
}


// Whether a comma follows from, with only white space between, before end: the member whose
// value ended at from ended before a damage at end.
bool CommaFollows(const char* text, std::size_t from, std::size_t end)
{
    for (std::size_t at = from; at < end; ++at) {
        const char c = text[at];
        if (c == ',')
            return true;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return false;
}

using CStream = rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream>;

// The value of one member while it is read.
struct CMemberValue {
    enum class EKind { None, Int, String, EmptyArray, IntArray, StringArray, Refused };
    EKind kind = EKind::None;
    int64_t number = 0;
    std::u16string text;
    std::vector<int64_t> numbers;
    std::vector<std::u16string> texts;
};

// The reader's events, one member at a time: a member is kept only once the text shows it
// ended (the next key, the end of the object, or a comma before the damage), so a number
// cut short is never taken for the value.
class CMemberHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CMemberHandler> {
public:
    CMemberHandler(const CStream& stream, CMemorySettings& store, CSettingsRead& read)
        : m_stream(stream), m_store(store), m_read(read)
    {
    }

    struct CMember {
        std::string key;
        CMemberValue value;
    };
    bool rootSeen = false;         // the root object began
    bool rootEnded = false;
    bool tooDeep = false;
    // The member being read and where its value ended (0: not yet).
    bool pending = false;
    CMember current;
    std::size_t valueEnd = 0;

    bool Default() { return Scalar(nullptr); }  // null, and any event not named below
    bool Bool(bool b) { return Scalar([&](CMemberValue& v, bool inArray) { return Number(v, inArray, b ? 1 : 0); }); }
    bool Int(int n) { return Int64(n); }
    bool Uint(unsigned n) { return Int64(n); }
    bool Int64(int64_t n) { return Scalar([&](CMemberValue& v, bool inArray) { return Number(v, inArray, n); }); }
    // Beyond 64 bits signed, a fraction or an exponent: refused.
    bool Uint64(uint64_t n) { return n > uint64_t(INT64_MAX) ? Scalar(nullptr) : Int64(int64_t(n)); }
    bool Double(double) { return Scalar(nullptr); }
    bool String(const char* str, rapidjson::SizeType length, bool)
    {
        const std::string_view bytes(str, length);
        if (!IsUtf8(bytes))
            return Scalar(nullptr);
        return Scalar([&](CMemberValue& v, bool inArray) { return Text(v, inArray, bytes); });
    }
    bool Key(const char* str, rapidjson::SizeType length, bool)
    {
        if (m_depth != 1)
            return true;  // a key inside a refused object
        EndPending();
        pending = true;
        current.key.assign(str, length);
        current.value.kind = IsUtf8(current.key) ? CMemberValue::EKind::None : CMemberValue::EKind::Refused;
        valueEnd = 0;
        return true;
    }
    bool StartObject()
    {
        if (!Deeper())
            return false;
        if (m_depth == 1) {
            rootSeen = true;
            return true;
        }
        Refuse();
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        if (--m_depth == 0) {
            EndPending();
            rootEnded = true;
            return true;
        }
        if (m_depth == 1)
            valueEnd = m_stream.Tell();
        return true;
    }
    bool StartArray()
    {
        if (!Deeper())
            return false;
        if (m_depth == 1)
            return false;  // the root is not an object
        if (m_depth == 2 && current.value.kind == CMemberValue::EKind::None)
            current.value.kind = CMemberValue::EKind::EmptyArray;
        else
            Refuse();
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        if (--m_depth == 1)
            valueEnd = m_stream.Tell();
        return true;
    }

    // After a parse error: the member being read is kept when its value had ended and a
    // comma follows it before the damage.
    void EndAtDamage(const char* text, std::size_t errorAt)
    {
        if (!pending || valueEnd == 0 || valueEnd > errorAt)
            return;
        // The reader tells the end of an array or object before it takes the closing bracket.
        std::size_t from = valueEnd;
        if (from < errorAt && (text[from] == ']' || text[from] == '}'))
            ++from;
        if (CommaFollows(text, from, errorAt))
            EndPending();
    }

private:
    bool Deeper()
    {
        if (m_depth >= MaxSettingsNesting) {
            tooDeep = true;
            return false;
        }
        ++m_depth;
        return true;
    }
    void Refuse()
    {
        if (pending) {
            current.value.kind = CMemberValue::EKind::Refused;
            current.value.text.clear();
            current.value.numbers.clear();
            current.value.texts.clear();
        }
    }
    // The member ended: into the store (a key given again takes its last value) or among
    // the refused keys.
    void EndPending()
    {
        if (!pending)
            return;
        pending = false;
        const std::string& key = current.key;
        // A file in key order (as the writer writes it) can repeat no key: one comparison.
        if (!(m_hasLast && key <= m_lastKey)) {
            m_hasLast = true;
            m_lastKey = key;
        } else if (m_store.Contains(key) || Contains(m_read.refusedKeys, key)) {
            if (!Contains(m_read.repeatedKeys, key))
                m_read.repeatedKeys.push_back(key);
            m_store.Remove(key);
            std::erase(m_read.refusedKeys, key);
        }
        using EKind = CMemberValue::EKind;
        CMemberValue& value = current.value;
        switch (value.kind) {
        case EKind::Int: m_store.SetInt(key, value.number); break;
        case EKind::String: m_store.SetString(key, value.text); break;
        case EKind::EmptyArray: m_store.SetEmptyArray(key); break;
        // The arrays are read into scratch that keeps its room; the store gets them at size.
        case EKind::IntArray: m_store.SetIntArray(key, std::vector<int64_t>(value.numbers)); break;
        case EKind::StringArray: {
            std::vector<std::u16string> texts;
            texts.reserve(value.texts.size());
            std::move(value.texts.begin(), value.texts.end(), std::back_inserter(texts));
            m_store.SetStringArray(key, std::move(texts));
            break;
        }
        case EKind::None:
        case EKind::Refused: m_read.refusedKeys.push_back(key); break;
        }
        value.kind = EKind::None;
        value.numbers.clear();
        value.texts.clear();
    }
    static bool Contains(const std::vector<std::string>& keys, const std::string& key)
    {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    static bool Number(CMemberValue& v, bool inArray, int64_t n)
    {
        using EKind = CMemberValue::EKind;
        if (!inArray) {
            v.kind = EKind::Int;
            v.number = n;
            return true;
        }
        if (v.kind == EKind::EmptyArray)
            v.kind = EKind::IntArray;
        if (v.kind != EKind::IntArray)
            return false;
        v.numbers.push_back(n);
        return true;
    }
    static bool Text(CMemberValue& v, bool inArray, std::string_view bytes)
    {
        using EKind = CMemberValue::EKind;
        if (!inArray) {
            v.kind = EKind::String;
            v.text = Utf16Of(bytes);
            return true;
        }
        if (v.kind == EKind::EmptyArray)
            v.kind = EKind::StringArray;
        if (v.kind != EKind::StringArray)
            return false;
        v.texts.push_back(Utf16Of(bytes));
        return true;
    }
    // A scalar: a member's value at depth 1, an element of its array at depth 2; take
    // stores it (false: of the wrong kind there), null refuses the member.
    template <typename TTake>
    bool Scalar(const TTake& take)
    {
        if (m_depth == 0)
            return false;  // the root is not an object
        const bool inArray = m_depth == 2 && current.value.kind != CMemberValue::EKind::Refused;
        if (m_depth == 1 || inArray) {
            if (current.value.kind != CMemberValue::EKind::Refused) {
                if constexpr (std::is_same_v<TTake, std::nullptr_t>)
                    Refuse();
                else if (!take(current.value, inArray))
                    Refuse();
            }
            if (m_depth == 1)
                valueEnd = m_stream.Tell();
        }
        return true;
    }

    const CStream& m_stream;
    CMemorySettings& m_store;
    CSettingsRead& m_read;
    std::string m_lastKey;
    bool m_hasLast = false;
    int m_depth = 0;
};

std::size_t LineAt(const char* text, std::size_t at)
{
    return std::size_t(1 + std::count(text, text + at, '\n'));
}

bool OnlyWhiteSpace(const char* text, std::size_t length)
{
    return std::all_of(text, text + length, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

std::string QuotedSettingsName(const std::string& text)
{
    return "\xE2\x80\x9C" + text + "\xE2\x80\x9D";
}

std::string SettingsKeyList(const std::vector<std::string>& keys)
{
    constexpr std::size_t Shown = 5;
    std::string list;
    for (std::size_t i = 0; i < keys.size() && i < Shown; ++i)
        list += (i ? ", " : "") + QuotedSettingsName(ShownKey(keys[i]));
    if (keys.size() > Shown)
        list += " and " + std::to_string(keys.size() - Shown) + " more";
    return list;
}

namespace {

// The whole text at once (see above); false leaves store as it was.
bool ReadWhole(const char* text, std::size_t length, CMemorySettings& store)
{
    rapidjson::Document document;
    if (!ParseSettingsValue({text, length}, document) || !document.IsObject())
        return false;
    // The members in key order: as they stand when the writer wrote them, else sorted (once
    // a key out of order is met), so that each is stored at the end of its map; a key given
    // twice goes the member-by-member way, which names it.
    CMemorySettings fresh;
    std::string key;
    std::string_view last;
    bool ordered = true;
    for (const auto& member : document.GetObject()) {
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        if (name.empty() || !IsUtf8(name))
            return false;
        if (!last.empty() && name <= last) {
            ordered = false;
            break;
        }
        last = name;
        key.assign(name);
        if (!DomMember(key, member.value, fresh))
            return false;
    }
    if (!ordered) {
        using CMember = std::pair<std::string_view, const rapidjson::Value*>;
        std::vector<CMember> members;
        members.reserve(document.MemberCount());
        for (const auto& member : document.GetObject()) {
            const std::string_view name(member.name.GetString(), member.name.GetStringLength());
            if (name.empty() || !IsUtf8(name))
                return false;
            members.emplace_back(name, &member.value);
        }
        const auto byKey = [](const CMember& a, const CMember& b) { return a.first < b.first; };
        const auto sameKey = [](const CMember& a, const CMember& b) { return a.first == b.first; };
        std::sort(members.begin(), members.end(), byKey);
        if (std::adjacent_find(members.begin(), members.end(), sameKey) != members.end())
            return false;
        fresh = CMemorySettings();
        for (const auto& [name, value] : members) {
            key.assign(name);
            if (!DomMember(key, *value, fresh))
                return false;
        }
    }
    store = std::move(fresh);
    return true;
}

// Whether the number text is one the parser refuses as beyond double range ("1e400"; not
// "1e-400", which reads as 0, nor "612.0").
bool IsBeyondDouble(std::string_view number)
{
    rapidjson::MemoryStream stream(number.data(), number.size());
    rapidjson::BaseReaderHandler<> ignore;
    rapidjson::Reader reader;
    return reader.Parse<rapidjson::kParseStopWhenDoneFlag>(stream, ignore).Code() ==
           rapidjson::kParseErrorNumberTooBig;
}

// text with every number the parser refuses as beyond double range written as word (a
// "null" or a "true") and spaces, so that the parser reads past it and its member is refused
// alone; every other number stays as it is. Strings and comments are passed over as the
// parser reads them.
std::string WithoutHugeNumbers(std::string_view text, std::string_view word = "null")
{
    std::string out(text);
    const std::size_t n = out.size();
    for (std::size_t at = 0; at < n;) {
        const char c = out[at];
        if (c == '"') {
            for (++at; at < n && out[at] != '"'; ++at)
                if (out[at] == '\\')
                    ++at;
            ++at;
        } else if (c == '/' && at + 1 < n && out[at + 1] == '/') {
            while (at < n && out[at] != '\n')
                ++at;
        } else if (c == '/' && at + 1 < n && out[at + 1] == '*') {
            const std::size_t end = out.find("*/", at + 2);
            at = end == std::string::npos ? n : end + 2;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = at, digits = 0;
            bool notWhole = false;
            for (; end < n && std::strchr("+-.eE0123456789", out[end]) && out[end] != '\0'; ++end) {
                digits += out[end] >= '0' && out[end] <= '9';
                notWhole = notWhole || out[end] == '.' || out[end] == 'e' || out[end] == 'E';
            }
            // Five characters at least ("1e309"), with a fraction, an exponent or over 19
            // digits, and refused by the parser.
            if (end - at >= 5 && (notWhole || digits > 19) && IsBeyondDouble({out.data() + at, end - at})) {
                out.replace(at, 4, word);
                std::fill(out.begin() + std::ptrdiff_t(at + 4), out.begin() + std::ptrdiff_t(end), ' ');
            }
            at = end;
        } else {
            ++at;
        }
    }
    return out;
}

void EndRead(CMemberHandler& handler, const rapidjson::ParseResult& parsed, const char* text, std::size_t readable,
             bool nul, CSettingsRead& read);

}  // namespace

CSettingsRead ReadSettingsJson(const char* text, std::size_t length, CMemorySettings& store)
{
    using EResult = CSettingsRead::EResult;
    CSettingsRead read;
    // A byte-order mark alone is as empty as no text.
    const bool bom = length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0;
    if (OnlyWhiteSpace(text + (bom ? 3 : 0), length - (bom ? 3 : 0))) {
        read.result = EResult::Missing;
        return read;
    }
    // The parser takes a NUL byte for the end of the text: the text ends at the first one,
    // and the read is damaged there.
    const void* nul = length ? std::memchr(text, 0, length) : nullptr;
    if (!nul && ReadWhole(text, length, store))
        return read;
    const std::size_t readable = nul ? std::size_t(static_cast<const char*>(nul) - text) : length;

    // Iterative: nesting costs no stack. A number beyond 64 bits refuses its member; so does
    // one beyond double range, which the parser cannot read past: the text is read again with
    // each such number in it written as a null of its length. Keys and strings are checked
    // for UTF-8 member by member, so bad bytes refuse their member only.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseCommentsFlag |
                               rapidjson::kParseTrailingCommasFlag;
    std::string withoutHuge;
    CMemorySettings fresh;
    rapidjson::ParseResult parsed;
    for (const char* source = text;;) {
        rapidjson::MemoryStream memory(source, readable);
        CStream stream(memory);
        fresh = CMemorySettings();
        read = CSettingsRead();
        CMemberHandler handler(stream, fresh, read);
        rapidjson::Reader reader;
        parsed = reader.Parse<flags>(stream, handler);
        if (parsed.Code() != rapidjson::kParseErrorNumberTooBig || source != text) {
            EndRead(handler, parsed, source, readable, nul != nullptr, read);
            break;
        }
        withoutHuge = WithoutHugeNumbers({text, readable});
        source = withoutHuge.data();
    }
    if (read.result == EResult::NotSettings)
        return read;
    if (read.stopLine || !read.refusedKeys.empty() || !read.repeatedKeys.empty())
        read.result = EResult::Partly;
    store = std::move(fresh);
    return read;
}

namespace {

void EndRead(CMemberHandler& handler, const rapidjson::ParseResult& parsed, const char* text, std::size_t readable,
             bool nul, CSettingsRead& read)
{
    using EResult = CSettingsRead::EResult;
    if (parsed.IsError()) {
        handler.EndAtDamage(text, parsed.Offset());
        read.stopLine = LineAt(text, parsed.Offset());
        if (handler.tooDeep)
            read.stopWhy = "values nested deeper than " + std::to_string(MaxSettingsNesting) + " levels";
        else if (!handler.rootSeen && parsed.Code() == rapidjson::kParseErrorTermination)
            read.stopWhy = "the text is not a JSON object";
        else if (nul && parsed.Offset() >= readable)
            read.stopWhy = "a NUL byte";
        else
            read.stopWhy = rapidjson::GetParseError_En(parsed.Code());
    } else if (nul) {
        read.stopLine = LineAt(text, readable);
        read.stopWhy = "a NUL byte";
    }
    if (!handler.rootSeen) {
        read.result = EResult::NotSettings;
        if (read.stopWhy.empty() || parsed.Code() == rapidjson::kParseErrorTermination)
            read.stopWhy = "the text is not a JSON object";
        read.refusedKeys.clear();
        read.repeatedKeys.clear();
    }
}

}  // namespace

CSettingsRead ReadSettingsBytes(const std::string& path, std::string& bytes, std::size_t maxBytes)
{
    using EResult = CSettingsRead::EResult;
    CSettingsRead read;
    const auto failed = [&read](EResult result, int errorNumber) {
        read.result = result;
        read.errorNumber = errorNumber;
        return read;
    };
    // Without waiting: a named pipe in place of the file opens at once and is refused.
    const CSettingsFileCalls& calls = SettingsFileCalls();
    const int fd = calls.pfnOpen(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(errno == ENOENT || errno == ENOTDIR ? EResult::Missing : EResult::Unreadable, errno);
    struct stat info {};
    if (calls.pfnFstat(fd, &info) != 0) {
        const int why = errno;
        ::close(fd);
        return failed(EResult::Unreadable, why);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(EResult::NotAFile, S_ISDIR(info.st_mode) ? EISDIR : 0);
    }
    if (uint64_t(info.st_size) > maxBytes) {
        ::close(fd);
        return failed(EResult::TooLarge, 0);
    }
    bytes.assign(std::size_t(info.st_size), '\0');
    std::size_t done = 0;
    // Read to the end, which may lie past the size seen (the file grew): at most maxBytes.
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > maxBytes)
                break;
            bytes.resize(std::min(maxBytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t got = calls.pfnRead(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int why = errno;
            ::close(fd);
            bytes.clear();
            return failed(EResult::Unreadable, why);
        }
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    ::close(fd);
    bytes.resize(done);
    if (done > maxBytes) {
        bytes.clear();
        return failed(EResult::TooLarge, 0);
    }
    return read;
}

CSettingsRead ReadSettingsFile(const char16_t* path, CMemorySettings& store)
{
    std::string bytes;
    CSettingsRead read = ReadSettingsBytes(posix::PathToUtf8(path), bytes, MaxSettingsFileBytes);
    if (read.result != CSettingsRead::EResult::Whole)
        return read;
    return ReadSettingsJson(bytes.data(), bytes.size(), store);
}

std::string SettingsReadWords(const CSettingsRead& read)
{
    using EResult = CSettingsRead::EResult;
    switch (read.result) {
    case EResult::Whole:
    case EResult::Missing: return {};
    case EResult::Unreadable:
        return read.errorNumber ? std::string(std::strerror(read.errorNumber)) : std::string("it could not be read");
    case EResult::NotAFile:
        return read.errorNumber == EISDIR ? "it is a folder" : "it is not a regular file";
    case EResult::TooLarge:
        return "it is larger than " + std::to_string(MaxSettingsFileBytes) + " bytes";
    case EResult::NotSettings:
        return "it is not a settings file (" + read.stopWhy + ")";
    case EResult::Partly: break;
    }
    std::string words;
    const auto add = [&words](const std::string& part) { words += (words.empty() ? "" : "; ") + part; };
    if (read.stopLine)
        add("it is cut or damaged at line " + std::to_string(read.stopLine) + " (" + read.stopWhy +
            "), so nothing after it was read");
    if (!read.refusedKeys.empty())
        add((read.refusedKeys.size() == 1 ? "the value of " : "the values of ") + SettingsKeyList(read.refusedKeys) +
            (read.refusedKeys.size() == 1 ? " is" : " are") + " of a kind the settings do not hold");
    if (!read.repeatedKeys.empty())
        add(SettingsKeyList(read.repeatedKeys) + (read.repeatedKeys.size() == 1 ? " is" : " are") +
            " given more than once (the last one is used)");
    return words;
}

namespace {

// Forwards a reader's events to handler and stops them beyond MaxSettingsNesting.
template <typename THandler>
struct CBoundedEvents {
    THandler& handler;
    int depth = 0;
    bool tooDeep = false;

    bool Null() { return handler.Null(); }
    bool Bool(bool b) { return handler.Bool(b); }
    bool Int(int i) { return handler.Int(i); }
    bool Uint(unsigned u) { return handler.Uint(u); }
    bool Int64(int64_t i) { return handler.Int64(i); }
    bool Uint64(uint64_t u) { return handler.Uint64(u); }
    bool Double(double d) { return handler.Double(d); }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool copy) { return handler.RawNumber(str, length, copy); }
    bool String(const char* str, rapidjson::SizeType length, bool copy) { return handler.String(str, length, copy); }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) { return handler.Key(str, length, copy); }
    bool StartObject() { return Deeper() && handler.StartObject(); }
    bool EndObject(rapidjson::SizeType count) { --depth; return handler.EndObject(count); }
    bool StartArray() { return Deeper() && handler.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { --depth; return handler.EndArray(count); }

private:
    bool Deeper()
    {
        if (depth >= MaxSettingsNesting) {
            tooDeep = true;
            return false;
        }
        ++depth;
        return true;
    }
};

constexpr unsigned ValueFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseCommentsFlag |
                                rapidjson::kParseTrailingCommasFlag | rapidjson::kParseValidateEncodingFlag;

// Where the top-level members of an object end, as the reader meets them.
class CMemberEnds : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CMemberEnds> {
public:
    explicit CMemberEnds(const CStream& stream) : m_stream(stream) {}
    std::size_t committed = 0;  // the end of the last member known to have ended
    std::size_t valueEnd = 0;   // the end of the last value at the top level

    bool Default() { return Ended(); }
    bool Key(const char*, rapidjson::SizeType, bool)
    {
        if (depth == 1 && valueEnd)
            committed = valueEnd;
        return true;
    }
    bool String(const char*, rapidjson::SizeType, bool) { return Ended(); }
    bool StartObject() { return Deeper(); }
    bool StartArray() { return depth > 0 && Deeper(); }
    bool EndObject(rapidjson::SizeType)
    {
        if (--depth == 0 && valueEnd)
            committed = valueEnd;
        return Closed();
    }
    bool EndArray(rapidjson::SizeType)
    {
        --depth;
        return Closed();
    }
    int depth = 0;

private:
    bool Deeper()
    {
        if (depth >= MaxSettingsNesting)
            return false;
        ++depth;
        return true;
    }
    bool Ended()
    {
        if (depth == 0)
            return false;  // the root is not an object
        if (depth == 1)
            valueEnd = m_stream.Tell();
        return true;
    }
    bool Closed()
    {
        // The reader tells the end before it takes the closing bracket.
        if (depth == 1)
            valueEnd = m_stream.Tell() + 1;
        return true;
    }
    const CStream& m_stream;
};

}  // namespace

std::string SettingsCopyName(const std::string& path, int n)
{
    return path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
}

namespace {

// Whether the entry name is a regular file holding exactly bytes.
bool Holds(const std::string& name, const std::string& bytes)
{
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || std::uint64_t(info.st_size) != bytes.size())
        return false;
    std::string held;
    return ReadSettingsBytes(name, held, bytes.size()).result == CSettingsRead::EResult::Whole && held == bytes;
}

// Gives the first free copy name of path to put (which makes the entry there and fails with
// EEXIST when another took the name first: the next one is tried). reuse tells whether a
// taken name already holds what would be put there. The name, or empty with errorNumber.
template <typename TPut, typename TReuse>
std::string FirstFreeCopyName(const std::string& path, const TPut& put, const TReuse& reuse, int& errorNumber)
{
    errorNumber = 0;
    for (int n = 1; n <= MaxKeptSettingsCopies; ++n) {
        const std::string name = SettingsCopyName(path, n);
        struct stat info {};
        if (::lstat(name.c_str(), &info) == 0) {
            if (reuse(name))
                return name;
            continue;
        }
        if (errno != ENOENT) {
            errorNumber = errno;
            return {};
        }
        if (put(name) == 0)
            return name;
        if (errno != EEXIST) {
            errorNumber = errno;
            return {};
        }
        if (reuse(name))
            return name;
    }
    return {};
}

int RealOpen(const char* path, int flags)
{
    for (;;) {
        const int fd = ::open(path, flags);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

int RealFstat(int fd, struct stat* info)
{
    return ::fstat(fd, info);
}

ssize_t RealRead(int fd, void* data, std::size_t count)
{
    return ::read(fd, data, count);
}

int RealRenameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int RealLink(const char* from, const char* to)
{
    return ::link(from, to);
}

const CSettingsFileCalls g_realCalls = {RealOpen, RealFstat, RealRead, RealRenameNoReplace, RealLink};
std::atomic<const CSettingsFileCalls*> g_calls{&g_realCalls};

const CSettingsFileCalls& SettingsFileCalls()
{
    return *g_calls.load();
}

}  // namespace

const CSettingsFileCalls& DefaultSettingsFileCalls()
{
    return g_realCalls;
}

CScopedSettingsFileCalls::CScopedSettingsFileCalls(const CSettingsFileCalls& calls) : m_pPrevious(g_calls.exchange(&calls))
{
}

CScopedSettingsFileCalls::~CScopedSettingsFileCalls()
{
    g_calls.store(m_pPrevious);
}

namespace {

bool SameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Moves from to to, never replacing to (EEXIST). Where the file system has no move that
// cannot replace, a second name is linked (which cannot replace either) and the old name is
// removed only while it still is that same file: a file another editor renamed in meanwhile
// stays. 0 once the file is under to, even when its old name could not go (a save then
// replaces that name, the file stays under to).
int MoveNoReplace(const char* from, const char* to)
{
    if (SettingsFileCalls().pfnRenameNoReplace(from, to) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (SettingsFileCalls().pfnLink(from, to) != 0)
        return -1;
    struct stat now {}, kept {};
    if (::lstat(from, &now) == 0 && ::lstat(to, &kept) == 0 && SameEntry(now, kept))
        ::unlink(from);
    return 0;
}

}  // namespace

std::string KeepSettingsCopy(const std::string& path, const std::string& bytes, int& errorNumber)
{
    errorNumber = 0;
    const auto reuse = [&bytes](const std::string& name) { return Holds(name, bytes); };
    for (int n = 1; n <= MaxKeptSettingsCopies; ++n)
        if (reuse(SettingsCopyName(path, n)))
            return SettingsCopyName(path, n);
    // The copy is written whole under a name of this process first, then moved to its name
    // by a move that cannot replace.
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".bad-" + SettingsCopyPlace() + "-" + std::to_string(::getpid()) + "-" +
        std::to_string(counter.fetch_add(1)) + ".tmp";
    const CReplaceOutcome written = ReplaceFileBytesOutcome(posix::PathFromUtf8(temporary).c_str(), bytes, true);
    if (!written.Replaced()) {
        ::unlink(temporary.c_str());
        errorNumber = written.errorNumber;
        return {};
    }
    const auto put = [&temporary](const std::string& name) { return MoveNoReplace(temporary.c_str(), name.c_str()); };
    const std::string name = FirstFreeCopyName(path, put, reuse, errorNumber);
    ::unlink(temporary.c_str());
    return name;
}

const std::string& SettingsCopyPlace()
{
    static const std::string place = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0 || !host[0])
            std::strcpy(host, "host");
        std::string text = host;
        for (char& c : text)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'))
                c = '_';
        // The process-id name space: an editor in another one (a sandbox) has its own.
        struct stat info {};
        if (::stat("/proc/self/ns/pid", &info) == 0)
            text += "_" + std::to_string(info.st_ino);
        return text;
    }();
    return place;
}

bool IsSettingsCopyTemporary(std::string_view name, long* pPid)
{
    // NAME.bad-PLACE-PID-N.tmp with this process's PLACE: the digits of PID and N, each at
    // least one.
    constexpr std::string_view Tail = ".tmp";
    if (!name.ends_with(Tail))
        return false;
    name.remove_suffix(Tail.size());
    const auto digitsBefore = [](std::string_view text, std::size_t end) {
        std::size_t begin = end;
        while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9')
            --begin;
        return begin;
    };
    const std::size_t nAt = digitsBefore(name, name.size());
    if (nAt == name.size() || nAt == 0 || name[nAt - 1] != '-')
        return false;
    const std::size_t pidAt = digitsBefore(name, nAt - 1);
    const std::size_t pidLength = nAt - 1 - pidAt;
    if (pidLength == 0 || pidLength > 9)
        return false;
    const std::string bad = ".bad-" + SettingsCopyPlace() + "-";
    if (pidAt < bad.size() + 1 || name.substr(pidAt - bad.size(), bad.size()) != bad)
        return false;
    if (pPid)
        *pPid = std::stol(std::string(name.substr(pidAt, pidLength)));
    return true;
}

int RemoveDeadSettingsCopyTemporaries(const std::string& folder, uid_t owner)
{
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir)
        return 0;
    std::vector<std::string> dead;
    while (const dirent* entry = ::readdir(dir)) {
        long pid = 0;
        if (!IsSettingsCopyTemporary(entry->d_name, &pid) || pid <= 0 || pid == long(::getpid()))
            continue;
        // Gone: no such process (one of another user answers EPERM and stays).
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            dead.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : dead) {
        struct stat info {};
        const std::string path = folder + name;
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == owner &&
            ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

std::string MoveSettingsFileAside(const std::string& path, int& errorNumber)
{
    const auto put = [&path](const std::string& name) { return MoveNoReplace(path.c_str(), name.c_str()); };
    return FirstFreeCopyName(path, put, [](const std::string&) { return false; }, errorNumber);
}

namespace {

// Whether two parsed values are the same member by member in their order (an object's keys
// paired by place, so that a key given twice matches itself), walked without recursion.
bool SameByPosition(const rapidjson::Value& first, const rapidjson::Value& second)
{
    std::vector<std::pair<const rapidjson::Value*, const rapidjson::Value*>> pending{{&first, &second}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->GetType() != b->GetType())
            return false;
        if (a->IsObject()) {
            if (a->MemberCount() != b->MemberCount())
                return false;
            for (auto i = a->MemberBegin(), j = b->MemberBegin(); i != a->MemberEnd(); ++i, ++j) {
                if (i->name != j->name)
                    return false;
                pending.emplace_back(&i->value, &j->value);
            }
        } else if (a->IsArray()) {
            if (a->Size() != b->Size())
                return false;
            for (rapidjson::SizeType i = 0; i < a->Size(); ++i)
                pending.emplace_back(&(*a)[i], &(*b)[i]);
        } else if (*a != *b) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> SettingsMembersBeyondDouble(std::string_view text, rapidjson::Document& document)
{
    std::vector<std::string> keys;
    // The same text with those numbers as null and as true: the members that differ held one.
    rapidjson::Document asTrue;
    if (!ParseSettingsValue(WithoutHugeNumbers(text, "null"), document) ||
        !ParseSettingsValue(WithoutHugeNumbers(text, "true"), asTrue) || !document.IsObject() || !asTrue.IsObject() ||
        document.MemberCount() != asTrue.MemberCount()) {
        document.SetNull();
        return keys;
    }
    std::vector<rapidjson::SizeType> held;
    const auto members = document.GetObject();
    const auto others = asTrue.GetObject();
    for (rapidjson::SizeType i = 0; i < members.MemberCount(); ++i)
        if (!SameByPosition(members.begin()[i].value, others.begin()[i].value))
            held.push_back(i);
    // Removed from the last, so that the places of the others stay.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        const auto member = members.begin() + *it;
        keys.insert(keys.begin(), std::string(member->name.GetString(), member->name.GetStringLength()));
        document.EraseMember(member);
    }
    return keys;
}

bool ParseSettingsValue(std::string_view text, rapidjson::Document& document, std::size_t* pErrorAt,
                        std::string* pWhy)
{
    const void* nul = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
    const std::size_t readable = nul ? std::size_t(static_cast<const char*>(nul) - text.data()) : text.size();
    rapidjson::ParseResult parsed;
    bool tooDeep = false;
    auto generate = [&](rapidjson::Document& handler) {
        rapidjson::MemoryStream memory(text.data(), readable);
        CStream stream(memory);
        CBoundedEvents<rapidjson::Document> bounded {handler};
        rapidjson::Reader reader;
        parsed = reader.Parse<ValueFlags>(stream, bounded);
        tooDeep = bounded.tooDeep;
        return !parsed.IsError();
    };
    document.Populate(generate);
    if (!parsed.IsError() && !nul)
        return true;
    if (pErrorAt)
        *pErrorAt = parsed.IsError() ? parsed.Offset() : readable;
    if (pWhy)
        *pWhy = tooDeep ? "values nested deeper than " + std::to_string(MaxSettingsNesting) + " levels"
                : parsed.IsError() && !(nul && parsed.Offset() >= readable) ? rapidjson::GetParseError_En(parsed.Code())
                                                                            : "a NUL byte";
    document.SetNull();
    return false;
}

std::size_t SettingsMembersBefore(std::string_view text, std::size_t errorAt)
{
    errorAt = std::min(errorAt, text.size());
    rapidjson::MemoryStream memory(text.data(), errorAt);
    CStream stream(memory);
    CMemberEnds ends(stream);
    rapidjson::Reader reader;
    reader.Parse<ValueFlags>(stream, ends);
    // The last value counts when a comma follows it before the damage.
    if (ends.valueEnd > ends.committed && CommaFollows(text.data(), ends.valueEnd, errorAt))
        ends.committed = ends.valueEnd;
    return ends.committed;
}

}  // namespace ov
