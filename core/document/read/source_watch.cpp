#include "core/document/read/source_watch.h"

#include "core/document/doc_core.h"
#include "core/runtime/platform/map_fault_guard.h"

#include <algorithm>

namespace {

/// Lines of the document may lie in its source file.
bool ReadsSourceFile(const CDocCore& doc)
{
    return (doc.m_File.m_bFileBased & 1) != 0;
}

/// The document a pass of this thread watches, null when none.
thread_local const CDocCore* t_pWatchedDoc = nullptr;

}  // namespace

CSourceWatch::CSourceWatch(const CDocCore& doc) : m_pDoc(&doc), m_nFaults(ov::posix::MapFaultsZeroed()) {}

ov::HRESULT CSourceWatch::Check() const
{
    if (!ReadsSourceFile(*m_pDoc))
        return 0;
    if (ov::posix::MapFaultsZeroed() != m_nFaults)
        return E_SOURCE_CHANGED;
    // A closed source is not looked at here (its lines fail to read on their own), nor
    // one whose range was copied whole at the open (the copy is the document's).
    const CMyFile& file = m_pDoc->m_File;
    if (file.IsOpen() && file.m_identity.m_bValid && file.m_nStorage != StorageReadWhole && !file.StillAsOpened())
        return E_SOURCE_CHANGED;
    return 0;
}

void CSourceWatch::Restart()
{
    m_nFaults = ov::posix::MapFaultsZeroed();
}

ov::HRESULT CheckSourceUnchanged(const CDocCore& doc)
{
    return CSourceWatch(doc).Check();
}

ov::HRESULT TakeSourceLines(CDocCore& doc, int64_t first, int64_t end)
{
    if (!doc.ReadsLinesInPlace())
        return 0;
    end = std::min(end, doc.GetLogicalLines());
    for (int64_t y = std::max<int64_t>(first, 0); y < end; ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        if (rec && !rec->InMemory() && rec->m_cbStored > 0 && !doc.GetStrLine(y)) {
            const ov::HRESULT changed = CheckSourceUnchanged(doc);
            return changed < 0 ? changed : ov::E_FAIL;
        }
    }
    return 0;
}

CSourceWatchPass::CSourceWatchPass(const CDocCore& doc) : m_watch(doc), m_pOuter(t_pWatchedDoc)
{
    t_pWatchedDoc = &doc;
}

CSourceWatchPass::~CSourceWatchPass()
{
    t_pWatchedDoc = m_pOuter;
}

bool CSourceWatchPass::Covers(const CDocCore& doc)
{
    return t_pWatchedDoc == &doc;
}
