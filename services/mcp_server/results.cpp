#include "services/mcp_server/results.h"

#include "services/ffi/entry_guard.h"
#include "services/ffi/strings.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace api::mcp_server::results {
namespace {

using nlohmann::json;

constexpr std::string_view NoteCutInLine =
    "hasMore is true and endChar is the offset in endLine where the cut is, so pass endChar as startChar "
    "with startLine set to endLine for the rest of the line";
constexpr std::string_view NoteLastLine = "hasMore is true, so the last line may be truncated from the actual last line";
constexpr std::string_view NoteLinesIndexing =
    "indexing is true, so the document is still being indexed and only the first documentLineCount lines "
    "are readable; call again for the rest";
constexpr std::string_view NoteSelTruncated =
    "truncated is true, so text holds only the first 10240 units of the selection; read the rest by its "
    "lines with GetLinesRange";
constexpr std::string_view NoteInfoIndexing =
    "indexing is true, so the document is still being indexed; only the lines found so far are readable, "
    "and GetLinesRange's documentLineCount grows until indexing is false";

constexpr std::array<bool, 256> MakeEscapeTable()
{
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = true;
    t['"'] = t['\\'] = true;
    return t;
}
constexpr std::array<bool, 256> NeedsEscape = MakeEscapeTable();

void AppendEscape(std::string& out, unsigned char c)
{
    static constexpr char Hex[] = "0123456789abcdef";
    out += '\\';
    switch (c) {
    case '"': out += '"'; return;
    case '\\': out += '\\'; return;
    case '\b': out += 'b'; return;
    case '\f': out += 'f'; return;
    case '\n': out += 'n'; return;
    case '\r': out += 'r'; return;
    case '\t': out += 't'; return;
    default:
        out += "u00";
        out += Hex[c >> 4];
        out += Hex[c & 0xF];
    }
}

// High bit set in each byte of the word that is a control character, a quotation mark or a
// reverse solidus. Borrows may flag bytes above a true match, never below one, so the
// lowest flag is exact.
uint64_t EscapeMask(uint64_t w)
{
    constexpr uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;
    const uint64_t quote = w ^ (Ones * '"'), backslash = w ^ (Ones * '\\');
    const uint64_t control = (w - Ones * 0x20) & ~w;
    const uint64_t zeroQuote = (quote - Ones) & ~quote;
    const uint64_t zeroBackslash = (backslash - Ones) & ~backslash;
    return (control | zeroQuote | zeroBackslash) & Highs;
}

// Position of the first byte at or after i that needs escaping, or n.
size_t NextEscape(const unsigned char* s, size_t i, size_t n)
{
    for (uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, s + i, 8);
        if (const uint64_t m = EscapeMask(w))
            return i + size_t(std::countr_zero(m) >> 3);
    }
    while (i < n && !NeedsEscape[s[i]])
        ++i;
    return i;
}

void AppendEscapedValid(std::string& out, std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t run = 0;
    for (size_t at = NextEscape(s, 0, n); at < n; at = NextEscape(s, run, n)) {
        out.append(text.data() + run, at - run);
        AppendEscape(out, s[at]);
        run = at + 1;
    }
    out.append(text.data() + run, n - run);
}

// High bit set in each byte of the word that is a quotation mark or a reverse solidus; the
// lowest flag is exact (as in EscapeMask).
uint64_t QuoteMask(uint64_t w)
{
    constexpr uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;
    const uint64_t quote = w ^ (Ones * '"'), backslash = w ^ (Ones * '\\');
    return (((quote - Ones) & ~quote) | ((backslash - Ones) & ~backslash)) & Highs;
}

