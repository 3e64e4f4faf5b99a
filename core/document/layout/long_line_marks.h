#pragma once
// CLongLineMarks: the long-line checkpoints of a document: per line, the x reached at
// every 1,048,576 units, so that measuring far into a long line starts near its target.
// Each line's marks carry the layout they were measured under and are dropped when it
// differs; the map is guarded by a mutex so measuring threads may share it.

#include <cstdint>
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

/// Units per checkpoint chunk.
constexpr int32_t LongLineChunk = 1 << 20;

/// What a line's marks were measured under: the document's layout generation, the text
/// block and length, the tab setting, the unit width and the tab width.
struct CLongLineKey {
    uint64_t m_nGeneration = 0;
    const void* m_pText = nullptr;
    int32_t m_nLen = 0;
    int32_t m_nTab = 0;
    double m_dUnit = 0;
    double m_dTabWidth = 0;
    /// Whether the width table counted ambiguous characters wide (the setting rewrites it).
    bool m_bAmbiguousWide = false;
    bool operator==(const CLongLineKey&) const = default;
};

/// One mark: the x at the first cluster boundary at or after the chunk's end, and that
/// boundary (0: empty).
template <class TWidth>
struct CLongLineMark {
    TWidth m_x{};
    int32_t m_nPos = 0;
};

class CLongLineMarks {
public:
    /// Measures kinds kept apart: (double or 64-bit) x (cluster or per unit).
    static constexpr int Kinds = 4;

    /// The last mark of chunks below chunkLimit for line under key; false when none.
    template <class TWidth>
    bool Find(int64_t line, const CLongLineKey& key, int kind, int64_t chunkLimit, CLongLineMark<TWidth>& out);
    /// Stores the mark of a chunk (the line's marks are reset when their key differs).
    template <class TWidth>
    void Set(int64_t line, const CLongLineKey& key, int kind, int64_t chunk, const CLongLineMark<TWidth>& mark);
    /// Lines with marks.
    size_t LineCount() const;
    /// Copies of a line's marks of one kind (tests).
    std::vector<CLongLineMark<double>> MarksOf(int64_t line, int kind) const;
    void Clear();

private:
    struct CEntry {
        CLongLineKey m_key;
        std::vector<CLongLineMark<double>> m_aDouble[Kinds];
        std::vector<CLongLineMark<int64_t>> m_aInt[Kinds];
    };
    template <class TWidth>
    static std::vector<CLongLineMark<TWidth>>& Slot(CEntry& entry, int kind);

    mutable std::mutex m_mutex;
    std::map<int64_t, CEntry> m_map;
};
