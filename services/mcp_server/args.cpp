// Strict argument reading. Keys are visited in the ascending byte order the JSON object
// keeps, so the first problem reported is the same for every client.

#include "services/mcp_server/args.h"

#include "services/mcp_server/args/csv.h"
#include "services/mcp_server/args/edit.h"
#include "services/mcp_server/args/files.h"
#include "services/mcp_server/args/read.h"
#include "services/mcp_server/args/utility.h"
#include "services/mcp_server/json_release.h"
#include "services/mcp_server/results.h"

#include <limits>

namespace api::mcp_server::args {

namespace {

using json = nlohmann::json;

// Ties each tool name to its request kind and the record that reads its arguments. Tools may share
// a record: GetText uses that of GetLinesRange, so CheckRecord finds the limits of both in
// get_lines_range.
constexpr ToolShape ToolShapes[] = {
    {"Find", McpToolKind::Find, &read::FindArgsSchema},
    {"Echo", McpToolKind::Echo, &utility::EchoArgsSchema},
    {"Fail", McpToolKind::Fail, &utility::FailArgsSchema},
    {"Delay", McpToolKind::Delay, &utility::DelayArgsSchema},
    {"GetLinesRange", McpToolKind::GetLinesRange, &read::GetLinesRangeArgsSchema},
    {"GetLinesCount", McpToolKind::GetLinesCount, &read::GetLinesCountArgsSchema},
    {"GetDocumentInfo", McpToolKind::GetDocumentInfo, &read::GetDocumentInfoArgsSchema},
    {"GetText", McpToolKind::GetText, &read::GetLinesRangeArgsSchema},
    {"GetSelText", McpToolKind::GetSelText, &read::EmptyArgsSchema},
    {"Overwrite", McpToolKind::Overwrite, &edit::OverwriteArgsSchema},
    {"Replace", McpToolKind::Replace, &edit::ReplaceArgsSchema},
    {"ReplaceDocumentText", McpToolKind::ReplaceDocumentText, &edit::ReplaceDocumentTextArgsSchema},
    {"SetCaretPos", McpToolKind::SetCaretPos, &edit::SetCaretPosArgsSchema},
    {"SelectCell", McpToolKind::SelectCell, &edit::SelectCellArgsSchema},
    {"Filter", McpToolKind::Filter, &files::FilterArgsSchema},
    {"FindInFiles", McpToolKind::FindInFiles, &files::FindInFilesArgsSchema},
    {"OpenDocument", McpToolKind::OpenDocument, &files::OpenDocumentArgsSchema},
    {"SaveDocument", McpToolKind::SaveDocument, &files::SaveDocumentArgsSchema},
    {"CloseDocument", McpToolKind::CloseDocument, &files::CloseDocumentArgsSchema},
    {"EditTemp", McpToolKind::EditTemp, &read::EmptyArgsSchema},
    {"RunMacro", McpToolKind::RunMacro, &files::RunMacroArgsSchema},
    {"SetCsvMode", McpToolKind::SetCsvMode, &csv::SetCsvModeArgsSchema},
};

// The 86400 here is plain text, while the bound applied is MaxCallTimeoutSeconds, so the two must
// change together.
constexpr std::string_view TimeoutMessage =
    "timeoutSeconds must be a whole number of seconds from 0 (the default) to 86400";
// CheckRecord spells this limit and the next out in its messages; a new value needs new wording
// there.
constexpr uint64_t MaxMatches = 1000;
constexpr uint64_t MaxChars = 1000000;
// 1024 times 1024, counted in UTF-8 bytes and not in characters.
constexpr size_t MaxInlineScriptBytes = 1048576;

// ---- Message parts: F (the value found) and E (what was expected).

void AppendFound(std::string& out, const json& value)
{
    // Scalars are shown with their value and containers only by kind: -3 gives "integer `-3`",
    // while an array gives "sequence" however long it is.
    switch (value.type()) {
    case json::value_t::null:
        out += "null";
        return;
    case json::value_t::boolean:
        out += value.get<bool>() ? "boolean `true`" : "boolean `false`";
        return;
    case json::value_t::number_integer:
        out += "integer `" + std::to_string(value.get<int64_t>()) + '`';
        return;
    // Needs its own getter, since a value above the signed maximum would print as a negative
    // number through int64_t.
    case json::value_t::number_unsigned:
        out += "integer `" + std::to_string(value.get<uint64_t>()) + '`';
        return;
    case json::value_t::number_float:
        out += "floating point `" + value.dump() + '`';
        return;
    case json::value_t::string:
        out += "string ";
        results::AppendQuotedJsonString(out, value.get_ref<const std::string&>());
        return;
    case json::value_t::array:
        out += "sequence";
        return;
    case json::value_t::binary:
        out += "byte array";
        return;
    case json::value_t::object:
    case json::value_t::discarded:
        break;
    }
    out += "map";
}

// Returns false in every case, so a reader can report and fail in one return statement. The number
// 5 given for a text becomes "invalid type: integer `5`, expected a string".
bool Refuse(std::string& error, std::string_view frame, const json& value, std::string_view expected)
{
    error = frame;
    AppendFound(error, value);
    error += ", expected ";
    error += expected;
    return false;
}

// For a value of the wrong JSON kind; InvalidValue is for the right kind outside its range.
bool InvalidType(std::string& error, const json& value, std::string_view expected)
{
    return Refuse(error, "invalid type: ", value, expected);
}

bool InvalidValue(std::string& error, const json& value, std::string_view expected)
{
    return Refuse(error, "invalid value: ", value, expected);
}

std::string StructName(const ArgRecord& record) { return "struct " + std::string(record.name); }

std::string_view ExpectedOf(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Text:
    case ValueKind::OptionalText:
        return "a string";
    case ValueKind::Flag:
        return "a boolean";
    case ValueKind::Count:
    case ValueKind::OptionalCount:
        return "u64";
    case ValueKind::Seconds:
        return "u32";
    case ValueKind::Coordinate:
        return "i64";
    case ValueKind::TextList:
        return "a sequence";
    // Positions have no fixed wording here, because ReadPosition names the struct of the nested
    // record instead.
    case ValueKind::Position:
    case ValueKind::OptionalPosition:
        break;
    }
    return {};
}

// The wording follows the number of fields: none, one alone, two joined by "or", and from three on
// a list such as "expected one of `a`, `b`, `c`". Fields appear in the order of the record.
void UnknownField(std::string& error, std::string_view key, const ArgRecord& record)
{
    error = "unknown field `";
    error += results::QuotedValue(key);
    const auto fields = record.fields;
    if (fields.empty()) {
        error += "`, there are no fields";
        return;
    }
    error += "`, expected ";
    if (fields.size() == 1) {
        error += '`' + std::string(fields[0].key) + '`';
        return;
    }
    if (fields.size() == 2) {
        error += '`' + std::string(fields[0].key) + "` or `" + std::string(fields[1].key) + '`';
        return;
    }
    error += "one of ";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            error += ", ";
        error += '`' + std::string(fields[i].key) + '`';
    }
}

