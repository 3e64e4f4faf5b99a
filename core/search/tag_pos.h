#pragma once
// Tag-jump parts of a result line such as "src/main.c(12,5): text": the file name, the line
// and the column, found without the host's regular expression.

#include <cstdint>

/// Parts of a tag found by `GetTagPos`, as offsets from the line start.
struct CTagParts {
    int32_t m_nFileStart = 0;
    int32_t m_nFileEnd = 0;
    int64_t m_nLine = 0;
    int64_t m_nColumn = 0;
    bool m_bHasColumn = false;
};

/// The end of the tag-jump part of [line, end) (a file name, "(", a line number, an optional
/// "," or ":" and column number, ")"), or 0 when the line holds none; start receives where the
/// tag starts (after leading blanks) and parts (may be null) its pieces.
int32_t GetTagPos(const char16_t* line, const char16_t* end, int32_t* start, CTagParts* parts);
