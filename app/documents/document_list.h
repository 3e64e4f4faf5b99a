#pragma once
// CDocumentList: the open documents in controller order, the current one, and lookups by
// file identity (a link, a hard link or another spelling finds the open document).

#include "app/documents/document.h"

#include <memory>
#include <string>
#include <vector>

class CDocumentList {
public:
    /// The process's list (main thread).
    static CDocumentList& Shared();

    void Add(std::shared_ptr<COVDocument> doc);
    /// Removes the document; the current one falls to the last remaining.
    void Remove(uint64_t id);
    const std::vector<std::shared_ptr<COVDocument>>& Documents() const { return m_docs; }
    std::shared_ptr<COVDocument> Find(uint64_t id) const;
    /// The open document of the file at path: the document's path by its spelling or by its
    /// real path (a link to it, another spelling, a file put there since), or the file it was
    /// opened or saved as, renamed or hard linked since (never a new file on the inode a
    /// deleted one freed). One identity read for path; a document's own path is read only
    /// when its kept device and inode are the file's and no birth times settle it. Null when
    /// none.
    std::shared_ptr<COVDocument> FindByPath(const std::string& path) const;

    std::shared_ptr<COVDocument> Current() const;
    void SetCurrent(uint64_t id) { m_nCurrent = id; }

    /// The current document when it is an empty untitled one (`emptyUntitledDocument`).
    std::shared_ptr<COVDocument> EmptyUntitled() const;

private:
    std::vector<std::shared_ptr<COVDocument>> m_docs;
    uint64_t m_nCurrent = 0;
};

/// Whether the file of identity (read now) is doc's file by what doc kept at open or save:
/// the file at its real path then (while doc's own path still leads there), or its file
/// renamed or hard linked since; not a new file on the inode its deleted file freed, told by
/// birth times or, without them, by the kept size and modification time (a new file with both
/// the same is taken for it: the known limit). No file-system call unless another file is at
/// the kept real path, or the kept device and inode are the file's and no birth times settle
/// it: then doc's own path is read once (a file made again there is its file; without birth
/// times, with the kept file gone from there, the kept size and modification time tell its
/// file renamed away). False for an untitled document.
bool OVDocumentKeepsFile(const COVDocument& doc, const COVFileIdentity& identity);

/// Whether the file of identity (read now) is doc's file: the kept file at the real path it
/// kept, the file now at its path (read for every call unless the kept file settles it), or
/// the one it kept (OVDocumentKeepsFile). False for an untitled document.
bool OVDocumentHasFile(const COVDocument& doc, const COVFileIdentity& identity);
