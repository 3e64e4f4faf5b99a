#pragma once
// Small helpers of the batch matcher tests: the lower-cased copy a matcher reads, and the
// owner of a compiled expression.

#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/support/text/hostile_text.h"

#include <string>

namespace multi_test {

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
