#pragma once
// Where the editor's MCP socket lives, and the framing limit both ends of it
// keep. The relay searches these paths; the server's listener binds the first.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace mcp_socket {

/// Longest message line on the socket and on the relay's standard streams,
/// line feed included.
inline constexpr size_t MaxLineBytes = 16'777'216;

/// Longest socket path: sun_path holds 108 bytes including the terminating NUL.
inline constexpr size_t MaxSocketPathBytes = 107;

/// Folder inside $XDG_RUNTIME_DIR, and the socket's file name there.
inline constexpr std::string_view RuntimeFolderName = "orvane";
inline constexpr std::string_view RuntimeSocketName = "orvane-mcp-v1.sock";

/// The environment variable that names the folder used instead of /tmp for
/// the per-user candidate. Tests set it to a private folder, so that neither
/// end ever looks at the machine-wide path.
inline constexpr const char* TempFolderVariable = "ORVANE_MCP_TMPDIR";

/// Candidate paths for a runtime folder (nullptr when unset) and user id, in
/// order: "<runtime>/orvane/orvane-mcp-v1.sock" when `runtimeDir` is an
/// absolute path, then "<temp>/orvane-mcp-<uid>/v1.sock", where temp is
/// `tempDir` when it is an absolute path, else "/tmp". Paths longer than
/// MaxSocketPathBytes are left out.
std::vector<std::string> socket_candidates_for(const char* runtimeDir, uid_t uid, const char* tempDir = nullptr);

/// socket_candidates_for with XDG_RUNTIME_DIR, ORVANE_MCP_TMPDIR and the real
/// user id of this process; the environment is read at every call.
std::vector<std::string> socket_candidates();

/// `left` and `right` joined by one slash, none added when `left` ends with one.
std::string join_path(std::string_view left, std::string_view right);

} // namespace mcp_socket
