#pragma once
// image_path and verify_process: which program a peer process runs, and
// whether it is the program this side expects to talk to.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "services/peer_trust/peer_error.h"

namespace peer_trust {

/// The executable of a process as /proc/<pid>/exe names it.
struct ImagePath {
    std::string path;     ///< UTF-8; without the kernel's " (deleted)" mark
    bool deleted = false; ///< the running file lost this name (removed, or replaced by another file)
};

/// Longest executable path accepted, in bytes.
inline constexpr size_t MaxImagePathBytes = 4096;

/// The executable path of process `pid`: nothing when it cannot be read, is
/// empty, longer than 4,096 bytes or not valid UTF-8.
std::optional<ImagePath> image_path(pid_t pid);

/// Outcome of verify_process: the peer's executable path, or why it was refused.
struct VerifyResult {
    std::string path;
    std::optional<PeerError> error;

    bool accepted() const { return !error; }
};

/// Decides whether process `pid` (pinned by `pidfd`) runs the expected program.
/// When the file `expectedProgram` exists, the running file must be that file
/// (same device and inode); only when it does not exist, the last component of
/// the executable's path must equal one of `acceptedNames` (ASCII letters
/// without regard to case). A process running from a deleted or replaced file,
/// or one that is gone by the end of the check, is refused. Keeps no state;
/// any thread. Blocks only on /proc reads.
VerifyResult verify_process(pid_t pid, int pidfd, std::span<const std::string_view> acceptedNames,
                            const std::string& expectedProgram);

/// True when `fileName` equals `accepted`, ASCII letters compared without
/// regard to case, every other byte exactly.
bool name_matches(std::string_view fileName, std::string_view accepted);

/// The path of the file `name` in the folder of this process's own executable,
/// the expected program of the peer check; empty when /proc/self/exe cannot be read.
std::string program_beside_self(std::string_view name);

} // namespace peer_trust
