#pragma once
// Line records (CStrLine full, CStrLineSm small), the text block they point to, and the
// per-line operations of the line store: queries, loading, text access and one-line edits.

#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/memory/buf.h"
#include "core/runtime/platform/status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CDocCore;
class CThreadBuf;
class CMyHeap2Base;
struct IMLangConvertCharset;
struct CPointU;
struct CSV;
class CFullHalfCore;
class CNumRange;
template <class T>
struct CStrPtrT;

/// A line's text block in an arena heap: length, character flags, one spare byte, then
/// the text and a 0 unit. A block of n units takes 2n + 8 bytes, so blocks are only 2-byte
/// aligned (the struct says so).
struct __attribute__((packed, aligned(2))) StrStruct {
    int32_t m_nLen;
    uint8_t m_byCharFlags;
    uint8_t m_bySpare;
    char16_t m_szText[1];
    char16_t* Text() { return m_szText; }
    const char16_t* Text() const { return m_szText; }
};
static_assert(offsetof(StrStruct, m_szText) == 6);

/// Bytes of arena taken by a block of n units.
constexpr int64_t StrStructBytes(int64_t n)
{
    return 2 * n + 8;
}

/// The shared block of every empty line (length 0, flags 5); never written or freed.
extern StrStruct EmptyStrStruct;
/// The shared empty string, the mark of a missing allocation; never freed.
extern const char16_t NULL_STR[1];

/// Bits of `m_wFlags`.
namespace LineFlag {
constexpr uint16_t PosHigh = 0x0FFF;
/// The stored position is an offset in a worker's staging buffer until it is flushed.
constexpr uint16_t Staged = 0x1000;
constexpr uint16_t LayoutMark = 0x2000;
constexpr uint16_t Held = 0x4000;
constexpr uint16_t Changed = 0x8000;
}  // namespace LineFlag

/// The stored place of a line of the temporary line file whose bytes went nowhere (their
/// staging buffer could be written neither to the file nor into a block of memory): past
/// any end the file reaches, so a read of it fails (the line is told unreadable in words)
/// and a later store appends the line's new text instead of writing over this place.
constexpr uint64_t UnreadableStoredPos = (uint64_t(1) << 44) - 1;

/// Bits of `m_byFlags`.
constexpr uint8_t LINE_END_MASK = 0x03;
constexpr uint8_t LINE_IN_SOURCE = 0x04;
constexpr uint8_t LINE_HIDDEN = 0x08;
constexpr uint8_t LINE_BOOKMARK = 0x10;
constexpr uint8_t LINE_FIND_MARK = 0x40;
constexpr uint8_t LINE_CHANGED_BEFORE = 0x80;

/// Line-end kinds.
constexpr uint8_t LineEndCrLf = 0, LineEndCr = 1, LineEndLf = 2, LineEndNone = 3;
/// Units of each line-end kind.
constexpr int LineEndUnits[4] = {2, 1, 1, 0};

/// Text handed out by the readers: a pointer and a length in UTF-16 units.
template <class T>
struct CStrPtrT {
    const T* m_p = nullptr;
    int32_t m_nLen = 0;
};
using CLineBuf = CBuf<char16_t, int, false, false>;

/// The small record: the full record without its wrap word.
struct CStrLineSm {
    StrStruct* m_pText;
    uint32_t m_dwPosLow;
    uint32_t m_cbStored;
    uint32_t m_dwViewLineLow;
    uint16_t m_wFlags;
    uint8_t m_byViewLineHigh;
    uint8_t m_byFlags;
};

/// The full record. The operations below work on both kinds: a small record is reached
/// through this type and its wrap word is never touched (the document says which kind).
struct CStrLine {
    StrStruct* m_pText;
    uint32_t m_dwPosLow;
    uint32_t m_cbStored;
    uint32_t m_dwViewLineLow;
    uint16_t m_wFlags;
    uint8_t m_byViewLineHigh;
    uint8_t m_byFlags;
    uint64_t m_qwWrap;