// Appends text with each quotation mark and reverse solidus escaped: the inside of the string
// literal of a text that is well-formed UTF-8 without control characters.
void AppendQuoted(std::string& out, std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t run = 0, i = 0;
    for (;;) {
        uint64_t w;
        while (i + 8 <= n) {
            std::memcpy(&w, s + i, 8);
            if (const uint64_t m = QuoteMask(w)) {
                i += size_t(std::countr_zero(m) >> 3);
                break;
            }
            i += 8;
        }
        if (i + 8 > n)
            while (i < n && s[i] != '"' && s[i] != '\\')
                ++i;
        if (i >= n)
            break;
        out.append(text.data() + run, i - run);
        out += '\\';
        out += char(s[i]);
        run = ++i;
    }
    out.append(text.data() + run, n - run);
}

// Writes a JSON text and its string literal side by side: what is appended to the text is
// appended, escaped, to the literal.
class CTwinText {
public:
    CTwinText(std::string& text, std::string& literal) : m_text(text), m_literal(literal) {}
    /// Appends text that holds no quotation mark and no reverse solidus (numbers, punctuation).
    void Plain(std::string_view text)
    {
        m_text += text;
        m_literal += text;
    }
    void Plain(char c)
    {
        m_text += c;
        m_literal += c;
    }
    /// Appends any well-formed text without control characters.
    void Text(std::string_view text)
    {
        m_text += text;
        AppendQuoted(m_literal, text);
    }
    /// Appends the string literal of a value (ill-formed UTF-8 becomes U+FFFD).
    void String(std::string_view value)
    {
        const size_t from = m_text.size();
        AppendJsonString(m_text, value);
        AppendQuoted(m_literal, std::string_view(m_text).substr(from));
    }
    template <typename T>
    void Number(T value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        Plain(std::string_view(digits, size_t(end - digits)));
    }
    /// Appends a match without groups, after a comma unless it is the first:
    /// {"lineStart":N,"text":"..."}. A text that is well-formed UTF-8 needing no escape (the
    /// usual match) goes to both sides in three appends; any other takes the object road.
    void MatchWithoutGroups(bool first, uint64_t lineStart, std::string_view value)
    {
        const auto* s = reinterpret_cast<const unsigned char*>(value.data());
        if (NextEscape(s, 0, value.size()) != value.size() || !IsUtf8(value)) {
            if (!first)
                Plain(',');
            Text("{\"lineStart\":");
            Number(lineStart);
            Text(",\"text\":");
            String(value);
            Plain('}');
            return;
        }
        static constexpr std::string_view TextHead = ",{\"lineStart\":", LiteralHead = ",{\\\"lineStart\\\":";
        static constexpr std::string_view TextMid = ",\"text\":\"", LiteralMid = ",\\\"text\\\":\\\"";
        static constexpr std::string_view TextEnd = "\"}", LiteralEnd = "\\\"}";
        char digits[24];
        const size_t digitCount = size_t(std::to_chars(digits, digits + sizeof digits, lineStart).ptr - digits);
        const size_t skip = first ? 1 : 0;
        // A short text goes with its match's other parts in one append a side.
        constexpr size_t ShortText = 64;
        char joined[LiteralHead.size() + sizeof digits + LiteralMid.size() + ShortText + LiteralEnd.size()];
        auto write = [&](std::string& out, std::string_view head, std::string_view mid, std::string_view end) {
            size_t at = head.size() - skip;
            std::memcpy(joined, head.data() + skip, at);
            std::memcpy(joined + at, digits, digitCount);
            at += digitCount;
            std::memcpy(joined + at, mid.data(), mid.size());
            at += mid.size();
            if (value.size() <= ShortText) {
                std::memcpy(joined + at, value.data(), value.size());
                at += value.size();
                std::memcpy(joined + at, end.data(), end.size());
                out.append(joined, at + end.size());
            } else {
                out.append(joined, at);
                out.append(value);
                out.append(end);
            }
        };
        write(m_text, TextHead, TextMid, TextEnd);
        write(m_literal, LiteralHead, LiteralMid, LiteralEnd);
    }

private:
    std::string& m_text;
    std::string& m_literal;
};

