// The undo history's appenders: grouping, routing between the undo and redo lists, the
// record limit, trimming under memory load, reservation and the overflow prompt.

#include "core/document/doc_core.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/caret_record_flags.h"
#include "core/document/history/listed_lines.h"
#include "core/document/history/replace_history.h"
#include "core/document/history/replay_rollback.h"
#include "core/document/history/sel_records_later.h"
#include "core/document/history/text_spare.h"
#include "core/document/read/source_watch.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/memory/memory_status.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace {

constexpr ov::HRESULT E_ABORT_STATUS = static_cast<ov::HRESULT>(0x80004004u);
/// Records a list keeps whatever the memory load.
constexpr size_t TruncateFloor = 256;
/// Records after its first block that a command's step is sure to find room for.
constexpr uint64_t SmallStepRecords = 16;
/// Selections from which the selection records are filled on the parallel loop.
constexpr int64_t ParallelSelections = 0x40000;
/// Selections from which a caller that asks for it writes the records after the first.
constexpr int64_t LaterSelections = 0x1000;
std::atomic<int64_t> g_nLaterSelectionsForTest{0};
constexpr uint64_t RedrawEditFlags = 0x107000000;
constexpr uint32_t MarkedEditFlags = 0x8000000;
/// A step refused because its undo record is damaged, or too large for the record limit.
constexpr uint32_t HistoryDamagedMessage = 1462, HistoryStepTooLargeMessage = 1463;

/// The lines a record of spans reads as the step left them: text held in memory under the
/// line array's lock, other text through the line store under a watch over the source file
/// (a file changed on disk gives its status before anything is laid out).
class CDocLineReader final : public IListedLineReader {
public:
    explicit CDocLineReader(CDocCore& doc) : m_doc(doc), m_watch(doc) {}
    const char16_t* Read(int64_t y, int32_t length, std::u16string& scratch, int32_t& status) override
    {
        status = 0;
        if (y == ListedLinesReadsDone) {
            // What was read from the source file is trusted only if the file stayed as it was.
            if (m_bFromSource)
                status = m_watch.Check();
            return status < 0 ? nullptr : u"";
        }
        if (y < 0 || y >= m_doc.GetLineCount() || length < 0)
            return nullptr;
        {
            ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
            const CStrLine* rec = m_doc.RecordAt(y);
            if (rec && rec->m_pText) {
                if (rec->m_pText->m_nLen != length)
                    return nullptr;
                scratch.assign(rec->m_pText->Text(), size_t(length));
                return scratch.data();
            }
        }
        if (!m_bFromSource) {
            m_bFromSource = true;
            if (const ov::HRESULT before = m_watch.Check(); before < 0) {
                status = before;
                return nullptr;
            }
        }
        if (m_doc.GetLineLength(y, true) != length)
            return nullptr;
        scratch.resize(size_t(length) + 1);
        const int64_t got = m_doc.GetSelStringLogicalBuf(scratch.data(), scratch.size(), CPointU{0, y},
                                                         CPointU{length, y}, false, 0, true, false, false, false);
        if (got != int64_t(length) + 1) {
            status = got < 0 ? int32_t(got) : 0;
            return nullptr;
        }
        scratch.resize(size_t(length));
        return scratch.data();
    }

private:
    CDocCore& m_doc;
    const CSourceWatch m_watch;
    bool m_bFromSource = false;
};

uint32_t MemoryLoad(const CDocCore& doc)
{
    return doc.m_pfnMemoryLoad ? doc.m_pfnMemoryLoad() : ov::ProcessMemoryLoad();
}

/// Operations whose second position holds the "char" value instead.
bool HoldsChar(uint32_t op)
{
    return op <= HistoryOp::BackspaceChar || op == HistoryOp::CsvMode || op == HistoryOp::Marker;
}

/// A group start gives a dropped history a new chance; the caret the last group left goes
/// with it first. A record combined into the open group (TakeGroupBits) starts none: the
/// history its step gave up stays given up.
void BeginGroupIfPending(CDocCore& doc, CEditState& state)
{
    if (state.m_bNewUndoGroup) {
        if (!state.m_bUndoing && !state.m_bRedoing)
            doc.FlushCaretNote();
        if (state.m_nCombineUndo != 1)
            doc.OpenHistoryStep();
    }
}

/// The undo list could not take a record: it goes, and the user is told.
void DropUndoList(CDocCore& doc)
{
    doc.m_UndoList.Clear();
    doc.GetEditState().m_bHistoryLost = true;
    doc.GetPrompt()->ConfirmNoUndo(false);
    doc.GetObserver()->OnUndoStateChanged();
}

}  // namespace

size_t NewestGroupStart(const CHistoryList& list)
{
    size_t start = list.Size();
    while (start > 0 && !list[start - 1].StartsGroup())
        --start;
    if (start > 0)
        --start;
    while (start > 0 && list[start - 1].Op() == HistoryOp::Marker)
        --start;
    return start;
}

namespace {

/// The index where the step being recorded begins: its group's first record, or the list's
/// end when the records open it (less the start markers at the end that belong to it).
size_t StepStart(const CHistoryList& list, bool opensStep)
{
    if (!opensStep)
        return NewestGroupStart(list);
    size_t start = list.Size();
    while (start > 0 && list[start - 1].Op() == HistoryOp::Marker &&
           (list[start - 1].flag & (ReplaceListStartFlag | HistoryFlag::CsvEditStart)) != 0)
        --start;
    return start;
}

}  // namespace

/// Room in the undo list for n more records of the step being recorded, at the record
/// limit: the older steps go, whole, so that the step itself stays whole and undoable (the
/// step is the list's newest group, or none yet when the records open it; the start markers
/// at the list's end, of a replacement list or a cell edit, belong to the step they come
/// before, a bookmark's comment to the step before). False when the step's own records and
/// the n do not fit the limit: the caller gives undo up.
bool MakeRoomForStep(CDocCore& doc, uint64_t n, bool opensStep)
{
    CHistoryList& list = doc.m_UndoList;
    const uint64_t limit = doc.m_nUndoRecordLimit;
    if (list.Size() + n <= limit)
        return true;
    const size_t start = StepStart(list, opensStep);
    if (n > limit || list.Size() - start > limit - n)
        return false;
    list.DropOldest(start);
    return true;
}

namespace {

/// Whether the block of a caret and n selections (n at least 1) needs room made beside the
/// list: the block keeps one record free after it. Written as a sum: a limit below the
/// block's records must not wrap below 0.
bool CaretBlockMeetsLimit(const CDocCore& doc, const CHistoryList& list, uint64_t n)
{
    return uint64_t(list.Size()) + n + 3 > doc.m_nUndoRecordLimit;
}

/// Room in the undo list for the block of a caret and n selections (n + 2 records, one more
/// kept free) that a step opens with or records again part-way. A block that fits the limit
/// alone is recorded, the older steps letting go what they can, even where the step's own
/// records with it pass the limit: a step may still take the block back as it changes
/// nothing, and the records of what it changes are judged as they come. False only for a
/// block larger than the limit: the caller gives undo up.
bool MakeRoomForCaretBlock(CDocCore& doc, uint64_t n, bool opensStep)
{
    if (MakeRoomForStep(doc, n + 3, opensStep))
        return true;
    if (n + 2 > doc.m_nUndoRecordLimit)
        return false;
    CHistoryList& list = doc.m_UndoList;
    list.DropOldest(StepStart(list, opensStep));
    return true;
}

}  // namespace