    // Stored place and state.
    uint64_t GetStoredPos() const { return uint64_t(m_dwPosLow) | (uint64_t(m_wFlags & LineFlag::PosHigh) << 32); }
    /// Sets the 44-bit stored position; the upper four flag bits stay.
    void SetStoredPos(uint64_t pos)
    {
        m_dwPosLow = uint32_t(pos);
        m_wFlags = uint16_t((m_wFlags & ~LineFlag::PosHigh) | ((pos >> 32) & LineFlag::PosHigh));
    }
    bool InMemory() const { return m_pText != nullptr; }
    bool IsHeld() const { return (m_wFlags & LineFlag::Held) != 0; }
    bool InSourceFile() const { return (m_byFlags & LINE_IN_SOURCE) != 0; }
    uint8_t GetLineEnd() const { return m_byFlags & LINE_END_MASK; }
    void SetLineEnd(uint8_t kind) { m_byFlags = uint8_t((m_byFlags & ~LINE_END_MASK) | (kind & LINE_END_MASK)); }
    int32_t GetLength() const { return m_pText ? m_pText->m_nLen : 0; }
    /// Whether the line has no text: a held text of no units, or no stored bytes (in any
    /// code page; the length from stored bytes rounds a one-byte line down to nothing).
    bool HasNoText() const { return m_pText ? m_pText->m_nLen == 0 : m_cbStored == 0; }
    /// Units of a record without loading it: the loaded length, else by its stored bytes
    /// (code page 65540 three per source byte, otherwise half the stored bytes).
    static int32_t GetLength(const CStrLine* rec, const CDocCore* doc);
    /// Code points of a line of a wide-encoding document (65537, 65538, 65540) that is not
    /// loaded; -1 when its bytes cannot be read.
    static int64_t GetUtf32LengthW(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx);
    /// Code points of a line of a multi-byte document read in place, from the source view
    /// (Mapped) or through the read context (A); -1 when its bytes cannot be read.
    static int64_t GetUtf32LengthMapped(const CStrLine* rec, CDocCore* doc);
    static int64_t GetUtf32LengthA(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx);
    const char16_t* GetText() const { return m_pText ? m_pText->Text() : nullptr; }
    uint64_t GetViewLine() const { return uint64_t(m_dwViewLineLow) | (uint64_t(m_byViewLineHigh) << 32); }
    void SetViewLine(uint64_t v)
    {
        m_dwViewLineLow = uint32_t(v);
        m_byViewLineHigh = uint8_t(v >> 32);
    }
    /// Marks the text replaced in memory (held, not in the source file, nothing stored,
    /// character flags unknown, layout mark clear, changed); clears the document's
    /// file-order mark.
    void MarkEdited(CDocCore* doc);
    /// Sets a block's length and clears its character flags and the layout mark.
    void SetBlockLength(int32_t n);

    // Queries of a line in memory.
    std::u16string GetStringWithCrLf(bool noLineEnd) const;
    int32_t GetIndentLogicalLen() const;
    bool IsSpace(int32_t n) const;
    int32_t GetIndentStringLen(int32_t pos) const;
    std::u16string GetIndentString(int32_t pos) const;
    bool SpaceOnly() const;
    uint32_t WatchChar(int32_t pos) const;
    bool TabToSpace(CDocCore* doc);
    bool SpaceToTab(CDocCore* doc);
    /// The readers below read the state the line starts in; line is the record's number
    /// (UnknownLine: every due line of the document is walked first).
    char16_t GetLastChar(const CDocCore* doc, int64_t line) const;
    bool IsSpaceLine(const CDocCore* doc, int64_t line) const;
    /// A new array (free with delete[]) of the comment states of [first, end) plus a 0.
    uint8_t* GetAttrArray(const CDocCore* doc, int32_t first, int32_t end, int64_t line) const;
    int32_t GetMarginLength(const CDocCore* doc, int64_t line, const char16_t* text, int32_t count) const;
    int FindFormFeed(CDocCore* doc) const;
    const char16_t* GetPreviewString(CDocCore* doc, CLineBuf& buf, int64_t line, int32_t& len) const;
    void ThreadSafeBookmarkSet(CDocCore* doc);
    void AssertCharFlagsChecked() const {}
    /// The record's number is not known to the caller.
    static constexpr int64_t UnknownLine = -1;
    /// The state the line starts in, settling first the due states (`CDocCore::m_nStatesDueFrom`)
    /// up to line, the record's number (UnknownLine: all of them, to the document's end).
    uint8_t SettledCommentState(const CDocCore* doc, int64_t line) const;
    /// The state stored in the record, as it is (the read thread's own lines: none is due).
    uint8_t StoredCommentState() const { return uint8_t(m_qwWrap >> 48); }
    /// The settled state of a record whose number the reader does not know.
    uint8_t GetCommentState(const CDocCore* doc) const { return SettledCommentState(doc, UnknownLine); }
    /// The comment-state scan of the line: state in, the state at its end out.
    void ReCalcComment(CDocCore* doc, uint8_t& state);

