#pragma once
// The identity of a file on disk (device, inode and, where the file system keeps one, birth
// time): two paths name one file when their identities are the same, whatever links or
// spellings lead to it. An identity kept since a document was opened or saved may meet a new
// file that took the inode its deleted file freed: the birth time tells them apart, and where
// there is none the file at the document's own path decides (OVIsKeptFile).

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct COVFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    /// Nanoseconds since 1970; none where the file system gives no birth time.
    std::optional<int64_t> birthNs;
};

/// The identity of the file at path (links followed); nullopt when it cannot be read.
std::optional<COVFileIdentity> OVFileIdentityOf(const std::string& path);

/// Whether two identities may be one file: the platform layer's rule (ov::MayBeSameFile),
/// the same device and inode and, where both have a birth time, the same birth time. For two
/// identities read now this is exact (two files that exist at once never share an inode).
bool OVMayBeSameFile(const COVFileIdentity& a, const COVFileIdentity& b);

/// Whether candidate (read now) is the file whose identity a document kept: renamed or hard
/// linked, it still is; a file that only took the inode the document's deleted file freed is
/// not. With birth times on both sides they decide. Without, the device and inode decide
/// unless the document's own path now holds another file (atOwnPath, nullopt where nothing
/// is there): its file may then be gone and the inode taken again.
bool OVIsKeptFile(const COVFileIdentity& kept, const COVFileIdentity& candidate,
                  const std::optional<COVFileIdentity>& atOwnPath);

/// Test seam: while one is set, OVFileIdentityOf counts every read in reads and answers a
/// path named in chosen with the identity given there (nullopt: nothing is there); other paths
/// are read from disk. Set chosen before the seam, and change it only while no other thread
/// may read an identity.
struct COVFileIdentitySeam {
    std::map<std::string, std::optional<COVFileIdentity>> chosen;
    std::atomic<uint64_t> reads {0};
};
/// Sets the seam (null: none, as outside tests); the caller keeps it alive while it is set.
void OVSetFileIdentitySeamForTest(COVFileIdentitySeam* seam);
