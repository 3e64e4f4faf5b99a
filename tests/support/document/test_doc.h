#pragma once
// Test doubles of the document core: CTestDoc (the document object's hooks: edit state, a
// scripted prompt, a recording observer), a comment tokenizer, Markdown hiding that finds
// nothing, and a loader that fills records read in place from a file.

#include "core/document/doc_core.h"

#include <atomic>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

/// Records the observer calls by name.
class CRecordingObserver : public IDocObserver {
public:
    void OnUndoCleared() override { m_events.push_back("UndoCleared"); }
    void OnLineStoreChanged() override { m_events.push_back("LineStoreChanged"); }
    void OnEditEvent(int code) override { m_events.push_back("EditEvent " + std::to_string(code)); }
    std::vector<std::string> m_events;

    // The history's notifications, kept apart from the events above.
    void OnUpdate(uint64_t flags) override;
    void OnUndoStateChanged() override { ++m_nUndoStateChanged; }
    bool OnCharTyped(uint32_t flags, uint32_t ch, const char16_t* text, CPointU& top, CPointU& bottom) override;
    void OnRedrawLines(int64_t first, int64_t end, uint64_t flags) override;
    void OnLinesChanged(int64_t first, int64_t end) override;
    void OnLinesMarked(int64_t first, int64_t end, uint32_t flags) override;
    /// Line notifications in order ("Redraw 3 5 0x107000000", "Changed 3 5", "Marked 3 5").
    std::vector<std::string> m_lines;
    int m_nStepUpdates = 0;  ///< OnUpdate with the recorded-step bit
    int m_nRescanUpdates = 0;  ///< OnUpdate with the compare-rescan bit
    int m_nUndoStateChanged = 0;
    /// OnCharTyped calls: the flag word, char and text it was handed.
    std::vector<std::tuple<uint32_t, uint32_t, std::u16string>> m_typed;
    /// When set, OnCharTyped answers true and hands back these positions.
    bool m_bMoveOnCharTyped = false;
    int64_t m_xTypedTop = 0, m_yTypedTop = 0, m_xTypedBottom = 0, m_yTypedBottom = 0;
};

/// Answers with scripted values and records what it was asked.
class CScriptedPrompt : public IDocPrompt {
public:
    bool ConfirmNoUndo(bool mayCancel) override
    {
        m_asked.push_back(mayCancel ? "ConfirmNoUndo cancel" : "ConfirmNoUndo");
        if (m_onConfirm)
            m_onConfirm();
        return m_bConfirm || !mayCancel;
    }
    void TellChangedDuringNoUndoQuestion() override { m_asked.push_back("ChangedDuringQuestion"); }
    void ShowErrorCode(int32_t status, int32_t, uint32_t) override { m_asked.push_back("ErrorCode " + std::to_string(status)); }
    void ShowLastError() override { m_asked.push_back("LastError"); }
    void ShowErrorCodePath(int32_t status, const char16_t*, uint32_t style) override
    {
        if (status != 0 && status != int32_t(0x80004004u))
            m_asked.push_back("ErrorCode " + std::to_string(status) + " style " + std::to_string(style));
    }
    void ShowMessageId(uint32_t id, const char16_t*, uint32_t style) override
    {
        m_asked.push_back("Message " + std::to_string(id) + " style " + std::to_string(style));
    }
    void ShowMessage(const char16_t* text, uint32_t) override { m_shown.emplace_back(text ? text : u""); }
    bool m_bConfirm = true;
    std::vector<std::string> m_asked;
    /// The words of every message shown by its text.
    std::vector<std::u16string> m_shown;
    /// Runs while ConfirmNoUndo is asked (what the loop of a question lets happen).
    std::function<void()> m_onConfirm;
};

class CTestDoc : public CDocCore {
public:
    CEditState& GetEditState() override { return m_state; }
    IDocPrompt* GetPrompt() override { return &m_prompt; }
    IDocObserver* GetObserver() override { return &m_observer; }
    bool IsLockedAccess() const override { return m_bLockedAccess; }
    /// Answers m_nParallelStartAnswer and counts the asks.
    int32_t OnParallelStart(int kind, const void* data) override;
    /// Counts the slot starts and calls m_threadStart (may raise out of memory or block).
    void OnThreadStart(CParallelData* data, CParallelSlot* slot) override;
    /// The document's own rule, or m_nFixedWrapWidth when that is above 0.
    void PreReCalcPos() override;

