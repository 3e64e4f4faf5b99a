#pragma once
// CBeginEnd: where one cell of a line begins and ends, as the cell scanners list them and
// the kernels that split a line write them.

#include <cstdint>

/// One cell of a vector result: the index of its first unit and the index just past it
/// (just past the separator that follows it when the separator is included).
struct CBeginEnd {
    int32_t m_nBegin;
    int32_t m_nEnd;

    friend bool operator==(const CBeginEnd&, const CBeginEnd&) = default;
};
