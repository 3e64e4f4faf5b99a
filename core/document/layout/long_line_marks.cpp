/*
 * Stores the x and boundary reached at chunk ends of a line and hands back the nearest one below a
 * limit, so that measuring can resume there. Set files marks under the key of their layout and
 * replaces those of another key; Find answers only for an equal key. Both work on one map under
 * one mutex, and Find copies the mark out while it holds the lock.
 */
#include "core/document/layout/long_line_marks.h"

template <>
std::vector<CLongLineMark<double>>& CLongLineMarks::Slot<double>(CEntry& entry, int kind)
{
    return entry.m_aDouble[kind];
}

template <>
std::vector<CLongLineMark<int64_t>>& CLongLineMarks::Slot<int64_t>(CEntry& entry, int kind)
{
    return entry.m_aInt[kind];
}

template <class TWidth>
bool CLongLineMarks::Find(int64_t line, const CLongLineKey& key, int kind, int64_t chunkLimit,
                          CLongLineMark<TWidth>& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_map.find(line);
    if (it == m_map.end() || !(it->second.m_key == key))
        return false;
    const auto& marks = Slot<TWidth>(it->second, kind);
    // Starts at the smaller of the limit and the marks stored: limit 5 with 3 marks begins at
    // index 2. A limit of 0 skips the loop.
    for (int64_t c = std::min<int64_t>(chunkLimit, int64_t(marks.size())) - 1; c >= 0; --c) {
        if (marks[size_t(c)].m_nPos != 0) {
            out = marks[size_t(c)];
            return true;
        }
    }
    return false;
}

template <class TWidth>
void CLongLineMarks::Set(int64_t line, const CLongLineKey& key, int kind, int64_t chunk,
                         const CLongLineMark<TWidth>& mark)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CEntry& entry = m_map[line];
    if (!(entry.m_key == key)) {
        // The whole entry is replaced, so the marks of the other kinds and of the other width type
        // go too.
        entry = CEntry{};
        entry.m_key = key;
    }
    auto& marks = Slot<TWidth>(entry, kind);
    // A chunk may be stored before lower ones: the gap fills with marks at position 0, which Find
    // passes over.
    if (marks.size() <= size_t(chunk))
        marks.resize(size_t(chunk) + 1);
    marks[size_t(chunk)] = mark;
}

size_t CLongLineMarks::LineCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_map.size();
}

std::vector<CLongLineMark<double>> CLongLineMarks::MarksOf(int64_t line, int kind) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_map.find(line);
    return it == m_map.end() ? std::vector<CLongLineMark<double>>{} : it->second.m_aDouble[kind];
}

void CLongLineMarks::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_map.clear();
}

template bool CLongLineMarks::Find<double>(int64_t, const CLongLineKey&, int, int64_t, CLongLineMark<double>&);
template bool CLongLineMarks::Find<int64_t>(int64_t, const CLongLineKey&, int, int64_t, CLongLineMark<int64_t>&);
template void CLongLineMarks::Set<double>(int64_t, const CLongLineKey&, int, int64_t, const CLongLineMark<double>&);
template void CLongLineMarks::Set<int64_t>(int64_t, const CLongLineKey&, int, int64_t,
                                           const CLongLineMark<int64_t>&);
