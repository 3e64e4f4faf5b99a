#include "services/ai/json_read.h"

#include "services/ffi/redaction.h"

#include <limits>

namespace api::ai {

namespace {

// The entry that lists an object's repeated keys; JSON text can only make it with an
// escaped NUL, and then at worst refuses its own object.
constexpr std::string_view DuplicatesEntry{"\0duplicates", 11};

// Builds the document like nlohmann's own DOM parser, but keeps a repeated key of one
// object under its marker instead of letting the last value win silently.
class CMarkingSax : public nlohmann::json_sax<Json> {
public:
    explicit CMarkingSax(Json& root) : m_root(root) {}

    bool null() override { return Put(Json(nullptr)); }
    bool boolean(bool v) override { return Put(Json(v)); }
    bool number_integer(number_integer_t v) override { return Put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return Put(Json(v)); }
    bool string(string_t& v) override { return Put(Json(std::move(v))); }
    bool binary(binary_t& v) override { return Put(Json::binary(std::move(v))); }

    bool start_object(std::size_t) override
    {
        Json* slot = Slot(Json::object());
        m_stack.push_back(slot);
        return true;
    }
    bool key(string_t& v) override
    {
        auto& members = m_stack.back()->get_ref<Json::object_t&>();
        auto [it, bInserted] = members.try_emplace(std::move(v));
        if (!bInserted) {
            // The key is noted once per object; later values are parked under a marker
            // (the first value stays readable for records that do not list the key).
            Json& noted = members[std::string(DuplicatesEntry)];
            if (!noted.is_array())
                noted = Json::array();
            noted.push_back(it->first);
            it = members.insert_or_assign(std::string(DuplicatesEntry) + it->first, Json()).first;
        }
        m_pMember = &it->second;
        return true;
    }
    bool end_object() override
    {
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        Json* slot = Slot(Json::array());
        m_stack.push_back(slot);
        return true;
    }
    bool end_array() override
    {
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override
    {
        m_error = ex.what();
        return false;
    }

    const std::string& ErrorText() const { return m_error; }

private:
    bool Put(Json value)
    {
        Slot(std::move(value));
        return true;
    }
    Json* Slot(Json value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& parent = *m_stack.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *m_pMember = std::move(value);
        return m_pMember;
    }

    Json& m_root;
    std::vector<Json*> m_stack;
    Json* m_pMember = nullptr;  ///< the member whose key came last
    std::string m_error;
};

// nlohmann's messages begin with "[json.exception.parse_error.101] "; the tag says nothing
// to a reader of the error.
std::string WithoutExceptionTag(std::string text)
{
    if (!text.empty() && text.front() == '[') {
        const size_t end = text.find("] ");
        if (end != std::string::npos)
            text.erase(0, end + 2);
    }
    return text;
}

} // namespace

bool HasDuplicate(const Json& object, const char* key)
{
    const auto noted = object.find(DuplicatesEntry);
    if (noted == object.end() || !noted->is_array())
        return false;
    for (const auto& name : *noted)
        if (name.is_string() && name.get_ref<const std::string&>() == key)
            return true;
    return false;
}

Result<Json> ParseJson(std::string_view text)
{
    Json root;
    CMarkingSax sax(root);
    const bool bOk = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
    if (!bOk)
        return Error(WithoutExceptionTag(sax.ErrorText().empty() ? "invalid JSON" : sax.ErrorText()));
    return root;
}

bool CReadState::Fail(std::string message)
{
    error = std::move(message);
    for (size_t i = 0; i < path.size(); ++i) {
        error += i == 0 ? " at " : "";
        if (path[i].key) {
            if (i > 0)
                error += '.';
            error += path[i].key;
        } else {
            error += '[' + std::to_string(path[i].index) + ']';
        }
    }
    return false;
}

std::string_view JsonKindName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a floating point number";
    case Json::value_t::array: return "a sequence";
    case Json::value_t::object: return "a map";
    default: return "a value";
    }
}

bool ReadValue(const Json& value, std::string& out, CReadState& state)
{
    if (!value.is_string())
        return state.Fail("invalid type: " + std::string(JsonKindName(value)) + ", expected a string");
    out = value.get_ref<const std::string&>();
    return true;
}

bool ReadValue(const Json& value, bool& out, CReadState& state)
{
    if (!value.is_boolean())
        return state.Fail("invalid type: " + std::string(JsonKindName(value)) + ", expected a boolean");
    out = value.get<bool>();
    return true;
}

namespace {

template <class TNumber>
bool ReadUnsigned(const Json& value, TNumber& out, CReadState& state, const char* name)
{
    if (value.is_number_unsigned()) {
        const uint64_t n = value.get<uint64_t>();
        if (n <= std::numeric_limits<TNumber>::max()) {
            out = TNumber(n);
            return true;
        }
        return state.Fail("invalid value: integer `" + std::to_string(n) + "`, expected " + name);
    }
    if (value.is_number_integer())
        return state.Fail("invalid value: integer `" + std::to_string(value.get<int64_t>()) + "`, expected " + name);
    return state.Fail("invalid type: " + std::string(JsonKindName(value)) + ", expected " + name);
}

} // namespace

bool ReadValue(const Json& value, uint32_t& out, CReadState& state)
{
    return ReadUnsigned(value, out, state, "u32");
}

bool ReadValue(const Json& value, uint64_t& out, CReadState& state)
{
    return ReadUnsigned(value, out, state, "u64");
}

void PrintText(std::ostream& os, std::string_view text)
{
    api::PrintQuoted(os, text);
}

} // namespace api::ai
