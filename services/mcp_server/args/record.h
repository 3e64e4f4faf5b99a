#pragma once
// The argument-record table: one constant table per tool argument shape (name, description,
// fields in declaration order). The schema generator and the argument reader both walk it.

#include "services/ffi/mcp_records.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace api::mcp_server::args {

/// How a key's value is read and which schema form it is published in.
enum class ValueKind : uint8_t {
    Text,              ///< a string; schema "string"
    OptionalText,      ///< a string or null; schema ["string","null"]
    Flag,              ///< true or false; schema "boolean"
    Count,             ///< an integer 0 to 2^64-1; schema "integer" uint64
    OptionalCount,     ///< as Count, or null; schema ["integer","null"] uint64
    Seconds,           ///< an integer 0 to 2^32-1; schema "integer" uint32
    Coordinate,        ///< a signed 64-bit integer; schema "integer" int64
    TextList,          ///< an array of strings; schema "array" of "string"
    Position,          ///< a nested position record, as an object or a two-element array
    OptionalPosition,  ///< as Position, or null; schema type ["object","null"]
};

/// The default a field publishes and takes when its key is absent. None makes a field of a
/// non-optional kind required.
enum class FieldDefault : uint8_t { None, Null, False, True, EmptyArray };

/// One value read from the arguments, before it lands in its record field. present is false
/// for an absent key and for null given to an optional kind.
struct ReadValue {
    bool present = false;
    bool flag = false;
    uint64_t number = 0;
    int64_t coordinate = 0;
    PositionCpp position;
    std::string text;
    std::vector<std::string> list;
};

/// Moves a read value into its field of the target (an McpRequest for a tool shape, a
/// PositionCpp for a position shape).
using LandFn = void (*)(void* target, ReadValue& value) noexcept;

struct ArgRecord;

struct ArgField {
    std::string_view key;
    ValueKind kind = ValueKind::Text;
    std::string_view description;       ///< empty: the hand-written schema keeps its own
    FieldDefault fallback = FieldDefault::None;
    const ArgRecord* nested = nullptr;  ///< the position shape of the position kinds
    LandFn land = nullptr;
    nlohmann::json (*schema)() = nullptr;  ///< a hand-written property schema, or null

    /// No default and not an optional kind: its absence is the missing-field error.
    constexpr bool required() const noexcept
    {
        return fallback == FieldDefault::None && kind != ValueKind::OptionalText &&
               kind != ValueKind::OptionalCount && kind != ValueKind::OptionalPosition;
    }
};

struct ArgRecord {
    std::string_view name;         ///< "FindArgsSchema"; also the schema's "title"
    std::string_view description;  ///< empty: the schema has no "description"
    std::span<const ArgField> fields;
};

// ---- Landing a value in its field, chosen by the field's type.

namespace detail {

template <class T>
struct MemberOf;
template <class TClass, class TMember>
struct MemberOf<TMember TClass::*> {
    using Class = TClass;
};

inline void Store(std::string& field, ReadValue& v) noexcept { field = std::move(v.text); }
inline void Store(OptionalString& field, ReadValue& v) noexcept
{
    field.has_value = v.present;
    if (v.present)
        field.value = std::move(v.text);
}
inline void Store(bool& field, ReadValue& v) noexcept { field = v.flag; }
inline void Store(uint64_t& field, ReadValue& v) noexcept { field = v.number; }
inline void Store(uint32_t& field, ReadValue& v) noexcept { field = uint32_t(v.number); }
inline void Store(int64_t& field, ReadValue& v) noexcept { field = v.coordinate; }
inline void Store(OptionalU64& field, ReadValue& v) noexcept
{
    field.has_value = v.present;
    field.value = v.present ? v.number : 0;
}
inline void Store(PositionCpp& field, ReadValue& v) noexcept { field = v.position; }
inline void Store(OptionalFindPosition& field, ReadValue& v) noexcept
{
    field.has_value = v.present;
    field.position = v.present ? v.position : PositionCpp{};
}
inline void Store(std::vector<std::string>& field, ReadValue& v) noexcept { field = std::move(v.list); }

template <auto First, auto... Rest>
auto& FieldAt(void* target) noexcept
{
    using Root = typename MemberOf<decltype(First)>::Class;
    return ((static_cast<Root*>(target)->*First) .* ... .* Rest);
}

} // namespace detail