namespace {

/// Full routing of the fast appenders: the list to append to, or null when the history
/// is being discarded (both lists are then cleared). No record count is judged: a step
/// they write is kept whole, the older steps going when the next step begins.
CHistoryList* FastTarget(CDocCore& doc, const CEditState& state)
{
    if (doc.WayBackGivenUp())
        return nullptr;
    if (state.m_bUndoing)
        return &doc.m_RedoList;
    if (!state.m_bRedoing && !doc.m_RedoList.Empty())
        doc.m_RedoList.Clear();
    // A step whose history was given up (the user told) records nothing more, as the
    // other appenders do: the group's next start gives the history a new chance.
    if (state.m_bHistoryOff || state.m_bHistoryLost) {
        doc.DropHistoryLists();
        return nullptr;
    }
    return &doc.m_UndoList;
}

/// Lists of records below this size double as appending doubles them; longer ones grow by
/// half their capacity, so a long list never takes as much room again for one step.
constexpr uint64_t ReserveAheadDoubleBytes = uint64_t(64) << 20;

/// Room for n more records of a list. It grows as appending grows it (a short list to twice
/// its capacity, a long one by half; exactly n more when that fails), never by exactly the n
/// records of a step, which would make the next append move the whole list again. Only the
/// n records the step writes are faulted in.
void ReserveAhead(CHistoryList& list, uint64_t n)
{
    const uint64_t size = list.Size(), capacity = list.m_aRecords.capacity();
    if (capacity >= size + n)
        return;
    const uint64_t ahead = capacity * sizeof(CHistoryRecord) < ReserveAheadDoubleBytes ? capacity : capacity / 2;
    const uint64_t want = std::min<uint64_t>(std::max(size + n, capacity + ahead), HistoryRecordLimit);
    auto grow = [&] { list.m_aRecords.reserve(size_t(want)); };
    if (want > capacity && ov::CallCatchNoMemory(grow))
        ov::PrefaultPages(list.m_aRecords.data() + size,
                          (std::min(size + n, uint64_t(list.m_aRecords.capacity())) - size) * sizeof(CHistoryRecord));
    else
        list.IncReserve(n);
}

/// Appends a record with a copy of n units of text (n 0: up to its first zero unit), its
/// length kept in the record. The redo list (filled while undoing) and the undo list
/// filled by a Redo raise to the caller's scope; otherwise the undo list is dropped when
/// memory runs out. owned (may be null) holds text
/// when it lies in the undo list's heap: a record of that list takes it over instead of a
/// copy, and *owned becomes null.
void AppendRecord(CDocCore& doc, CHistoryList& list, CHistoryRecord record, const char16_t* text, int64_t n,
                  char16_t** owned = nullptr)
{
    // A replay appends only to its way back: once that was given up, nothing goes there.
    if (doc.WayBackGivenUp())
        return;
    n = CHistoryList::TextUnits(text, n);
    // An edit's text (or an indent's prefix) goes into the block a replay took for it
    // before the edit.
    const uint32_t op = record.Op();
    const bool edit = op == HistoryOp::DeleteText || op == HistoryOp::InsertRange ||
                      (op == HistoryOp::Nothing && (record.flag & HistoryFlag::IndentLines) != 0);
    const auto copy = [&] { return edit ? CopyHistoryTextIntoSpare(list, text, n) : list.CopyText(text, n); };
    if (&list != &doc.m_UndoList) {
        record.SetText(copy(), n);
        list.Append(record);
        return;
    }
    const bool adopt = owned && *owned && *owned == text && n > 0;
    auto append = [&] {
        record.SetText(adopt ? *owned : copy(), n);
        list.Append(record);
        if (adopt)
            *owned = nullptr;
    };
    // During a Redo's text record the failure goes to the replay, which puts the step's
    // earlier records back rather than losing the history.
    if (doc.GetEditState().m_bRedoing && ReplayRunsTextRecord() && ov::GetNoMemoryScope()) {
        ++doc.m_nGroupRecords;
        append();
        return;
    }
    const bool ok = ov::CallCatchNoMemory(append);
    ++doc.m_nGroupRecords;
    if (ok)
        return;
    // A record an edit writes before it changed a line (its lines' revisions and marks)
    // refuses the edit: its records go, the text stays, and the user is told.
    if (CRecordsBeforeChange::BeforeAnyChange(doc) && ov::GetNoMemoryScope())
        ov::RaiseNoMemory();
    DropUndoList(doc);
}

CHistoryRecord MakeRecord(CPointU top, CPointU bottom, uint32_t flag, uint32_t ch, uint32_t revision)
{
    CHistoryRecord record{nullptr, top.y, bottom.y, 0, uint32_t(bottom.x), revision, uint32_t(top.x), flag};
    if (HoldsChar(flag & HistoryFlag::OpMask)) {
        record.bottomY = 0;
        record.bottomX = ch;
    }
    return record;
}

std::u16string CharText(uint32_t ch)
{
    std::u16string text;
    if (ch >= 0x10000) {
        text += char16_t(0xD800 + ((ch - 0x10000) >> 10));
        text += char16_t(0xDC00 + ((ch - 0x10000) & 0x3FF));
    } else {
        text += char16_t(ch);
    }
    return text;
}

void NoteLastDeleted(CEditState& state, uint32_t op, uint32_t ch, const char16_t* text, int64_t n)
{
    auto assign = [&] {
        if (op == HistoryOp::DeleteText) {
            const size_t units = text ? size_t(n > 0 ? n : int64_t(std::char_traits<char16_t>::length(text))) : 0;
            // A large text goes into fresh pages, faulted in on the workers first.
            if (units > state.m_strLastDeleted.capacity()) {
                std::u16string().swap(state.m_strLastDeleted);
                state.m_strLastDeleted.reserve(units);
                ov::PrefaultPages(state.m_strLastDeleted.data(), uint64_t(units) * sizeof(char16_t));
            }
            state.m_strLastDeleted.assign(text ? text : u"", units);
        } else {
            state.m_strLastDeleted = CharText(ch);
        }
    };
    if (!ov::CallCatchNoMemory(assign))
        std::u16string().swap(state.m_strLastDeleted);
}

/// The line notifications after a recorded step, and the compare rescan range.
void NotifyRecordedLines(CDocCore& doc, uint32_t op, CPointU top, CPointU bottom)
{
    if (op == HistoryOp::CsvMode || op == HistoryOp::Columns || op == HistoryOp::Replacement)
        return;
    IDocObserver* observer = doc.GetObserver();
    const int64_t first = top.y;
    const int64_t end = op <= HistoryOp::BackspaceChar ? top.y + 1 : bottom.y + 1;
    observer->OnRedrawLines(first, end, RedrawEditFlags);
    observer->OnLinesChanged(first, end);
    if (doc.IsInCompare()) {
        doc.m_nCompareDirtyFirst = std::min(doc.m_nCompareDirtyFirst, first);
        doc.m_nCompareDirtyEnd = doc.m_nCompareDirtyEnd == -1 || end == -1 ? -1 : std::max(doc.m_nCompareDirtyEnd, end);
        observer->OnUpdate(UpdateCompareRescan);
    }
    if (op != HistoryOp::HiddenRun && op != HistoryOp::RevisionRun)
        observer->OnLinesMarked(first, end, MarkedEditFlags);
}

/// Asks the observer once per undo or redo; it may move the out position.
void AskObserver(CDocCore& doc, CEditState& state, uint32_t flag, uint32_t ch, const char16_t* text, CPointU top,
                 CPointU bottom, CPointU* outPos)
{
    if (state.m_bUndoing)
        flag |= HistoryFlag::Undoing;
    if (state.m_bRedoing)
        flag |= HistoryFlag::Redoing;
    if (doc.GetObserver()->OnCharTyped(flag, ch, text ? text : u"", top, bottom) && outPos)
        *outPos = (flag & HistoryFlag::OpMask) == HistoryOp::InsertRange ? bottom : top;
    if (state.m_bUndoing || state.m_bRedoing)
        state.m_bObserverAsked = true;
}

/// The start of a record after records that go on in it (no line end after them) is the
/// same text position as the end of the first of them that holds text or follows a line
/// end. A deleted text's undo step names it there: while a group is replayed, records that
/// went on may come back as one, and a position at the start of a later one would then name
/// a record further on.
CPointU StartOfChain(CDocCore& doc, CPointU p)
{
    while (p.x == 0 && p.y > 0 && p.y <= doc.GetLineCount() && doc.GetReturnType(p.y - 1) == LineEndNone) {
        p = CPointU{doc.GetLineLength(p.y - 1, true), p.y - 1};
        if (p.x != 0)
            break;
    }
    return p;
}

}  // namespace

