// Texts of the peer check: refusal kinds, reasons, system errors, UTF-8
// checks, name comparison, and refusals decided from the socket's answer alone.

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "services/peer_trust/client_check.h"
#include "services/peer_trust/peer_error.h"
#include "services/peer_trust/peer_read.h"
#include "services/peer_trust/process_check.h"

namespace peer_trust {
namespace {

// Each row compares the whole text, so any change of wording or punctuation fails here. An empty
// expected name still prints its parentheses, as "()". The last row passes a path with the byte FF
// to the reason, and the text shows the three bytes of U+FFFD in its place.
TEST(PeerError, DisplayTexts)
{
    struct CCase { const char* name; PeerError error; std::string_view text; };
    const CCase cases[] = {
        {"unreadable", PeerError::unreadable(4242), "cannot read the peer process: process 4242 has no readable image"},
        {"not_program_at", PeerError::not_accepted("/opt/x/orvane-mcp", reason_not_program_at("/usr/bin/orvane-mcp")),
         "/opt/x/orvane-mcp is not accepted: it is not the program at /usr/bin/orvane-mcp"},
        {"deleted", PeerError::not_accepted("/usr/bin/orvane-mcp", std::string(ReasonDeletedProgram)),
         "/usr/bin/orvane-mcp is not accepted: its program file was deleted or replaced"},
        {"unexpected_one", PeerError::unexpected_program("/b/orvane-mcp-old", "orvane-mcp"),
         "/b/orvane-mcp-old is not the expected program (orvane-mcp)"},
        {"unexpected_none", PeerError::unexpected_program("/b/x", ""), "/b/x is not the expected program ()"},
        {"reason_shows_bad_bytes_replaced", PeerError::not_accepted("/p", reason_not_program_at("/a\xff/b")),
         "/p is not accepted: it is not the program at /a\xEF\xBF\xBD/b"},
    };
    for (const CCase& c : cases) {
        // The trace names the row, and EXPECT_EQ does not stop the loop, so one run reports every
        // row that fails.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.text(), c.text);
    }
}

TEST(PeerError, SystemErrorText)
{
    // The number in brackets is the errno value itself, so these two lines hold only where ESRCH
    // is 3 and ENOPROTOOPT is 92, as in the common Linux numbering.
    EXPECT_EQ(system_error_text(ESRCH), "No such process (os error 3)");
    EXPECT_EQ(system_error_text(ENOPROTOOPT), "Protocol not available (os error 92)");
}

TEST(PeerError, Utf8CheckAndReplacement)
{
    // The lossy column also fixes how many replacements appear. A sequence that starts well and is
    // cut short gives one for all its bytes: E2 82 at the end becomes a single U+FFFD. Bytes that
    // can never begin a valid sequence give one each: 80 may not follow E0, so E0 80 AF becomes
    // three. Valid input comes back unchanged.
    struct CCase { const char* name; std::string_view bytes; bool valid; std::string_view lossy; };
    const CCase cases[] = {
        {"empty", "", true, ""},
        {"ascii", "/usr/bin/orvane-mcp", true, "/usr/bin/orvane-mcp"},
        {"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone_continuation", "a\x80z", false, "a\xEF\xBF\xBDz"},
        {"overlong_slash", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong_three", "\xE0\x80\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"past_last_code_point", "\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"truncated_at_end", "ab\xE2\x82", false, "ab\xEF\xBF\xBD"},
        {"truncated_before_ascii", "\xF0\x9F\x98z", false, "\xEF\xBF\xBDz"},
        {"bare_ff", "\xFF", false, "\xEF\xBF\xBD"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
    }
}

TEST(PeerNames, AsciiLettersIgnoreCaseOtherBytesExact)
{
    // The whole name must match, so a longer name with the accepted one as its prefix fails, and
    // so does one that is a letter short. '@' and '`' differ only in bit 0x20, just as 'A' and 'a'
    // do, so folding by that bit without a check for letters would wrongly match them.
    struct CCase { std::string_view file; std::string_view accepted; bool match; };
    const CCase cases[] = {
        {"orvane-mcp", "orvane-mcp", true},
        {"ORVANE-MCP", "orvane-mcp", true},
        {"Orvane", "ORVANE", true},
        {"orvane-mcp-old", "orvane-mcp", false},
        {"orvane-mc", "orvane-mcp", false},
        {"orvane_mcp", "orvane-mcp", false},
        {"", "orvane-mcp", false},
        {"", "", true},
        // Only ASCII letters fold: '@' and '`' sit next to 'A' and 'a'.
        {"@", "`", false},
        {"\xC3\x89", "\xC3\xA9", false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + std::string(c.accepted));
        EXPECT_EQ(name_matches(c.file, c.accepted), c.match);
    }
}

TEST(PeerNames, ProgramBesideSelf)
{
    const std::string self = image_path(::getpid())->path;
    const std::string beside = program_beside_self("orvane-mcp");
    // The +1 keeps the slash: if this test runs as /b/tests, the expected path is /b/orvane-mcp.
    EXPECT_EQ(beside, self.substr(0, self.rfind('/') + 1) + "orvane-mcp");
}

// What the socket said decides these before any process is looked at: the
// pid given is this test's own, which the name list would accept.
TEST(ClientRefusal, FromSocketAnswerAlone)
{
    const std::string self = image_path(::getpid())->path;
    const std::string selfName = self.substr(self.rfind('/') + 1);
    // The view points into selfName, which must therefore live as long as the array.
    const std::string_view names[] = {selfName};
    // pinError holds an errno value, or 0 for no error. The first row has the right uid but no
    // credentials and is still refused as another user, and its ENOTCONN does not show in the
    // line. The last row has a real pid, so the pin error alone is enough for a refusal.
    struct CCase { const char* name; bool hasCredentials; uid_t uid; pid_t pid; int pinError; std::string line; };
    const CCase cases[] = {
        {"credentials_unreadable", false, ::getuid(), ::getpid(), ENOTCONN,
         "MCP: refused a socket client: it runs as another user"},
        {"another_user", true, ::getuid() + 1, ::getpid(), 0, "MCP: refused a socket client: it runs as another user"},
        {"pid_not_visible", true, ::getuid(), 0, ESRCH,
         "MCP: refused a socket client: cannot read the client process id: No such process (os error 3)"},
        {"not_pinned", true, ::getuid(), ::getpid(), ESRCH,
         "MCP: refused a socket client: cannot read the client process id: No such process (os error 3)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        PeerIdentity peer;
        peer.hasCredentials = c.hasCredentials;
        peer.uid = c.uid;
        peer.pid = c.pid;
        peer.pinError = c.pinError;
        EXPECT_EQ(client_refusal(peer, names, "/nonexistent/" + selfName), c.line);
    }
}

} // namespace
} // namespace peer_trust
