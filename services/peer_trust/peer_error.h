#pragma once
// PeerError: why the process at the other end of a Unix-domain connection was
// not accepted, with the text the MCP server and the relay show for it.

#include <string>
#include <string_view>

#include <sys/types.h>

namespace peer_trust {

/// Why a peer process was refused. Plain data; `text()` gives the display text.
struct PeerError {
    enum class Kind : unsigned char {
        Unreadable,        ///< its executable could not be read; `detail` is the system message
        NotAccepted,       ///< `path` is not accepted; `detail` is the reason
        UnexpectedProgram, ///< `path` has none of the accepted names; `detail` holds them joined by ", "
    };

    Kind kind = Kind::Unreadable;
    std::string path;   ///< the peer's executable path (UTF-8); empty for `Unreadable`
    std::string detail;

    /// "process <pid> has no readable image".
    static PeerError unreadable(pid_t pid);
    static PeerError not_accepted(std::string path, std::string reason);
    static PeerError unexpected_program(std::string path, std::string joinedNames);

    /// "cannot read the peer process: ...", "<path> is not accepted: <reason>" or
    /// "<path> is not the expected program (<names>)".
    std::string text() const;
};

/// Reason of `NotAccepted` when the peer's running file is not the expected file.
/// The path is shown as UTF-8 with invalid sequences replaced by U+FFFD.
std::string reason_not_program_at(std::string_view expectedPath);

/// Reason of `NotAccepted` when the peer runs from a file that no longer has its name.
inline constexpr std::string_view ReasonDeletedProgram = "its program file was deleted or replaced";

/// The system's description of `err` followed by " (os error <err>)".
std::string system_error_text(int err);

/// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

} // namespace peer_trust
