#pragma once
// What a document object knows of its views and of the host's macro recorder:
// IBasicDocView and IMacroRecorder.

#include "core/runtime/lines/sel.h"

class CDocCore;
struct CDocUpdateInfo;

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// The edits of a run as a view reads them, edit(i, out) writing the i-th: a reference to
/// the caller's callable (which lives through the call), so that telling the views of a run
/// asks for no memory once the text changed.
class CEditsRef {
public:
    template <class TFn>
    CEditsRef(const TFn& fn)  // NOLINT: made from any callable in place
        : m_pCtx(&fn), m_pfn([](const void* ctx, size_t i, CDocUpdateInfo& out) { out = (*static_cast<const TFn*>(ctx))(i); })
    {
    }
    void operator()(size_t i, CDocUpdateInfo& out) const { m_pfn(m_pCtx, i, out); }

private:
    const void* m_pCtx;
    void (*m_pfn)(const void*, size_t, CDocUpdateInfo&);
};

/// A view of a document, as the document reaches it. Views register with their document
/// on the thread that makes them and are called on that thread only.
class IBasicDocView {
public:
    virtual ~IBasicDocView() = default;
    /// The document changed; flags say what (0x200: compare differences changed).
    virtual void OnDocUpdate(long flags, void* param) = 0;
    /// Only the document's active view answers: it adjusts its separated-values column
    /// widths over [first, last] and returns what the adjustment answered.
    virtual bool AdjustColumnsOfLinesIfActive(int64_t first, int64_t last) = 0;
    /// Only the active view answers: it lays out its frozen and visible lines.
    virtual bool AdjustColumnsVisibleIfActive(unsigned flags, unsigned* result) = 0;
    /// An edit the views are not told of one by one (a replay of a step of several records,
    /// which tells every view at its end): a view other than the active one moves its points
    /// with the text as for update code 1, without redrawing.
    virtual void FollowQuietEdit(const CDocUpdateInfo& info) { (void)info; }
    /// The `count` edits of a run of replaced texts (typing at several carets or in a box, a
    /// Replace All, their Undo and Redo), `edit(i)` the i-th as it was made, told while the
    /// document's lines are not yet all in place: a view other than the active one moves its
    /// caret, selection and search range with the text through all of them (its several
    /// selections go: the run tells the text no span); the update at the run's end keeps them
    /// inside the document.
    virtual void FollowQuietEdits(size_t count, CEditsRef edit)
    {
        (void)count;
        (void)edit;
    }
};

/// The host's macro recorder. A document without one uses its own, which records nothing.
class IMacroRecorder {
public:
    virtual int GetStatus() = 0;
    virtual void Abort() = 0;
    /// The third operation: called at every bookmark toggle (`CDocCore::BookmarkToggle`).
    virtual void Reset() = 0;
    /// Closes the run of typed text (recording it in the undo history when asked).
    virtual void FinishInsert(bool record) const = 0;
    /// Closes the run of overwritten text.
    virtual void FinishOverwrite(bool record) = 0;
    /// The typed text of the open run.
    virtual std::u16string& InsertText() const = 0;
    /// The text the open run overwrote.
    virtual std::u16string& GetOverwriteText() = 0;
    virtual bool IsSuspended() const = 0;
    virtual void SetSuspended(bool suspended) = 0;
    virtual int BeginRecord() = 0;
    virtual void Record(char16_t ch) = 0;
    virtual void EndRecord() = 0;
    virtual void Flush() = 0;
    /// Whether the open run of typed text was typed in overwrite mode.
    virtual bool GetOverwrite() const = 0;
    virtual void SetOverwrite(bool overwrite) = 0;

protected:
    ~IMacroRecorder() = default;
};

/// The macro recorder of a document without a host recorder: records nothing, but keeps
/// the typed and overwritten text of the open run.
class CBasicMacroRecorder : public IMacroRecorder {
public:
    explicit CBasicMacroRecorder(CDocCore* doc = nullptr) : m_pDoc(doc) {}
    int GetStatus() override { return 0; }
    void Abort() override {}
    void Reset() override {}
    /// Closes the owning document's typed run; the run's texts are empty afterwards.
    void FinishInsert(bool record) const override;
    void FinishOverwrite(bool record) override;
    std::u16string& InsertText() const override { return m_strInsert; }
    std::u16string& GetOverwriteText() override { return m_strOverwrite; }
    bool IsSuspended() const override { return m_bFlag != 0; }
    void SetSuspended(bool suspended) override { m_bFlag = suspended ? 1 : 0; }
    int BeginRecord() override { return 0; }
    void Record(char16_t) override {}
    void EndRecord() override {}
    void Flush() override {}
    bool GetOverwrite() const override { return m_bOverwrite; }
    void SetOverwrite(bool overwrite) override { m_bOverwrite = overwrite; }

    CDocCore* m_pDoc = nullptr;
    mutable std::u16string m_strInsert;
    std::u16string m_strOverwrite;
    uint8_t m_bFlag = 0;
    bool m_bOverwrite = false;
};
