// The listed-lines record: its text's layout, and the records it stands for laid out
// again before its step is replayed.

#include "core/document/history/listed_lines.h"

#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>

namespace {

/// Units of the head: the line count (4), the revision counter (2), the modified flags (2).
constexpr int64_t HeadUnits = 8;
constexpr uint32_t ModifiedAtBeginBit = 1, ModifiedAtRecordBit = 2, SpansBit = 4, WideLinesBit = 8;

int64_t MarkWords(int64_t count) { return (count + 63) / 64; }

/// The parts after the head, the 8-byte ones first (each part starts 8-byte aligned in a
/// 16-byte aligned text): the first line (narrow) or every line (wide), with spans each
/// changed line's hash, the marks; then the 4-byte ones: each line's step from the line
/// before it (narrow), the old and new lengths, with spans each span's start and length;
/// then the old texts and, with spans, the shown line's start.
struct CPartPlaces {
    int64_t lines = 0, hashes = 0, marks = 0, steps = 0, oldLengths = 0, newLengths = 0, starts = 0,
            spanLengths = 0, text = 0;
};

CPartPlaces PlacesOf(int64_t count, bool spans, bool wide)
{
    CPartPlaces at;
    int64_t p = HeadUnits;
    at.lines = p;
    p += wide ? count * 4 : 4;
    at.hashes = p;
    p += spans ? count * 4 : 0;
    at.marks = p;
    p += MarkWords(count) * 4;
    at.steps = p;
    p += wide ? 0 : count * 2;
    at.oldLengths = p;
    p += count * 2;
    at.newLengths = p;
    p += count * 2;
    at.starts = p;
    p += spans ? count * 2 : 0;
    at.spanLengths = p;
    p += spans ? count * 2 : 0;
    at.text = p;
    return at;
}

/// Units a line takes before the old text at least (the first line and the marks apart).
int64_t LineUnits(bool spans, bool wide) { return (wide ? 4 : 2) + 4 + (spans ? 8 : 0); }

/// Units before the old text: the head and the parts.
int64_t TextOffset(int64_t count, bool spans, bool wide) { return PlacesOf(count, spans, wide).text; }

/// The listed lines of a step read in order straight from the record (a narrow record's
/// steps added up as they are walked), so laying a record out needs no copy of its lines.
class CListedLineWalk {
public:
    explicit CListedLineWalk(const CListedLinesStep& step)
        : m_step(step), m_narrow(!step.wideLines && step.lineSteps), m_y(m_narrow ? step.firstLine : 0)
    {
    }

    /// Line k; k is never below the one asked for before.
    int64_t At(size_t k)
    {
        if (!m_narrow)
            return m_step.lines[k];
        while (m_k < k)
            m_y += m_step.lineSteps[++m_k];
        return m_y;
    }

    /// Whether line k (k >= 1) is the one right after line k - 1.
    bool FollowsRight(size_t k) const
    {
        return m_narrow ? m_step.lineSteps[k] == 1 : m_step.lines[k] == m_step.lines[k - 1] + 1;
    }

private:
    const CListedLinesStep& m_step;
    const bool m_narrow;
    int64_t m_y;
    size_t m_k = 0;
};

/// The revision run records of one block of consecutive listed lines [k, e), as the walk
/// over the lines' marks when the step began wrote them.
void AddRuns(const CListedLinesStep& step, CListedLineWalk& lines, size_t k, size_t e, uint32_t flag,
             std::vector<CHistoryRecord>& out)
{
    const auto value = [&](size_t i) {
        return ((step.marks[i / 64] >> (i % 64)) & 1) != 0 ? RevisionModified : step.revision;
    };
    int64_t runStart = lines.At(k);
    uint32_t runValue = value(k);
    const auto add = [&](int64_t end) {
        out.push_back(CHistoryRecord{nullptr, runStart, end, 0, 0, runValue, 0, flag | HistoryOp::RevisionRun});
        flag |= HistoryFlag::Continue;
    };
    for (size_t i = k + 1; i < e; ++i) {
        if (value(i) == runValue)
            continue;
        const int64_t y = lines.At(i);
        add(y);
        runStart = y;
        runValue = value(i);
    }
    add(lines.At(e - 1) + 1);
}

}  // namespace

