#pragma once
// CCharsetInfo: a document's widths: per-unit width tables, the cell and column units, the
// host's cluster measure with its cache, and the width measures of line text (x of a
// position, width of a run, width of one character) in double and 64-bit device units.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CDocCore;

/// The host's measure of a cluster of n units (n >= 2), in device units.
using PFN_MEASURE_CLUSTER = float (*)(void* context, const char16_t* text, int32_t n);

class CCharsetInfo {
public:
    /// Tables filled with (cells of the unit) x baseWidth; fixed pitch; an empty cache.
    explicit CCharsetInfo(double baseWidth);
    ~CCharsetInfo();
    CCharsetInfo(const CCharsetInfo&) = delete;
    CCharsetInfo& operator=(const CCharsetInfo&) = delete;

    /// Writes one unit's width into both tables (the integer one truncated).
    void SetUnitWidth(char16_t c, float width);
    /// The base width: the column unit in use.
    double BaseWidth() const { return *m_pColumnUnit; }

    /// Display cells of the width cluster [p, clusterEnd): the code point of a surrogate
    /// pair by its East Asian width, a unit below U+00A1 one cell, others their table entry.
    static int ClusterCells(const char16_t* p, const char16_t* clusterEnd);

    /// Adds the width of the width cluster at p to sum; returns the position after it.
    /// Units at or beyond end are not read (null: the text's NUL bounds it).
    const char16_t* GetCharWidth(const char16_t* p, double& sum, const char16_t* end = nullptr) const;
    /// The same in whole device units (a measured cluster rounded to the nearest unit).
    const char16_t* GetCharWidthInt(const char16_t* p, int64_t& sum, const char16_t* end = nullptr) const;
    /// Width of the clusters that start in the first n units (0 for n < 1).
    double GetWidth(const char16_t* p, int32_t n) const;
    double GetWidthSimple(const char16_t* p, int32_t n) const;
    int64_t GetWidthInt(const char16_t* p, int32_t n) const;
    int64_t GetWidthIntSimple(const char16_t* p, int32_t n) const;
    /// Width of one cluster of n units: cached; measured by the host (outside the lock)
    /// when it gives a measure. Thread-safe.
    float GetClusterWidth(const char16_t* p, int32_t n) const;

    /// x of index target in a line's text of len units, from cell startCol (0 at a line
    /// start, -1 outside cell layout), for line of doc (-1: text that is no line). base
    /// replaces the cell width when not null. Tabs, cells, virtual space beyond the end,
    /// long-line checkpoints and the Markdown heading scale apply.
    double GetStringWidth(const char16_t* text, int32_t len, int32_t target, int32_t startCol, CDocCore* doc,
                          int64_t line, const double* base = nullptr) const;
    /// The same for lines whose units are all below U+0300.
    double GetStringWidthSimple(const char16_t* text, int32_t len, int32_t target, int32_t startCol, CDocCore* doc,
                                int64_t line, const double* base = nullptr) const;
    int64_t GetStringWidthInt(const char16_t* text, int32_t len, int32_t target, int32_t startCol, CDocCore* doc,
                              int64_t line, const double* base = nullptr) const;
    int64_t GetStringWidthIntSimple(const char16_t* text, int32_t len, int32_t target, int32_t startCol,
                                    CDocCore* doc, int64_t line, const double* base = nullptr) const;

    /// Width in pixels of each BMP unit, and the same truncated.
    float* m_afWidthTable;
    uint16_t* m_anWidthTable;
    /// Width of one column unit of cell layouts; m_pColumnUnit points at the one in use.
    double m_dColumnUnit;
    double* m_pColumnUnit;
    /// Width of one narrow cell.
    double m_dCellWidth;
    int32_t m_nLineHeight = 1;
    double m_dOriginX = 0;
    int32_t m_nLayoutLimit = 32752;
    int32_t m_nLayoutValue1 = 0;
    int32_t m_nLayoutValue2 = 1;
    /// 1: proportional widths from the tables; 0: fixed pitch (cells x m_dCellWidth).
    uint8_t m_bProportional = 0;
    std::vector<int32_t> m_anLayout;
    /// The tables in use.
    const float* m_pfWidthTable;
    const uint16_t* m_pnWidthTable;
    PFN_MEASURE_CLUSTER m_pfnMeasure = nullptr;
    void* m_pMeasureContext = nullptr;
    /// Average character width and two vertical metrics the application sets.
    double m_dAveCharWidth = 1;
    int32_t m_nMetricFirst = 1;
    int32_t m_nMetricSecond = 1;

private:
    float SharedClusterWidth(const char16_t* p, int32_t n) const;
    /// Identifies this record in the per-thread front cache of cluster widths.
    uint64_t m_nCacheId;
    mutable std::mutex m_mutex;
    mutable std::unordered_map<std::u16string, float> m_mapClusterWidth;
};
