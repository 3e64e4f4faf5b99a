#pragma once
// The outline builder: one walk over a document's lines that yields the outline items
// (heading lines) and the outline level of every line, in time-limited steps.

#include "core/document/str_line.h"
#include "core/runtime/platform/status.h"

#include <cstdint>
#include <vector>

class CDocCore;
struct CRegex;

namespace ov {

/// What the outline builder asks its caller. Called on the builder's thread.
class IOutlineHooks {
public:
    /// Whether the whole line (NUL-terminated text) is a comment.
    virtual bool IsCommentLine(int64_t line, const char16_t* text) = 0;
    /// Whether the time slice is used up.
    virtual bool IsTimeUp() = 0;
    /// Writes into buf the NUL-terminated text that replace makes of regex's last match,
    /// growing buf as needed; false when no text could be made.
    virtual bool ReplaceMatch(CLineBuf& buf, CRegex& regex, const char16_t* replace) = 0;

protected:
    ~IOutlineHooks() = default;
};

/// One outline item: heading line, level (1 or more) and title (at most 259 units).
struct COutlineItem {
    static constexpr int TitleUnits = 259;
    /// The title starts empty; the units after its NUL are left as they are (items are
    /// appended by the million, and only the title's own units are ever written).
    COutlineItem() { m_szText[0] = 0; }
    int64_t m_nLine = 0;
    int32_t m_nLevel = 0;
    char16_t m_szText[TitleUnits + 1];
    /// Drops leading spaces and tabs, then turns the remaining tabs into spaces, in place
    /// (a text of blanks only becomes empty). The same buffer.
    static char16_t* TrimLine(char16_t* text);
};

/// What a build relies on staying the same between its steps: edits raise the layout
/// generation, insertions and removals change the line count, saves and edits raise the
/// modification count.
struct CDocChangeStamp {
    uint64_t m_nGeneration = 0;
    int64_t m_nLines = -1;
    uint64_t m_nModifyCount = 0;
    bool operator==(const CDocChangeStamp&) const = default;
};
CDocChangeStamp DocChangeStamp(const CDocCore& doc);

/// Status values of `COutlineBuilder::Run`.
constexpr uint32_t OutlinePending = 0x20000010u;
constexpr uint32_t OutlineFailed = 0x80004005u;
constexpr uint32_t OutlineStale = 0x80004004u;
/// A line longer than the engine's window for a rule's expression without a bound on its
/// matches (the value of `ov::E_REGEX_LINE_TOO_LONG`). No caller puts this status into
/// words yet: nothing outside the builder's tests runs it.
constexpr uint32_t OutlineLineTooLong = uint32_t(ov::E_TOO_LONG);

/// The outline builder. The caller resets it before each build (`Reset`), fills
/// `m_apRegex` (one slot per entry of the outline list, owned by the caller) and calls
/// `Run` until it no longer returns `OutlinePending`. Runs on the caller's thread without
/// a lock; the document must not change during a call.
class COutlineBuilder {
public:
    int64_t m_nCurLine = 0;
    int64_t m_nLastItemLine = -1;
    int64_t m_nBlankStart = -1;
    int32_t m_nPrevLevel = 0;
    bool m_bPrevComment = false;
    bool m_bLevelChanged = false;
    std::vector<COutlineItem> m_aItems;
    std::vector<CRegex*> m_apRegex;
    /// The document's change stamp noted by `Reset` (unset: never checked).
    CDocChangeStamp m_stamp;
    bool m_bStampSet = false;

    /// Starts a new build of doc: the carried state back to its start, the items emptied,
    /// the document's change stamp noted. The expression slots are left to the caller.
    void Reset(const CDocCore& doc);

    /// Processes lines from `m_nCurLine` up to stopLine (exclusive): 0 when it got there,
    /// `OutlinePending` when the time slice ran out (call again), `OutlineFailed` when a
    /// line's text is not in memory (or Custom Begin/End lacks its two entries),
    /// `OutlineLineTooLong` before a line a rule's expression cannot search, and
    /// `OutlineStale` without touching any line when the document changed since `Reset`.
    uint32_t Run(CDocCore& doc, IOutlineHooks& hooks, bool items, bool guides, int64_t stopLine, bool noTimeLimit);
};

}  // namespace ov