int64_t ListedLinesOnlyChanged(const int32_t* newLengths, int64_t count)
{
    int64_t only = -1;
    for (int64_t k = 0; k < count; ++k) {
        if (newLengths[k] == ListedLineUnchanged)
            continue;
        if (only >= 0)
            return -1;
        only = k;
    }
    return only;
}

int64_t ListedLinesUnits(int64_t count, int64_t textUnits, bool spans, bool wideLines)
{
    return TextOffset(count, spans, wideLines) + textUnits + (spans ? ListedLinesShownUnits : 0);
}

int64_t ListedLinesTextOffset(int64_t count, bool spans, bool wideLines) { return TextOffset(count, spans, wideLines); }

void ListedLineNumbers(const CListedLinesStep& step, std::vector<int64_t>& out)
{
    const size_t count = size_t(step.count);
    out.resize(count);
    if (step.wideLines || !step.lineSteps) {
        std::copy_n(step.lines, count, out.data());
        return;
    }
    int64_t y = step.firstLine;
    for (size_t k = 0; k < count; ++k) {
        y += step.lineSteps[k];
        out[k] = y;
    }
}

void WriteListedLines(char16_t* buffer, const CListedLinesStep& step)
{
    const int64_t count = step.count;
    const bool wide = step.wideLines;
    const CPartPlaces at = PlacesOf(count, step.spans, wide);
    const uint32_t flags = (step.modifiedAtBegin ? ModifiedAtBeginBit : 0) |
                           (step.modifiedAtRecord ? ModifiedAtRecordBit : 0) | (step.spans ? SpansBit : 0) |
                           (wide ? WideLinesBit : 0);
    std::memcpy(buffer, &count, 8);
    std::memcpy(buffer + 4, &step.revision, 4);
    std::memcpy(buffer + 6, &flags, 4);
    // Each part is copied unless it already lies at its place.
    const auto put = [&](int64_t place, const void* part, size_t bytes) {
        if (part != static_cast<const void*>(buffer + place))
            std::memcpy(buffer + place, part, bytes);
    };
    if (wide) {
        put(at.lines, step.lines, size_t(count) * 8);
    } else {
        const int64_t first = step.lineSteps ? step.firstLine : step.lines[0];
        std::memcpy(buffer + at.lines, &first, 8);
        if (step.lineSteps) {
            put(at.steps, step.lineSteps, size_t(count) * 4);
        } else {
            auto* steps = reinterpret_cast<uint32_t*>(buffer + at.steps);
            for (int64_t k = 0; k < count; ++k)
                steps[k] = k > 0 ? uint32_t(step.lines[k] - step.lines[k - 1]) : 0;
        }
    }
    put(at.oldLengths, step.oldLengths, size_t(count) * 4);
    put(at.newLengths, step.newLengths, size_t(count) * 4);
    if (step.spans) {
        put(at.starts, step.starts, size_t(count) * 4);
        put(at.spanLengths, step.spanLengths, size_t(count) * 4);
        put(at.hashes, step.hashes, size_t(count) * 8);
    }
    put(at.marks, step.marks, size_t(MarkWords(count)) * 8);
    const int32_t* lengths = step.spans ? step.spanLengths : step.oldLengths;
    int64_t units = 0;
    for (int64_t k = 0; k < count; ++k)
        units += lengths[k];
    char16_t* p = buffer + at.text;
    if (step.text != p)
        std::copy_n(step.text, size_t(units), p);
    p += units;
    if (step.spans) {
        if (step.shown != p)
            std::copy_n(step.shown, size_t(ListedLinesShownUnits), p);
        p += ListedLinesShownUnits;
    }
    *p = 0;
}

