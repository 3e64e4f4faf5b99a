#pragma once
// The field tables of the AI records: one table per record (field name, member, JSON key,
// required or not) from which equality, the diagnostic print and the JSON reading are made.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace api::ai {

/// One row of a record's table. `key` null: the field is not read from JSON (kept at its
/// default). `bRequired`: a JSON object without the key fails the read.
template <class TRecord, class TMember>
struct FieldRow {
    std::string_view name;
    TMember TRecord::*member;
    const char* key;
    bool bRequired;
};

template <class TRecord, class TMember>
constexpr FieldRow<TRecord, TMember> Field(std::string_view name, TMember TRecord::*member,
                                           const char* key = nullptr, bool bRequired = false)
{
    return {name, member, key, bRequired};
}

/// A record type: a static RecordName and a static Fields() table.
template <class T>
concept TableRecord = requires {
    { T::RecordName } -> std::convertible_to<std::string_view>;
    T::Fields();
};

namespace detail {

// Counts the members of an aggregate by trying brace-initialization with more and more
// arguments that convert to anything; the table must list every member.
struct AnyMember {
    template <class T>
    operator T() const;
};

template <class T, class... TArgs>
constexpr size_t MemberCount()
{
    if constexpr (requires { T{TArgs{}..., AnyMember{}}; })
        return MemberCount<T, TArgs..., AnyMember>();
    else
        return sizeof...(TArgs);
}

} // namespace detail

/// True when the table has one row per member of the record.
template <TableRecord T>
constexpr bool TableComplete()
{
    return std::tuple_size_v<decltype(T::Fields())> == detail::MemberCount<T>();
}

template <TableRecord T>
bool RecordEqual(const T& a, const T& b)
{
    return std::apply([&](const auto&... row) { return ((a.*row.member == b.*row.member) && ...); }, T::Fields());
}

// ---- The diagnostic print: the record name, then every field by name in table order;
// texts quoted with control bytes escaped; an enumeration by its value name, or its
// number outside the list.

/// The value names of an enumeration, in numeric order; found by argument-dependent lookup.
template <class TEnum>
concept NamedEnum = std::is_enum_v<TEnum> && requires(TEnum v) {
    { EnumValueNames(v) } -> std::convertible_to<std::span<const std::string_view>>;
};

void PrintText(std::ostream& os, std::string_view text);

inline void PrintValue(std::ostream& os, const std::string& v) { PrintText(os, v); }
inline void PrintValue(std::ostream& os, bool v) { os << (v ? "true" : "false"); }
inline void PrintValue(std::ostream& os, uint8_t v) { os << unsigned(v); }
inline void PrintValue(std::ostream& os, uint32_t v) { os << v; }
inline void PrintValue(std::ostream& os, uint64_t v) { os << v; }
inline void PrintValue(std::ostream& os, uint16_t v) { os << v; }
inline void PrintValue(std::ostream& os, int64_t v) { os << v; }
inline void PrintValue(std::ostream& os, float v) { os << v; }

template <NamedEnum TEnum>
void PrintValue(std::ostream& os, TEnum v)
{
    const auto names = EnumValueNames(v);
    const auto n = static_cast<std::underlying_type_t<TEnum>>(v);
    if (size_t(n) < names.size())
        os << names[size_t(n)];
    else
        os << unsigned(n);
}

template <TableRecord T>
void PrintValue(std::ostream& os, const T& v);
template <class T>
void PrintValue(std::ostream& os, const std::vector<T>& items);

/// An absent value prints as null.
template <class T>
void PrintValue(std::ostream& os, const std::optional<T>& v)
{
    if (v)
        PrintValue(os, *v);
    else
        os << "null";
}

template <class T>
void PrintValue(std::ostream& os, const std::vector<T>& items)
{
    os << '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            os << ", ";
        PrintValue(os, items[i]);
    }
    os << ']';
}

template <TableRecord T>
void PrintValue(std::ostream& os, const T& v)
{
    os << T::RecordName << " {";
    const char* sep = " ";
    std::apply([&](const auto&... row) { ((os << sep << row.name << ": ", PrintValue(os, v.*row.member), sep = ", "), ...); },
               T::Fields());
    os << " }";
}

} // namespace api::ai

/// Inside a record: its name, and equality and the print made from its Fields() table.
/// (A record local to one unit need not use both; clang would call them unused.)
#define OV_AI_RECORD(TYPE)                                                              \
    static constexpr std::string_view RecordName = #TYPE;                               \
    [[maybe_unused]] friend bool operator==(const TYPE& a, const TYPE& b) { return ::api::ai::RecordEqual(a, b); } \
    [[maybe_unused]] friend std::ostream& operator<<(std::ostream& os, const TYPE& v)   \
    {                                                                                   \
        ::api::ai::PrintValue(os, v);                                                   \
        return os;                                                                      \
    }
