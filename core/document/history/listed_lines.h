#pragma once
// The listed-lines record: one undo record holding the old text of many lines far apart
// (a conversion of selections on lines of their own), their line numbers and change marks,
// in place of one revision run a block of consecutive lines and one in-line replacement a
// changed line. Before its step is replayed the record is laid out into exactly those
// records again, so that the replay, its redo and what the undo list shows are the ones
// of the records it stands for.

#include "core/document/history/history_list.h"
#include "core/document/history/listed_lines_keep.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace HistoryFlag {
/// Operation 4: the record's text holds listed lines' old text, numbers and marks
/// (core/document/history/listed_lines.h); laid out again before its step is replayed.
constexpr uint32_t ListedLines = 0x80;
}  // namespace HistoryFlag

/// The record's text: the lines ascending, each line's old text (oldLengths units each, one
/// after another), its length after the step (-2: unchanged, no replacement record), its
/// change mark before the step, the document's revision counter and modified flag when the
/// step began and when it was recorded.
struct CListedLinesStep {
    const int64_t* lines = nullptr;
    const int32_t* oldLengths = nullptr;
    const int32_t* newLengths = nullptr;
    const uint64_t* marks = nullptr;  ///< bit k % 64 of word k / 64: line k was marked changed
    const char16_t* text = nullptr;
    int64_t count = 0;
    uint32_t revision = 0;
    bool modifiedAtBegin = false;
    bool modifiedAtRecord = false;
};

/// True for a listed-lines record.
inline bool IsListedLinesRecord(const CHistoryRecord& record)
{
    return record.Op() == HistoryOp::Nothing && (record.flag & HistoryFlag::ListedLines) != 0;
}

/// The units the record's text takes for count lines of textUnits units of old text.
int64_t ListedLinesUnits(int64_t count, int64_t textUnits);
/// Where in the record's text the old text of count lines starts.
int64_t ListedLinesTextOffset(int64_t count);
/// Writes the record's text into buffer (ListedLinesUnits units and a NUL after them); a
/// part already at its place in buffer (as ListedLinesPlaceParts gives them) is not copied.
void WriteListedLines(char16_t* buffer, const CListedLinesStep& step);
/// Points keep's out parts at their places in the text of a record of count lines being
/// written in buffer (16-byte aligned, as the undo list's heap gives it).
void ListedLinesPlaceParts(char16_t* buffer, int64_t count, CListedLinesKeep& keep);
/// Reads a record's text; false when it is not one WriteListedLines wrote.
bool ReadListedLines(const CHistoryRecord& record, CListedLinesStep& step);

/// How laying a step out went: every way but Done leaves the list as it was.
enum class EListedLayout {
    Done,
    NoMemory,  ///< no room for the laid-out records
    Damaged,   ///< a listed-lines record's text is not one WriteListedLines wrote
    OverLimit  ///< the laid-out step would pass the record limit (in its list or replayed into the other)
};

/// Lays every listed-lines record of the list's newest step out into the records it stands
/// for, in its place. The list after it, and otherSize plus the step's records, stay below
/// limit.
EListedLayout ExpandListedLinesStep(CHistoryList& list, uint64_t limit, uint64_t otherSize);

/// For the list shown to the user: the old text of the changed lines, bottom-most first,
/// at most max of them (the records the step stands for, newest first).
std::vector<std::u16string_view> ListedLinesChangedTexts(const CHistoryRecord& record, size_t max);
