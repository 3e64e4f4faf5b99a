#pragma once
// The identity of a file on disk (device and inode): two paths name one file when their
// identities are equal, whatever links or spellings lead to it.

#include <cstdint>
#include <optional>
#include <string>

struct COVFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const COVFileIdentity&) const = default;
};

/// The identity of the file at path (links followed); nullopt when it cannot be read.
std::optional<COVFileIdentity> OVFileIdentityOf(const std::string& path);
