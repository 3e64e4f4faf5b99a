#pragma once
// Small helpers of the batch matcher tests: a printable form of UTF-16 text for failure
// messages, the lower-cased copy a matcher reads, and the owner of a compiled expression.

#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"

#include <sstream>
#include <string>

namespace multi_test {

/// ASCII as it is, every other unit as \uXXXX.
inline std::string Dump(const std::u16string& s)
{
    std::ostringstream out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F)
            out << char(c);
        else
            out << "\\u" << std::hex << int(c) << std::dec;
    }
    return out.str();
}

/// The text lower-cased by `MakeLowerFast`, as the scanners expect it.
inline std::u16string Lower(const std::u16string& s)
{
    std::u16string out = s;
    MakeLowerFast(out.data(), out.data(), long(out.size()));
    return out;
}

struct CRegexFree {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

}  // namespace multi_test
