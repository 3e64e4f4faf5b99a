#pragma once
// Context over an error: the step that failed ("list tools request") becomes the outermost
// link above the error it met.

#include "services/ffi/result.h"

#include <string>
#include <utility>

namespace api::http::runtime {

/// The error with `context` as a new outermost link.
inline Error WithContext(const Error& error, std::string context)
{
    return Error(error).Context(std::move(context));
}

/// A failed result gets `context` over its error; a value passes unchanged.
template <class T>
Result<T> WithContext(Result<T>&& result, std::string context)
{
    if (result.has_value())
        return std::move(result);
    return Result<T>(WithContext(result.error(), std::move(context)));
}

} // namespace api::http::runtime
