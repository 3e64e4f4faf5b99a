// File identity (see file_identity.h).

#include "app/documents/file_identity.h"

#include "core/runtime/platform/files.h"

#include <climits>
#include <cstdlib>

namespace {

std::atomic<COVFileIdentitySeam*> g_pSeam {nullptr};

// The identity in the platform layer's form (its size and time unknown here, and unused by
// the comparison).
ov::CFileIdentity PlatformIdentity(const COVFileIdentity& identity)
{
    ov::CFileIdentity file;
    file.device = identity.device;
    file.serial = identity.inode;
    file.hasBirth = identity.birthNs.has_value();
    file.birthNs = identity.birthNs.value_or(0);
    return file;
}

// The real path of path (links and dots resolved); empty when it cannot be resolved.
std::string RealPath(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return {};
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

}  // namespace

void OVSetFileIdentitySeamForTest(COVFileIdentitySeam* seam)
{
    g_pSeam.store(seam);
}

std::optional<COVFileIdentity> OVFileIdentityOf(const std::string& path)
{
    if (COVFileIdentitySeam* seam = g_pSeam.load()) {
        seam->reads.fetch_add(1);
        if (const auto chosen = seam->chosen.find(path); chosen != seam->chosen.end()) {
            std::optional<COVFileIdentity> identity = chosen->second;
            // A chosen identity without a real path has the one the disk gives, else its path.
            if (identity && identity->canonical.empty()) {
                identity->canonical = RealPath(path);
                if (identity->canonical.empty())
                    identity->canonical = path;
            }
            return identity;
        }
    }
    // One parse: the real path, then the file there (the identity is the real path's).
    std::string canonical = RealPath(path);
    ov::CFileIdentity file;
    if (canonical.empty() || !ov::FileIdentityAt(canonical, file))
        return std::nullopt;
    COVFileIdentity identity {file.device, file.serial, std::nullopt, std::move(canonical), file.size, file.modifiedNs};
    if (file.hasBirth)
        identity.birthNs = file.birthNs;
    return identity;
}

bool OVMayBeSameFile(const COVFileIdentity& a, const COVFileIdentity& b)
{
    return ov::MayBeSameFile(PlatformIdentity(a), PlatformIdentity(b));
}

bool OVIsKeptFile(const COVFileIdentity& kept, const COVFileIdentity& candidate,
                  const std::optional<COVFileIdentity>& atOwnPath)
{
    if (!OVMayBeSameFile(kept, candidate))
        return false;
    if (kept.birthNs && candidate.birthNs)
        return true;
    if (atOwnPath && OVMayBeSameFile(*atOwnPath, kept))
        return true;
    // The kept file left its path (another file or nothing is there now): renamed away (size
    // and time kept), or deleted and its inode taken by a file written later. A later file
    // with the kept size and modification time (a copy keeping times) is taken for it: the
    // known limit where no birth times tell.
    return candidate.size == kept.size && candidate.modifiedNs == kept.modifiedNs;
}

EOVFileMatch OVMatchKeptFile(const COVFileIdentity& kept, const COVFileIdentity& candidate)
{
    if (!kept.canonical.empty() && candidate.canonical == kept.canonical)
        // Another file at the kept real path is the document's only while the document's
        // own path still leads there (a link retargeted since leads elsewhere).
        return OVMayBeSameFile(kept, candidate) ? EOVFileMatch::Yes : EOVFileMatch::AskOwnPath;
    if (!OVMayBeSameFile(kept, candidate))
        return EOVFileMatch::No;
    if (kept.birthNs && candidate.birthNs)
        return EOVFileMatch::Yes;
    return EOVFileMatch::AskOwnPath;
}
