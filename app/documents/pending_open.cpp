// Per-path settings of the next open (see pending_open.h).

#include "app/documents/pending_open.h"

#include <map>
#include <mutex>

namespace {

// Callers hold this around every use of the map, as CodePages() takes no lock itself.
std::mutex g_mutex;
std::map<std::string, uint32_t>& CodePages()
{
    static std::map<std::string, uint32_t> codePages;
    return codePages;
}

}  // namespace

void OVSetCodePageForPaths(uint32_t codePage, const std::vector<std::string>& paths)
{
    std::lock_guard lock(g_mutex);
    // A path given again has its code page replaced: 1252 then 65001 leaves 65001.
    for (const std::string& path : paths)
        if (!path.empty())
            CodePages()[path] = codePage;
}

std::optional<uint32_t> OVTakeCodePageForPath(const std::string& path)
{
    std::lock_guard lock(g_mutex);
    auto it = CodePages().find(path);
    if (it == CodePages().end())
        return std::nullopt;
    // Copied out first, because erase destroys the entry the iterator points to.
    const uint32_t codePage = it->second;
    CodePages().erase(it);
    return codePage;
}

bool OVHasBytesPerLineForPath(const std::string&)
{
    return false;
}
