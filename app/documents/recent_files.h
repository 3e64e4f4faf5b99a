#pragma once
// Recent documents and recently closed documents: two lists of file paths, most recent
// first, each at most "MaxRecentFile" long (1 to 64), kept in the state folder.

#include <functional>
#include <string>
#include <vector>

class CRecentFiles {
public:
    /// Lists kept in folder (empty: kept in memory only); loaded at once.
    explicit CRecentFiles(std::string folder);

    /// The process's lists, kept in `$XDG_STATE_HOME/orvane/`.
    static CRecentFiles& Shared();

    /// "MaxRecentFile" clamped to 1 to 64.
    static size_t Limit();

    /// Adds path at the front (moving it there when listed) unless the hook says it is a
    /// no-recent path or it lies in a folder of "HistoryExclusionFolders".
    void NoteNewRecentDocument(const std::string& path);
    /// Removes path, keeping the others in their order.
    void RemoveRecentDocument(const std::string& path);
    std::vector<std::string> RecentDocuments() const;
    void ClearRecentDocuments();

    /// A closed document's file goes to the front of the recently closed list.
    void NoteClosed(const std::string& path);
    std::vector<std::string> RecentlyClosed() const;
    /// Removes path from the recently closed list, keeping the others in their order.
    void RemoveRecentlyClosed(const std::string& path);
    void ClearRecentlyClosed();

    /// Paths the command line asked not to remember (`isNoRecentURL`).
    void SetNoRecentHook(std::function<bool(const std::string&)> hook) { m_noRecent = std::move(hook); }

private:
    static void PushFront(std::vector<std::string>& list, const std::string& path);
    bool IsExcluded(const std::string& path) const;
    void Load();
    void Store() const;

    std::string m_folder;
    std::vector<std::string> m_recent;
    std::vector<std::string> m_closed;
    std::function<bool(const std::string&)> m_noRecent;
};

/// The option store's clearing of the histories: empties the shared lists.
void OVClearRecentDocuments();
void OVClearRecentlyClosedDocuments();
/// The option "Use .editorconfig" changed: every open document rereads its .editorconfig
/// settings (or, with the option off, forgets their files) and is shown again. Main thread.
void OVEditorConfigChanged();
