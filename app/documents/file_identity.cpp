// File identity (see file_identity.h).

#include "app/documents/file_identity.h"

#include "core/runtime/platform/files.h"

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

}  // namespace

void OVSetFileIdentitySeamForTest(COVFileIdentitySeam* seam)
{
    g_pSeam.store(seam);
}

std::optional<COVFileIdentity> OVFileIdentityOf(const std::string& path)
{
    if (COVFileIdentitySeam* seam = g_pSeam.load()) {
        seam->reads.fetch_add(1);
        if (const auto chosen = seam->chosen.find(path); chosen != seam->chosen.end())
            return chosen->second;
    }
    ov::CFileIdentity file;
    if (!ov::FileIdentityAt(path, file))
        return std::nullopt;
    COVFileIdentity identity {file.device, file.serial, std::nullopt};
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
    return !atOwnPath || OVMayBeSameFile(*atOwnPath, kept);
}
