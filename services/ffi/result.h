#pragma once
// api::Result<T>: the result wrapper of every bridge call that can fail (a value or an
// api::Error), the contract stops of its readers, and the wrappers that need no service record.

#include "services/ffi/error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace api {

namespace detail {
/// Writes "called value() on an error: " and the error's diagnostic form as one line to
/// standard error, then aborts.
[[noreturn]] void StopValueOnError(const Error& error) noexcept;
/// Writes "called `Result::err_to_string()` on an `Ok` value" to standard error, then aborts.
[[noreturn]] void StopErrorOnValue() noexcept;
} // namespace detail

/// Holds exactly one of a value and an error for its whole life. The application reads it
/// as has_value(), then value() or err_to_string(); reading the other side stops the process
/// (a contract violation, never an exception). An owning handle is a std::unique_ptr to one.
template <class T>
class Result {
public:
    using value_type = T;

    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const noexcept { return m_state.index() == 0; }

    /// The value held; stops the process when the wrapper holds an error.
    T& value() & noexcept
    {
        if (!has_value())
            detail::StopValueOnError(*std::get_if<1>(&m_state));
        return *std::get_if<0>(&m_state);
    }
    const T& value() const& noexcept
    {
        if (!has_value())
            detail::StopValueOnError(*std::get_if<1>(&m_state));
        return *std::get_if<0>(&m_state);
    }

    /// The error text (links outermost first, empty texts dropped, joined with ": ");
    /// stops the process when the wrapper holds a value.
    std::string err_to_string() const { return error().to_string(); }

    /// The error held (service side, to pass it on or wrap it); stops the process when the
    /// wrapper holds a value.
    const Error& error() const noexcept
    {
        if (has_value())
            detail::StopErrorOnValue();
        return *std::get_if<1>(&m_state);
    }

    /// Byte size and alignment of the wrapper; nothing in the system relies on them.
    struct layout {
        static constexpr size_t size() { return sizeof(Result); }
        static constexpr size_t align() { return alignof(Result); }
    };

private:
    std::variant<T, Error> m_state;
};

/// The wrapper of operations that give nothing back on success: has_value() and
/// err_to_string(), no value().
template <>
class Result<void> {
public:
    using value_type = void;

    Result() = default;
    Result(Error error) : m_bError(true), m_error(std::move(error)) {}

    bool has_value() const noexcept { return !m_bError; }
    std::string err_to_string() const { return error().to_string(); }
    const Error& error() const noexcept
    {
        if (!m_bError)
            detail::StopErrorOnValue();
        return m_error;
    }

    struct layout {
        static constexpr size_t size() { return sizeof(Result); }
        static constexpr size_t align() { return alignof(Result); }
    };

private:
    bool m_bError = false;
    Error m_error;
};

using ResultString = Result<std::string>;
using ResultU16 = Result<uint16_t>;
using ResultEmptyResponse = Result<void>;

/// A new wrapper behind its owning handle.
template <class TResult, class... TArgs>
std::unique_ptr<TResult> MakeResult(TArgs&&... args)
{
    return std::make_unique<TResult>(std::forward<TArgs>(args)...);
}

} // namespace api
