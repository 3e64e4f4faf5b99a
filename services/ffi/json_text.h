#pragma once
// The compact JSON text of a value that may hold names or texts from users, files or peers.
// The JSON writer throws on bytes that are not UTF-8 and its message names the byte in hex;
// here that refusal becomes an error in words, returned, never thrown out of a coroutine.

#include "services/ffi/result.h"

#include <string>
#include <string_view>

namespace api {

/// The words of the refusal: a name or text holds bytes that are not UTF-8.
inline constexpr std::string_view NotUtf8Text = "a name or text is not valid UTF-8";

/// `value.dump()` for any nlohmann JSON type (plain or ordered); fails with NotUtf8Text when
/// a string or key is not UTF-8, the writer's only refusal of a value.
template <class TJson>
Result<std::string> WriteJsonText(const TJson& value)
{
    try {
        return value.dump();
    } catch (const typename TJson::type_error&) {
        return Error(std::string(NotUtf8Text));
    }
}

} // namespace api
