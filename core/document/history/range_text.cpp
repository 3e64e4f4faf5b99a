#include "core/document/history/range_text.h"

#include "core/document/doc_core.h"
#include "core/document/edit/deleted_pieces.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/replay_rollback.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"

#include <vector>

namespace {

constexpr ov::HRESULT E_ABORT_STATUS = static_cast<ov::HRESULT>(0x80004004u);

enum class CTakeResult { Taken, Empty, TooLarge, NoMemory, Failed };

/// Measures and copies [from, to) into a buffer made by allocate and filled by copy, within the
/// undo limits; *buffer is made (or null) by allocate and freed by release on failure.
template <class TAllocate, class TRelease, class TCopy>
CTakeResult TakeRangeText(CDocCore* doc, CPointU from, CPointU to, char16_t*& buffer, TAllocate&& allocate,
                          TRelease&& release, TCopy&& copy, int64_t& copied, ov::HRESULT& status)
{
    // An undo, and the way back of a step that failed part-way, keep what they take whatever
    // its size; the way back runs out of memory rather than ask the user again.
    const bool rollingBack = ReplayIsRollingBack();
    const bool undoing = doc->GetEditState().m_bUndoing || rollingBack;
    if (RangeTooLongToKeep(doc, from, to))
        return CTakeResult::TooLarge;
    const int64_t limit = undoing ? 0 : int64_t(g_HostSettings.m_nMaxUndoSize);
    const int64_t length = doc->GetSelStringLength(from, to, false, 0, limit, true, false, false, false, 0, false);
    if (length == int64_t(S_OVER_SIZE_LIMIT))
        return CTakeResult::TooLarge;
    if (length < 0) {
        status = ov::HRESULT(length);
        return CTakeResult::Failed;
    }
    if (length < 1)
        return CTakeResult::Empty;
    auto make = [&] { buffer = allocate(length + 1); };
    if (!ov::CallCatchNoMemory(make) || !buffer) {
        buffer = nullptr;
        if (rollingBack)
            ov::RaiseNoMemory();
        return CTakeResult::NoMemory;
    }
    buffer[0] = 0;
    const int64_t n = copy(buffer, uint64_t(length) + 1, from, to);
    if (n < 0) {
        release(buffer);
        buffer = nullptr;
        status = ov::HRESULT(n);
        return CTakeResult::Failed;
    }
    copied = n - 1;
    return CTakeResult::Taken;
}

/// The same into a buffer of new[] filled by the span copy.
CTakeResult TakeRangeText(CDocCore* doc, CPointU from, CPointU to, std::unique_ptr<char16_t[]>& buffer,
                          int64_t& copied, ov::HRESULT& status)
{
    // The buffer is owned from its allocation on: memory running out inside the copy
    // (raised past this call) frees it.
    buffer.reset();
    char16_t* made = nullptr;
    return TakeRangeText(
        doc, from, to, made,
        [&buffer](int64_t units) {
            buffer.reset(new char16_t[size_t(units)]);
            return buffer.get();
        },
        [&buffer](char16_t*) { buffer.reset(); },
        [doc](char16_t* p, uint64_t units, CPointU start, CPointU end) {
            return doc->GetSelStringLogicalBuf(p, units, start, end, false, 0, true, false, false, false);
        },
        copied, status);
}

/// The range cannot be kept: the user goes on without undo (history cleared) or cancels.
ov::HRESULT TooLarge(CDocCore* doc, std::unique_ptr<char16_t[]>& buffer, bool memoryShort = false)
{
    buffer.reset();
    return GoOnWithoutKeeping(doc, memoryShort);
}

}  // namespace

bool RangeTooLongToKeep(CDocCore* doc, CPointU start, CPointU end)
{
    const bool undoing = doc->GetEditState().m_bUndoing || ReplayIsRollingBack();
    return !undoing && end.y - start.y >= int64_t(g_HostSettings.m_nMaxUndoLines);
}

ov::HRESULT GoOnWithoutKeeping(CDocCore* doc, bool memoryShort)
{
    if (!AskGoOnWithoutUndo(*doc, true))
        return E_ABORT_STATUS;
    // The rest of the step records nothing: a record of it would make a step whose Undo
    // leaves the text that was not kept as it is.
    if (memoryShort)
        doc->GiveUpUndoForStep();
    else
        doc->GiveUpUndoAgreed();
    return S_TOO_LARGE_TO_UNDO;
}

ov::HRESULT GetRangeText(CDocCore* doc, CPointU start, CPointU end, std::unique_ptr<char16_t[]>* buffer,
                         int64_t* length, std::vector<CDeletedPiece>* pieces)
{
    if (length)
        *length = 0;
    if (pieces)
        pieces->clear();
    if (!buffer)
        return 0;
    buffer->reset();
    int64_t copied = 0;
    ov::HRESULT status = 0;
    switch (TakeRangeText(doc, start, end, *buffer, copied, status)) {
    case CTakeResult::TooLarge:
        return TooLarge(doc, *buffer);
    case CTakeResult::NoMemory:
        return TooLarge(doc, *buffer, true);
    case CTakeResult::Failed:
        return status;
    case CTakeResult::Empty:
        return 0;
    case CTakeResult::Taken:
        break;
    }
    if (pieces) {
        auto cut = [&] { *pieces = CutAtOwnBreaks(*doc, start, end, buffer->get(), copied); };
        if (!ov::CallCatchNoMemory(cut)) {
            pieces->clear();
            buffer->reset();
            return ov::E_OUTOFMEMORY;
        }
    }
    if (length)
        *length = copied;
    return 0;
}