// ---- Reading values.

/// An integer of a count, seconds or coordinate kind. Floats (a fraction, an exponent, or a
/// number beyond the 64-bit ranges) are refused as the wrong type.
bool ReadInteger(ValueKind kind, const json& value, ReadValue& out, std::string& error)
{
    const std::string_view expected = ExpectedOf(kind);
    // Must come before the signed test, because is_number_integer is also true for unsigned
    // values; read as int64_t, the largest u64 would turn into -1.
    if (value.is_number_unsigned()) {
        const uint64_t n = value.get<uint64_t>();
        if (kind == ValueKind::Coordinate) {
            // A coordinate may go up to 9223372036854775807; one more would not fit the signed
            // field.
            if (n > uint64_t(std::numeric_limits<int64_t>::max()))
                return InvalidValue(error, value, expected);
            out.coordinate = int64_t(n);
        } else {
            // Seconds must fit 32 bits: 4294967295 passes, and 4294967296 is an invalid value
            // rather than a wrong type.
            if (kind == ValueKind::Seconds && n > std::numeric_limits<uint32_t>::max())
                return InvalidValue(error, value, expected);
            out.number = n;
        }
        return true;
    }
    if (value.is_number_integer()) {  // a signed integer (the parser gives these for negatives)
        const int64_t n = value.get<int64_t>();
        if (kind == ValueKind::Coordinate) {
            out.coordinate = n;
            return true;
        }
        // A count of -1 ends here as "invalid value: integer `-1`, expected u64". The sign is
        // tested first, so the cast that follows sees only numbers from 0 up. Positive numbers can
        // arrive as signed too, when the JSON was built in code and not parsed.
        if (n < 0 || (kind == ValueKind::Seconds && uint64_t(n) > std::numeric_limits<uint32_t>::max()))
            return InvalidValue(error, value, expected);
        out.number = uint64_t(n);
        return true;
    }
    // Even 1.0 lands here, since its form and not its value decides the type.
    return InvalidType(error, value, expected);
}

