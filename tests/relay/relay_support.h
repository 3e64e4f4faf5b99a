#pragma once
// Test support for running the relay program: a temporary folder with copies
// of orvane-mcp and the stand-in editor, and child processes on pipes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "relay/relay.h"
#include "services/mcp_socket/spin_window.h"

namespace relay::test {

/// A started program with its standard streams on pipes; killed and reaped
/// when dropped.
class CProcess {
public:
    CProcess() = default;
    CProcess(CProcess&& other) noexcept;
    CProcess& operator=(CProcess&& other) noexcept;
    ~CProcess();

    /// Starts `program` with `args` and `environment` ("NAME=value"), as
    /// `uid` when given; with `outputClosed` its standard output is not open
    /// at all.
    static CProcess Start(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& environment, std::optional<uid_t> uid = std::nullopt,
                          bool outputClosed = false);

    /// Writes all of `bytes` to its standard input; false when it fails.
    bool Send(std::string_view bytes);
    /// Closes its standard input.
    void CloseInput();
    /// Closes the read side of its standard output.
    void CloseOutput();
    /// The next line of its standard output, line feed removed; nothing at its
    /// end. Waits at most 30 s as a guard against a hang.
    std::optional<std::string> ReadLine();
    /// Waits for the end; the exit status, or 128 + signal.
    int Wait();
    /// Everything it wrote to standard error (after Wait).
    std::string Errors();
    void Kill();
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outBuffer;
};

/// A temporary folder (mode 0755) removed with its contents when dropped.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string At(std::string_view relative) const;
    /// Copies `source` to `relative` with mode 0755, creating folders (0755).
    std::string CopyProgram(const std::string& source, std::string_view relative) const;

private:
    std::string m_path;
};

/// Sets an environment variable for the life of the object.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~CScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

/// The stand-in editor in a run folder of its own: `run` (mode 0755) is named by
/// XDG_RUNTIME_DIR and ORVANE_MCP_TMPDIR for the life of the object (there the relay looks
/// for the editor's socket), and `program` is copied to bin/Orvane and started with `args`.
struct CPeerRun {
    explicit CPeerRun(const std::string& program, const std::vector<std::string>& args = {})
        : run(RunFolderOf(folder)),
          runtimeDir("XDG_RUNTIME_DIR", run),
          tmpDir("ORVANE_MCP_TMPDIR", run),
          peer(CProcess::Start(folder.CopyProgram(program, "bin/Orvane"), args,
                               {"XDG_RUNTIME_DIR=" + run, "ORVANE_MCP_TMPDIR=" + run}))
    {
    }
    CTempFolder folder;
    std::string run;
    CScopedEnv runtimeDir;
    CScopedEnv tmpDir;
    CProcess peer;

private:
    /// Makes the folder's `run` (mode 0755) and gives its path.
    static std::string RunFolderOf(const CTempFolder& folder);
};

/// Runs run_relay in this process with `input` as its whole standard input (a pipe, closed
/// after it) and `spin` as its window when given; gives everything it wrote to its output.
std::string RunRelayWithInput(const std::string& input, std::chrono::milliseconds replyWait,
                              mcp_socket::CSpinWindow* spin = nullptr);

/// run_relay in this process on a thread of its own, between pipes the test writes and reads,
/// with a clock the test moves for its waits (`replyWait` after the end of input, and the
/// default bound on an editor that stopped reading).
class CRelayInProcess {
public:
    explicit CRelayInProcess(std::chrono::milliseconds replyWait = EndOfInputReplyWait);
    ~CRelayInProcess();
    CRelayInProcess(const CRelayInProcess&) = delete;
    CRelayInProcess& operator=(const CRelayInProcess&) = delete;

    /// Writes all of `bytes` to the relay's input; false when it fails.
    bool Send(std::string_view bytes);
    /// The next line of the relay's output, line feed removed; nothing at its end. Waits at
    /// most 30 s as a guard against a hang.
    std::optional<std::string> ReadLine();
    /// The next line, moving the relay's clock past the bound again and again until it comes:
    /// every wait the relay has begun runs out, however slowly the relay gets there.
    std::optional<std::string> ReadLineRunningOutTheWait();
    /// Closes the relay's input.
    void CloseInput();
    /// Closes the input and waits for the relay's end; its result.
    std::optional<std::string> Finish();

private:
    std::optional<std::string> Line(bool moveClock);

    int m_in = -1;
    int m_out = -1;
    int m_relayIn = -1;
    int m_relayOut = -1;
    std::string m_buffer;
    std::chrono::milliseconds m_replyWait;
    std::shared_ptr<std::atomic<int64_t>> m_nowNs;
    std::optional<std::string> m_result;
    std::thread m_thread;
};

/// The newline-ended lines of `text`, without their newlines.
std::vector<std::string> SplitLines(const std::string& text);

/// `text` with every `key` replaced by `value`.
std::string Replace(std::string text, std::string_view key, std::string_view value);

} // namespace relay::test
