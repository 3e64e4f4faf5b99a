#pragma once
// CModeScope: adds separated-values modes to the process-wide mode list for a test's life
// and puts the list back when it goes; TestMode builds a test mode from the parts tests vary.

#include "core/runtime/host/csv_modes.h"

#include <cstdint>
#include <vector>

/// A mode named "test" (heading 0, 16 detection lines, no title) with separator `sep`:
/// `allowSep` and `allowNl` let a separator and a line break stand inside quotes, `escape`
/// is the escape mode, `linesCell` the lines one cell may span.
inline CSV TestMode(const char16_t* sep, bool allowSep, bool allowNl, bool escape, char16_t quote = u'"',
                    int linesCell = 1)
{
    return CSV(u"test", -1, sep, -1, allowSep, allowNl, 0, 16, 1, 0, escape, linesCell, false, nullptr, quote);
}

/// Adds modes to the mode list and restores the list when it goes. Tests derive their own
/// `Add` with the arguments they vary.
class CModeScope {
public:
    CModeScope() : m_saved(g_SVArray) {}
    ~CModeScope() { g_SVArray = m_saved; }
    CModeScope(const CModeScope&) = delete;
    CModeScope& operator=(const CModeScope&) = delete;

    /// Appends `mode`; returns its mode number.
    uint8_t AddMode(const CSV& mode)
    {
        g_SVArray.push_back(mode);
        return uint8_t(g_SVArray.size());
    }

private:
    std::vector<CSV> m_saved;
};