uint32_t TakeGroupBits(CEditState& state)
{
    if (state.m_bNewUndoGroup && state.m_nCombineUndo != 1) {
        state.m_bNewUndoGroup = false;
        if (state.m_nCombineUndo == 2)
            state.m_nCombineUndo = 1;
        const uint32_t attrs = state.m_wGroupFlags & HistoryFlag::GroupAttrs;
        state.m_wGroupFlags = 0;
        return attrs;
    }
    return HistoryFlag::Continue;
}

ov::HRESULT CDocCore::SaveHistory(CPointU top, CPointU bottom, uint32_t opFlags, uint32_t ch, const char16_t* text,
                                  int64_t length, uint8_t modifiedMode, bool askObserver, uint32_t revision,
                                  CPointU* outPos)
{
    return SaveHistoryCore(top, bottom, opFlags, ch, text, length, modifiedMode, askObserver, revision, outPos,
                           nullptr);
}

ov::HRESULT CDocCore::SaveHistoryTakingText(CPointU top, CPointU bottom, uint32_t opFlags, char16_t*& text,
                                            int64_t length, uint8_t modifiedMode, bool askObserver,
                                            uint32_t revision)
{
    return SaveHistoryCore(top, bottom, opFlags, 0, text, length, modifiedMode, askObserver, revision, nullptr,
                           &text);
}

ov::HRESULT CDocCore::SaveHistoryCore(CPointU top, CPointU bottom, uint32_t opFlags, uint32_t ch,
                                      const char16_t* text, int64_t length, uint8_t modifiedMode, bool askObserver,
                                      uint32_t revision, CPointU* outPos, char16_t** owned)
{
    CEditState& state = GetEditState();
    IDocObserver* observer = GetObserver();
    // With a length given, a zero unit is text like any other (also the first).
    if (text && length <= 0 && text[0] == 0)
        text = nullptr;
    const uint32_t op = opFlags & HistoryFlag::OpMask;
    if (outPos)
        *outPos = op == HistoryOp::InsertRange ? bottom : top;
    if (op == HistoryOp::DeleteText) {
        const CPointU at = StartOfChain(*this, top);
        if (bottom.x == top.x && bottom.y == top.y)
            bottom = at;
        top = at;
    }
    uint32_t flag = opFlags & ~(HistoryFlag::ModifiedBefore | HistoryFlag::Continue | HistoryFlag::GroupAttrs);
    if (modifiedMode == 2 || (modifiedMode == 0 && m_bModified))
        flag |= HistoryFlag::ModifiedBefore;
    const bool groupStart = state.m_bNewUndoGroup;
    BeginGroupIfPending(*this, state);
    flag |= TakeGroupBits(state);
    const CHistoryRecord record = MakeRecord(top, bottom, flag, ch, revision);

    if (WayBackGivenUp()) {
        // A replay whose way back was given up records nothing more there.
    } else if (state.m_bUndoing) {
        const bool wasEmpty = m_RedoList.Empty();
        AppendRecord(*this, m_RedoList, record, text, length);
        if (wasEmpty)
            observer->OnUndoStateChanged();
    } else {
        if (!state.m_bRedoing && !m_RedoList.Empty()) {
            m_RedoList.Clear();
            observer->OnUpdate(UpdateUndoStep);
        }
        if (state.m_bHistoryOff || state.m_bHistoryLost) {
            DropHistoryLists();
            m_nGroupRecords = 0;
            if (!state.m_bRedoing)
                observer->OnUndoStateChanged();
        } else {
            if (groupStart)
                TruncateUndoHistory(1);
            // At the limit part-way through a step the older steps go; a step that alone
            // fills the limit gives undo up (with everything older), the user told.
            // (A record combined into the open group continues it, whatever the group flag.)
            // A Redo's way back is a step like any other: the older steps make room for it.
            if (!MakeRoomForStep(*this, 1, (flag & HistoryFlag::Continue) == 0)) {
                DropUndoList(*this);
            } else {
                const CHistoryMark before = m_UndoList.Mark();
                AppendRecord(*this, m_UndoList, record, text, length, owned);
                if ((flag & HistoryFlag::ByCommand) == 0 &&
                    (op == HistoryOp::DeleteChar || op == HistoryOp::BackspaceChar || op == HistoryOp::DeleteText))
                    NoteLastDeleted(state, op, ch, text, length);
                if (m_UndoList.HoldsRecordsAfter(before) && !state.m_bRedoing)
                    observer->OnUndoStateChanged();
            }
        }
    }

    m_ptLastEdit = top;
    if (!state.m_bUndoing && !state.m_bRedoing)
        observer->OnUpdate(UpdateUndoStep);
    if (askObserver && !state.m_bObserverAsked)
        AskObserver(*this, state, flag, ch, text, top, bottom, outPos);
    NotifyRecordedLines(*this, op, top, bottom);
    return 0;
}

void CDocCore::SaveHistoryInsertCharFast(CPointU pos, uint32_t ch, uint32_t revision)
{
    CEditState& state = GetEditState();
    BeginGroupIfPending(*this, state);
    uint32_t flag = HistoryOp::InsertChar | TakeGroupBits(state) | (m_bModified ? HistoryFlag::ModifiedBefore : 0);
    if (CHistoryList* list = FastTarget(*this, state))
        AppendRecord(*this, *list, MakeRecord(pos, pos, flag, ch, revision), nullptr, 0);
}

void CDocCore::SaveHistoryInsertStringFast(CPointU top, CPointU bottom, uint32_t opFlags, uint32_t revision,
                                           const char16_t* text)
{
    CEditState& state = GetEditState();
    const bool groupStart = state.m_bNewUndoGroup;
    BeginGroupIfPending(*this, state);
    const uint32_t flag = (opFlags & ~(HistoryFlag::ModifiedBefore | HistoryFlag::Continue | HistoryFlag::GroupAttrs)) |
                          TakeGroupBits(state) | (m_bModified ? HistoryFlag::ModifiedBefore : 0);
    CHistoryList* list = FastTarget(*this, state);
    if (!list)
        return;
    // The first record of a group keeps a short form of its text for the undo list shown.
    char16_t shortForm[65];
    const char16_t* kept = nullptr;
    if (groupStart && text && text[0]) {
        size_t n = 0;
        while (n < 64 && text[n])
            ++n;
        if (n < 64) {
            kept = text;
        } else {
            std::char_traits<char16_t>::copy(shortForm, text, 61);
            std::char_traits<char16_t>::copy(shortForm + 61, u"...", 3);
            shortForm[64] = 0;
            kept = shortForm;
        }
    }
    AppendRecord(*this, *list, MakeRecord(top, bottom, flag, 0, revision), kept, 0);
}