    /// The document object's open filter: the text (null empty, cut to 260 units) and the
    /// find flags masked to those the filter keeps.
    void SetOpenFilter(const char16_t* text, uint64_t flags);
    /// Prepares the open filter: unescapes, lower-cases without case, compiles a regular
    /// expression (false when it does not compile) and hands the record to the core.
    bool InitReadFilter(CThreadReadData* data, CReadFilterStrings& filter) override;
    void EndReadFilter(CReadFilterStrings& filter) override;
    /// Records the read message with the invalid position the document holds at that time
    /// and answers m_bReadMessageGoOn.
    bool PromptReadFile(uint32_t id, CStrLineArray* array, CThreadReadData* data) override;

    /// The document object's typing-run step, Backspace and fast insertion (as the
    /// document object does them, without cells and Markdown).
    void FinishTypedText(bool record) override;
    CPointU BackSpaceLogical(CPointU pos, bool force) override;
    CPointU InsertCharLogicalFast(CPointU pos, uint32_t ch) override;

    /// Appends held lines of text (each with the given line end; the last gets none).
    void AppendLines(const std::vector<std::u16string>& lines, uint8_t lineEnd = LineEndLf);
    /// The text of a line through the readers, as a string ("<none>" when nothing came).
    std::u16string TextOf(int64_t line);

    CEditState m_state;
    CScriptedPrompt m_prompt;
    CRecordingObserver m_observer;
    bool m_bLockedAccess = false;
    int32_t m_nParallelStartAnswer = 0;
    std::atomic<int> m_nParallelStarts{0};
    std::atomic<int> m_nThreadStarts{0};
    std::function<void(CParallelData*, CParallelSlot*)> m_threadStart;
    int32_t m_nFixedWrapWidth = 0;
    int m_nPreReCalcPos = 0;
    std::u16string m_sOpenFilter;
    uint64_t m_nOpenFilterFlags = 0;
    /// Read messages: identifier, invalid line and position when raised.
    std::vector<std::tuple<uint32_t, int64_t, int32_t>> m_notices;
    bool m_bReadMessageGoOn = true;
};

/// Appends held lines of text to any document (each with the given line end; the last
/// gets none).
void AppendTestLines(CDocCore& doc, const std::vector<std::u16string>& lines, uint8_t lineEnd = LineEndLf);

/// A tokenizer of "/* */" block comments and "//" line comments. State bit 4 means the
/// position lies inside a block comment; the run end it reports is where a comment opens,
/// or the end of a comment the line started in.
extern const CCommentTokenizer TestCommentTokenizer;

/// Markdown hiding that finds no markup.
int32_t HideMarkdownStringNone(CDocCore* doc, const char16_t* text, int32_t len, CLineBuf& buf, int64_t line);

/// The lines whose records carry the changed mark, in order.
std::vector<int64_t> ChangedLines(CDocCore& doc);
/// One undo (redo false) or redo step of the document's history as a new group; whether a
/// step was replayed.
bool Replay(CTestDoc& doc, bool redo);

/// Opens path as the document's source file and fills one record per line read in place
/// (bit 2 set, stored position and byte length). Code pages 65537/65538 split on 16-bit
/// line ends, 65540 in lines of bytesPerHexLine bytes, others on byte line ends. 0 or the
/// failure status.
ov::HRESULT LoadLinesInPlace(CDocCore& doc, const char16_t* path, uint32_t codePage, uint32_t bytesPerHexLine = 16);

/// A file in the test's temporary folder holding bytes; removed by the destructor.
class CTempTestFile {
public:
    explicit CTempTestFile(const std::string& bytes);
    ~CTempTestFile();
    const char16_t* Path() const { return m_path.c_str(); }
    std::u16string m_path;
};

/// A document that records the read messages a reader asks and answers them with
/// m_bGoOn; the counts of first-part and progress calls come along.
class CReadMessageDoc : public CTestDoc {
public:
    bool PromptReadFile(uint32_t id, CStrLineArray* /*array*/, CThreadReadData* /*data*/) override
    {
        m_anMessages.push_back(id);
        m_anLinesAtMessage.push_back(m_nViewLines.load());
        return m_bGoOn;
    }
    void OnReadFirstLines(CThreadReadData* /*data*/) override { ++m_nFirstParts; }
    void OnReadProgress() override { ++m_nProgress; }

    std::vector<uint32_t> m_anMessages;
    std::vector<int64_t> m_anLinesAtMessage;
    bool m_bGoOn = true;
    int m_nFirstParts = 0;
    int m_nProgress = 0;
};
