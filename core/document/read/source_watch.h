#pragma once
// The watch over a pass that reads lines of the source file in place. Nothing locks the
// file against other programs: one that shrinks it under the document turns the lost
// part of a mapped view into zero pages, and one that rewrites it hands out foreign
// bytes. A pass takes a watch before it reads and asks it before it changes anything, so
// that it fails with the file-changed status instead of working on text that is not the
// document's.

#include "core/runtime/platform/status.h"

#include <cstdint>

class CDocCore;

/// Status of a pass whose lines read in place could not be trusted: the source file
/// changed on disk after it was opened, or a read of its mapped view faulted.
inline constexpr ov::HRESULT E_SOURCE_CHANGED = static_cast<ov::HRESULT>(0x8007001Eu);

/// Begun before a pass reads lines; `Check` answers whether what it read can be trusted.
class CSourceWatch {
public:
    explicit CSourceWatch(const CDocCore& doc);
    /// 0 when the document has no line in its source file, or when the open file is as it
    /// was opened and no fault of a mapped view was answered with zeros since the watch
    /// began (on any thread: a fault elsewhere fails the pass too, on the safe side).
    /// Else 0x8007001E.
    ov::HRESULT Check() const;
    /// Starts the fault count afresh (a pass in steps asks after each).
    void Restart();

private:
    const CDocCore* m_pDoc;
    uint64_t m_nFaults;
};

/// `CSourceWatch(doc).Check()`: the check at the start of a pass.
ov::HRESULT CheckSourceUnchanged(const CDocCore& doc);

/// Takes every line of [first, end) whose text still lies in a file read in place into
/// memory, through the load that refuses a changed file's bytes: a pass that must change
/// all its lines or none does this before it changes one. 0, or 0x8007001E when a line
/// could not be loaded because the file changed on disk (else 0x80004005).
ov::HRESULT TakeSourceLines(CDocCore& doc, int64_t first, int64_t end);

/// One watch over a pass of many searches of one document on this thread (a page of
/// matches): while it lives, the searches of that document on this thread leave their own
/// checks to it, and the pass asks it at its start and before it answers.
class CSourceWatchPass {
public:
    explicit CSourceWatchPass(const CDocCore& doc);
    ~CSourceWatchPass();
    CSourceWatchPass(const CSourceWatchPass&) = delete;
    CSourceWatchPass& operator=(const CSourceWatchPass&) = delete;
    ov::HRESULT Check() const { return m_watch.Check(); }
    /// Whether a pass of this thread watches the document.
    static bool Covers(const CDocCore& doc);

private:
    CSourceWatch m_watch;
    const CDocCore* m_pOuter;
};