void CDocCore::SaveHistoryInsertStringFastLoop(CPointU top, CPointU bottom, uint32_t opFlags, uint32_t revision)
{
    CEditState& state = GetEditState();
    BeginGroupIfPending(*this, state);
    const uint32_t flag = (opFlags & ~(HistoryFlag::ModifiedBefore | HistoryFlag::Continue | HistoryFlag::GroupAttrs)) |
                          TakeGroupBits(state) | (m_bModified ? HistoryFlag::ModifiedBefore : 0);
    CHistoryList& list = state.m_bUndoing ? m_RedoList : m_UndoList;
    AppendRecord(*this, list, MakeRecord(top, bottom, flag, 0, revision), nullptr, 0);
}

void CDocCore::SaveHistoryDeleteFast(int32_t startPos, int32_t endPos, int64_t line, const char16_t* text,
                                     uint32_t revision, int64_t length)
{
    CEditState& state = GetEditState();
    BeginGroupIfPending(*this, state);
    uint32_t flag = HistoryOp::DeleteText | HistoryFlag::ByCommand | TakeGroupBits(state) |
                    (m_bModified ? HistoryFlag::ModifiedBefore : 0);
    const int64_t n = !text ? 0 : length >= 0 ? length : int64_t(std::char_traits<char16_t>::length(text));
    for (int64_t i = 0; i < n; ++i) {
        if (text[i] == u'\r' || text[i] == u'\n')
            flag |= HistoryFlag::LineBreak;
    }
    CHistoryList* list = FastTarget(*this, state);
    if (!list)
        return;
    AppendRecord(*this, *list, MakeRecord({startPos, line}, {endPos, line}, flag, 0, revision), text, n);
}

void CDocCore::SaveHistoryBackspaceFast(CPointU pos, uint32_t ch, uint32_t opFlags, uint32_t revision)
{
    // Routed like the other appenders: a call during a replay must not wipe the redo list
    // being built nor put the inverse into the wrong list.
    CEditState& state = GetEditState();
    BeginGroupIfPending(*this, state);
    const uint32_t flag = (opFlags & ~(HistoryFlag::ModifiedBefore | HistoryFlag::Continue | HistoryFlag::GroupAttrs)) |
                          TakeGroupBits(state) | (m_bModified ? HistoryFlag::ModifiedBefore : 0);
    if (CHistoryList* list = FastTarget(*this, state))
        AppendRecord(*this, *list, MakeRecord(pos, pos, flag, ch, revision), nullptr, 0);
}

namespace {

/// The record of selection k of a multi-selection (the last selection first, so that a
/// backward replay meets them in order).
CHistoryRecord SelRecordOf(const std::vector<CSel>& sels, int64_t k, uint32_t flag)
{
    const CSel& sel = sels[sels.size() - 1 - size_t(k)];
    return CHistoryRecord{nullptr, sel.m_nStartLine, sel.m_nEndLine, sel.m_nCaretLine, uint32_t(sel.m_nEndPos),
                          uint32_t(sel.m_nCaretPos), uint32_t(sel.m_nStartPos), flag | HistoryOp::Selection};
}

/// Writes the records of selections 1 to n - 1 into out[0, n - 1) (record j of out[j - 1]).
void WriteSelRecords(CHistoryRecord* out, const std::vector<CSel>& sels, uint32_t flag, bool parallel)
{
    const int64_t n = int64_t(sels.size());
    if (parallel && n - 1 >= ParallelSelections && g_nMaxThread > 1) {
        ParallelSortDetail::ParallelFor<int64_t>(n - 1, 0x4000, [&](int64_t k) { out[k] = SelRecordOf(sels, k + 1, flag); });
        return;
    }
    for (int64_t k = 1; k < n; ++k)
        out[k - 1] = SelRecordOf(sels, k, flag);
}

/// Appends the records of selections 1 to n - 1 into the room reserved for them, each
/// written once (the room is not cleared first): on the parallel loop from
/// ParallelSelections on.
void AppendSelRecords(CHistoryList& list, const std::vector<CSel>& sels, uint32_t flag, bool parallel)
{
    const int64_t n = int64_t(sels.size());
    if (n < 2)
        return;
    const size_t base = list.Size();
    list.m_aRecords.resize(base + size_t(n - 1));
    WriteSelRecords(list.m_aRecords.data() + base, sels, flag, parallel);
}

}  // namespace

void CDocCore::SetSelRecordsLaterLeastForTest(int64_t least) { g_nLaterSelectionsForTest.store(least); }

bool CSelRecordsLater::ListAsLeft() const
{
    const size_t expected = m_bRoomOpen ? m_nBase + m_pSels->size() - 1 : m_nBase;
    return m_pList->m_nClears == m_nClears && m_pList->Size() == expected && m_pList->m_aRecords.data() == m_pData;
}

void CSelRecordsLater::WriteRange(size_t from, size_t to) const
{
    // Selection k's record is record n - 1 - k of the selections' (the last selection's
    // first); the last selection's own, record 0, is in the list already.
    const size_t n = m_pSels->size();
    CHistoryRecord* const out = m_pList->m_aRecords.data() + m_nBase;
    for (size_t k = from; k < to; ++k)
        out[n - 2 - k] = SelRecordOf(*m_pSels, int64_t(n - 1 - k), m_nRestFlag);
}

void CSelRecordsLater::OpenRoom()
{
    if (!m_pList || m_bRoomOpen)
        return;
    // A list changed since has no room kept for these records: they go.
    if (!ListAsLeft()) {
        m_pList = nullptr;
        return;
    }
    // The capacity was checked for every record when they were left here: no allocation.
    m_pList->m_aRecords.resize(m_nBase + m_pSels->size() - 1);
    m_bRoomOpen = true;
}

void CSelRecordsLater::WriteSels(const std::vector<CSel>& sels, size_t from, size_t to)
{
    if (!m_pList || !m_bRoomOpen || &sels != m_pSels || !ListAsLeft())
        return;
    const size_t last = sels.size() - 1;
    to = std::min(to, last);
    if (from >= to)
        return;
    // The grains [from, to) lies over whole; the last grain ends at the last selection but one.
    const size_t first = (from + Grain - 1) / Grain;
    const size_t end = to == last ? (last + Grain - 1) / Grain : to / Grain;
    for (size_t g = first; g < end; ++g) {
        const uint64_t bit = uint64_t(1) << (g % 64);
        if (m_aMarked[g / 64].fetch_or(bit, std::memory_order_relaxed) & bit)
            continue;
        WriteRange(g * Grain, std::min(last, (g + 1) * Grain));
    }
}

