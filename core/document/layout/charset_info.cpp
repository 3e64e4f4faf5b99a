/*
 * Turns UTF-16 text into widths in device units, cluster by cluster or unit by unit. Fixed pitch
 * multiplies display cells by the cell width; proportional mode reads single units from
 * 65536-entry tables and longer clusters through a cache. That cache has two levels: a per-thread
 * table read without a lock, then a map under m_mutex, filled on a miss from the host's measure or
 * the tables. An entry holds only while tables, cell width and measure stay as they were when it
 * was stored, since its key covers none of them.
 */
#include "core/document/layout/charset_info.h"

#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// Ids start at 1 and are not reused, so the zero owner of a fresh entry matches no record, and a
// record built at a freed one's address cannot hit its old entries.
std::atomic<uint64_t> g_nNextCacheId{1};

/// A small per-thread cache in front of the shared one, so that measuring threads do not
/// take the lock for every cluster they meet again.
struct CFrontEntry {
    uint64_t m_nOwner = 0;
    int32_t m_nLen = 0;
    char16_t m_aUnits[8] = {};
    float m_fWidth = 0;
};
constexpr int FrontSize = 2048;
thread_local std::unique_ptr<CFrontEntry[]> t_pFront;

// Picks the one slot a cluster may occupy. Different clusters can share a slot, so the caller
// compares owner, length and units before it takes a hit.
size_t FrontSlot(uint64_t owner, const char16_t* p, int32_t n)
{
    uint64_t h = owner * 0x9E3779B97F4A7C15ull;
    for (int32_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return size_t(h % FrontSize);
}

}  // namespace

CCharsetInfo::CCharsetInfo(double baseWidth)
    : m_afWidthTable(new float[65536]()),
      m_anWidthTable(new uint16_t[65536]()),
      m_dColumnUnit(baseWidth),
      m_pColumnUnit(&m_dColumnUnit),
      m_dCellWidth(baseWidth),
      m_pfWidthTable(m_afWidthTable),
      m_pnWidthTable(m_anWidthTable),
      m_nCacheId(g_nNextCacheId.fetch_add(1, std::memory_order_relaxed))
{
    for (uint32_t c = 0; c < 65536; ++c) {
        const double cells = c < 161 ? 1 : g_abCharWidth[c];
        SetUnitWidth(char16_t(c), float(cells * baseWidth));
    }
    m_mapClusterWidth.max_load_factor(1.0f);
}

CCharsetInfo::~CCharsetInfo()
{
    delete[] m_afWidthTable;
    delete[] m_anWidthTable;
}

void CCharsetInfo::SetUnitWidth(char16_t c, float width)
{
    m_afWidthTable[c] = width;
    // Clamped before the cast: -3 gives 0, 7.9 gives 7 and 70000 gives 65535, while the float
    // table keeps the value as given.
    m_anWidthTable[c] = width <= 0 ? 0 : width >= 65535.0f ? 65535 : uint16_t(width);
}

int CCharsetInfo::ClusterCells(const char16_t* p, const char16_t* clusterEnd)
{
    const char16_t c = *p;
    if (clusterEnd - p >= 2 && IsHighSurrogateUnit(c) && IsLowSurrogateUnit(p[1])) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Marks after the pair add no cells.
        const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
        return ov::UnicodeCharacterWidth(cp, g_bBasicAmbiguousWide);
    }
    return c < 0xA1 ? 1 : g_abCharWidth[c];
}

const char16_t* CCharsetInfo::GetCharWidth(const char16_t* p, double& sum, const char16_t* end) const
{
    const char16_t* e = ClusterEnd(p, end, false);
    if (!m_bProportional)
        sum += m_dCellWidth * ClusterCells(p, e);
    else if (e - p == 1)
        sum += m_pfWidthTable[*p];
    else
        sum += GetClusterWidth(p, int32_t(e - p));
    return e;
}

