// Detection of a separated-values mode: the modes of the table are tried in order on the
// first lines of the document, and the first that fits becomes the document's mode.

#include "core/document/doc_core.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>
#include <cstdint>

namespace {

/// Wrapping is off while the modes are tried and comes back on every way out. The flag is
/// switched directly: the view lines are not rebuilt for a test that changes no text.
class CWrapOff {
public:
    explicit CWrapOff(CDocCore& doc) : m_doc(doc), m_saved(doc.m_byWrapMode) { doc.m_byWrapMode = 0; }
    ~CWrapOff() { m_doc.m_byWrapMode = m_saved; }
    CWrapOff(const CWrapOff&) = delete;
    CWrapOff& operator=(const CWrapOff&) = delete;

private:
    CDocCore& m_doc;
    uint8_t m_saved;
};

}  // namespace

bool CDocCore::MayDetectCSV(bool all) const
{
    const int64_t lines = GetLogicalLines();
    if (lines < 2 || (lines == 2 && IsLineEmpty(1)))
        return false;
    return all || (m_pConfig && m_pConfig->m_CustomizeInfo.m_byteDetectSV != 0);
}

bool CDocCore::DetectCSV(bool all)
{
    if (m_nCsvMode != 0)
        return true;
    if (!MayDetectCSV(all))
        return false;
    const uint8_t mask = m_pConfig ? m_pConfig->m_CustomizeInfo.m_byteDetectSV : 0;
    uint8_t found = 0;
    {
        CWrapOff wrapOff(*this);
        // Mode numbers are one byte; the mask reaches modes 1 to 8 only.
        const size_t count = std::min<size_t>(g_SVArray.size(), all ? 255 : 8);
        for (size_t i = 0; i < count && found == 0; ++i) {
            if (!all && !(mask & (1u << i)))
                continue;
            if (DetectSep(uint8_t(i + 1)))
                found = uint8_t(i + 1);
        }
    }
    if (found == 0)
        return false;
    ChangeCsvMode(found);
    return true;
}
