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
#include <string>
#include <string_view>
#include <vector>

namespace HistoryFlag {
/// Operation 4: the record's text holds listed lines' old text, numbers and marks
/// (core/document/history/listed_lines.h); laid out again before its step is replayed.
constexpr uint32_t ListedLines = 0x80;
}  // namespace HistoryFlag

/// The record's text: the lines ascending, each line's old length and its length after the
/// step (-2: unchanged, no replacement record), its change mark before the step, the
/// document's revision counter and modified flag when the step began and when it was
/// recorded, and the old text: of each whole line (oldLengths units each, one after
/// another), or, in a record of spans, of each line's changed span only (spanLengths units
/// from starts within the line: the step changed nothing else of it, so the whole old line
/// is the line after the step with its new span replaced by the old one), followed by the
/// start of the whole old line of a step that changed one line alone (what the undo list
/// shows of it; ShownUnits units).
/// The lines are kept as the first line and each line's distance from the line before it
/// in 32 bits (lineSteps, the first 0) when the last listed line lies fewer than 2^32 lines
/// below the first (ListedLinesWide false), else as whole 64-bit numbers (lines).
struct CListedLinesStep {
    /// Wide: the lines in place. Narrow, writing: the lines the steps are made of when
    /// lineSteps is null.
    const int64_t* lines = nullptr;
    /// Narrow: each line's distance from the line before it (item 0: 0).
    const uint32_t* lineSteps = nullptr;
    /// Narrow: the first line.
    int64_t firstLine = 0;
    bool wideLines = false;
    const int32_t* oldLengths = nullptr;
    const int32_t* newLengths = nullptr;
    const int32_t* starts = nullptr;       ///< spans only
    const int32_t* spanLengths = nullptr;  ///< spans only
    /// Spans only: ListedLineHash of each changed line's text after the step (an unchanged
    /// line's entry is not read).
    const uint64_t* hashes = nullptr;
    const uint64_t* marks = nullptr;  ///< bit k % 64 of word k / 64: line k was marked changed
    const char16_t* text = nullptr;
    /// Spans only: the first min(oldLength, ShownUnits) units of the whole old line of the
    /// only changed line (zeros when more or fewer than one line changed).
    const char16_t* shown = nullptr;
    int64_t count = 0;
    bool spans = false;
    uint32_t revision = 0;
    bool modifiedAtBegin = false;
    bool modifiedAtRecord = false;
};

/// Whether a record of listed lines from first to last keeps whole 64-bit line numbers: the
/// last lies 2^32 lines or more below the first, so a distance between two of them may not
/// fit in 32 bits.
inline bool ListedLinesWide(int64_t first, int64_t last)
{
    return last - first > int64_t(UINT32_MAX);
}

/// The line numbers of a step ReadListedLines read (or one being written), into out.
void ListedLineNumbers(const CListedLinesStep& step, std::vector<int64_t>& out);

/// True for a listed-lines record.
inline bool IsListedLinesRecord(const CHistoryRecord& record)
{
    return record.Op() == HistoryOp::Nothing && (record.flag & HistoryFlag::ListedLines) != 0;
}

/// Units of the whole old line a record of spans keeps for the undo list (which shows at most
/// 63 units of a text and the start of a longer one).
inline constexpr int64_t ListedLinesShownUnits = 64;

/// The units the record's text takes for count lines of textUnits units of old text (whole
/// lines, or spans and the shown line's start), the lines narrow or wide (ListedLinesWide).
int64_t ListedLinesUnits(int64_t count, int64_t textUnits, bool spans = false, bool wideLines = false);
/// The item of the only line a step changed (-1: none or more than one changed).
int64_t ListedLinesOnlyChanged(const int32_t* newLengths, int64_t count);
/// Where in the record's text the old text of count lines starts.
int64_t ListedLinesTextOffset(int64_t count, bool spans = false, bool wideLines = false);
/// Writes the record's text into buffer (ListedLinesUnits units and a NUL after them); a
/// part already at its place in buffer (as ListedLinesPlaceParts gives them) is not copied.
void WriteListedLines(char16_t* buffer, const CListedLinesStep& step);
/// Points keep's out parts at their places in the text of a record of count lines being
/// written in buffer (16-byte aligned, as the undo list's heap gives it): the lines' steps
/// (narrow) or numbers (wide), lengths, marks and texts; with spans, also the spans' parts
/// and the shown line's room (textUnits: the spans' units).
void ListedLinesPlaceParts(char16_t* buffer, int64_t count, CListedLinesKeep& keep, bool spans = false,
                           int64_t textUnits = 0, bool wideLines = false);
/// Reads a record's text; false when it is not one WriteListedLines wrote.
bool ReadListedLines(const CHistoryRecord& record, CListedLinesStep& step);

/// How laying a step out went: every way but Done leaves the list as it was.
enum class EListedLayout {
    Done,
    NoMemory,  ///< no room for the laid-out records
    Damaged,   ///< a listed-lines record's text is not one WriteListedLines wrote, or a line of a
               ///< record of spans is not as the step left it
    OverLimit, ///< the laid-out step would pass the record limit (in its list or replayed into the other)
    Unreadable ///< a line of a record of spans could not be read (the reader's status)
};

/// Reads the document's line y as it is now for a record of spans: its text of exactly
/// length units (in scratch, or text that stays while nothing changes the document). Null
/// with status set when the line cannot be read, is gone or is of another length (status
/// 0: not as the step left it). Called once more with y ListedLinesReadsDone after the last
/// line, before anything is laid out: null there (with a status) fails the whole layout.
inline constexpr int64_t ListedLinesReadsDone = -1;
class IListedLineReader {
public:
    virtual const char16_t* Read(int64_t y, int32_t length, std::u16string& scratch, int32_t& status) = 0;

protected:
    ~IListedLineReader() = default;
};

/// Lays every listed-lines record of the list's newest step out into the records it stands
/// for, in its place. The list after it, and otherSize plus the step's records, stay below
/// limit. A record of spans rebuilds each changed line's whole old text from the line as
/// the document holds it now (the newest step is the one the document's lines come from),
/// read through read; a line that cannot be read leaves the list as it was (Unreadable,
/// with its status in readStatus).
EListedLayout ExpandListedLinesStep(CHistoryList& list, uint64_t limit, uint64_t otherSize,
                                    IListedLineReader* read = nullptr, int32_t* readStatus = nullptr);

/// For the list shown to the user: the old text of the changed lines, bottom-most first,
/// at most max of them (the records the step stands for, newest first). A record of spans
/// gives the start of the whole old line (ListedLinesShownUnits units at most) when one
/// line changed, else each changed line's old span.
std::vector<std::u16string_view> ListedLinesChangedTexts(const CHistoryRecord& record, size_t max);