ov::HRESULT SaveTakenText(CDocCore* doc, CPointU at, CPointU end, uint32_t flag, const char16_t* text,
                          int64_t length, const std::vector<CDeletedPiece>& pieces, bool askObserver,
                          uint32_t revision)
{
    if (pieces.empty())
        return doc->SaveHistory(at, end, flag, 0, text, length, 0, askObserver, revision);
    const uint32_t base = flag & ~(HistoryFlag::CrApart | HistoryFlag::LineBreak);
    ov::HRESULT status = 0;
    for (size_t i = 0; i < pieces.size() && status >= 0; ++i) {
        const CDeletedPiece& piece = pieces[i];
        uint32_t pieceFlag = piece.inLine ? base | HistoryFlag::LineBreak : base;
        if (piece.crApart)
            pieceFlag |= HistoryFlag::CrApart;
        if (i + 1 == pieces.size())
            pieceFlag |= flag & HistoryFlag::CrApart;
        status = doc->SaveHistory(at, at, pieceFlag, 0, text + piece.offset, piece.length, 0, askObserver, revision);
    }
    return status;
}

CLeadingLinesText GetLeadingLinesText(CDocCore* doc, int64_t end)
{
    CLeadingLinesText lines;
    lines.nLast = end - 1;
    lines.nLastLen = doc->GetLineLength(lines.nLast, true);
    lines.taken = GetRangeText(doc, CPointU{0, 0}, CPointU{lines.nLastLen, lines.nLast}, &lines.text, &lines.nLength);
    return lines;
}

ov::HRESULT GetRangeTextWith(CDocCore* doc, CPointU start, CPointU end, const CRangeTextCopier& copier,
                             char16_t** buffer, int64_t* length)
{
    if (length)
        *length = 0;
    if (!buffer)
        return 0;
    *buffer = nullptr;
    int64_t copied = 0;
    ov::HRESULT status = 0;
    std::unique_ptr<char16_t[]> none;
    switch (TakeRangeText(doc, start, end, *buffer, copier.allocate, copier.release, copier.copy, copied, status)) {
    case CTakeResult::TooLarge:
        return TooLarge(doc, none);
    case CTakeResult::NoMemory:
        return TooLarge(doc, none, true);
    case CTakeResult::Failed:
        return status;
    case CTakeResult::Empty:
        return 0;
    case CTakeResult::Taken:
        break;
    }
    if (length)
        *length = copied;
    return 0;
}

ov::HRESULT DeleteRangeText(CDocCore* doc, CPointU from, CPointU to, std::unique_ptr<char16_t[]>* buffer)
{
    std::unique_ptr<char16_t[]> local;
    std::unique_ptr<char16_t[]>& scratch = buffer ? *buffer : local;
    scratch.reset();
    const uint32_t revision = doc->GetLineRevision(from.y);
    int64_t copied = 0;
    ov::HRESULT status = 0;
    switch (TakeRangeText(doc, from, to, scratch, copied, status)) {
    case CTakeResult::TooLarge:
        return TooLarge(doc, scratch);
    case CTakeResult::NoMemory:
        return TooLarge(doc, scratch, true);
    case CTakeResult::Failed:
        return status;
    case CTakeResult::Empty:
        return 0;
    case CTakeResult::Taken:
        break;
    }
    // A command removed this text: it does not become the last deleted text.
    uint32_t flag = HistoryOp::DeleteText | HistoryFlag::ByCommand;
    // Whole lines up to an empty LF line that stays, the last of them a CR line: the undo
    // puts that CR back as a line of its own, not paired with the LF.
    if (to.x == 0 && to.y > from.y && to.y + 1 < doc->GetLineCount() && doc->GetReturnType(to.y - 1) == LineEndCr &&
        doc->GetReturnType(to.y) == LineEndLf && doc->GetLineLength(to.y, true) == 0)
        flag |= HistoryFlag::CrApart;
    // The text's breaks are line ends, except those of a line's own text (a cell's breaks,
    // records joined into one line), in any mode: each line holding such breaks is a record
    // of its own, its breaks kept inside it on Undo. Text over several lines whose breaks
    // are all line ends is never read with breaks kept.
    bool hasBreak = false;
    for (int64_t i = 0; i < copied && !hasBreak; ++i)
        hasBreak = scratch[size_t(i)] == u'\r' || scratch[size_t(i)] == u'\n';
    std::vector<CDeletedPiece> pieces;
    if (hasBreak) {
        auto cut = [&] { pieces = CutAtOwnBreaks(*doc, from, to, scratch.get(), copied); };
        if (!ov::CallCatchNoMemory(cut))
            return ov::E_OUTOFMEMORY;
    }
    status = SaveTakenText(doc, from, from, flag, scratch.get(), copied, pieces, false, revision);
    scratch.reset();
    return status;
}
