#pragma once
// Walks over the line records of a range, one contiguous run of a chunk at a time, with
// the record size as a template parameter so that the step is a constant.

#include "core/document/str_line.h"
#include "core/runtime/lines/str_line_array.h"

#include <algorithm>
#include <cstdint>

/// Calls f(record, line) for the lines of [first, end) in order; f returns false to stop.
/// True when every line was visited. Small records are reached through CStrLine, whose
/// leading fields they share.
template <uint32_t TBytes, class TFn>
bool WalkRecords(const CStrLineArray& array, int64_t first, int64_t end, TFn&& f)
{
    const int64_t per = array.m_nLinesPerChunk;
    int64_t i = first;
    while (i < end) {
        char* p = array.RecordAt(i);
        const int64_t runEnd = per ? std::min(end, (i / per + 1) * per) : end;
        for (; i < runEnd; ++i, p += TBytes)
            if (!f(*reinterpret_cast<CStrLine*>(p), i))
                return false;
    }
    return true;
}

/// The same from end - 1 down to first.
template <uint32_t TBytes, class TFn>
bool WalkRecordsBackward(const CStrLineArray& array, int64_t first, int64_t end, TFn&& f)
{
    const int64_t per = array.m_nLinesPerChunk;
    int64_t i = end - 1;
    while (i >= first) {
        char* p = array.RecordAt(i);
        const int64_t runFirst = per ? std::max(first, (i / per) * per) : first;
        for (; i >= runFirst; --i, p -= TBytes)
            if (!f(*reinterpret_cast<CStrLine*>(p), i))
                return false;
    }
    return true;
}