const char16_t* CCharsetInfo::GetCharWidthInt(const char16_t* p, int64_t& sum, const char16_t* end) const
{
    const char16_t* e = ClusterEnd(p, end, false);
    // The cell width is truncated before the product: 8.7 with 2 cells adds 16, not 17.
    if (!m_bProportional)
        sum += int64_t(m_dCellWidth) * ClusterCells(p, e);
    else if (e - p == 1)
        sum += m_pnWidthTable[*p];
    else
        sum += int64_t(GetClusterWidth(p, int32_t(e - p)) + 0.5);
    return e;
}

double CCharsetInfo::GetWidth(const char16_t* p, int32_t n) const
{
    double sum = 0;
    // No end is passed on, so a cluster that starts within the n units is counted whole even if it
    // runs past them.
    for (const char16_t* q = p; q < p + n;)
        q = GetCharWidth(q, sum);
    return sum;
}

double CCharsetInfo::GetWidthSimple(const char16_t* p, int32_t n) const
{
    double sum = 0;
    if (!m_bProportional) {
        int64_t cells = 0;
        for (int32_t i = 0; i < n; ++i)
            cells += p[i] < 0xA1 ? 1 : g_abCharWidth[p[i]];
        return m_dCellWidth * double(cells);
    }
    for (int32_t i = 0; i < n; ++i)
        sum += m_pfWidthTable[p[i]];
    return sum;
}

int64_t CCharsetInfo::GetWidthInt(const char16_t* p, int32_t n) const
{
    int64_t sum = 0;
    for (const char16_t* q = p; q < p + n;)
        q = GetCharWidthInt(q, sum);
    return sum;
}

int64_t CCharsetInfo::GetWidthIntSimple(const char16_t* p, int32_t n) const
{
    int64_t sum = 0;
    if (!m_bProportional) {
        for (int32_t i = 0; i < n; ++i)
            sum += p[i] < 0xA1 ? 1 : g_abCharWidth[p[i]];
        return sum * int64_t(m_dCellWidth);
    }
    for (int32_t i = 0; i < n; ++i)
        sum += m_pnWidthTable[p[i]];
    return sum;
}

float CCharsetInfo::GetClusterWidth(const char16_t* p, int32_t n) const
{
    CFrontEntry* front = nullptr;
    // Eight units is the room of m_aUnits; longer clusters go straight to the shared map.
    if (n <= 8) {
        if (!t_pFront)
            t_pFront.reset(new CFrontEntry[FrontSize]);
        front = &t_pFront[FrontSlot(m_nCacheId, p, n)];
        if (front->m_nOwner == m_nCacheId && front->m_nLen == n &&
            std::memcmp(front->m_aUnits, p, size_t(n) * sizeof(char16_t)) == 0)
            return front->m_fWidth;
    }
    const float width = SharedClusterWidth(p, n);
    if (front) {
        front->m_nOwner = m_nCacheId;
        front->m_nLen = n;
        std::memcpy(front->m_aUnits, p, size_t(n) * sizeof(char16_t));
        front->m_fWidth = width;
    }
    return width;
}

float CCharsetInfo::SharedClusterWidth(const char16_t* p, int32_t n) const
{
    std::u16string key(p, size_t(n));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_mapClusterWidth.find(key);
        if (it != m_mapClusterWidth.end())
            return it->second;
    }
    // Measured with the lock released, so two threads may measure the same cluster at once;
    // emplace then keeps the first result in the map.
    float width;
    // Without a host measure a cluster is as wide as its base character: e followed by U+0301
    // takes the table width of e.
    if (m_pfnMeasure)
        width = m_pfnMeasure(m_pMeasureContext, p, n);
    else if (n >= 2 && IsHighSurrogateUnit(p[0]) && IsLowSurrogateUnit(p[1]))
        width = float(m_dCellWidth * ClusterCells(p, p + 2));
    else
        width = m_pfWidthTable[p[0]];
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mapClusterWidth.emplace(std::move(key), width);
    return width;
}
