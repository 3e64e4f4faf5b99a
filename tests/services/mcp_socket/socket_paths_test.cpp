// Candidate socket paths: the runtime folder first when it is absolute, the
// per-user folder under /tmp (or the folder the tests name) always, and
// nothing a socket address cannot hold.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/mcp_socket/socket_paths.h"

namespace mcp_socket {
namespace {

// A runtime folder whose candidate is exactly `length` bytes long.
std::string RuntimeForLength(size_t length)
{
    // The suffix is 26 bytes, so for 107 the folder is a slash and 80 letters, 81 bytes in all. A
    // length below 27 would wrap the unsigned subtraction.
    const std::string suffix = "/orvane/orvane-mcp-v1.sock";
    return "/" + std::string(length - suffix.size() - 1, 'r');
}

TEST(SocketPaths, CandidatesInOrder)
{
    struct CCase {
        const char* name;
        const char* runtime;
        uid_t uid;
        std::vector<std::string> expected;
        // Rows that leave this out pass null, which keeps the per-user folder under /tmp.
        const char* temp = nullptr;
    };
    // Linux gives sun_path 108 bytes, so 107 characters and the closing null just fit. These
    // strings are named because the table keeps only their c_str() pointers, which must stay valid
    // through the loop.
    const std::string at107 = RuntimeForLength(107);
    const std::string at108 = RuntimeForLength(108);
    // 101 bytes here and 21 for "/orvane-mcp-2/v1.sock" make 122, too long; the expected list is
    // empty, with no return to /tmp.
    const std::string longTemp = "/" + std::string(100, 't');
    const CCase cases[] = {
        {"runtime_unset", nullptr, 1000, {"/tmp/orvane-mcp-1000/v1.sock"}},
        {"runtime_absolute", "/run/user/1000", 1000,
         {"/run/user/1000/orvane/orvane-mcp-v1.sock", "/tmp/orvane-mcp-1000/v1.sock"}},
        {"runtime_trailing_slash", "/run/user/7/", 7, {"/run/user/7/orvane/orvane-mcp-v1.sock", "/tmp/orvane-mcp-7/v1.sock"}},
        {"runtime_relative_ignored", "run/user/5", 5, {"/tmp/orvane-mcp-5/v1.sock"}},
        {"runtime_empty_ignored", "", 0, {"/tmp/orvane-mcp-0/v1.sock"}},
        {"uid_in_decimal", nullptr, 4294967294u, {"/tmp/orvane-mcp-4294967294/v1.sock"}},
        {"path_of_107_bytes_kept", at107.c_str(), 3, {at107 + "/orvane/orvane-mcp-v1.sock", "/tmp/orvane-mcp-3/v1.sock"}},
        {"path_of_108_bytes_dropped", at108.c_str(), 3, {"/tmp/orvane-mcp-3/v1.sock"}},
        {"temp_folder_replaces_tmp", "/run/user/2", 2,
         {"/run/user/2/orvane/orvane-mcp-v1.sock", "/home/t/private/orvane-mcp-2/v1.sock"}, "/home/t/private"},
        {"temp_folder_alone", nullptr, 2, {"/home/t/p/orvane-mcp-2/v1.sock"}, "/home/t/p/"},
        {"temp_folder_relative_ignored", nullptr, 2, {"/tmp/orvane-mcp-2/v1.sock"}, "private"},
        {"temp_folder_empty_ignored", nullptr, 2, {"/tmp/orvane-mcp-2/v1.sock"}, ""},
        {"temp_candidate_too_long_dropped", nullptr, 2, {}, longTemp.c_str()},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole vectors are compared, so order and count matter as well as the paths.
        EXPECT_EQ(socket_candidates_for(c.runtime, c.uid, c.temp), c.expected);
    }
    // Proves the helper's arithmetic, on which both boundary rows rest.
    EXPECT_EQ((at107 + "/orvane/orvane-mcp-v1.sock").size(), 107u);
}

TEST(SocketPaths, EnvironmentReadAtEveryCall)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer from getenv; later the pointer serves
    // only to tell unset from empty.
    const std::string before = saved ? saved : "";
    const char* savedTemp = std::getenv(TempFolderVariable);
    const std::string beforeTemp = savedTemp ? savedTemp : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/test-a", 1);
    ::setenv(TempFolderVariable, "/run/test-t", 1);
    EXPECT_EQ(socket_candidates(), (std::vector<std::string>{"/run/test-a/orvane/orvane-mcp-v1.sock",
                                                             "/run/test-t/orvane-mcp-" + std::to_string(::getuid()) +
                                                                 "/v1.sock"}));
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv(TempFolderVariable);
    // An answer kept from the call above would still name the /run/test folders and fail here.
    EXPECT_EQ(socket_candidates(), socket_candidates_for(nullptr, ::getuid()));
    // A variable that was unset at the start simply stays unset. The checks above are EXPECT, not
    // ASSERT, so a failure still reaches this restoring.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
    if (savedTemp)
        ::setenv(TempFolderVariable, beforeTemp.c_str(), 1);
}

} // namespace
} // namespace mcp_socket