void PutString(json& obj, const char* key, const OptionalString& v)
{
    if (v.has_value)
        obj[key] = v.value;
}
void PutU64(json& obj, const char* key, const OptionalU64& v)
{
    if (v.has_value)
        obj[key] = v.value;
}
void PutI64(json& obj, const char* key, const OptionalI64& v)
{
    if (v.has_value)
        obj[key] = v.value;
}

// The builders below hold every object and array they make in a `CCallJson` and set its keys
// one at a time: a value being built when memory runs out is dropped without allocating (a
// list in braces would build a pair array per key, destroyed while the failure unwinds).

CCallJson NewObject()
{
    return CCallJson(json::object());
}

/// Moves value under key into obj; value stays held until the key's slot is there (the slot
/// first: in `obj[key] = std::move(value)` the moved-to argument is made before the slot,
/// and a failure making the slot would destroy it unheld).
void PutHeld(CCallJson& obj, const char* key, CCallJson&& value)
{
    json& slot = (*obj)[key];
    slot = std::move(*value);
}

CCallJson StringArray(const std::vector<std::string>& items)
{
    CCallJson arr(json::array());
    for (const auto& s : items)
        arr->push_back(s);
    return arr;
}

CCallJson FindPageToJson(const FindPageResultCpp& r)
{
    CCallJson obj = NewObject();
    PutU64(*obj, "matchCount", r.match_count);
    PutU64(*obj, "matchedLines", r.matched_lines);
    CCallJson matches(json::array());
    for (const auto& m : r.matches) {
        CCallJson match = NewObject();
        (*match)["lineStart"] = m.line_start;
        (*match)["text"] = m.text;
        if (!m.groups.empty())
            PutHeld(match, "groups", StringArray(m.groups));
        matches->push_back(std::move(*match));
    }
    PutHeld(obj, "matches", std::move(matches));
    if (r.start_next_from.has_value)
        PutHeld(obj, "startNextFrom", position_to_json(r.start_next_from.position));
    (*obj)["hasMore"] = r.has_more;
    return obj;
}

CCallJson EchoToJson(const EchoResultCpp& r)
{
    CCallJson obj = NewObject();
    (*obj)["message"] = r.message;
    (*obj)["count"] = r.count;
    PutString(*obj, "filepath", r.filepath);
    return obj;
}

CCallJson LinesRangeToJson(const GetLinesRangeResultCpp& r)
{
    CCallJson obj = NewObject();
    (*obj)["text"] = r.text;
    (*obj)["startLine"] = r.start_line;
    (*obj)["endLine"] = r.end_line;
    (*obj)["documentLineCount"] = r.document_line_count;
    (*obj)["hasMore"] = r.has_more;
    PutU64(*obj, "endChar", r.end_char);
    (*obj)["textMode"] = r.text_mode;
    (*obj)["indexing"] = r.indexing;
    return obj;
}

json DocumentKindToJson(DocumentKindCpp kind)
{
    switch (kind) {
    case DocumentKindCpp::File: return "file";
    case DocumentKindCpp::Temp: return "temp";
    }
    return static_cast<uint64_t>(kind);
}

CCallJson DocumentInfoToJson(const GetDocumentInfoResultCpp& r)
{
    CCallJson obj = NewObject();
    PutString(*obj, "filepath", r.filepath);
    PutString(*obj, "title", r.title);
    (*obj)["kind"] = DocumentKindToJson(r.kind);
    (*obj)["isTempDoc"] = r.is_temp_doc;
    (*obj)["isModified"] = r.is_modified;
    (*obj)["isReadOnly"] = r.is_read_only;
    (*obj)["isLargeFile"] = r.is_large_file;
    (*obj)["isFastView"] = r.is_fast_view;
    (*obj)["isHex"] = r.is_hex;
    (*obj)["isBinary"] = r.is_binary;
    (*obj)["isActiveDocument"] = r.is_active_document;
    if (r.indexing)
        (*obj)["indexing"] = true;
    (*obj)["encoding"] = r.encoding;
    (*obj)["configName"] = r.config_name;
    CCallJson csv = NewObject();
    (*csv)["isCellMode"] = r.csv_info.is_cell_mode;
    (*csv)["delimiter"] = r.csv_info.delimiter;
    (*csv)["mode"] = r.csv_info.mode;
    PutHeld(obj, "csvInfo", std::move(csv));
    PutI64(*obj, "fileSize", r.file_size);
    PutString(*obj, "lastWriteTime", r.last_write_time);
    return obj;
}

