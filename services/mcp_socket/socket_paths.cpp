/*
 * Turns two environment folders and the real user id into an ordered list of socket paths; one
 * function reads the environment, another builds the list from plain arguments.
 */
#include "services/mcp_socket/socket_paths.h"

#include <cstdlib>

#include <unistd.h>

namespace mcp_socket {

std::string join_path(std::string_view left, std::string_view right)
{
    std::string joined(left);
    // An empty left part gets no slash, so the result stays relative instead of starting at the
    // root.
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    joined += right;
    return joined;
}

std::vector<std::string> socket_candidates_for(const char* runtimeDir, uid_t uid, const char* tempDir)
{
    std::vector<std::string> candidates;
    // A relative runtime folder would depend on the working directory, so the
    // two ends could disagree; it is ignored.
    if (runtimeDir != nullptr && runtimeDir[0] == '/')
        candidates.push_back(join_path(join_path(runtimeDir, RuntimeFolderName), RuntimeSocketName));
    const std::string temp = tempDir != nullptr && tempDir[0] == '/' ? tempDir : "/tmp";
    candidates.push_back(join_path(join_path(temp, "orvane-mcp-" + std::to_string(uid)), "v1.sock"));
    // Filtering comes last and keeps the order; when both paths exceed the limit the list comes
    // back empty.
    std::erase_if(candidates, [](const std::string& path) { return path.size() > MaxSocketPathBytes; });
    return candidates;
}

std::vector<std::string> socket_candidates()
{
    return socket_candidates_for(std::getenv("XDG_RUNTIME_DIR"), ::getuid(), std::getenv(TempFolderVariable));
}

} // namespace mcp_socket
