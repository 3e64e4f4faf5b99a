// The open documents (see document_list.h).

#include "app/documents/document_list.h"

#include <algorithm>

// Keeps the open documents in the order added, with the current one held as an id, and decides
// whether a file on disk belongs to one of them. FindByPath compares spellings first, then asks
// OVDocumentKeepsFile, which answers from the kept identity where it can and hands the doubtful
// case to OVDocumentHasFile, which may read the document's own path. Nothing here locks.
CDocumentList& CDocumentList::Shared()
{
    static CDocumentList list;
    return list;
}

void CDocumentList::Add(std::shared_ptr<COVDocument> doc)
{
    // The id is taken before the move below, which leaves doc null.
    m_nCurrent = doc->Id();
    m_docs.push_back(std::move(doc));
}

void CDocumentList::Remove(uint64_t id)
{
    m_docs.erase(std::remove_if(m_docs.begin(), m_docs.end(), [id](const auto& doc) { return doc->Id() == id; }),
                 m_docs.end());
    // Runs after the erase, so back() is a document that stays.
    if (m_nCurrent == id)
        m_nCurrent = m_docs.empty() ? 0 : m_docs.back()->Id();
}

std::shared_ptr<COVDocument> CDocumentList::Find(uint64_t id) const
{
    for (const auto& doc : m_docs)
        if (doc->Id() == id)
            return doc;
    return nullptr;
}

std::shared_ptr<COVDocument> CDocumentList::FindByPath(const std::string& path) const
{
    // Without an identity, only an identical spelling can match.
    const std::optional<COVFileIdentity> identity = OVFileIdentityOf(path);
    for (const auto& doc : m_docs) {
        if (doc->Path().empty())
            continue;
        if (doc->Path() == path)
            return doc;
        if (identity && OVDocumentKeepsFile(*doc, *identity))
            return doc;
    }
    return nullptr;
}

bool OVDocumentKeepsFile(const COVDocument& doc, const COVFileIdentity& identity)
{
    const std::optional<COVFileIdentity> kept = doc.Identity();
    if (doc.Path().empty() || !kept)
        return false;
    switch (OVMatchKeptFile(*kept, identity)) {
    case EOVFileMatch::Yes:
        return true;
    case EOVFileMatch::No:
        return false;
    case EOVFileMatch::AskOwnPath:
        break;
    }
    // Another file at the kept real path, the inode taken again, or no birth time tells: the
    // file at the document's path decides (made again there, or put there while the path
    // still leads there, it is the document's file).
    return OVDocumentHasFile(doc, identity);
}

bool OVDocumentHasFile(const COVDocument& doc, const COVFileIdentity& identity)
{
    if (doc.Path().empty())
        return false;
    const std::optional<COVFileIdentity> kept = doc.Identity();
    // Only Yes ends here: after any other answer the file now at the document's path still has to
    // be compared.
    if (kept && OVMatchKeptFile(*kept, identity) == EOVFileMatch::Yes)
        return true;
    const std::optional<COVFileIdentity> atOwnPath = OVFileIdentityOf(doc.Path());
    // A file replaced under the same real path matches by canonical path even on another inode;
    // two empty canonical paths must not count as equal.
    if (atOwnPath && (OVMayBeSameFile(*atOwnPath, identity) ||
                      (!identity.canonical.empty() && atOwnPath->canonical == identity.canonical)))
        return true;
    return kept && OVIsKeptFile(*kept, identity, atOwnPath);
}

std::shared_ptr<COVDocument> CDocumentList::Current() const
{
    // Looked up on each call, so an id no longer in the list gives null.
    return Find(m_nCurrent);
}

std::shared_ptr<COVDocument> CDocumentList::EmptyUntitled() const
{
    std::shared_ptr<COVDocument> current = Current();
    return current && current->IsEmptyUntitled() ? current : nullptr;
}