void ListedLinesPlaceParts(char16_t* buffer, int64_t count, CListedLinesKeep& keep, bool spans, int64_t textUnits,
                           bool wideLines)
{
    const CPartPlaces at = PlacesOf(count, spans, wideLines);
    keep.count = count;
    keep.outLines = wideLines ? reinterpret_cast<int64_t*>(buffer + at.lines) : nullptr;
    keep.outLineSteps = wideLines ? nullptr : reinterpret_cast<uint32_t*>(buffer + at.steps);
    keep.outOldLengths = reinterpret_cast<int32_t*>(buffer + at.oldLengths);
    keep.newLengths = reinterpret_cast<int32_t*>(buffer + at.newLengths);
    keep.outStarts = spans ? reinterpret_cast<int32_t*>(buffer + at.starts) : nullptr;
    keep.outSpanLengths = spans ? reinterpret_cast<int32_t*>(buffer + at.spanLengths) : nullptr;
    keep.outHashes = spans ? reinterpret_cast<uint64_t*>(buffer + at.hashes) : nullptr;
    keep.marks = reinterpret_cast<uint64_t*>(buffer + at.marks);
    keep.text = buffer + at.text;
    keep.shown = spans ? keep.text + textUnits : nullptr;
}

bool ReadListedLines(const CHistoryRecord& record, CListedLinesStep& step)
{
    const int64_t units = record.TextLength();
    const char16_t* p = record.string;
    // The parts are read in place: the heap gives 16-byte aligned texts.
    if (!IsListedLinesRecord(record) || !p || units < HeadUnits || (reinterpret_cast<uintptr_t>(p) & 7) != 0)
        return false;
    int64_t count = 0;
    uint32_t flags = 0;
    std::memcpy(&count, p, 8);
    std::memcpy(&flags, p + 6, 4);
    const bool spans = (flags & SpansBit) != 0, wide = (flags & WideLinesBit) != 0;
    if (count <= 0 || count > (units - HeadUnits) / LineUnits(spans, wide))
        return false;
    const CPartPlaces at = PlacesOf(count, spans, wide);
    if (at.text > units)
        return false;
    step.count = count;
    step.spans = spans;
    step.wideLines = wide;
    std::memcpy(&step.revision, p + 4, 4);
    step.modifiedAtBegin = (flags & ModifiedAtBeginBit) != 0;
    step.modifiedAtRecord = (flags & ModifiedAtRecordBit) != 0;
    step.lines = wide ? reinterpret_cast<const int64_t*>(p + at.lines) : nullptr;
    step.lineSteps = wide ? nullptr : reinterpret_cast<const uint32_t*>(p + at.steps);
    step.firstLine = 0;
    if (!wide)
        std::memcpy(&step.firstLine, p + at.lines, 8);
    step.oldLengths = reinterpret_cast<const int32_t*>(p + at.oldLengths);
    step.newLengths = reinterpret_cast<const int32_t*>(p + at.newLengths);
    step.starts = spans ? reinterpret_cast<const int32_t*>(p + at.starts) : nullptr;
    step.spanLengths = spans ? reinterpret_cast<const int32_t*>(p + at.spanLengths) : nullptr;
    step.hashes = spans ? reinterpret_cast<const uint64_t*>(p + at.hashes) : nullptr;
    step.marks = reinterpret_cast<const uint64_t*>(p + at.marks);
    step.text = record.string + at.text;
    // The lines ascending from the record's first line to its last (a narrow record's steps
    // from the first line's own, each after it at least 1; narrow only where they fit in
    // 32 bits, wide always allowed); each old length at least 0 and each new one -2
    // (unchanged) or at least 0; a span inside its old line, and its new span (the same
    // units around it) inside the new line.
    if (wide) {
        if (step.lines[0] != record.topY || step.lines[count - 1] != record.bottomY)
            return false;
    } else {
        if (step.firstLine != record.topY || step.lineSteps[0] != 0 || record.bottomY < record.topY ||
            ListedLinesWide(record.topY, record.bottomY))
            return false;
        int64_t y = record.topY;
        for (int64_t k = 1; k < count; ++k) {
            const uint32_t by = step.lineSteps[k];
            if (by == 0 || by > uint64_t(record.bottomY - y))
                return false;
            y += by;
        }
        if (y != record.bottomY)
            return false;
    }
    int64_t text = 0;
    for (int64_t k = 0; k < count; ++k) {
        const int32_t n = step.oldLengths[k], now = step.newLengths[k];
        if (n < 0 || (now < 0 && now != ListedLineUnchanged) || (wide && k > 0 && step.lines[k] <= step.lines[k - 1]))
            return false;
        int32_t own = n;
        if (spans) {
            const int64_t s = step.starts[k], span = step.spanLengths[k];
            if (s < 0 || span < 0 || s + span > n)
                return false;
            if (now != ListedLineUnchanged) {
                const int64_t u = span + int64_t(now) - n;
                if (u < 0 || s + u > now)
                    return false;
            }
            own = int32_t(span);
        }
        text += own;
        if (at.text + text > units)
            return false;
    }
    const int64_t shown = spans ? ListedLinesShownUnits : 0;
    step.shown = spans ? step.text + text : nullptr;
    return at.text + text + shown == units;
}

