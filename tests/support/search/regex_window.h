#pragma once
// The regular-expression engine's window (the most units one search is given) lowered for
// the life of a guard, so that short texts take the road of lines too long for the engine.
// The setting is process-wide: every search of every thread sees it while the guard lives
// (in a GUI test the background highlighting and the markers are sliced too), so a test
// holds one guard at a time and no other test runs beside it in the same process.

#include "core/search/find_regex.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace ov::test {

class CRegexWindowGuard {
public:
    explicit CRegexWindowGuard(int64_t units) { ov::SetRegexWindowUnitsForTest(units); }
    ~CRegexWindowGuard() { ov::SetRegexWindowUnitsForTest(0); }
    CRegexWindowGuard(const CRegexWindowGuard&) = delete;
    CRegexWindowGuard& operator=(const CRegexWindowGuard&) = delete;
};

/// A line of length letters "x", each text of puts written over it at its offset (a match
/// placed across the edge of a lowered window, say).
inline std::string LineOfX(size_t length, std::initializer_list<std::pair<size_t, std::string_view>> puts)
{
    std::string line(length, 'x');
    for (const auto& [at, text] : puts)
        line.replace(at, text.size(), text);
    return line;
}

}  // namespace ov::test
