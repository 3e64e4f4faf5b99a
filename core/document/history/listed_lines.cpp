// The listed-lines record: its text's layout, and the records it stands for laid out
// again before its step is replayed.

#include "core/document/history/listed_lines.h"

#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>

namespace {

/// Units of the head: the line count (4), the revision counter (2), the modified flags (2).
constexpr int64_t HeadUnits = 8;
constexpr uint32_t ModifiedAtBeginBit = 1, ModifiedAtRecordBit = 2, SpansBit = 4;

int64_t MarkWords(int64_t count) { return (count + 63) / 64; }

/// Units a line takes before the old text: its number (4), both lengths (2 each), with
/// spans its span's start and length (2 each) and its new text's hash (4).
int64_t LineUnits(bool spans) { return spans ? 16 : 8; }

/// Units before the old text: the head, the lines' parts, the marks.
int64_t TextOffset(int64_t count, bool spans)
{
    return HeadUnits + count * LineUnits(spans) + MarkWords(count) * 4;
}

/// The revision run records of one block of consecutive listed lines [k, e), as the walk
/// over the lines' marks when the step began wrote them.
void AddRuns(const CListedLinesStep& step, size_t k, size_t e, uint32_t flag, std::vector<CHistoryRecord>& out)
{
    const auto value = [&](size_t i) {
        return ((step.marks[i / 64] >> (i % 64)) & 1) != 0 ? RevisionModified : step.revision;
    };
    int64_t runStart = step.lines[k];
    uint32_t runValue = value(k);
    const auto add = [&](int64_t end) {
        out.push_back(CHistoryRecord{nullptr, runStart, end, 0, 0, runValue, 0, flag | HistoryOp::RevisionRun});
        flag |= HistoryFlag::Continue;
    };
    for (size_t i = k + 1; i < e; ++i) {
        if (value(i) == runValue)
            continue;
        add(step.lines[i]);
        runStart = step.lines[i];
        runValue = value(i);
    }
    add(step.lines[e - 1] + 1);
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

int64_t ListedLinesUnits(int64_t count, int64_t textUnits, bool spans)
{
    return TextOffset(count, spans) + textUnits + (spans ? ListedLinesShownUnits : 0);
}

int64_t ListedLinesTextOffset(int64_t count, bool spans) { return TextOffset(count, spans); }

void WriteListedLines(char16_t* buffer, const CListedLinesStep& step)
{
    const int64_t count = step.count;
    char16_t* p = buffer;
    const uint32_t flags = (step.modifiedAtBegin ? ModifiedAtBeginBit : 0) |
                           (step.modifiedAtRecord ? ModifiedAtRecordBit : 0) | (step.spans ? SpansBit : 0);
    std::memcpy(p, &count, 8);
    std::memcpy(p + 4, &step.revision, 4);
    std::memcpy(p + 6, &flags, 4);
    p += HeadUnits;
    // Each part is copied unless it already lies at its place.
    const auto put = [&](const void* part, size_t bytes) {
        if (part != static_cast<const void*>(p))
            std::memcpy(p, part, bytes);
        p += bytes / 2;
    };
    put(step.lines, size_t(count) * 8);
    put(step.oldLengths, size_t(count) * 4);
    put(step.newLengths, size_t(count) * 4);
    if (step.spans) {
        put(step.starts, size_t(count) * 4);
        put(step.spanLengths, size_t(count) * 4);
        put(step.hashes, size_t(count) * 8);
    }
    put(step.marks, size_t(MarkWords(count)) * 8);
    const int32_t* lengths = step.spans ? step.spanLengths : step.oldLengths;
    int64_t units = 0;
    for (int64_t k = 0; k < count; ++k)
        units += lengths[k];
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

void ListedLinesPlaceParts(char16_t* buffer, int64_t count, CListedLinesKeep& keep, bool spans, int64_t textUnits)
{
    char16_t* p = buffer + HeadUnits;
    keep.count = count;
    keep.outLines = reinterpret_cast<int64_t*>(p);
    p += count * 4;
    keep.outOldLengths = reinterpret_cast<int32_t*>(p);
    p += count * 2;
    keep.newLengths = reinterpret_cast<int32_t*>(p);
    p += count * 2;
    keep.outStarts = keep.outSpanLengths = nullptr;
    keep.outHashes = nullptr;
    keep.shown = nullptr;
    if (spans) {
        keep.outStarts = reinterpret_cast<int32_t*>(p);
        p += count * 2;
        keep.outSpanLengths = reinterpret_cast<int32_t*>(p);
        p += count * 2;
        keep.outHashes = reinterpret_cast<uint64_t*>(p);
        p += count * 4;
    }
    keep.marks = reinterpret_cast<uint64_t*>(p);
    keep.text = buffer + TextOffset(count, spans);
    if (spans)
        keep.shown = keep.text + textUnits;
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
    const bool spans = (flags & SpansBit) != 0;
    if (count <= 0 || count > (units - HeadUnits) / LineUnits(spans))
        return false;
    const int64_t offset = TextOffset(count, spans);
    if (offset > units)
        return false;
    step.count = count;
    step.spans = spans;
    std::memcpy(&step.revision, p + 4, 4);
    step.modifiedAtBegin = (flags & ModifiedAtBeginBit) != 0;
    step.modifiedAtRecord = (flags & ModifiedAtRecordBit) != 0;
    p += HeadUnits;
    step.lines = reinterpret_cast<const int64_t*>(p);
    p += count * 4;
    step.oldLengths = reinterpret_cast<const int32_t*>(p);
    p += count * 2;
    step.newLengths = reinterpret_cast<const int32_t*>(p);
    p += count * 2;
    step.starts = step.spanLengths = nullptr;
    step.hashes = nullptr;
    if (spans) {
        step.starts = reinterpret_cast<const int32_t*>(p);
        p += count * 2;
        step.spanLengths = reinterpret_cast<const int32_t*>(p);
        p += count * 2;
        step.hashes = reinterpret_cast<const uint64_t*>(p);
        p += count * 4;
    }
    step.marks = reinterpret_cast<const uint64_t*>(p);
    step.text = record.string + offset;
    // The lines ascending inside the record's span, each old length at least 0 and each new
    // one -2 (unchanged) or at least 0; a span inside its old line, and its new span (the
    // same units around it) inside the new line.
    if (step.lines[0] != record.topY || step.lines[count - 1] != record.bottomY)
        return false;
    int64_t text = 0;
    for (int64_t k = 0; k < count; ++k) {
        const int32_t n = step.oldLengths[k], now = step.newLengths[k];
        if (n < 0 || (now < 0 && now != ListedLineUnchanged) || (k > 0 && step.lines[k] <= step.lines[k - 1]))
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
        if (offset + text > units)
            return false;
    }
    const int64_t shown = spans ? ListedLinesShownUnits : 0;
    step.shown = spans ? step.text + text : nullptr;
    return offset + text + shown == units;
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
                while (e < count && step.lines[e] == step.lines[e - 1] + 1)
                    ++e;
                AddRuns(step, k, e, flag, tail);
                flag |= HistoryFlag::Continue;
                k = e;
            }
            // One in-line replacement a changed line, its old text in the list's heap.
            const uint32_t replaceFlag = HistoryOp::ReplaceText | HistoryFlag::Continue |
                                         (modified ? HistoryFlag::ModifiedBefore : 0);
            const char16_t* old = step.text;
            for (size_t k = 0; k < count; ++k) {
                const int32_t n = step.oldLengths[k];
                const int32_t now = step.newLengths[k];
                const int32_t own = step.spans ? step.spanLengths[k] : n;
                if (now != ListedLineUnchanged) {
                    CHistoryRecord replace{nullptr, step.lines[k], step.lines[k], 0, uint32_t(now), RevisionModified,
                                           0, replaceFlag};
                    const char16_t* text = old;
                    if (step.spans && n > 0) {
                        // The whole old line: the line now with its new span replaced by the old.
                        int32_t status = 0;
                        const char16_t* line = read->Read(step.lines[k], now, scratch, status);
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
