#pragma once
// CCommaMode: a comma-separated mode added to the process's modes for the length of a case
// (its number in m_nMode), and the modes as they were given back at its end.

#include "core/runtime/host/csv_modes.h"

#include <cstdint>
#include <vector>

class CCommaMode {
public:
    CCommaMode() : m_saved(g_SVArray)
    {
        g_SVArray.push_back(CSV(u"comma", -1, u",", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
        m_nMode = uint8_t(g_SVArray.size());
    }
    ~CCommaMode() { g_SVArray = m_saved; }
    CCommaMode(const CCommaMode&) = delete;
    CCommaMode& operator=(const CCommaMode&) = delete;
    uint8_t m_nMode = 0;

private:
    std::vector<CSV> m_saved;
};
