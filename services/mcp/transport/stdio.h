#pragma once
// The child-process transport: command resolution (the relay beside our executable, a PATH
// search in the manner of `which`), the spawned child with exactly its three pipes, and the
// handshake over its standard input and output.

#include "services/ffi/result.h"
#include "services/mcp/client.h"
#include "services/mcp/header.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace api::mcp::transport::stdio {

inline constexpr std::string_view RelayName = "orvane-mcp";
inline constexpr std::string_view ErrNoBinary = "cannot find binary path";
inline constexpr std::string_view ErrNoSearchPath = "no path to search and provided name is not an absolute path";
/// Refusals of a child whose program, arguments, variables or folder cannot be passed whole.
inline constexpr std::string_view ErrNulInProgram = "the program path holds a NUL byte";
inline constexpr std::string_view ErrNulInArgument = "an argument holds a NUL byte";
inline constexpr std::string_view ErrBadVariable = "an environment variable has an empty name, a \"=\" in its name or a NUL byte";
inline constexpr std::string_view ErrNulInFolder = "the working folder holds a NUL byte";

/// The program of a child-process command.
struct CCommand {
    std::filesystem::path program;
};

/// Finds the program for `command`; failures carry "resolve MCP server command `<command>`".
Result<CCommand> ResolveCommand(const std::string& command, const header::Pairs& env,
                                const std::optional<std::filesystem::path>& baseDir,
                                const std::optional<std::filesystem::path>& exeDir);
/// The folder of the running executable, from /proc/self/exe.
std::optional<std::filesystem::path> ExeDirectory();
/// HOME, or nothing when it is unset.
std::optional<std::string> HomeDir();

/// A started child: its pid and our ends of its three pipes. Dropping it while the child
/// runs kills and reaps the child.
class CChild {
public:
    struct Spec {
        std::filesystem::path program;
        std::vector<std::string> args;
        header::Pairs env;                        ///< added to our environment
        std::optional<std::string> workingDir;
    };
    /// Spawns the child; only its three pipes reach it. A relative program is taken from our
    /// working folder, whatever folder the child starts in; its first argument is the program
    /// as given. A text holding a NUL byte is refused
    /// (the Err* texts above); any other failure is the system's error text.
    static Result<std::shared_ptr<CChild>> Spawn(const Spec& spec);
    ~CChild();
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;

    int Pid() const noexcept { return m_pid; }
    /// Takes our end of a pipe (0 stdin, 1 stdout, 2 stderr); -1 once taken.
    int TakeFd(int which);
    /// Reaps the child when it has ended; true once it has.
    bool TryReap();
    void Signal(int signal);
    /// Kills the child when it still runs and reaps it.
    void KillAndReap();

private:
    CChild() = default;
    std::mutex m_mutex;
    int m_pid = -1;
    bool m_bReaped = false;
    int m_fds[3] = {-1, -1, -1};
};

/// Starts the server and performs the handshake (10 seconds at most). On success gives the
/// running client and the peer information as JSON.
asio::awaitable<Result<std::pair<std::shared_ptr<CMcpClient>, std::string>>>
ConnectStdio(std::string command, std::vector<std::string> args, header::Pairs headers);

} // namespace api::mcp::transport::stdio