CCallJson SelTextToJson(const GetSelTextResultCpp& r)
{
    CCallJson obj = NewObject();
    (*obj)["text"] = r.text;
    (*obj)["startLine"] = r.start_line;
    (*obj)["endLine"] = r.end_line;
    if (r.truncated)
        (*obj)["truncated"] = true;
    return obj;
}

CCallJson FindInFilesToJson(const FindInFilesResultCpp& r)
{
    CCallJson obj = NewObject();
    (*obj)["matchCount"] = r.match_count;
    (*obj)["fileCount"] = r.file_count;
    (*obj)["outputTempDoc"] = r.output_temp_doc;
    if (!r.skipped_files.empty()) {
        CCallJson skipped(json::array());
        for (const auto& f : r.skipped_files) {
            CCallJson file = NewObject();
            (*file)["path"] = f.path;
            (*file)["reason"] = f.reason;
            skipped->push_back(std::move(*file));
        }
        PutHeld(obj, "skippedFiles", std::move(skipped));
    }
    return obj;
}

CCallJson RunMacroToJson(const RunMacroResultCpp& r)
{
    CCallJson obj = NewObject();
    (*obj)["success"] = r.success;
    (*obj)["language"] = r.language;
    (*obj)["elapsedMs"] = r.elapsed_ms;
    (*obj)["truncated"] = r.truncated;
    PutString(*obj, "interfaceOutput", r.interface_output);
    PutString(*obj, "outputBar", r.output_bar);
    if (r.document.present) {
        CCallJson document = NewObject();
        (*document)["path"] = r.document.path;
        (*document)["temporary"] = r.document.temporary;
        (*document)["modified"] = r.document.modified;
        PutHeld(obj, "document", std::move(document));
    }
    return obj;
}

/// An object of one key.
template <class T>
CCallJson OneKey(const char* key, const T& value)
{
    CCallJson obj = NewObject();
    (*obj)[key] = value;
    return obj;
}

/// An object of two keys.
template <class A, class B>
CCallJson TwoKeys(const char* keyA, const A& a, const char* keyB, const B& b)
{
    CCallJson obj = OneKey(keyA, a);
    (*obj)[keyB] = b;
    return obj;
}

// The text item of an error: the message, with the detail (quoted to its bound) after ": "
// when there is one.
std::string ErrorText(const McpResultCpp& r)
{
    const OptionalString& detail = r.error_context.detail;
    const std::string message = QuotedValue(r.message, MaxDetailBytes);
    if (!detail.has_value || detail.value.empty())
        return string_from_utf8_lossy(message);
    return string_from_utf8_lossy(message + ": " + QuotedValue(detail.value, MaxDetailBytes));
}

bool IsDocumentTool(McpToolKind kind)
{
    switch (kind) {
    case McpToolKind::Overwrite:
    case McpToolKind::ReplaceDocumentText:
    case McpToolKind::OpenDocument:
    case McpToolKind::SaveDocument:
    case McpToolKind::CloseDocument:
        return true;
    default:
        return false;
    }
}

