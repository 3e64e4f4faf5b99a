// File identity (see file_identity.h).

#include "app/documents/file_identity.h"

#include "core/runtime/platform/files.h"

std::optional<COVFileIdentity> OVFileIdentityOf(const std::string& path)
{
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
    return a.device == b.device && a.inode == b.inode && (!a.birthNs || !b.birthNs || *a.birthNs == *b.birthNs);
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