void CSelRecordsLater::Write()
{
    if (!m_pList)
        return;
    // The room was made for every record: nothing here allocates. A list changed since
    // keeps nothing of these records.
    OpenRoom();
    if (!m_pList)
        return;
    CHistoryList* list = m_pList;
    const bool asLeft = ListAsLeft();
    if (asLeft) {
        // The grains WriteSels marked stand; this thread writes the others.
        const size_t last = m_pSels->size() - 1;
        for (size_t g = 0; g * Grain < last; ++g)
            if (!(m_aMarked[g / 64].load(std::memory_order_relaxed) & (uint64_t(1) << (g % 64))))
                WriteRange(g * Grain, std::min(last, (g + 1) * Grain));
    }
    for (size_t w = 0; w < m_nWords; ++w)
        m_aMarked[w].store(0, std::memory_order_relaxed);
    m_pList = nullptr;
    m_bRoomOpen = false;
    if (!asLeft)
        return;
    list->m_aRecords.push_back(m_header);
    list->m_aRecords.push_back(m_caret);
}

void CDocCore::SaveHistoryCaretPos(uint8_t mode, CPointU caret, CPointU selStart, CPointU selEnd, uint32_t viewFlags,
                                   const std::vector<CSel>* multiSel, CSelRecordsLater* later)
{
    // Records still waiting in later belong to an older group: they go in before this one opens.
    if (later)
        later->Write();
    CEditState& state = GetEditState();
    // The block goes into a step on the undo list (a new step's, a Redo's way back, or the
    // carets a step left), and opens a new step's or a Redo's when a group is due.
    const bool stepBlock = mode != 1 && !state.m_bUndoing;
    const bool opensUndoStep = stepBlock && state.m_bNewUndoGroup && state.m_nCombineUndo != 1 &&
                               (mode == 0 ? !state.m_bRedoing : state.m_bRedoing);
    // The one-caret rule (doc_core.h, SaveHistoryCaretPos): below the document's own limit,
    // carets over half the limit are recorded as the one caret.
    if (stepBlock && multiSel && ShedsCaretBlock(multiSel->size()))
        multiSel = nullptr;
    const int64_t wanted = multiSel ? int64_t(multiSel->size()) : 0;
    // A new step gives a history dropped by the step before it a new chance, as a typed
    // record's group start does (else the step's next record found the history lost and
    // dropped the step's own records without a word). A command that opens a new group
    // part-way after losing its history (told) gets, from there on, a step of what it
    // changes after that point: its records are a whole way back to the text as it was
    // there, never part of one (the lost records went whole, with the older history). A
    // Redo's way back is a step of its own as well: a history given up by a step that then
    // changed nothing (the user told) no longer drops it without a word.
    if (opensUndoStep) {
        OpenHistoryStep();
    } else if (stepBlock && state.m_bHistoryLost) {
        return;  // the step's history was given up: nothing more of it is recorded
    }
    // A command's first record opens its group: the oldest steps near the limit go now,
    // with room for this record block and the records a small step writes after it. (A
    // larger step that meets the limit later lets the older steps go then.)
    if (mode == 0 && state.m_bNewUndoGroup && state.m_nCombineUndo != 1 && !state.m_bUndoing &&
        !state.m_bRedoing && !state.m_bHistoryOff && !state.m_bHistoryLost && !WayBackGivenUp()) {
        const uint64_t spare = m_nUndoRecordLimit > TruncateFloor ? (m_nUndoRecordLimit - TruncateFloor) / 2 : 0;
        TruncateUndoHistory(uint64_t(wanted) + 2 + std::min<uint64_t>(SmallStepRecords, spare));
    }
    // At any limit, a block that cannot be recorded whole beside the list (after the oldest
    // steps made room) is recorded as the one caret rather than giving the history up.
    CHistoryList& list = mode == 1 ? m_RedoList : m_UndoList;
    if (stepBlock && multiSel && !multiSel->empty() && !state.m_bHistoryOff &&
        CaretBlockMeetsLimit(*this, list, multiSel->size()) &&
        (&list != &m_UndoList ||
         !MakeRoomForCaretBlock(*this, multiSel->size(), state.m_bNewUndoGroup && state.m_nCombineUndo != 1)))
        multiSel = nullptr;
    const int64_t n = multiSel ? int64_t(multiSel->size()) : 0;
    const uint32_t kept = HistoryFlag::CaretViewFlags | HistoryFlag::ColumnsFromActiveCell;
    const uint32_t common = (viewFlags & kept) | (m_bModified ? HistoryFlag::ModifiedBefore : 0);
    const uint32_t firstFlag = common | TakeGroupBits(state);
    const uint32_t restFlag = firstFlag | HistoryFlag::Continue;
    if (mode == 0 && !m_RedoList.Empty())
        m_RedoList.Clear();
    const CHistoryRecord header{nullptr, -1, 0, 0, uint32_t(n), 0, 0xFFFFFFFF, restFlag | HistoryOp::Selection};
    const CHistoryRecord caretRecord{nullptr,
                                     selEnd.y,
                                     selStart.y,
                                     caret.y,
                                     uint32_t(selStart.x),
                                     uint32_t(caret.x),
                                     uint32_t(selEnd.x),
                                     (n > 0 ? restFlag : firstFlag) | HistoryOp::Caret};

    // The block needs n + 2 records and keeps one free; on the undo list of a new step the
    // older steps make room for it first. The redo list takes the way back of a step the
    // undo list held: its caret block is as large as the step's own, and the limit of new
    // history does not refuse it (that refusal gave the history up at the undo). A Redo's
    // way back on the undo list is a step like a new one: the older steps make room.
    const bool newRecords = &list == &m_UndoList && !state.m_bUndoing;
    bool dropped = false;
    auto record = [&] {
        // (The caret record alone is not judged: a step's opening caret finds the room the
        // next record makes, and the caret that closes a step may pass the limit by its one
        // record until the next step lets the older ones go.)
        if (mode != 1 && n > 0 && CaretBlockMeetsLimit(*this, list, uint64_t(n)) &&
            (!newRecords || !MakeRoomForCaretBlock(*this, uint64_t(n), (firstFlag & HistoryFlag::Continue) == 0))) {
            dropped = true;
            return;
        }
        ReserveAhead(list, uint64_t(n) + 2);
        if (n > 0) {
            list.Append(SelRecordOf(*multiSel, 0, firstFlag));
            // Many selections with room for all their records: the rest are the caller's
            // to write (CSelRecordsLater::Write).
            const int64_t least = g_nLaterSelectionsForTest.load(std::memory_order_relaxed);
            if (later && n - 1 >= (least > 0 ? least : LaterSelections) &&
                uint64_t(n - 1) <= uint64_t(CSelRecordsLater::Grain) * CSelRecordsLater::MaxGrains &&
                list.m_aRecords.capacity() - list.Size() >= uint64_t(n) + 1) {
                later->m_nBase = list.Size();
                later->m_nClears = list.m_nClears;
                later->m_pData = list.m_aRecords.data();
                later->m_bRoomOpen = false;
                later->m_nWords = (size_t(n - 1) + CSelRecordsLater::Grain * 64 - 1) / (CSelRecordsLater::Grain * 64);
                for (size_t w = 0; w < later->m_nWords; ++w)
                    later->m_aMarked[w].store(0, std::memory_order_relaxed);
                later->m_pList = &list;
                later->m_pSels = multiSel;
                later->m_nRestFlag = restFlag;
                later->m_header = header;
                later->m_caret = caretRecord;
                return;
            }
            AppendSelRecords(list, *multiSel, restFlag, true);
            list.Append(header);
        }
        list.Append(caretRecord);
    };
    if (!ov::CallCatchNoMemory(record) || dropped) {
        DropHistoryLists();
        state.m_bHistoryLost = true;
        GetPrompt()->ConfirmNoUndo(false);
    }
}