namespace {

/// The whole old text of changed line k of a record of spans into out, from the line's text
/// now (the step's new length).
void RebuildOldLine(const CListedLinesStep& step, int64_t k, const char16_t* span, const char16_t* now,
                    std::u16string& out)
{
    const int32_t s = step.starts[k], old = step.spanLengths[k], n = step.oldLengths[k];
    const int32_t len = step.newLengths[k], u = old + len - n;
    out.resize(size_t(n));
    std::copy_n(now, size_t(s), out.data());
    std::copy_n(span, size_t(old), out.data() + s);
    std::copy_n(now + s + u, size_t(len - s - u), out.data() + s + old);
}

}  // namespace

EListedLayout ExpandListedLinesStep(CHistoryList& list, uint64_t limit, uint64_t otherSize,
                                    IListedLineReader* read, int32_t* readStatus)
{
    // The first listed-lines record of the newest step (usually its last record), and where
    // the step starts.
    size_t from = list.Size(), groupStart = 0;
    for (size_t i = list.Size(); i-- > 0;) {
        if (IsListedLinesRecord(list[i]))
            from = i;
        if (list[i].StartsGroup()) {
            groupStart = i;
            break;
        }
    }
    if (from == list.Size())
        return EListedLayout::Done;
    // A damaged record is never laid out in part nor replayed as nothing; a record of spans
    // needs the document's lines.
    for (size_t i = from; i < list.Size(); ++i) {
        CListedLinesStep step;
        if (IsListedLinesRecord(list[i]) && (!ReadListedLines(list[i], step) || (step.spans && !read)))
            return EListedLayout::Damaged;
    }
    std::vector<CHistoryRecord> tail;
    std::vector<char16_t*> made;
    std::u16string scratch, whole;
    // A line of a record of spans that is not as the step left it, or cannot be read.
    bool strayLine = false;
    int32_t lineStatus = 0;
    auto build = [&] {
        for (size_t i = from; i < list.Size(); ++i) {
            const CHistoryRecord& record = list[i];
            CListedLinesStep step;
            if (!IsListedLinesRecord(record)) {
                tail.push_back(record);
                continue;
            }
            ReadListedLines(record, step);  // checked above
            CListedLineWalk runLines(step);
            const uint32_t group = record.flag & (HistoryFlag::Continue | HistoryFlag::GroupAttrs);
            // The record's own bit says how the document stood when the step began, or is
            // set by a save since (which marks every record modified before): the runs were
            // written when the step began, the replacements once the text had changed.
            const bool runsModified = (record.flag & HistoryFlag::ModifiedBefore) != 0;
            const bool modified = runsModified || step.modifiedAtRecord;
            uint32_t flag = group | (runsModified ? HistoryFlag::ModifiedBefore : 0);
            const size_t count = size_t(step.count);
            made.reserve(made.size() + count);
            tail.reserve(tail.size() + 2 * count + (list.Size() - i));
            for (size_t k = 0; k < count;) {
                size_t e = k + 1;
                while (e < count && runLines.FollowsRight(e))
                    ++e;
                AddRuns(step, runLines, k, e, flag, tail);
                flag |= HistoryFlag::Continue;
                k = e;
            }
            // One in-line replacement a changed line, its old text in the list's heap.
            const uint32_t replaceFlag = HistoryOp::ReplaceText | HistoryFlag::Continue |
                                         (modified ? HistoryFlag::ModifiedBefore : 0);
            const char16_t* old = step.text;
            CListedLineWalk lines(step);
            for (size_t k = 0; k < count; ++k) {
                const int32_t n = step.oldLengths[k];
                const int32_t now = step.newLengths[k];
                const int32_t own = step.spans ? step.spanLengths[k] : n;
                if (now != ListedLineUnchanged) {
                    const int64_t y = lines.At(k);
                    CHistoryRecord replace{nullptr, y, y, 0, uint32_t(now), RevisionModified, 0, replaceFlag};
                    const char16_t* text = old;
                    if (step.spans && n > 0) {
                        // The whole old line: the line now with its new span replaced by the old.
                        int32_t status = 0;
                        const char16_t* line = read->Read(y, now, scratch, status);
                        // A line of the step's length changed since in any unit is not as
                        // the step left it either.
                        if (line && ListedLineHash(line, now) != step.hashes[k])
                            line = nullptr;
                        if (!line) {
                            strayLine = true;
                            lineStatus = status;
                            return;
                        }
                        RebuildOldLine(step, int64_t(k), old, line, whole);
                        text = whole.data();
                    }
                    if (n > 0) {
                        char16_t* copy = list.CopyText(text, n);
                        made.push_back(copy);
                        replace.SetText(copy, n);
                    }
                    tail.push_back(replace);
                }
                old += own;
            }
        }
        list.m_aRecords.reserve(from + tail.size());
    };
    const bool built = ov::CallCatchNoMemory(build);
    if (built && !strayLine && read) {
        // Every line read can be trusted (a file read in place is as it was).
        int32_t status = 0;
        std::u16string none;
        if (!read->Read(ListedLinesReadsDone, 0, none, status)) {
            strayLine = true;
            lineStatus = status < 0 ? status : static_cast<int32_t>(0x80004005u);
        }
    }
    if (strayLine) {
        for (char16_t* text : made)
            list.FreeText(text);
        if (readStatus)
            *readStatus = lineStatus;
        return lineStatus < 0 ? EListedLayout::Unreadable : EListedLayout::Damaged;
    }
    const uint64_t size = from + tail.size(), stepRecords = size - groupStart;
    if (!built || size >= limit || otherSize + stepRecords >= limit) {
        for (char16_t* text : made)
            list.FreeText(text);
        return built ? EListedLayout::OverLimit : EListedLayout::NoMemory;
    }
    // Nothing below allocates: the records' room is reserved.
    for (size_t i = from; i < list.Size(); ++i)
        if (IsListedLinesRecord(list[i]))
            list.FreeText(list[i].string);
    list.NoteCut(from);
    list.m_aRecords.resize(from);
    list.m_aRecords.insert(list.m_aRecords.end(), tail.begin(), tail.end());
    return EListedLayout::Done;
}

std::vector<std::u16string_view> ListedLinesChangedTexts(const CHistoryRecord& record, size_t max)
{
    std::vector<std::u16string_view> out;
    CListedLinesStep step;
    if (!ReadListedLines(record, step))
        return out;
    const int32_t* lengths = step.spans ? step.spanLengths : step.oldLengths;
    if (step.spans) {
        if (const int64_t only = ListedLinesOnlyChanged(step.newLengths, step.count); only >= 0) {
            if (max > 0)
                out.emplace_back(step.shown,
                                 size_t(std::min<int64_t>(step.oldLengths[only], ListedLinesShownUnits)));
            return out;
        }
    }
    int64_t end = 0;
    for (int64_t k = 0; k < step.count; ++k)
        end += lengths[k];
    for (int64_t k = step.count; k-- > 0 && out.size() < max;) {
        end -= lengths[k];
        if (step.newLengths[k] != ListedLineUnchanged)
            out.emplace_back(step.text + end, size_t(lengths[k]));
    }
    return out;
}