    // Loading and text access.
    ov::HRESULT Load(CDocCore* doc);
    ov::HRESULT LoadSub(CDocCore* doc, const char* bytes, uint32_t n);
    bool MapSourceBytes(CDocCore* doc, int64_t line, uint32_t n, const char*& bytes);
    int32_t GetLengthLocked(CDocCore* doc, bool convert);
    /// The length of the stored bytes, under the lines' lock; unread is set when the bytes
    /// could not be had (the file changed under them).
    int32_t StoredLengthLocked(CDocCore* doc, bool convert, bool& unread) const;
    void GetStrPtrBuf(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf) const;
    void GetStrPtrBufLimit(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, uint32_t cbLimit) const;
    void GetTextPtrCtx(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const;
    /// The worker's reader of a byte-encoding document: text in memory or in the temporary
    /// line file as stored, source bytes decoded into buf, all through ctx.
    void GetStrPtrBufCtx(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const;
    /// The mapped-view forms of the readers: a line whose bytes lie in the source file's
    /// current view (`CMyFile::m_pViewData`) is taken from it (UTF-16 LE in place, other
    /// encodings decoded into buf); every other line as the general form gives it.
    void GetTextPtrCtx2(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const;
    void GetTextPtrCodePage2(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const;
    void GetStrPtrBufCtx2(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const;
    /// The single-threaded reader of a byte-encoding document under a mapped view: source
    /// bytes in the current view decoded into buf without a context; every other line (in
    /// memory, in the temporary line file, source bytes outside the view) as GetStrPtrBuf
    /// gives it, so a line is never taken for empty because it lies outside the view.
    void GetStrPtrBufView(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf) const;
    /// GetTextPtrCtx with a result, for documents of code page 65537, 65538 or 65540 only:
    /// true when out holds the text (or was left alone for a line of no stored bytes), false
    /// when the line could not be read (out.m_p null). Any other code page is a caller's
    /// fault: it asserts in debug builds and gives false with an empty out, never bytes
    /// read as UTF-16. Thread-safe with a context of the calling thread (or null).
    bool GetTextPtrCtx3(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const;
    std::u16string GetCString(CDocCore* doc) const;
    /// The spellable word at character pos of the line: letters up to U+04FF joined by
    /// single apostrophes or hyphens; true with [start, end) when one was found.
    bool GetSpellableWord(CDocCore* doc, int32_t pos, int32_t& start, int32_t& end) const;
    void GetMidString(CDocCore* doc, int32_t first, int32_t end, char16_t* dst, int32_t capacity, CLineBuf& buf) const;

    // The temporary line file.
    /// True when the text in memory is the line's only copy and must be written before
    /// its pointer may go (held, or an edited text without a stored copy).
    bool NeedsStoring() const;
    /// Writes that text into the temporary line file (appended, or over a stored copy that
    /// is long enough) and clears bit 14; the pointer stays. False (critical error 11
    /// reported) when the file refused it: the record is unchanged.
    bool StoreHeldText(CDocCore* doc);
    bool WriteTemp(CDocCore* doc, const char16_t* text, int64_t n, bool replaceNul, CLineBuf* buf);
    /// Hands the line's text to the temporary-file store and lets its memory go; with no
    /// memory for the store's block the line stays held in memory. Never raises.
    void FlushToTemp(CDocCore* doc);
    ov::HRESULT StoreTextInLineFile(CDocCore* doc, const char16_t* text, int32_t n, CThreadBuf& staging);

    // Line-store steps of the readers (read/line_store_steps.cpp). text holds n units in
    // the file's byte order; counter is the running view line counter and comment the
    // running comment state (both ignored by StoreLineW and StoreLineWSwap). 0, or
    // 0x8007000E when heap 0 cannot supply the block (the record keeps its line end).
    ov::HRESULT StoreLineW(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter, uint8_t kind,
                           uint8_t* comment);
    ov::HRESULT StoreLineWSwap(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter, uint8_t kind,
                               uint8_t* comment);
    ov::HRESULT StoreLineWRow(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter, uint8_t kind,
                              uint8_t* comment);
    ov::HRESULT StoreLineWRowKeepNul(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter, uint8_t kind,
                                     uint8_t* comment);
    ov::HRESULT StoreLineWSwapRow(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter, uint8_t kind,
                                  uint8_t* comment);
    ov::HRESULT StoreLineWSwapRowKeepNul(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter,
                                         uint8_t kind, uint8_t* comment);
    /// Appends n big-endian units to the temporary line file in host order (NUL units as
    /// spaces with replaceNul, through buf) and records position and byte length. False
    /// (record unchanged) without buf when it is needed, or when the store refused.
    bool WriteTempSwap(CDocCore* doc, const char16_t* text, int64_t n, bool replaceNul, CLineBuf* buf);
    /// Byte steps: n bytes converted through table (single-byte code pages) or the code
    /// page's converter into heap (heap 0 when null). The Validate forms and
    /// StoreSingleByteText note the first unconvertible character in *invalidPos while it
    /// is negative. 0, 0x8007000E without memory, or a failed conversion's status.
    ov::HRESULT StoreSingleByteText(CDocCore* doc, const char* bytes, int32_t n, uint32_t codePage, bool replaceNul,
                                    int32_t* invalidPos, CMyHeap2Base* heap, const char16_t* table);
    ov::HRESULT StoreWideTextValidate(CDocCore* doc, const char* bytes, int32_t n, uint32_t codePage,
                                      bool replaceNul, int32_t* invalidPos, CMyHeap2Base* heap);
    ov::HRESULT StoreWideText(CDocCore* doc, const char* bytes, int32_t n, uint32_t codePage, bool replaceNul,
                              int32_t* invalidPos, CMyHeap2Base* heap);
    /// The comment state byte of a full record.
    void SetCommentState(uint8_t state) { m_qwWrap = (m_qwWrap & ~(uint64_t(0xFF) << 48)) | (uint64_t(state) << 48); }

    // One-line edits.
    bool InsertChar(CDocCore* doc, uint32_t ch, int32_t& pos, int64_t line);
    ov::HRESULT TryInsertString(CDocCore* doc, const char16_t* text, int32_t n, int32_t& pos, int64_t line,
                                bool* rowsChanged);
    ov::HRESULT TryInsert(CDocCore* doc, int32_t pos, const char16_t* text, int32_t n);
    ov::HRESULT Replace(CDocCore* doc, int32_t first, int32_t end, const char16_t* text, int32_t n);
    ov::HRESULT Replace2A(CDocCore* doc, int32_t first, int32_t end, const char16_t* text1, int32_t n1,
                          const char16_t* text2, int32_t n2, const std::u16string* list, size_t listCount);
    /// True when the number of view rows did not change; a negative status from the join.
    int DeleteString(CDocCore* doc, int32_t first, int32_t end, int64_t line, bool* endChanged, uint32_t options,
                     CStrLine* join, int32_t joinPos);
    bool Concat(CDocCore* doc, CStrLine* other);
    // Line rebuild steps of the apply loops (core/document/replace/line_rebuild.cpp).
    /// Removes [from, to) of the text bounded by its length plus its line end, without
    /// laying the line out: to = length + 1 of a CR LF takes the CR (LF stays; *endChanged
    /// set), [length + 1, length + 2) takes the LF (CR stays). With join the line then
    /// takes join's text from joinPos and its line end (and, from column 0 under a filter,
    /// its filter mark). Options bit 0 leaves the cell ends alone. 0 when from lies past
    /// the text and its line end, 1 after the change, or a failure of the join.
    ov::HRESULT DeleteStringNoRecalc(CDocCore* doc, int32_t from, int32_t to, int64_t line, bool* endChanged,
                                     uint32_t options, CStrLine* join, int32_t joinPos);
    /// The same, the line only marked changed in memory (not modified).
    ov::HRESULT DeleteStringNoRecalcNoMark(CDocCore* doc, int32_t from, int32_t to, int64_t line, bool* endChanged,
                                           uint32_t options, CStrLine* join, int32_t joinPos);
    /// Removes count units at start and appends n units of source at the text's end. 0 or
    /// 0x8007000E (the line keeps its text).
    ov::HRESULT SpliceText(CDocCore* doc, int32_t start, int32_t count, const char16_t* source, int32_t n);
    /// Marks a newly stored line modified and adds its view lines (its rows when the
    /// document wraps full records, else 1) to *counter.
    void AddViewLineCount(CDocCore* doc, uint64_t* counter);
    bool InsertPrefix(CDocCore* doc);

    // Wrap positions (core/document/layout/).
    /// The wrap-position array (element 0 the row count), or null when the line has one row.
    int32_t* RetPosArray() const
    {
        const uint64_t address = m_qwWrap & 0xFFFFFFFFFFFFull;
        return address == 0 || address == uint64_t(reinterpret_cast<uintptr_t>(NULL_STR))
                   ? nullptr
                   : reinterpret_cast<int32_t*>(uintptr_t(address));
    }
    /// Stores the array's address in the low 48 bits, keeping the high 16.
    void SetRetPosArray(const int32_t* array)
    {
        m_qwWrap = (m_qwWrap & ~0xFFFFFFFFFFFFull) | (uint64_t(reinterpret_cast<uintptr_t>(array)) & 0xFFFFFFFFFFFFull);
    }
    /// Frees the line's array into the document's wrap heap and clears it.
    void FreeRetPos(CDocCore* doc);
    /// Lays the line out in rows from nStart (0: from its start; else an edit position, the
    /// rows more than one above it kept). True when the number of rows changed.
    bool CalcRetPos(CDocCore* doc, int32_t nStart, int64_t line);
    /// Lays the line out from its start with the given row kernel options (the document's
    /// whole-range recalculation uses it).
    void CalcRetPosSub(CDocCore* doc, int64_t line, bool quote, double width, bool wordWrap, bool kinsoku,
                       bool face);
    int32_t GetLines2(const CDocCore* doc) const;
    int32_t GetLines(const CDocCore* doc) const;
    int32_t GetRetPos(const CDocCore* doc, int64_t row) const;
    int32_t GetEndPos(const CDocCore* doc, int64_t row, bool after) const;
    int32_t PosToPrevRetPos(const CDocCore* doc, int32_t pos, bool endOfRow, int32_t* row = nullptr) const;
    /// Row of pos and its display column in that row (columns).
    int32_t PosToViewLine(CDocCore* doc, int32_t pos, bool endOfRow, bool noLimit, int64_t line, int32_t* row);
    int32_t GetIndentWrap(const CDocCore* doc, const char16_t* text, int32_t len, uint8_t flags) const;
    std::u16string PosToString(const CDocCore* doc, int32_t pos, bool withLineEnd, int64_t line) const;
    /// Character index of a view column on a row (column kernels).
    int64_t DevToPosUnicode(CDocCore* doc, const char16_t* text, int64_t len, int32_t column, int64_t row,
                            uint32_t flags, int64_t line);
    int64_t DevToPosFixed(CDocCore* doc, const char16_t* text, int64_t len, int32_t column, int64_t row,
                          uint32_t flags, int64_t line);
    ov::HRESULT SetNewString(CDocCore* doc, const char16_t* text, int32_t n, int64_t line, bool markEdited);
    /// Inserts text at pos (in: where, out: after it), padding with spaces past the end,
    /// and records the step (flags plus operation 3); notify offers the line to the views.
    /// Raises out of memory.
    void InsertStringFast(CDocCore* doc, CPointU& pos, std::u16string_view text, uint32_t flags, bool notify);
    /// Replaces [from, to) (limited to the length) by text; returns the old text and sets
    /// end after the new one. Raises out of memory.
    std::u16string ReplaceLineString(CDocCore* doc, int32_t& end, const char16_t* text, int32_t from, int32_t to);
    /// Replaces oldLen units at pos by the new text; with record, an operation-9 step
    /// keeps the old text (unless the history is off or lost within a group). Raises out
    /// of memory.
    void ReplaceSub(CDocCore* doc, int32_t pos, const char16_t* oldText, int32_t oldLen, const char16_t* newText,
                    int32_t newLen, int64_t line, uint32_t flags, bool record);

    // Caret moves within the line (layout/caret_move.cpp): true when index moved.
    // Line edits (core/document/edit/).
    /// Cuts the line at x: the text after x (or the LF of a CR LF when x sits between
    /// them) moves into buffer with a NUL; kind 255 keeps the line's kind. Returns the units
    /// moved (a U+0000 among them is text, so callers take this length, not the NUL's).
    int64_t SplitTail(CDocCore* doc, int32_t x, int64_t line, uint8_t kind, char16_t* buffer, int64_t capacity);
    /// Stores a new line's text in the temporary line file or the arena, with serial
    /// *counter (then incremented) and the given line-end kind.
    ov::HRESULT StoreText(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter, uint8_t kind);

    // Deleting within the line (edit/str_line_delete.cpp).
    /// Deletes the character or cluster at pos (ch out: its code point; clusterEnd out:
    /// where the cluster ends): 4 when only this line changed, 0 when wrapping is on (also
    /// when pos is at or past the end, nothing deleted), -1 for a cluster longer than a
    /// surrogate pair (nothing deleted), -2 at the end of a cell under edit in cell mode.
    int DeleteChar(CDocCore* doc, uint32_t& ch, int32_t pos, int32_t& clusterEnd, int64_t line);
    /// Deletes the cluster before pos with a fast undo step; the new position.
    CPointU BackSpaceFast(CDocCore* doc, CPointU pos);
    /// Removes the blanks at pos up to one tab width into buffer (capacity units, NUL
    /// included); the units removed.
    int32_t DeleteTab(CDocCore* doc, char16_t* buffer, int32_t capacity, int32_t pos);

    // Appending strings (edit/line_split_trim.cpp).
    /// Appends the strings, the last one first; text in a file is loaded into scratch and
    /// stored as the line's new text. 0 or 0x8007000E.
    ov::HRESULT AppendStrArray(CDocCore* doc, const std::vector<std::u16string>& strings, CLineBuf& scratch);

    bool MoveRight(CDocCore* doc, int32_t& index, bool word, int64_t line) const;
    bool MoveLeft(CDocCore* doc, int32_t& index, bool word, int64_t line) const;

    // Bytes of a line in the file's encoding plus its line end, without loading it
    // (layout/byte_length.cpp); -1 when it cannot be measured. scratch serves one walk.
    static int64_t GetByteLengthUtf16(const CStrLine* rec, CDocCore* doc, uint32_t codePage, CLineBuf& scratch,
                                      IMLangConvertCharset* conv);
    static int64_t GetByteLengthSbcs(const CStrLine* rec, CDocCore* doc, uint32_t codePage, CLineBuf& scratch,
                                     IMLangConvertCharset* conv);
    static int64_t GetByteLengthConv(const CStrLine* rec, CDocCore* doc, uint32_t codePage, CLineBuf& scratch,
                                     IMLangConvertCharset* conv);
    static int64_t GetByteLength(const CStrLine* rec, CDocCore* doc, uint32_t codePage, CLineBuf& scratch,
                                 IMLangConvertCharset* conv);
    static int64_t GetByteLengthBinary(const CStrLine* rec, CDocCore* doc, uint32_t codePage, CLineBuf& scratch,
                                       IMLangConvertCharset* conv);

    // Separated-values cells of the line (cells/str_line_cells.cpp). Kind 2 includes the
    // separator that follows a run. Raise out of memory where they grow the line.
    /// Separators under the document's mode; 0 without a mode.
    int32_t CountDelimiters(const CDocCore* doc) const;
    /// The separators of text under mode, counted as CountDelimiters counts a line's.
    static int32_t CountDelimitersOf(const CSV& mode, const char16_t* text, int32_t len);
    /// Appends separators up to wanted: 0 already exact, 1 appended, 2 more (count stored).
    int AppendDelimiters(CDocCore* doc, const CSV& mode, int32_t wanted, int64_t line, uint32_t undoFlags,
                         int32_t* outCount);
    void AppendDelimitersSub(CDocCore* doc, const CSV& mode, int32_t present, int32_t wanted, int64_t line,
                             uint32_t undoFlags);
    /// Moves (or copies) cells [a, b] so that they start at column c; no undo step. False,
    /// the line unchanged, when the line would read as other cells than the old ones in
    /// their new order (a stray quote closed by a quote of a cell now after it).
    bool ReorderColumn(CDocCore* doc, const CSV& mode, int32_t a, int32_t b, int32_t c, bool copy);
    /// The same move over the text [text, text + len) (one line, or a record read over
    /// several lines with its line breaks inside quoted cells): 1 with out holding the new
    /// text; 0 when there is no cell a (out untouched, nothing to write); -1 when the text
    /// would read as other cells.
    static int ReorderCellsOfText(const CDocCore* doc, const CSV& mode, const char16_t* text, int32_t len,
                                   int32_t a, int32_t b, int32_t c, bool copy, std::u16string& out);
    /// The run of cells first..last: its length; with buf (capacity units, NUL included)
    /// also its text, cut to capacity - 1 units and NUL-terminated. Never writes past
    /// capacity; the length returned is the run's whole length, for sizing a buffer.
    int32_t GetColumnText(const CDocCore* doc, int32_t first, int32_t last, char16_t* buf, int32_t capacity,
                          uint32_t kind) const;
    /// One cell's text, unquoted, into buf; its length (0 without a mode record).
    int32_t GetColumnText(const CDocCore* doc, CPointU cell, uint8_t mode, uint32_t kind, CLineBuf& buf) const;
    /// The start of column (negative: the whole line) and its length; -1 without a mode.
    int32_t GetColumnPos(const CDocCore* doc, uint8_t mode, uint32_t kind, int32_t& column, int32_t& length,
                         bool report) const;
    /// Sets one cell's text with the smallest edit; false when the cell has no start.
    bool ReplaceCellText(CDocCore* doc, CPointU cell, std::u16string_view text, bool notify, bool record);
    /// -1 when every checked cell passes, the column whose check answered 2, else -2.
    int32_t VerifyCells(const CDocCore* doc, int64_t line, int32_t firstChecked, int32_t lastColumn) const;
    /// One "heading: text" entry per column; 0, 0x8000FFFF without a mode.
    ov::HRESULT GetColumnTextArray(CDocCore* doc, int64_t line, std::vector<std::u16string>& out,
                                   int32_t maxLen) const;

    // Per-line selection conversion (edit/sel_change.cpp).
    /// Converts [start, end) by the conversion id (flags & 0xF000F); end moves by the
    /// change. 0 changed, 1 unchanged, 0x80070057, 0x80004005 or 0x8007000E.
    ov::HRESULT DoSelChange(CDocCore* doc, int32_t start, int32_t& end, uint32_t flags, const CFullHalfCore* widths,
                            uint32_t codePage, const char16_t* sortSeps, uint32_t sortOptions, const char16_t* locale,
                            const char16_t* sortText, const CNumRange* range);
    /// Test seam: DoSelChange runs hook(ctx) after it made a changed line and before it
    /// stores it (where a hook that runs the main loop could start another conversion on
    /// the same thread); null to stop.
    static void SetSelChangeStoreHookForTest(void (*hook)(void*), void* ctx);
};

/// The start of cells first..last of text under mode number mode with their length
/// (over the following separator unless withoutSep); 0 and length 0 without a record.
int32_t GetColumnRangeFast(const char16_t* text, int32_t len, uint8_t mode, int32_t first, int32_t last,
                           int32_t& length, bool withoutSep);
/// The heading of column i by "host.headerType": bit 0 letters (A..Z, AA ...), else
/// numbers from 1 (from 0 with bit 1).
std::u16string ColumnHeading(int32_t i, uint8_t headerType);

// The records are the zone reader's records, byte for byte.
static_assert(sizeof(CStrLineSm) == sizeof(CStrLineSm2) && sizeof(CStrLineSm) == 24);
static_assert(sizeof(CStrLine) == sizeof(CStrLine2) && sizeof(CStrLine) == 32);
static_assert(offsetof(CStrLine, m_dwPosLow) == offsetof(CStrLine2, m_nOffsetLow));
static_assert(offsetof(CStrLine, m_cbStored) == offsetof(CStrLine2, m_nByteLen));
static_assert(offsetof(CStrLine, m_wFlags) == offsetof(CStrLine2, m_wFlags));
static_assert(offsetof(CStrLine, m_byFlags) == offsetof(CStrLine2, m_nEndKind));
static_assert(offsetof(CStrLineSm, m_wFlags) == offsetof(CStrLineSm2, m_wFlags));
static_assert(offsetof(CStrLineSm, m_byFlags) == offsetof(CStrLineSm2, m_nEndKind));

/// Gives the loaded line room for n units in the document's first line arena and sets its
/// length to n, keeping the first min(old, n) units: in place when its block is the
/// arena's most recent allocation and the arena's block has room (growing or shrinking by
/// moving the next-free pointer), kept where it is when it shrinks elsewhere, else copied
/// into fresh room (the old block is abandoned). An empty block takes fresh room; n 0
/// makes the line point at `EmptyStrStruct`. The units past the old length and the NUL at
/// n are the caller's to write. Null, with the line unchanged, when the arena cannot grow
/// or n passes 2^31 - 1; a negative n ends the process (`ov::RaiseBadSize`).
char16_t* EnsureLineCapacity(CStrLine* line, CDocCore* doc, int64_t n);
/// The same in a given arena (a worker's own heap).
char16_t* EnsureLineCapacityInHeap(CStrLine* line, CMyHeap2Base* heap, int64_t n);
/// The same without keeping the old text when the block has to move.
char16_t* ReserveLineCapacity(CStrLine* line, CDocCore* doc, int64_t n);
/// Replaces [first, first + count) of the line's text by text[0, n); 0 or 0x8007000E.
ov::HRESULT ReplaceLineRange(CStrLine* line, CDocCore* doc, int32_t first, int32_t count, const char16_t* text,
                             int32_t n);
/// True when every byte of the code page is one UTF-16 unit.
bool IsSingleUnitCodePage(uint32_t codePage);
/// Formats bytes for the hexadecimal view: two upper-case digits and a space per byte.
int64_t BytesToHexText(const uint8_t* bytes, int64_t n, char16_t* dst);

/// Trims the blanks (tab, space, U+3000) at the end of a line, not before keepFrom;
/// records the removal unless the history is off. length (in and out) is the line's.
bool TrimRightLine(CStrLine* rec, CDocCore* doc, int64_t line, uint32_t revision, int32_t keepFrom, int32_t& length);
/// Writes a new text (n units; below 0 up to its NUL, below -4 ends the process) into a
/// line record, marked changed: in memory when the line's text is there or the document
/// keeps no temporary line file, else in that file (see set_new_string.cpp). 0, or
/// negative on failure with the line's text and place unchanged: 0x8007000E without
/// memory, 0x80004005 when the temporary line file refuses the write.
ov::HRESULT SetStrLineText(CStrLine* rec, CDocCore* doc, const char16_t* text, int32_t n, int64_t line);