void CDocCore::SaveHistoryCaretBeforeReplay(bool redo, CPointU caret, CPointU selStart, CPointU selEnd,
                                            uint32_t viewFlags, const std::vector<CSel>* multiSel)
{
    const CHistoryList& list = redo ? m_RedoList : m_UndoList;
    // A step that ends with its caret already (a marker after it, such as the one a
    // cancelled cell edit leaves, is no record of the step) gives that caret back.
    size_t last = list.Size();
    while (last > 0 && list[last - 1].Op() == HistoryOp::Marker)
        --last;
    if (last == 0 || list[last - 1].Op() == HistoryOp::Caret)
        return;
    size_t start = list.Size() - 1;
    while (start > 0 && list[start].ContinuesGroup())
        --start;
    // The attributes the replay gives the group it records (the first record takes them).
    CEditState& state = GetEditState();
    if (list[start].StartsGroup())
        state.m_wGroupFlags = uint16_t(list[start].flag & HistoryFlag::GroupAttrs);
    // The record opens the replay's group in the other list.
    state.m_bNewUndoGroup = true;
    // A Redo's way back opens a new step of the undo list: a history given up before it
    // gets a new chance here already, as its opening block is the step's first record.
    if (redo && !m_bInUndoRedo)
        OpenHistoryStep();
    // The state the step left, where the user moved on since, is what its redo gives back.
    const CCaretNote& note = m_CaretNote;
    if (!redo && note.m_bValid && !IsCaretNoteBehind()) {
        SaveHistoryCaretPos(1, note.m_ptCaret, note.m_ptSelStart, note.m_ptSelEnd, note.m_nViewFlags,
                            note.m_bMulti ? &note.m_aSels : nullptr);
        m_bReplayGroupOpened = true;
        return;
    }
    SaveHistoryCaretPos(redo ? 2 : 1, caret, selStart, selEnd, viewFlags, multiSel);
    m_bReplayGroupOpened = true;
}

void CDocCore::CopyCaretRecords(const CHistoryList& list, size_t last)
{
    if (last >= list.Size() || list[last].Op() != HistoryOp::Caret || WayBackGivenUp())
        return;
    // A multi-selection: its selections, then their header (top line -1, the count), then
    // the caret record.
    size_t first = last;
    if (last > 0 && list[last - 1].Op() == HistoryOp::Selection && list[last - 1].topY == -1) {
        const size_t count = list[last - 1].Char();
        if (count + 1 > last)
            return;
        first = last - 1 - count;
    }
    CEditState& state = GetEditState();
    CHistoryList& target = state.m_bUndoing ? m_RedoList : m_UndoList;
    const uint32_t kept = ~(HistoryFlag::ModifiedBefore | HistoryFlag::Continue | HistoryFlag::GroupAttrs);
    const uint32_t modified = m_bModified ? HistoryFlag::ModifiedBefore : 0;
    // The copies count against the record limit like the block SaveHistoryCaretPos writes,
    // and against the group's record count when they go to the undo list.
    // On the undo list (a Redo's way back) the one-caret rule holds: carets over half a
    // lower limit, or a block that finds no room beside the list, are copied as the caret
    // record alone (SaveHistoryCaretPos).
    const bool newRecords = &target == &m_UndoList;
    if (newRecords && first < last && ShedsCaretBlock(last - first - 1))
        first = last;
    size_t n = last - first + 1;
    // A block of selections keeps one record free after it, as SaveHistoryCaretPos's does;
    // the caret record alone is copied as that one records it, unjudged.
    const bool opens = state.m_bNewUndoGroup && state.m_nCombineUndo != 1;
    bool fits = n <= 1 || &target == &m_RedoList || !CaretBlockMeetsLimit(*this, target, n - 2) ||
                (newRecords && MakeRoomForStep(*this, n + 1, opens));
    if (!fits && newRecords) {
        first = last;
        n = 1;
        fits = true;
    }
    auto copy = [&] {
        if (!fits)
            return;
        if (m_pfnBeforeCaretRecordsCopy)
            m_pfnBeforeCaretRecordsCopy(this);
        target.IncReserve(n);
        for (size_t k = first; k <= last; ++k) {
            CHistoryRecord record = list[k];
            const uint32_t group = k == first ? TakeGroupBits(state) : HistoryFlag::Continue;
            record.flag = (record.flag & kept) | modified | group;
            target.Append(record);
        }
    };
    if (!ov::CallCatchNoMemory(copy) || !fits) {
        DropHistoryLists();
        state.m_bHistoryLost = true;
        GetPrompt()->ConfirmNoUndo(false);
        return;
    }
    if (&target == &m_UndoList)
        m_nGroupRecords += uint32_t(n);
}

void CDocCore::SaveHistoryCsvEditStart()
{
    CEditState& state = GetEditState();
    if (state.m_bUndoing || state.m_bRedoing)
        return;
    if (state.m_bNewUndoGroup) {
        // The caret the last step left closes that step before the edit's marker.
        FlushCaretNote();
        auto append = [&] { m_UndoList.Append({nullptr, 0, 0, 0, 0, 0, 0, HistoryOp::Marker | HistoryFlag::CsvEditStart}); };
        if (!ov::CallCatchNoMemory(append))
            DropUndoList(*this);
    } else if (!m_UndoList.Empty()) {
        m_UndoList.Back().flag |= HistoryFlag::CsvEditStart;
    }
}

namespace {

CHistoryRecord LastRecordOf(const CHistoryList& list)
{
    return list.Empty() ? CHistoryRecord{} : list[list.Size() - 1];
}

/// The same record, whatever a save did to its modified bit.
bool SameRecord(const CHistoryRecord& a, const CHistoryRecord& b)
{
    constexpr uint32_t kept = ~HistoryFlag::ModifiedBefore;
    return a.string == b.string && a.topY == b.topY && a.bottomY == b.bottomY && a.aux == b.aux &&
           a.bottomX == b.bottomX && a.revision == b.revision && a.topX == b.topX && (a.flag & kept) == (b.flag & kept);
}

}  // namespace

void CDocCore::NoteCaretAfterEdit(CPointU caret, CPointU selStart, CPointU selEnd, uint32_t viewFlags,
                                  const std::vector<CSel>* multiSel)
{
    if (!IsCaretNoteBehind())
        return;
    CCaretNote& note = m_CaretNote;
    note.m_undoEnd = m_UndoList.Mark();
    note.m_nUndoClears = m_UndoList.m_nClears;
    note.m_last = LastRecordOf(m_UndoList);
    note.m_bValid = false;
    if (m_UndoList.Empty() || m_UndoList.Back().Op() == HistoryOp::Caret)
        return;
    auto keep = [&] {
        note.m_bMulti = multiSel != nullptr;
        if (multiSel)
            note.m_aSels = *multiSel;
        else
            note.m_aSels.clear();
    };
    // Without memory the redo falls back to the caret at the undo.
    if (!ov::CallCatchNoMemory(keep))
        return;
    note.m_ptCaret = caret;
    note.m_ptSelStart = selStart;
    note.m_ptSelEnd = selEnd;
    note.m_nViewFlags = viewFlags;
    note.m_bValid = true;
}

