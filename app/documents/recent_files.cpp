// Recent and recently closed documents (see recent_files.h).

#include "app/documents/recent_files.h"

#include "app/documents/document_list.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/options.h"
#include "core/runtime/platform/files.h"
#include "core/settings/settings_json.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

constexpr const char* RecentName = "RecentDocuments";
constexpr const char* ClosedName = "RecentlyClosed";

// Paths may hold any byte but NUL, so the files separate them with NUL.
std::vector<std::string> ReadList(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> list;
    std::string path;
    while (std::getline(in, path, '\0'))
        if (!path.empty() && path[0] == '/')
            list.push_back(path);
    return list;
}

// Replaces the file whole by a synced temporary file of its own renamed over it: two editors
// writing at once never mix their bytes, and a failed write leaves the old list and no
// temporary file.
void WriteList(const std::string& file, const std::vector<std::string>& list)
{
    std::string bytes;
    for (const std::string& path : list)
        bytes.append(path).push_back('\0');
    ov::ReplaceFileBytes(ov::posix::PathFromUtf8(file).c_str(), bytes, true);
}

// Whether path is folder or lies below it, component by component.
bool IsInFolder(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end())
            return true;  // the trailing separator of "folder/"
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

}  // namespace

CRecentFiles::CRecentFiles(std::string folder) : m_folder(std::move(folder))
{
    Load();
}

CRecentFiles& CRecentFiles::Shared()
{
    // The lists follow the state folder: when it changes (each test case has its own), the
    // new folder's lists are read instead of writing into the old folder again.
    static CRecentFiles files(OVCrashStateFolder());
    if (std::string folder = OVCrashStateFolder(); folder != files.m_folder) {
        files.m_folder = std::move(folder);
        files.Load();
    }
    return files;
}

size_t CRecentFiles::Limit()
{
    return size_t(std::clamp<int64_t>(OVOptionInt("MaxRecentFile"), 1, 64));
}

void CRecentFiles::PushFront(std::vector<std::string>& list, const std::string& path)
{
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    if (list.size() > 64)
        list.resize(64);
}

bool CRecentFiles::IsExcluded(const std::string& path) const
{
    if (m_noRecent && m_noRecent(path))
        return true;
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    for (const std::string& folder : OVOptionStrings("HistoryExclusionFolders"))
        if (!folder.empty() && folder[0] == '/' && IsInFolder(normal, std::filesystem::path(folder).lexically_normal()))
            return true;
    return false;
}

void CRecentFiles::NoteNewRecentDocument(const std::string& path)
{
    if (path.empty() || path[0] != '/' || IsExcluded(path))
        return;
    PushFront(m_recent, path);
    Store();
}

void CRecentFiles::RemoveRecentDocument(const std::string& path)
{
    const auto end = std::remove(m_recent.begin(), m_recent.end(), path);
    if (end == m_recent.end())
        return;
    m_recent.erase(end, m_recent.end());
    Store();
}

std::vector<std::string> CRecentFiles::RecentDocuments() const
{
    const size_t n = std::min(Limit(), m_recent.size());
    return {m_recent.begin(), m_recent.begin() + ptrdiff_t(n)};
}

void CRecentFiles::ClearRecentDocuments()
{
    m_recent.clear();
    Store();
}

void CRecentFiles::NoteClosed(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return;
    PushFront(m_closed, path);
    Store();
}

void CRecentFiles::RemoveRecentlyClosed(const std::string& path)
{
    const auto end = std::remove(m_closed.begin(), m_closed.end(), path);
    if (end == m_closed.end())
        return;
    m_closed.erase(end, m_closed.end());
    Store();
}

std::vector<std::string> CRecentFiles::RecentlyClosed() const
{
    const size_t n = std::min(Limit(), m_closed.size());
    return {m_closed.begin(), m_closed.begin() + ptrdiff_t(n)};
}

void CRecentFiles::ClearRecentlyClosed()
{
    m_closed.clear();
    Store();
}

void CRecentFiles::Load()
{
    m_recent.clear();
    m_closed.clear();
    if (m_folder.empty())
        return;
    m_recent = ReadList(m_folder + RecentName);
    m_closed = ReadList(m_folder + ClosedName);
}

void CRecentFiles::Store() const
{
    if (m_folder.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    WriteList(m_folder + RecentName, m_recent);
    WriteList(m_folder + ClosedName, m_closed);
}

void OVClearRecentDocuments()
{
    CRecentFiles::Shared().ClearRecentDocuments();
}

void OVClearRecentlyClosedDocuments()
{
    CRecentFiles::Shared().ClearRecentlyClosed();
}

void OVEditorConfigChanged()
{
    // A copy: a listener may close a document.
    const std::vector<std::shared_ptr<COVDocument>> documents = CDocumentList::Shared().Documents();
    for (const std::shared_ptr<COVDocument>& doc : documents) {
        if (!doc->Closed())
            doc->EditorConfigChanged();
    }
}
