#pragma once
// Test doubles of the structure services: a document in large-file mode (its bookmark list
// and line count), a document that records history comments and view updates, and a
// progress object that cancels at the n-th report.

#include "core/document/structure/outline_builder.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/support/document/test_doc.h"

#include <functional>
#include <set>
#include <vector>

/// Records the view updates and, with m_bComments, wants history comments.
class CStructureDoc : public CTestDoc {
public:
    void NotifyViews(uint32_t code) override { m_anUpdates.push_back(code); }
    bool IsHistoryCommentWanted(uint32_t) override { return m_bComments; }
    void EditDeselectAll(bool) const override { ++m_nDeselects; }
    std::vector<uint32_t> m_anUpdates;
    bool m_bComments = false;
    mutable int m_nDeselects = 0;
};

/// A document in large-file mode: the model's bookmark list and its line count.
class CLargeFileDoc : public CStructureDoc {
public:
    CBookmarkSet* GetFastViewBookmarks() override { return &m_set; }
    int64_t FastViewModelLineCount() const override { return m_nModelLines; }
    void OnTooManyBookmarks() override { ++m_nTooMany; }
    CBookmarkSet m_set;
    int64_t m_nModelLines = 0;
    int m_nTooMany = 0;
};

/// Counts its reports and answers "cancelled" from the n-th one on (0: never).
class CCancellingProgress : public CDocProgress {
public:
    explicit CCancellingProgress(int cancelAt) : m_nCancelAt(cancelAt) {}
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        ++m_nReports;
        return m_nCancelAt == 0 || m_nReports < m_nCancelAt;
    }
    int m_nCancelAt;
    int m_nReports = 0;
};

/// Undoes the last group of the undo list the way the history replays deletions (kind 5:
/// the text goes back at its position) and insertions (kind 3: the range goes), for tests
/// whose documents have no undo yet. Removes the replayed records.
void UndoLastGroupForTest(CTestDoc& doc);

/// Outline hooks: comment lines from a set, a time-up answer from a function (none: never
/// up), and the replacement through the core's expansion of a template.
class CTestOutlineHooks : public ov::IOutlineHooks {
public:
    bool IsCommentLine(int64_t line, const char16_t*) override { return m_comments.count(line) != 0; }
    bool IsTimeUp() override
    {
        ++m_nTimeAsks;
        return m_timeUp ? m_timeUp() : false;
    }
    bool ReplaceMatch(CLineBuf& buf, CRegex& regex, const char16_t* replace) override;
    std::set<int64_t> m_comments;
    std::function<bool()> m_timeUp;
    int m_nTimeAsks = 0;
    /// When set, ReplaceMatch answers false.
    bool m_bFailReplace = false;
};