bool CDocCore::IsCaretNoteBehind() const
{
    const CCaretNote& note = m_CaretNote;
    return !m_UndoList.EndsAt(note.m_undoEnd) || note.m_nUndoClears != m_UndoList.m_nClears ||
           !SameRecord(note.m_last, LastRecordOf(m_UndoList));
}

bool CDocCore::LayOutStepForReplay(bool redo)
{
    CHistoryList& list = redo ? m_RedoList : m_UndoList;
    const bool noteHeld = !redo && !IsCaretNoteBehind();
    // A record of spans reads the lines the step left: text held in memory under the line
    // array's lock, other text through the line store, under a watch over the source file
    // (a file changed on disk gives its status, with nothing laid out).
    CDocLineReader reader(*this);
    int32_t readStatus = 0;
    // Only the step's own records count against the limit on the undo list: laid out past
    // it, the older steps go and the step stays whole.
    const size_t older = redo ? 0 : NewestGroupStart(list), sizeBefore = list.Size();
    const EListedLayout layout = ExpandListedLinesStep(list, m_nUndoRecordLimit + older,
                                                       (redo ? m_UndoList : m_RedoList).Size() + older, &reader,
                                                       &readStatus);
    if (layout == EListedLayout::Done && !redo && list.Size() > sizeBefore && list.Size() > m_nUndoRecordLimit)
        list.DropOldest(older);
    switch (layout) {
    case EListedLayout::Done:
        // The step stands for the same records: the user's move after it still goes with it.
        if (noteHeld) {
            m_CaretNote.m_undoEnd = m_UndoList.Mark();
            m_CaretNote.m_last = LastRecordOf(m_UndoList);
        }
        return true;
    case EListedLayout::NoMemory: GetPrompt()->ShowErrorCode(static_cast<int32_t>(ov::E_OUTOFMEMORY), 0, 16); break;
    case EListedLayout::Damaged: GetPrompt()->ShowMessageId(HistoryDamagedMessage, nullptr, 16); break;
    case EListedLayout::OverLimit: GetPrompt()->ShowMessageId(HistoryStepTooLargeMessage, nullptr, 16); break;
    case EListedLayout::Unreadable: GetPrompt()->ShowErrorCode(readStatus, 0, 16); break;
    }
    return false;
}

void CDocCore::OpenHistoryStep()
{
    GetEditState().m_bHistoryLost = false;
    m_nGroupRecords = 0;
    if (m_pfnHistoryStepOpened)
        m_pfnHistoryStepOpened(this);
}

void CDocCore::FlushCaretNote(std::vector<CSel>* taken)
{
    CCaretNote& note = m_CaretNote;
    // (Carets whose block would take more than half the limit of records are recorded as
    // the one caret: SaveHistoryCaretPos.)
    if (!note.m_bValid || IsCaretNoteBehind() || m_UndoList.Empty() ||
        m_UndoList.Back().Op() == HistoryOp::Caret) {
        note.m_bValid = false;
        if (taken)
            taken->swap(note.m_aSels);
        return;
    }
    note.m_bValid = false;
    // The records continue the last group, whatever the next one is waiting for.
    CEditState& state = GetEditState();
    const bool newGroup = state.m_bNewUndoGroup;
    state.m_bNewUndoGroup = false;
    SaveHistoryCaretPos(2, note.m_ptCaret, note.m_ptSelStart, note.m_ptSelEnd, note.m_nViewFlags,
                        note.m_bMulti ? &note.m_aSels : nullptr);
    state.m_bNewUndoGroup = newGroup;
    if (taken)
        taken->swap(note.m_aSels);
    std::vector<CSel>().swap(note.m_aSels);
    ForgetCaretNote();
}

void CDocCore::ForgetCaretNote()
{
    m_CaretNote.m_bValid = false;
    m_CaretNote.m_undoEnd = m_UndoList.Mark();
    m_CaretNote.m_nUndoClears = m_UndoList.m_nClears;
    m_CaretNote.m_last = LastRecordOf(m_UndoList);
}

void CDocCore::DropCaretNote()
{
    m_CaretNote.m_bValid = false;
    m_CaretNote.m_undoEnd = CHistoryMark();
}

void CDocCore::UndoHistory(int64_t count)
{
    if (count < 0 || uint64_t(count) >= m_UndoList.Size())
        return;
    const bool startedGroup = (m_UndoList[size_t(count)].flag & HistoryFlag::Continue) == 0;
    m_UndoList.Truncate(size_t(count));
    if (startedGroup) {
        CEditState& state = GetEditState();
        state.m_bNewUndoGroup = true;
        if (state.m_nCombineUndo == 1)
            state.m_nCombineUndo = 2;
    }
}

void CDocCore::UndoHistory(const CHistoryMark& mark)
{
    const size_t index = m_UndoList.IndexOf(mark);
    if (index != CHistoryList::Gone)
        UndoHistory(int64_t(index));
}

ov::HRESULT CDocCore::ReserveUndoHistory(uint64_t n, bool mayCancel)
{
    CEditState& state = GetEditState();
    // The records of a new step that fit the limit alone let the older steps go.
    if (!state.m_bUndoing && !state.m_bHistoryOff && !state.m_bHistoryLost)
        MakeRoomForStep(*this, n, state.m_bNewUndoGroup && state.m_nCombineUndo != 1);
    // While undoing the records go to the redo list, the way back of a step the undo list
    // held: the undo list's fill does not refuse them (that refusal dropped Redo).
    if (state.m_bUndoing || m_UndoList.Size() + n <= m_nUndoRecordLimit) {
        if (state.m_bNewUndoGroup && !state.m_bUndoing)
            TruncateUndoHistory();
        bool grown;
        if (state.m_bUndoing) {
            grown = m_RedoList.IncReserve(n);
        } else {
            if (!state.m_bRedoing && !m_RedoList.Empty())
                m_RedoList.Clear();
            grown = m_UndoList.IncReserve(n);
        }
        if (grown)
            return 0;
    }
    // (Asked as every question whether to go on without undo is: a command's own records are
    // out of the lists while it is up, and a text changed meanwhile makes agreement a Cancel.)
    if (!AskGoOnWithoutUndo(*this, mayCancel))
        return E_ABORT_STATUS;
    state.m_bHistoryLost = true;
    DropHistoryLists();
    return 1;
}

void CDocCore::ReserveUndoRoom(uint64_t n)
{
    const CEditState& state = GetEditState();
    if (state.m_bHistoryOff || state.m_bHistoryLost || WayBackGivenUp())
        return;
    CHistoryList& list = state.m_bUndoing ? m_RedoList : m_UndoList;
    const uint64_t limit = state.m_bUndoing ? HistoryRecordLimit : std::min(m_nUndoRecordLimit, HistoryRecordLimit);
    const uint64_t room = limit > list.Size() ? limit - list.Size() : 0;
    if (std::min(n, room) > 0)
        list.IncReserve(std::min(n, room));
}

