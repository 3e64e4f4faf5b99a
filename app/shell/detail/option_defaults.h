#pragma once
// The built-in defaults of the option store: one sorted table of integer options and one of
// string options.

#include <cstdint>
#include <span>
#include <string_view>

namespace ov::app {

struct COptionIntDefault {
    std::string_view key;
    int64_t value;
};

struct COptionStringDefault {
    std::string_view key;
    std::string_view value;
};

/// The integer defaults, sorted by key (byte order).
std::span<const COptionIntDefault> OptionIntDefaults();
/// The string defaults, sorted by key.
std::span<const COptionStringDefault> OptionStringDefaults();

}  // namespace ov::app
