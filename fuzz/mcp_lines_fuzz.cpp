// Fuzzes the look into relay lines: classify_line, id_key and
// scan_prefix_for_request must neither crash nor read out of bounds on any
// bytes, an id they report must be canonical (its key is itself), a
// reply built for an id the server answers under must classify as a response with that id, and the
// in-place walk of classify_line must give the reader's verdict.

#include "services/mcp_socket/lines.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Whether the editor's server answers under this canonical id: a string, a number or null,
// no longer than the id bound (a reply under any other id is no response the relay waits for).
bool Answerable(const std::string& id)
{
    const char first = id.empty() ? '\0' : id.front();
    return id.size() <= mcp_socket::MaxIdBytes &&
           (first == '"' || first == '-' || (first >= '0' && first <= '9') || id == "null");
}

// replyFits: the id nested one level deeper stays within the nesting limit (an id taken
// from inside a line always does; a whole text at the limit does not fit in a reply).
void CheckId(const std::optional<std::string>& id, bool replyFits = true)
{
    if (!id)
        return;
    Check(mcp_socket::id_key(*id) == id);
    if (!replyFits || !Answerable(*id))
        return;
    const mcp_socket::LineInfo reply = mcp_socket::classify_line(mcp_socket::error_reply(*id, "m"));
    Check(reply.kind == mcp_socket::MessageKind::Response && reply.id == id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const mcp_socket::LineInfo walked = mcp_socket::classify_line(text);
    const mcp_socket::LineInfo read = mcp_socket::classify_line_by_reader(text);
    Check(walked.kind == read.kind && walked.id == read.id);
    CheckId(walked.id);
    const std::optional<std::string> key = mcp_socket::id_key(text);
    CheckId(key, key && mcp_socket::id_key("[" + *key + "]").has_value());
    CheckId(mcp_socket::scan_prefix_for_request(text.substr(0, mcp_socket::KEPT_PREFIX_BYTES)));
    return 0;
}
