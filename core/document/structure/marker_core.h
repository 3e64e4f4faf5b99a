#pragma once
// The marker record the host keeps in `g_HostSettings.m_apMarker`, and the check of the
// thread that colours lines (the markers' cached patterns are shared without a lock).

#include <cstdint>
#include <string>

struct CRegex;

namespace ov {

/// Marker flags.
constexpr uint8_t MarkerWholeWord = 0x01;
constexpr uint8_t MarkerRegex = 0x02;
constexpr uint8_t MarkerMatchCase = 0x04;
constexpr uint8_t MarkerEnabled = 0x08;
constexpr uint8_t MarkerHasTitle = 0x10;

/// One marker. The host allocates the record and owns it with its cached pattern, and
/// makes new records (pattern null, no failure noted) whenever it rebuilds the list.
class CMarkerCore {
public:
    std::u16string m_strWord;
    std::u16string m_strTitle;
    /// Compiled pattern of a regular-expression marker, made on first need.
    CRegex* m_pRegex = nullptr;
    /// The pattern did not compile; it is not tried again until the list is rebuilt.
    bool m_bRegexFailed = false;
    uint8_t m_nColor = 48;
    uint8_t m_nFlags = 0;
};

/// Makes the calling thread the one that colours lines (the host calls it on its main
/// thread at start; until then the first colouring call's thread counts).
void SetColouringThread();
/// True on the colouring thread (and before any thread was noted).
bool IsColouringThread();

}  // namespace ov
