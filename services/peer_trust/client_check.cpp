/*
 * Decides whether the process behind a connected socket may be served, comparing the user first,
 * then requiring a pinned process, then checking its program; an empty optional means accepted,
 * and the bool form turns a refusal into a line on standard error.
 */
#include "services/peer_trust/client_check.h"

#include <unistd.h>

#include "services/peer_trust/peer_read.h"
#include "services/peer_trust/process_check.h"

namespace peer_trust {

std::optional<std::string> client_refusal(const PeerIdentity& peer, std::span<const std::string_view> acceptedNames,
                                          const std::string& expectedProgram)
{
    const std::string prefix(RefusalPrefix);
    // hasCredentials must be tested too: when the credentials could not be read, uid keeps its
    // default 0, which would match a server running as root.
    if (!peer.hasCredentials || peer.uid != ::getuid())
        return prefix + "it runs as another user";
    if (!peer.pinned())
        return prefix + "cannot read the client process id: " + system_error_text(peer.pinError);
    const VerifyResult verdict = verify_process(peer.pid, peer.pidfd.get(), acceptedNames, expectedProgram);
    if (verdict.error)
        return prefix + verdict.error->text();
    return std::nullopt;
}

std::optional<std::string> client_refusal(int fd, std::span<const std::string_view> acceptedNames,
                                          const std::string& expectedProgram)
{
    // The temporary PeerIdentity lives until the inner call has returned, so its pidfd stays open
    // throughout the check and is closed afterwards.
    return client_refusal(ReadPeer(fd), acceptedNames, expectedProgram);
}

bool client_is_trusted(int fd, std::span<const std::string_view> acceptedNames, const std::string& expectedProgram)
{
    std::optional<std::string> refusal = client_refusal(fd, acceptedNames, expectedProgram);
    if (!refusal)
        return true;
    refusal->push_back('\n');
    // One write, so lines of concurrent writers never interleave; a failed
    // write leaves nothing else to report to.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, refusal->data(), refusal->size());
    return false;
}

} // namespace peer_trust