// Declared early because the readers are recursive: a record reads a field, a field may be a
// position, and a position given as an object is a record again.
bool ReadRecord(const ArgRecord& record, json& object, void* target, std::string& error);

// Reads a position written as an array, its elements matched to the first two fields of the shape
// by order. The shape needs at least two fields, whose land functions write into a PositionCpp.
bool ReadPositionArray(const ArgRecord& shape, json& array, PositionCpp& position, std::string& error)
{
    const size_t count = array.size();
    for (size_t i = 0; i < 2; ++i) {
        // Reached for an array that is too short: [] stops at i = 0 and [5] at i = 1, after the 5
        // was read. A bad element is therefore reported before the missing one.
        if (i == count) {
            error = "invalid length " + std::to_string(count) + ", expected " + StructName(shape) + " with 2 elements";
            return false;
        }
        ReadValue element;
        if (!ReadInteger(ValueKind::Coordinate, array[i], element, error))
            return false;
        shape.fields[i].land(&position, element);
    }
    // Checked after both elements, so ["x", 1, 2] complains about the text and [1, 2, 3] about the
    // length.
    if (count > 2) {
        error = "invalid length " + std::to_string(count) + ", expected fewer elements in array";
        return false;
    }
    return true;
}

// Accepts an object with named fields or an array in field order. The field must have its nested
// record set, since it is dereferenced without a test.
bool ReadPosition(const ArgField& field, json& value, ReadValue& out, std::string& error)
{
    if (value.is_object())
        return ReadRecord(*field.nested, value, &out.position, error);
    if (value.is_array())
        return ReadPositionArray(*field.nested, value, out.position, error);
    return InvalidType(error, value, StructName(*field.nested));
}

bool ReadTextList(json& value, ReadValue& out, std::string& error)
{
    if (!value.is_array())
        return InvalidType(error, value, "a sequence");
    // The strings are moved out of the arguments rather than copied, so the JSON is used up by
    // reading, even when a later element is refused.
    auto& elements = value.get_ref<json::array_t&>();
    out.list.reserve(elements.size());
    for (json& element : elements) {
        if (!element.is_string())
            return InvalidType(error, element, "a string");
        out.list.push_back(std::move(element.get_ref<std::string&>()));
    }
    return true;
}

/// Reads one present value. out.present stays false for null given to an optional kind.
bool ReadField(const ArgField& field, json& value, ReadValue& out, std::string& error)
{
    const bool optional = field.kind == ValueKind::OptionalText || field.kind == ValueKind::OptionalCount ||
                          field.kind == ValueKind::OptionalPosition;
    // Only the optional kinds accept null; any other kind goes on to its type check and refuses
    // it.
    if (optional && value.is_null())
        return true;
    // Set before the value is checked, which does no harm: ReadRecord lands nothing from a read
    // that failed.
    out.present = true;
    switch (field.kind) {
    case ValueKind::Text:
    case ValueKind::OptionalText:
        if (!value.is_string())
            return InvalidType(error, value, "a string");
        out.text = std::move(value.get_ref<std::string&>());
        return true;
    case ValueKind::Flag:
        if (!value.is_boolean())
            return InvalidType(error, value, "a boolean");
        out.flag = value.get<bool>();
        return true;
    case ValueKind::Count:
    case ValueKind::OptionalCount:
    case ValueKind::Seconds:
    case ValueKind::Coordinate:
        return ReadInteger(field.kind, value, out, error);
    case ValueKind::TextList:
        return ReadTextList(value, out, error);
    case ValueKind::Position:
    case ValueKind::OptionalPosition:
        return ReadPosition(field, value, out, error);
    }
    // Each kind returns inside the switch, so this is reached only by a value outside the
    // enumeration.
    return false;
}

// Keys match byte for byte, including case; -1 stands for a key the record does not have.
int FieldIndex(const ArgRecord& record, std::string_view key) noexcept
{
    for (size_t i = 0; i < record.fields.size(); ++i)
        if (record.fields[i].key == key)
            return int(i);
    return -1;
}