// The note for the model, read from the records whatever the kind; later tests win.
std::string_view ChatNote(const McpResultCpp& r)
{
    std::string_view note;
    if (r.get_lines_range.has_more)
        note = r.get_lines_range.end_char.has_value ? NoteCutInLine : NoteLastLine;
    else if (r.get_lines_range.indexing)
        note = NoteLinesIndexing;
    if (r.get_sel_text.truncated)
        note = NoteSelTruncated;
    if (r.get_document_info.indexing)
        note = NoteInfoIndexing;
    return note;
}

} // namespace

void AppendCompact(std::string& out, const nlohmann::json& value)
{
    // The same compact form as the library's dump with the replace handler, written in one
    // pass per string: strings are checked for UTF-8 by the table's vector kernel and copied
    // in runs between the bytes that need escaping.
    using value_t = json::value_t;
    switch (value.type()) {
    case value_t::null: out += "null"; return;
    case value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case value_t::number_integer: out += std::to_string(value.get<int64_t>()); return;
    case value_t::number_unsigned: out += std::to_string(value.get<uint64_t>()); return;
    case value_t::string: AppendJsonString(out, value.get_ref<const std::string&>()); return;
    case value_t::array: {
        out += '[';
        const char* sep = "";
        for (const json& item : value.get_ref<const json::array_t&>()) {
            out += sep;
            AppendCompact(out, item);
            sep = ",";
        }
        out += ']';
        return;
    }
    case value_t::object: {
        out += '{';
        const char* sep = "";
        for (const auto& [key, item] : value.get_ref<const json::object_t&>()) {
            out += sep;
            AppendJsonString(out, key);
            out += ':';
            AppendCompact(out, item);
            sep = ",";
        }
        out += '}';
        return;
    }
    default:  // floating-point numbers and the library's own kinds, which these objects never hold
        out += value.dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
}

std::string DumpCompact(const nlohmann::json& value)
{
    std::string out;
    AppendCompact(out, value);
    return out;
}

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    if (IsUtf8(text))
        AppendEscapedValid(out, text);
    else
        AppendEscapedValid(out, string_from_utf8_lossy(text));
    out += '"';
}