bool CDocCore::TakeRoomBeforeChange(uint64_t n, const size_t* units, size_t texts)
{
    const CEditState& state = GetEditState();
    // A replay takes the room of its way back itself, record by record.
    if (state.m_bUndoing || state.m_bRedoing || ReplayIsRollingBack())
        return true;
    if (state.m_bHistoryOff || (state.m_bHistoryLost && !state.m_bNewUndoGroup))
        return true;
    CHistoryList& list = m_UndoList;
    if (state.m_bNewUndoGroup && m_CaretNote.m_bValid)
        n += uint64_t(m_CaretNote.m_aSels.size()) + 2;
    const uint64_t size = list.Size(), capacity = list.m_aRecords.capacity();
    const uint64_t want = std::min<uint64_t>(size + n, HistoryRecordLimit);
    if (want > capacity) {
        // Grown as appending grows it, or to exactly the need when that finds no memory.
        const uint64_t ahead = std::min<uint64_t>(std::max(want, capacity + capacity / 2), HistoryRecordLimit);
        auto grow = [&] { list.m_aRecords.reserve(size_t(ahead)); };
        auto exact = [&] { list.m_aRecords.reserve(size_t(want)); };
        if (!ov::CallCatchNoMemory(grow) && !ov::CallCatchNoMemory(exact))
            return false;
    }
    return texts == 0 || TakeMoreHistoryTextSpares(list, units, texts);
}

void CDocCore::TruncateUndoHistory(uint64_t room)
{
    CHistoryList& list = m_UndoList;
    // Over the limit: the kept records and room more reach it (one kept free). Written as a
    // sum: a limit of 0 or 1 must not wrap below 0.
    const uint64_t limit = m_nUndoRecordLimit;
    if (list.Size() <= TruncateFloor && uint64_t(list.Size()) + room < limit)
        return;
    const uint32_t threshold = g_HostSettings.m_nMemoryThreshold;
    uint32_t load = MemoryLoad(*this);
    const bool loadAsked = load >= threshold;
    if (!loadAsked && uint64_t(list.Size()) + room < limit)
        return;
    // Whole groups only, oldest first: a group's records depend on each other (a shared
    // text and its replacements, a marker and its replacements, a selection header and
    // its selections). Markers belong to the group that follows them. The memory load
    // leaves the list its floor of records; the limit leaves it its newest group.
    const size_t size = list.Size();
    size_t cut = 0;
    const auto overTheLimit = [&] { return uint64_t(size - cut) + room >= limit; };
    while ((load >= threshold || overTheLimit()) && (size - cut > TruncateFloor || overTheLimit())) {
        size_t start = cut;
        while (start < size && list[start].Op() == HistoryOp::Marker)
            ++start;
        size_t next = start + 1;
        while (next < size && !list[next].StartsGroup())
            ++next;
        if (next >= size)
            break;  // the newest group stays
        while (next > start + 1 && list[next - 1].Op() == HistoryOp::Marker)
            --next;
        if (size - next < TruncateFloor && !overTheLimit())
            break;
        cut = next;
        load = MemoryLoad(*this);
    }
    // Records the memory load asks back go for good, even while a command may still be
    // rolled back: their memory is wanted now.
    list.DropOldest(cut, loadAsked ? CHistoryList::EDropFor::MemoryLoad : CHistoryList::EDropFor::RecordLimit);
}

uint32_t CDocCore::MemoryLoadNow() const
{
    return MemoryLoad(*this);
}

int CDocCore::CheckUndoOverflow(int64_t n, bool mayPrompt)
{
    CEditState& state = GetEditState();
    if (state.m_bHistoryLost || state.m_bHistoryOff)
        return 0;
    return CheckUndoOverflow(n, mayPrompt, MemoryLoad(*this));
}

bool CDocCore::UndoOverflowPasses(int64_t n, uint32_t memoryLoad)
{
    const CEditState& state = GetEditState();
    if (state.m_bHistoryLost || state.m_bHistoryOff)
        return true;
    const uint64_t limit = std::max<uint64_t>(g_HostSettings.m_nMaxUndoLines, m_nUndoRecordLimit);
    return memoryLoad < g_HostSettings.m_nMemoryThreshold && uint64_t(std::max<int64_t>(n, 0)) + m_nGroupRecords < limit;
}

int CDocCore::CheckUndoOverflow(int64_t n, bool mayPrompt, uint32_t memoryLoad)
{
    if (UndoOverflowPasses(n, memoryLoad))
        return 0;
    if (!g_HostSettings.m_bDiscardLengthyUndo && mayPrompt && !AskGoOnWithoutUndo(*this, true))
        return 1;
    // Given up for the machine's memory load, the history's memory goes at once; given up
    // for the limit of records alone, it is held until the step ends (it comes back when no
    // text changed).
    if (memoryLoad < g_HostSettings.m_nMemoryThreshold)
        GiveUpUndoAgreed();
    else
        GiveUpUndoForStep();
    return 0;
}

void CDocCore::SetModifiedFlagInternal(bool modified)
{
    m_bModified = modified ? 1 : 0;
    m_nModifyCount.fetch_add(1, std::memory_order_relaxed);
    if (modified)
        NoteMarkedModified();
}

void CDocCore::GiveUpUndoForStep()
{
    // A history held until the step ends goes with it now: this give-up is the step's own
    // (its records found no room, or memory ran short), not the user's answer.
    if (m_pHeldHistory)
        m_pHeldHistory->LetGo();
    CEditState& state = GetEditState();
    // A step not begun yet is begun here: its first record would open it again and end the
    // giving up, and the records of the rest of the step would then make a step of their
    // own that gives back only part of the change.
    if (state.m_bNewUndoGroup && !state.m_bUndoing && !state.m_bRedoing) {
        FlushCaretNote();
        state.m_bNewUndoGroup = false;
    }
    state.m_bHistoryLost = true;
    ClearUndoHistory();
}

void CDocCore::GiveUpUndoAgreed()
{
    CEditState& state = GetEditState();
    if (!m_pHeldHistory || state.m_bUndoing || state.m_bRedoing) {
        GiveUpUndoForStep();
        return;
    }
    // Held already (an earlier question of the step): what was recorded since goes.
    if (m_pHeldHistory->Holds())
        ClearUndoHistory();
    else if (!m_pHeldHistory->Hold()) {
        GiveUpUndoForStep();
        return;
    }
    // The caret note stays: it still fits the lists held aside, should they come back.
    state.m_bNewUndoGroup = false;
    state.m_bHistoryLost = true;
}

void CDocCore::ClearUndoHistoryAgreed()
{
    const CEditState& state = GetEditState();
    if (!m_pHeldHistory || state.m_bUndoing || state.m_bRedoing || !m_pHeldHistory->Hold())
        ClearUndoHistory();
}

void CDocCore::GiveUpHistoryNoMemory()
{
    if (m_pHeldHistory)
        m_pHeldHistory->LetGo();
    DropHistoryLists();
    GetEditState().m_bHistoryLost = true;
    GetPrompt()->ConfirmNoUndo(false);
    GetObserver()->OnUndoStateChanged();
}

bool CDocCore::WayBackGivenUp()
{
    const CEditState& state = GetEditState();
    if (!state.m_bUndoing && !state.m_bRedoing)
        return false;
    const CHistoryList& other = state.m_bUndoing ? m_RedoList : m_UndoList;
    return other.m_nClears != state.m_nReplayOtherClears;
}

void CDocCore::DropHistoryLists()
{
    const CEditState& state = GetEditState();
    if (!state.m_bUndoing)
        m_UndoList.Clear();
    if (!state.m_bRedoing)
        m_RedoList.Clear();
}

void CDocCore::ClearUndoHistory()
{
    CEditState& state = GetEditState();
    if (!state.m_bUndoing) {
        m_UndoList.Clear();
        m_nGroupRecords = 0;
    }
    if (!state.m_bRedoing)
        m_RedoList.Clear();
    GetObserver()->OnUndoCleared();
}