// Works in three passes: read the keys given, look for required ones left out, then land the
// defaults. An unknown or badly typed key is thus reported before a missing one. The target is
// untyped and must be the struct that the record's land functions expect.
bool ReadRecord(const ArgRecord& record, json& object, void* target, std::string& error)
{
    uint32_t seen = 0;  // no record has more than 32 fields
    for (auto& [key, value] : object.get_ref<json::object_t&>()) {
        const int index = FieldIndex(record, key);
        if (index < 0) {
            UnknownField(error, key, record);
            return false;
        }
        const ArgField& field = record.fields[size_t(index)];
        // A new value for each key, so nothing read for one field carries over to the next.
        ReadValue read;
        if (!ReadField(field, value, read, error))
            return false;
        field.land(target, read);
        // An explicit null for an optional field counts as seen. It lands with present false and
        // does not get the fallback below.
        seen |= 1u << index;
    }
    // Missing fields are looked for in the order of the record, not of the keys, and the first one
    // found ends the reading.
    for (size_t i = 0; i < record.fields.size(); ++i) {
        if (!(seen & (1u << i)) && record.fields[i].required()) {
            error = "missing field `" + std::string(record.fields[i].key) + '`';
            return false;
        }
    }
    for (size_t i = 0; i < record.fields.size(); ++i) {
        if (seen & (1u << i))
            continue;
        // Fields left out are landed too, with present false, so the land function decides what
        // absence means. Only the flag carries a default: true when the record says so, otherwise
        // false.
        ReadValue fallback;
        fallback.flag = record.fields[i].fallback == FieldDefault::True;
        record.fields[i].land(target, fallback);
    }
    return true;
}

/// Takes "timeoutSeconds" out of the arguments; false when it is not a whole number of
/// seconds within a day.
bool TakeCallTimeout(json& arguments, uint32_t& seconds)
{
    // Anything but an object passes through untouched, leaving the refusal to parse_args, which
    // can name the expected struct. An absent key also succeeds and leaves seconds as it was.
    if (!arguments.is_object())
        return true;
    auto& object = arguments.get_ref<json::object_t&>();
    const auto it = object.find("timeoutSeconds");
    if (it == object.end())
        return true;
    const json& value = it->second;
    // Both integer forms are tried, as in ReadInteger. Text, null and floats such as 2.0 match
    // neither and are refused.
    if (value.is_number_unsigned() && value.get<uint64_t>() <= MaxCallTimeoutSeconds)
        seconds = uint32_t(value.get<uint64_t>());
    else if (value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() <= MaxCallTimeoutSeconds)
        seconds = uint32_t(value.get<int64_t>());
    else
        return false;
    // Taken out so that ReadRecord does not meet it among the tool's own keys. The reference held
    // in value ends here.
    object.erase(it);
    return true;
}

// ---- Record checks, after every key was read.

std::string_view CheckRunMacro(const RunMacroArgsCpp& args)
{
    // Both given and neither given share one message; the checks between them may then rely on at
    // most one being present.
    const OptionalString& path = args.macro_script_path;
    const OptionalString& script = args.inline_script;
    if (path.has_value && script.has_value)
        return "exactly one of macroScriptPath and inlineScript is required";
    if (path.has_value && IsBlankText(path.value))
        return "macroScriptPath does not name a macro file";
    if (!path.has_value && !script.has_value)
        return "exactly one of macroScriptPath and inlineScript is required";
    // Exactly 1048576 bytes still pass. Testing the size before the blank check also bounds how
    // much text that check has to scan.
    if (script.has_value && script.value.size() > MaxInlineScriptBytes)
        return "inlineScript is larger than 1 MiB";
    if (script.has_value && IsBlankText(script.value))
        return "inlineScript is empty";
    return {};
}