namespace {

/// The first bytes of value up to max, the cut moved back to the start of a character it
/// would split (at most three continuation bytes; a longer run is not UTF-8 anyway).
std::string_view PrefixAtCharacter(std::string_view value, size_t max)
{
    if (value.size() <= max)
        return value;
    size_t cut = max;
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    if ((static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
        cut = max;
    return value.substr(0, cut);
}

/// The part of a quote a cut value shares: its prefix (valid UTF-8) followed by "…", and the
/// value's length in words, written after the prefix or after the literal that holds it.
struct CCutQuote {
    std::string prefix;
    std::string length;
};

CCutQuote CutQuote(std::string_view value, size_t max)
{
    CCutQuote cut{string_from_utf8_lossy(PrefixAtCharacter(value, max)), {}};
    cut.prefix += "\u2026";
    cut.length = " (a text of " + std::to_string(value.size()) + (value.size() == 1 ? " byte)" : " bytes)");
    return cut;
}

} // namespace

std::string QuotedValue(std::string_view value, size_t max)
{
    if (value.size() <= max)
        return std::string(value);
    const CCutQuote cut = CutQuote(value, max);
    return cut.prefix + cut.length;
}

void AppendQuotedJsonString(std::string& out, std::string_view value)
{
    if (value.size() <= MaxQuotedBytes) {
        AppendJsonString(out, value);
        return;
    }
    const CCutQuote cut = CutQuote(value, MaxQuotedBytes);
    AppendJsonString(out, cut.prefix);
    out += cut.length;
}

void AppendFindPage(std::string& out, std::string& literal, const FindPageResultCpp& page)
{
    // The object's keys in ascending byte order, as the library keeps them: hasMore,
    // matchCount, matchedLines, matches, startNextFrom; in a match groups, lineStart, text.
    out.reserve(out.size() + 64 + page.matches.size() * 40);
    literal.reserve(literal.size() + 80 + page.matches.size() * 52);
    literal += '"';
    CTwinText w(out, literal);
    w.Text(page.has_more ? "{\"hasMore\":true" : "{\"hasMore\":false");
    if (page.match_count.has_value) {
        w.Text(",\"matchCount\":");
        w.Number(page.match_count.value);
    }
    if (page.matched_lines.has_value) {
        w.Text(",\"matchedLines\":");
        w.Number(page.matched_lines.value);
    }
    w.Text(",\"matches\":[");
    bool first = true;
    for (const FindMatchCpp& m : page.matches) {
        if (m.groups.empty()) {
            w.MatchWithoutGroups(first, m.line_start, m.text);
            first = false;
            continue;
        }
        if (!first)
            w.Plain(',');
        first = false;
        w.Text("{\"groups\":[");
        for (size_t k = 0; k < m.groups.size(); ++k) {
            if (k > 0)
                w.Plain(',');
            w.String(m.groups[k]);
        }
        w.Text("],\"lineStart\":");
        w.Number(m.line_start);
        w.Text(",\"text\":");
        w.String(m.text);
        w.Plain('}');
    }
    w.Plain(']');
    if (page.start_next_from.has_value) {
        w.Text(",\"startNextFrom\":{\"x\":");
        w.Number(page.start_next_from.position.x);
        w.Text(",\"y\":");
        w.Number(page.start_next_from.position.y);
        w.Plain('}');
    }
    w.Plain('}');
    literal += '"';
}

std::string FindPageCallResultText(const FindPageResultCpp& page)
{
    CallToolResult result;
    result.has_structured = true;
    AppendFindPage(result.structured_text, result.text_literal, page);
    std::string out;
    out.reserve(result.text_literal.size() + result.structured_text.size() + 96);
    AppendCallToolResult(out, result);
    return out;
}

CCallJson position_to_json(const PositionCpp& position)
{
    return TwoKeys("x", position.x, "y", position.y);
}

CCallJson result_to_json(const McpResultCpp& r)
{
    if (r.is_error)
        return CCallJson();
    switch (r.kind) {
    case McpToolKind::Find: return FindPageToJson(r.find_page);
    case McpToolKind::Echo: return EchoToJson(r.echo);
    case McpToolKind::Delay: return OneKey("delayed", r.delay.delayed);
    case McpToolKind::GetLinesRange:
    case McpToolKind::GetText: return LinesRangeToJson(r.get_lines_range);
    case McpToolKind::GetLinesCount: return OneKey("lineCount", r.get_lines_count.line_count);
    case McpToolKind::GetDocumentInfo: return DocumentInfoToJson(r.get_document_info);
    case McpToolKind::GetSelText: return SelTextToJson(r.get_sel_text);
    case McpToolKind::Replace: return TwoKeys("matchCount", r.find.match_count, "matchedLines", r.find.matched_lines);
    case McpToolKind::SetCaretPos:
    case McpToolKind::SelectCell: {
        CCallJson obj = NewObject();
        PutHeld(obj, "anchor", position_to_json(r.set_caret_pos.anchor));
        PutHeld(obj, "caret", position_to_json(r.set_caret_pos.caret));
        return obj;
    }
    case McpToolKind::Filter: return OneKey("matchedLines", r.filter.matched_lines);
    case McpToolKind::FindInFiles: return FindInFilesToJson(r.find_in_files);
    case McpToolKind::EditTemp: return OneKey("tempPath", r.edit_temp.temp_path);
    case McpToolKind::RunMacro: return RunMacroToJson(r.run_macro);
    case McpToolKind::SetCsvMode: {
        CCallJson obj = TwoKeys("mode", r.set_csv_mode.mode, "modeName", r.set_csv_mode.mode_name);
        (*obj)["modeNumber"] = r.set_csv_mode.mode_number;
        return obj;
    }
    default: return CCallJson();  // Fail, the document tools, values above SetCsvMode
    }
}

CCallJson error_to_json(const McpResultCpp& r, std::string_view codeKey, std::string_view messageKey)
{
    const ToolErrorContextCpp& c = r.error_context;
    CCallJson held = NewObject();
    json& obj = *held;
    // The values of the call an error names (its find string, mode) are quoted to a bound,
    // its paths to the longest path the system takes, its message, detail and description
    // (words that may name values, each quoted where it is made) to a larger one, so that no
    // value a client sends can carry the reply past its limit.
    const auto putQuoted = [&obj](const char* key, const OptionalString& v, size_t max) {
        if (v.has_value)
            obj[key] = QuotedValue(v.value, max);
    };
    putQuoted("path", c.path, MaxPathBytes);
    putQuoted("findString", c.find_string, MaxQuotedBytes);
    PutI64(obj, "positionX", c.position_x);
    PutI64(obj, "positionY", c.position_y);
    putQuoted("mode", c.mode, MaxQuotedBytes);
    putQuoted("detail", c.detail, MaxDetailBytes);
    putQuoted("description", c.description, MaxDetailBytes);
    putQuoted("file", c.file, MaxPathBytes);
    PutI64(obj, "line", c.line);
    PutI64(obj, "column", c.column);
    PutU64(obj, "elapsedMs", c.elapsed_ms);
    PutString(obj, "interfaceOutput", c.interface_output);
    PutString(obj, "outputBar", c.output_bar);
    if (c.truncated)
        obj["truncated"] = true;
    obj[std::string(codeKey)] = r.error_code.empty() ? std::string("toolError") : r.error_code;
    obj[std::string(messageKey)] = QuotedValue(r.message, MaxDetailBytes);
    return held;
}

CallToolResult to_call_tool_result(const McpResultCpp& r)
{
    CallToolResult out;
    if (r.is_error) {
        out.is_error = true;
        out.text = ErrorText(r);
        out.structured_text = DumpCompact(*error_to_json(r, "code", "message"));
        out.has_structured = true;
        return out;
    }
    out.has_structured = true;
    if (r.kind == McpToolKind::Find) {
        // A page of up to 1,000 matches is written straight from its record, with the text
        // item's literal beside it.
        AppendFindPage(out.structured_text, out.text_literal, r.find_page);
        out.text = out.structured_text;
        return out;
    }
    const CCallJson obj = result_to_json(r);
    if (obj->is_null()) {
        out.has_structured = false;
        out.text = "{}";
        return out;
    }
    // The object is written once; the text item and the reply share that text.
    out.structured_text = DumpCompact(*obj);
    out.text = out.structured_text;
    return out;
}

void AppendCallToolResult(std::string& out, const CallToolResult& result)
{
    out.reserve(out.size() + result.text.size() + result.text.size() / 8 + result.structured_text.size() + 96);
    out += "{\"content\":[{\"text\":";
    if (!result.text_literal.empty())
        out += result.text_literal;
    else
        AppendJsonString(out, result.text);
    out += ",\"type\":\"text\"}],\"isError\":";
    out += result.is_error ? "true" : "false";
    if (result.has_structured) {
        out += ",\"structuredContent\":";
        out += result.structured_text;
    }
    out += '}';
}

CCallJson chat_result_json(const McpResultCpp& result)
{
    if (result.is_error)
        return error_to_json(result, "errorCode", "details");
    CCallJson obj = result_to_json(result);
    if (obj->is_null()) {
        *obj = json::object();
        if (IsDocumentTool(result.kind))
            (*obj)["success"] = true;
        return obj;
    }
    const std::string_view note = ChatNote(result);
    if (!note.empty())
        (*obj)["note"] = note;
    return obj;
}

} // namespace api::mcp_server::results

namespace api {

std::string mcp_result_chat_json(const McpResultCpp& result)
{
    namespace r = mcp_server::results;
    return GuardEntry("mcp_result_chat_json", [&] { return r::DumpCompact(*r::chat_result_json(result)); });
}

} // namespace api
