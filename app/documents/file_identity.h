#pragma once
// The identity of a file on disk, read in one go (OVFileIdentityOf): its real path (links and
// dots resolved), device, inode, size, modification time and, where the file system keeps
// one, birth time. Whether a name opened is a document's file is one decision over it
// (OVMatchKeptFile, then OVIsKeptFile where the document's own path is to be read): the file
// at the document's real path is its file (a link to that path, another spelling, or a file
// another program put there, as by an atomic save) while the document's own path still leads
// there; elsewhere a file on the device and inode the document kept is its file, renamed or
// hard linked, unless it only took the inode the document's deleted file freed. Birth times
// tell that apart; where there are none and the document's path no longer holds the kept file
// (another file or nothing is there), the kept file left its path (renamed away, or deleted):
// the file on its inode is it when its size and modification time are the kept ones (a rename
// changes neither; a file written later on the freed inode does). The known limit: a later
// file on the freed inode with the kept size and modification time (a copy keeping times) is
// taken for the document's file.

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
    /// The real path: absolute, every link and "." or ".." resolved (empty: unknown).
    std::string canonical {};
    uint64_t size = 0;
    /// Nanoseconds since 1970.
    int64_t modifiedNs = 0;
};

/// The identity of the file at path (links followed): its real path, then the identity of
/// the file there; nullopt when it cannot be read.
std::optional<COVFileIdentity> OVFileIdentityOf(const std::string& path);

/// Whether two identities may be one file: the platform layer's rule (ov::MayBeSameFile),
/// the same device and inode and, where both have a birth time, the same birth time. For two
/// identities read now this is exact (two files that exist at once never share an inode).
bool OVMayBeSameFile(const COVFileIdentity& a, const COVFileIdentity& b);

/// Whether candidate (read now) is the file whose identity a document kept: renamed or hard
/// linked, it still is; a file that only took the inode the document's deleted file freed is
/// not. With birth times on both sides they decide. Without, the device and inode decide
/// while the document's own path holds the kept file (atOwnPath, nullopt where nothing is
/// there); once it holds another file or nothing, the kept file left its path and the
/// candidate is it only with the kept size and modification time (so a later file on the
/// freed inode with both the same is taken for it: the known limit).
bool OVIsKeptFile(const COVFileIdentity& kept, const COVFileIdentity& candidate,
                  const std::optional<COVFileIdentity>& atOwnPath);

/// What a decision whether a file is a document's file may still need to read.
enum class EOVFileMatch {
    No,
    Yes,
    /// The kept device and inode are the file's but no agreeing birth times settle it, or
    /// another file is at the kept real path: the file at the document's own path decides
    /// (OVDocumentHasFile, OVIsKeptFile).
    AskOwnPath,
};
/// The decision over a document's kept identity and a file read now, before anything else is
/// read: Yes when the file's real path is the one the document's file had and the file is the
/// kept one, or when device, inode and both birth times agree; No when the real paths differ
/// and device or inode differ, or birth times differ; AskOwnPath otherwise (another file at
/// the kept real path is the document's only while its own path still leads there: a link
/// retargeted since does not; no agreeing birth times on the kept inode).
EOVFileMatch OVMatchKeptFile(const COVFileIdentity& kept, const COVFileIdentity& candidate);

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
