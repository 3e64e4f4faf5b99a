#pragma once
// The interfaces through which a document core reports to its host and asks the user:
// IDocObserver and IDocPrompt, with the neutral members a document uses when the host
// installed none.

#include <cstdint>

struct CPointU;

/// Changes of a document told to its host. Every operation may do nothing.
class IDocObserver {
public:
    virtual ~IDocObserver() = default;
    virtual void OnUpdate(uint64_t /*flags*/) {}
    virtual void OnUndoStateChanged() {}
    /// The undo or redo list was cleared.
    virtual void OnUndoCleared() {}
    virtual void OnEditEvent(int /*code*/) {}
    virtual void OnDocumentChanged() {}
    /// The line store changed its storage (after `OnUndoCleared`).
    virtual void OnLineStoreChanged() {}
    /// A replacement list was applied to the text.
    virtual void OnTextReplaced() {}

    // Edits recorded in the history.
    /// Asked after a step was recorded (flags with bit 21 while undoing, 22 while
    /// redoing); true hands back positions, of which the top becomes the caret. text is the
    /// step's text, except with the listed-lines flag (`HistoryFlag::ListedLines`): then it
    /// is the packed record of the lines the step changed (their numbers and old texts), not
    /// the text of a line, and top and bottom hold the first and last of those lines.
    virtual bool OnCharTyped(uint32_t /*flags*/, uint32_t /*ch*/, const char16_t* /*text*/, CPointU& /*top*/,
                             CPointU& /*bottom*/)
    {
        return false;
    }
    virtual void OnRedrawLines(int64_t /*first*/, int64_t /*end*/, uint64_t /*flags*/) {}
    virtual void OnLinesChanged(int64_t /*first*/, int64_t /*end*/) {}
    /// The column layout (separator positions, alignments) changed as a whole.
    virtual void OnColumnsChanged() {}
    /// end -1: to the end of the document.
    virtual void OnLinesMarked(int64_t /*first*/, int64_t /*end*/, uint32_t /*flags*/) {}

    // Outline folds.
    /// kind 1: every node of a range (value: the collapse level, -1 expand all); kind 2:
    /// one node (value: its new collapsed state).
    virtual void OnOutlineChanged(int /*kind*/, int64_t /*line*/, int /*value*/) {}
    /// Whether fold states are saved and applied while the outline is not shown.
    virtual bool IsFoldStateWanted() { return false; }

    // Notifications of the document object.
    /// The quotes of a separated-values document were hidden or shown again.
    virtual void OnHideQuotes() {}
    // Bookmarks.
    /// The set of bookmarked lines changed.
    virtual void OnBookmarksChanged() {}
};

/// Questions and messages to the user.
class IDocPrompt {
public:
    virtual ~IDocPrompt() = default;
    /// A change too large to undo: true goes on without undo.
    virtual bool ConfirmNoUndo(bool /*mayCancel*/) { return true; }
    /// The user agreed to go on without undo, but the text changed while the question was up
    /// (another pane, a tool): the operation stopped, changing nothing, and this tells why.
    virtual void TellChangedDuringNoUndoQuestion() {}
    /// The message of a failure status.
    virtual void ShowErrorCode(int32_t /*status*/, int32_t /*unused*/, uint32_t /*flags*/) {}
    /// The message of the thread's last system error.
    virtual void ShowLastError() {}
    /// A message text with its button and icon flags.
    virtual void ShowMessage(const char16_t* /*text*/, uint32_t /*flags*/) {}
    /// The message of a failure status with a path under it (nothing for 0 and
    /// 0x80004004); style: 16 error, 48 exclamation.
    virtual void ShowErrorCodePath(int32_t status, const char16_t* /*path*/, uint32_t style)
    {
        ShowErrorCode(status, 0, style);
    }
    /// A message of the application's string table by number, with a detail line.
    virtual void ShowMessageId(uint32_t /*id*/, const char16_t* /*detail*/, uint32_t /*style*/) {}

    // Questions of the document object; answers are button codes (6 yes, 1 OK, 2 cancel).
    /// A message of the string table; type bit 2 (4) makes it a yes/no question.
    virtual int MessageId(uint32_t /*id*/, uint32_t type) { return (type & 4) ? 6 : 1; }
    virtual int MessageText(const char16_t* /*text*/, uint32_t /*type*/) { return 1; }
    virtual int MessageIdText(uint32_t /*id*/, const char16_t* /*text*/, uint32_t /*type*/) { return 1; }
    /// The question before a save over the file at path whose text is not its bytes, with
    /// the causes the read found (read/read_loss.h); Yes No Cancel as a warning (1182).
    virtual int AskSaveOverChangedBytes(const char16_t* path, uint8_t /*causes*/)
    {
        return MessageIdText(1182, path, 0x33);
    }
    virtual int NoBackupPrompt(const char16_t* /*path*/) { return 1; }
    virtual void OutOfMemory() {}
    /// An edit that adds lines under a filter; true when the user asked not to be told again.
    virtual bool MultilineChangeInFilter() { return false; }
    /// A warning by identifier (the second form only while the application runs).
    virtual int WarningId(uint32_t /*id*/, const char16_t* /*text*/) { return 2; }
    virtual int WarningIdRunning(uint32_t /*id*/, const char16_t* /*text*/) { return 2; }
    /// Hands data to the main thread; 0 when nothing was taken.
    virtual int HandOverOnMainThread(void* /*data*/) { return 0; }
};
