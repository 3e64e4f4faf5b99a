#pragma once
// Doubles around the pane object: CTestViewWindow records every window call with its
// arguments and answers the read-only headings question as scripted; CCountingRecorder is
// a macro recorder that counts how its typed and overwritten runs are closed.

#include "core/document/doc_view.h"
#include "core/view/basic_view_window.h"
#include "tests/support/alloc/held_failure.h"

#include <algorithm>
#include <string>
#include <vector>

class CTestViewWindow : public ov::IBasicViewWindow {
public:
    /// Recorded calls ("OnLinesEdited 3 4", "OnCaretMoved 1", "ReportError 2147942414").
    std::vector<std::string> m_calls;
    /// The answer of AskClearReadOnlyHeadings.
    bool m_bClearHeadings = false;
    /// False: calls are not recorded (a test counting the editor's own allocations).
    bool m_bRecord = true;
    /// True: recording a call is the test's own work, and an injected allocation failure
    /// waits meanwhile (a test failing each of the editor's allocations in turn).
    bool m_bHoldFailures = false;

    void OnTextEdited() override { Note([] { return std::string("OnTextEdited"); }); }
    void OnLinesEdited(int64_t first, int64_t end) override
    {
        Note([&] { return "OnLinesEdited " + std::to_string(first) + " " + std::to_string(end); });
    }
    void OnCaretMoved(bool scroll) override
    {
        Note([&] { return std::string("OnCaretMoved ") + (scroll ? "1" : "0"); });
    }
    void InvalidateText() override { Note([] { return std::string("InvalidateText"); }); }
    void ScrollPage(bool down) override
    {
        Note([&] { return std::string("ScrollPage ") + (down ? "1" : "0"); });
    }
    void ScrollToColumn(int32_t column) override
    {
        Note([&] { return "ScrollToColumn " + std::to_string(column); });
    }
    void Beep() override { Note([] { return std::string("Beep"); }); }
    bool AskClearReadOnlyHeadings() override
    {
        Note([] { return std::string("AskClearReadOnlyHeadings"); });
        return m_bClearHeadings;
    }
    void ReportError(ov::HRESULT status) override
    {
        Note([&] { return "ReportError " + std::to_string(uint32_t(status)); });
    }
    /// Recorded as "ShowMessage " and the text (ASCII units kept, others as '?').
    void ShowMessage(const std::u16string& text) override
    {
        Note([&] {
            std::string ascii;
            for (const char16_t c : text)
                ascii += c < 0x80 ? char(c) : '?';
            return "ShowMessage " + ascii;
        });
    }

    int Count(const std::string& call) const { return int(std::count(m_calls.begin(), m_calls.end(), call)); }
    bool Called(const std::string& call) const { return Count(call) > 0; }
    void Clear() { m_calls.clear(); }

private:
    template <class F>
    void Note(F make)
    {
        if (!m_bRecord)
            return;
        if (m_bHoldFailures) {
            const CHeldAllocFailure held;
            m_calls.push_back(make());
        } else {
            m_calls.push_back(make());
        }
    }
};

/// The document's own recorder (it closes the document's typed run) that also counts how
/// its runs are closed.
class CCountingRecorder : public CBasicMacroRecorder {
public:
    explicit CCountingRecorder(CDocCore* doc) : CBasicMacroRecorder(doc) {}
    void FinishInsert(bool record) const override
    {
        ++m_nFinishInsert;
        if (record)
            ++m_nFinishInsertRecord;
        CBasicMacroRecorder::FinishInsert(record);
    }
    void FinishOverwrite(bool record) override
    {
        ++m_nFinishOverwrite;
        CBasicMacroRecorder::FinishOverwrite(record);
    }

    mutable int m_nFinishInsert = 0;
    mutable int m_nFinishInsertRecord = 0;
    int m_nFinishOverwrite = 0;
};