// Checks limits that the type of a single field cannot express. An empty result means the request
// is accepted; the messages are literals, so the view stays valid after the return.
std::string_view CheckRecord(const McpRequest& request)
{
    switch (request.kind) {
    case McpToolKind::Find: {
        const OptionalU64& max = request.find.max_matches;
        if (max.has_value && max.value > MaxMatches)
            return "maxMatches must be from 0 to 1000";
        // Zero matches is a valid request for the totals alone, but together with skipped totals
        // it would ask for nothing. skip_totals is the reverse of the client's getTotalCount.
        if (max.has_value && max.value == 0 && request.find.skip_totals)
            return "maxMatches 0 asks for the totals alone, so getTotalCount must not be false";
        return {};
    }
    case McpToolKind::FindInFiles:
        if (request.find_in_files.max_matches.has_value && request.find_in_files.max_matches.value > MaxMatches)
            return "maxMatches must be from 0 to 1000";
        return {};
    // GetText shares this case because its arguments land in the same struct.
    case McpToolKind::GetLinesRange:
    case McpToolKind::GetText:
        if (request.get_lines_range.max_chars.has_value && request.get_lines_range.max_chars.value > MaxChars)
            return "maxChars must be at most 1000000";
        return {};
    case McpToolKind::RunMacro:
        return CheckRunMacro(request.run_macro);
    default:
        return {};
    }
}

// The White_Space characters of Unicode. The zero width space U+200B is not among them, so a text
// made of it is not blank.
bool IsWhiteSpace(char32_t c) noexcept
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace

// The span views a constant table that lives as long as the program, and so do the pointers from
// find_tool_shape.
std::span<const ToolShape> tool_shapes() noexcept { return ToolShapes; }

// Names match exactly, including case; null means there is no such tool.
const ToolShape* find_tool_shape(std::string_view name) noexcept
{
    for (const ToolShape& shape : ToolShapes)
        if (shape.name == name)
            return &shape;
    return nullptr;
}

bool IsBlankText(std::string_view text) noexcept
{
    // Every White_Space character is at most three bytes of UTF-8; longer or ill-formed
    // sequences are never blank, so a plain decode of the well-formed forms is enough.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // An empty text never enters the loop and counts as blank. The first character that is not
    // white space ends the scan.
    while (p < end) {
        char32_t c = 0;
        if (p[0] < 0x80) {
            c = p[0];
            p += 1;
        } else if ((p[0] & 0xE0) == 0xC0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            // Five bits of the lead byte and six of the next: C2 A0 gives 2 shifted by 6, plus
            // 0x20, which is 0xA0, the no-break space.
            c = char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if ((p[0] & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            // Four, six and six bits: E3 80 80 gives 0x3000, the ideographic space. The length is
            // tested before the later bytes are read, so a sequence cut off at the end of the text
            // is not read past.
            c = char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            p += 3;
        } else {
            return false;
        }
        if (!IsWhiteSpace(c))
            return false;
    }
    return true;
}

// Moves the arguments into the holder and leaves all reading to the overload below.
std::variant<McpRequest, McpError> parse_args(std::string_view name, std::optional<json> arguments, std::string id)
{
    CCallJson held;
    if (arguments)
        *held = std::move(*arguments);
    return parse_args(name, std::move(held), std::move(id));
}

std::variant<McpRequest, McpError> parse_args(std::string_view name, CCallJson held, std::string id)
{
    // The client's value is held where its destruction allocates nothing: memory may run out
    // while the call is read.
    if (held->is_null())
        *held = json::object();
    json& args = *held;
    uint32_t timeoutSeconds = 0;
    // Delay is left out, so a timeoutSeconds key there goes to the tool's own record like any
    // other key. For other tools this check precedes the name lookup, so a bad timeout is reported
    // even when the tool is unknown.
    if (name != "Delay" && !TakeCallTimeout(args, timeoutSeconds))
        return McpError{InvalidParamsCode, std::string(TimeoutMessage)};

    const ToolShape* shape = find_tool_shape(name);
    if (!shape)
        return McpError{InvalidParamsCode, "unknown tool: " + results::QuotedValue(name)};

    McpRequest request;
    request.id = std::move(id);
    request.kind = shape->kind;
    request.timeout_seconds = timeoutSeconds;
    std::string error;
    // The whole request is the target, so the land functions of a tool's top record write into an
    // McpRequest, while those of a nested position write into a PositionCpp.
    const bool read = args.is_object() ? ReadRecord(*shape->record, args, &request, error)
                                       : InvalidType(error, args, StructName(*shape->record));
    // Reading errors get this prefix; the messages of CheckRecord are full sentences about a named
    // argument and go out as they are.
    if (!read)
        return McpError{InvalidParamsCode, "invalid arguments: " + error};
    // Runs last, because its rules compare fields that must all have been read or given their
    // defaults.
    if (const std::string_view check = CheckRecord(request); !check.empty())
        return McpError{InvalidParamsCode, std::string(check)};
    return request;
}

} // namespace api::mcp_server::args
