// File identity (see file_identity.h).

#include "app/documents/file_identity.h"

#include <sys/stat.h>

std::optional<COVFileIdentity> OVFileIdentityOf(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return COVFileIdentity {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}
