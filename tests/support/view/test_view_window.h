#pragma once
// Doubles around the pane object: CTestViewWindow records every window call with its
// arguments and answers the read-only headings question as scripted; CCountingRecorder is
// a macro recorder that counts how its typed and overwritten runs are closed.

#include "core/document/doc_view.h"
#include "core/view/basic_view_window.h"

#include <algorithm>
#include <charconv>
#include <new>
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
    /// True: the calls that tell of changed lines, a scroll or an error allocate as a real
    /// window's do (it lays out the changed lines, it words the error), so that memory may run
    /// out inside them.
    bool m_bHooksAllocate = false;
    /// True: so do the calls that tell of an edit or a caret moved (it describes the caret's
    /// line to the accessibility tools).
    bool m_bCaretHooksAllocate = false;

    void OnTextEdited() override
    {
        Allocate(m_bCaretHooksAllocate);
        Note([](std::string& s) { s += "OnTextEdited"; });
    }
    void OnLinesEdited(int64_t first, int64_t end) override
    {
        Allocate(m_bHooksAllocate);
        Note([&](std::string& s) {
            s += "OnLinesEdited ";
            AppendNumber(s, first);
            s += ' ';
            AppendNumber(s, end);
        });
    }
    void OnCaretMoved(bool scroll) override
    {
        Allocate(m_bCaretHooksAllocate);
        Note([&](std::string& s) { s += scroll ? "OnCaretMoved 1" : "OnCaretMoved 0"; });
    }
    void InvalidateText() override { Note([](std::string& s) { s += "InvalidateText"; }); }
    void ScrollPage(bool down) override
    {
        Note([&](std::string& s) { s += down ? "ScrollPage 1" : "ScrollPage 0"; });
    }
    void ScrollToColumn(int32_t column) override
    {
        Allocate(m_bHooksAllocate);
        Note([&](std::string& s) {
            s += "ScrollToColumn ";
            AppendNumber(s, column);
        });
    }
    void Beep() override { Note([](std::string& s) { s += "Beep"; }); }
    bool AskClearReadOnlyHeadings() override
    {
        Note([](std::string& s) { s += "AskClearReadOnlyHeadings"; });
        return m_bClearHeadings;
    }
    void ReportError(ov::HRESULT status) override
    {
        Allocate(m_bHooksAllocate);
        Note([&](std::string& s) {
            s += "ReportError ";
            AppendNumber(s, uint32_t(status));
        });
    }
    /// Recorded as "ShowMessage " and the text (ASCII units kept, others as '?').
    void ShowMessage(const std::u16string& text) override
    {
        Note([&](std::string& s) {
            s += "ShowMessage ";
            for (const char16_t c : text)
                s += c < 0x80 ? char(c) : '?';
        });
    }

    int Count(const std::string& call) const { return int(std::count(m_calls.begin(), m_calls.end(), call)); }
    bool Called(const std::string& call) const { return Count(call) > 0; }
    void Clear() { m_calls.clear(); }
    /// Clears the calls and makes room for n more of up to SpareUnits units each, recorded
    /// without allocating (a test failing each of the editor's allocations in turn fails none
    /// of the double's own).
    void ReserveCalls(size_t n)
    {
        m_calls.clear();
        m_calls.reserve(n);
        m_spare.resize(n);
        for (std::string& s : m_spare) {
            s.clear();
            s.reserve(SpareUnits);
        }
    }

private:
    static constexpr size_t SpareUnits = 256;

    template <class N>
    static void AppendNumber(std::string& s, N n)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        s.append(digits, size_t(end - digits));
    }
    /// (Called as a function: a new-expression's allocation may be left out.)
    static void Allocate(bool allocates)
    {
        if (allocates)
            ::operator delete(::operator new(64));
    }
    /// Records the call write describes, in a spare string while ReserveCalls left one.
    template <class F>
    void Note(F write)
    {
        if (!m_bRecord)
            return;
        std::string s;
        if (!m_spare.empty()) {
            s.swap(m_spare.back());
            m_spare.pop_back();
        }
        write(s);
        m_calls.push_back(std::move(s));
    }

    std::vector<std::string> m_spare;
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