/// Lands a value in the field reached from the target through the member path.
template <auto... Path>
void Land(void* target, ReadValue& value) noexcept
{
    detail::Store(detail::FieldAt<Path...>(target), value);
}

/// Lands the negation of a flag (getTotalCount lands in skip_totals).
template <auto... Path>
void LandNot(void* target, ReadValue& value) noexcept
{
    detail::FieldAt<Path...>(target) = !value.flag;
}

/// The lander of a field of one McpRequest argument record: OV_ARG_LAND(find, find_string).
#define OV_ARG_LAND(record, member) \
    (&::api::mcp_server::args::Land<&::api::McpRequest::record, &decltype(::api::McpRequest::record)::member>)
#define OV_ARG_LAND_NOT(record, member) \
    (&::api::mcp_server::args::LandNot<&::api::McpRequest::record, &decltype(::api::McpRequest::record)::member>)

// ---- Field makers, one per form, so the tables read as the key lists they are.

constexpr ArgField TextField(std::string_view key, std::string_view description, LandFn land)
{
    return {key, ValueKind::Text, description, FieldDefault::None, nullptr, land, nullptr};
}
constexpr ArgField OptionalTextField(std::string_view key, std::string_view description, LandFn land)
{
    return {key, ValueKind::OptionalText, description, FieldDefault::Null, nullptr, land, nullptr};
}
constexpr ArgField FlagField(std::string_view key, std::string_view description, LandFn land, bool fallback = false)
{
    return {key, ValueKind::Flag, description, fallback ? FieldDefault::True : FieldDefault::False, nullptr, land, nullptr};
}
constexpr ArgField CountField(std::string_view key, std::string_view description, LandFn land)
{
    return {key, ValueKind::Count, description, FieldDefault::None, nullptr, land, nullptr};
}
constexpr ArgField OptionalCountField(std::string_view key, std::string_view description, LandFn land)
{
    return {key, ValueKind::OptionalCount, description, FieldDefault::Null, nullptr, land, nullptr};
}
constexpr ArgField SecondsField(std::string_view key, std::string_view description, LandFn land)
{
    return {key, ValueKind::Seconds, description, FieldDefault::None, nullptr, land, nullptr};
}
constexpr ArgField CoordinateField(std::string_view key, std::string_view description, LandFn land)
{
    return {key, ValueKind::Coordinate, description, FieldDefault::None, nullptr, land, nullptr};
}
constexpr ArgField TextListField(std::string_view key, std::string_view description, LandFn land,
                                 FieldDefault fallback = FieldDefault::None)
{
    return {key, ValueKind::TextList, description, fallback, nullptr, land, nullptr};
}
constexpr ArgField PositionField(std::string_view key, std::string_view description, const ArgRecord& shape, LandFn land)
{
    return {key, ValueKind::Position, description, FieldDefault::None, &shape, land, nullptr};
}
constexpr ArgField OptionalPositionField(std::string_view key, std::string_view description, const ArgRecord& shape,
                                         LandFn land)
{
    return {key, ValueKind::OptionalPosition, description, FieldDefault::None, &shape, land, nullptr};
}

/// The description of the standard target-document property `filepath`.
inline constexpr std::string_view TargetDocumentDescription =
    "The target document, or the active document when absent or empty. A file path is opened and becomes the "
    "active document, and one that is already open is activated. A relative path is resolved against the "
    "editor's working directory. A `tempdoc://<id>` path activates that temporary document. A path that cannot "
    "be opened is an error.";

/// The standard target-document property `filepath` of a record.
constexpr ArgField TargetDocumentField(LandFn land)
{
    return OptionalTextField("filepath", TargetDocumentDescription, land);
}

} // namespace api::mcp_server::args
