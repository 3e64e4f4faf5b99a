#pragma once
// Doubles around the document object: a recording view, a recording host prompt and
// macro recorder, and CEditDoubleDoc, a document whose range deletion, character
// insertion, Markdown editors and cell-mode switch are simple stand-ins with an undo log,
// until the edit engines they stand for are in the core.

#include "core/document/basic_doc.h"

#include <string>
#include <thread>
#include <utility>
#include <vector>

/// Records every OnDocUpdate (flags) it hears and the thread it heard it on.
class CRecordingView : public IBasicDocView {
public:
    void OnDocUpdate(long flags, void*) override
    {
        m_anFlags.push_back(flags);
        m_threads.push_back(std::this_thread::get_id());
    }
    bool AdjustColumnsOfLinesIfActive(int64_t first, int64_t last) override
    {
        m_adjusted.emplace_back(first, last);
        return m_bActive;
    }
    bool AdjustColumnsVisibleIfActive(unsigned, unsigned*) override { return m_bActive; }

    std::vector<long> m_anFlags;
    std::vector<std::thread::id> m_threads;
    std::vector<std::pair<int64_t, int64_t>> m_adjusted;
    bool m_bActive = false;
};

/// A view that registers with its document for its lifetime.
class CAttachedView : public CRecordingView {
public:
    explicit CAttachedView(CBasicDoc& doc) : m_doc(doc) { m_doc.AddView(this, &m_sel); }
    ~CAttachedView() override { m_doc.RemoveView(this, &m_sel); }
    CBasicDoc& m_doc;
    CViewData m_sel;
};

/// Records observer notifications by name.
class CHideQuotesObserver : public IDocObserver {
public:
    void OnHideQuotes() override { ++m_nHideQuotes; }
    int m_nHideQuotes = 0;
};

/// A line of a document as the doubles see it: text and line-end kind.
struct CDoubleLine {
    std::u16string text;
    uint8_t kind = 2;
    bool operator==(const CDoubleLine&) const = default;
};

/// A document whose engines from elsewhere are doubles (see the file comment).
class CEditDoubleDoc : public CBasicDoc {
public:
    CEditDoubleDoc() : CBasicDoc(nullptr, nullptr) { NewDocument(2); }

    /// Replaces the document's lines (no undo step).
    void SetLines(const std::vector<CDoubleLine>& lines);
    std::vector<CDoubleLine> Lines();
    /// Undoes the latest logged edit; false when none is left.
    bool Undo();

    ov::HRESULT DeleteRange(CPointU& start, CPointU end) override;
    CPointU InsertChar(CPointU pos, uint32_t ch, uint8_t lineEnd) override;
    void DeleteCharMarkdownAt(CPointU& pos, CStrLine*) override { m_markdownCalls.push_back("Delete " + Pos(pos)); }
    void BackSpaceMarkdownAt(CPointU& pos, CStrLine*) override { m_markdownCalls.push_back("BackSpace " + Pos(pos)); }
    bool HasMarkdown() const override { return m_bMarkdown; }
    void SetCellMode(bool on) override
    {
        m_calls.push_back(on ? "CellMode on" : "CellMode off");
        m_bCsvCellMode = on ? 1 : 0;
    }
    void ClearColors() override { m_calls.push_back("ClearColors"); }
    bool FastViewCellMode() const override { return m_bFvCellMode; }
    void SetFastViewCellMode(bool on) override
    {
        m_calls.push_back(on ? "FvCellMode on" : "FvCellMode off");
        m_bFvCellMode = on;
    }
    bool FastViewIsHex() const override { return m_bFvHex; }

    static std::string Pos(CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

    std::vector<std::vector<CDoubleLine>> m_undo;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_markdownCalls;
    std::vector<std::string> m_deletions;
    bool m_bMarkdown = false;
    bool m_bFvCellMode = false;
    bool m_bFvHex = false;
};

/// The text of lines joined by each line's kind (none after the last).
std::u16string JoinDoubleLines(const std::vector<CDoubleLine>& lines);
