// The argument records of the test tools; they carry no description of their own.

#include "services/mcp_server/args/utility.h"

namespace api::mcp_server::args::utility {

namespace {

// The three states of filepath, as they land, are no value (absent or null), an empty string and a
// text. Only message and count are required.
constexpr ArgField EchoFields[] = {
    OptionalTextField("filepath", "Returned unchanged, so a caller can see each of its three states.",
                      OV_ARG_LAND(echo, filepath)),
    TextField("message", "Returned unchanged.", OV_ARG_LAND(echo, message)),
    CountField("count", "Returned unchanged.", OV_ARG_LAND(echo, count)),
};

constexpr ArgField FailFields[] = {
    TextField("message", "The text the failure reports.", OV_ARG_LAND(fail, message)),
};

// The number is read as 64 bits and cast to 32 when it lands, so the range of the Seconds kind
// must hold before that point.
constexpr ArgField DelayFields[] = {
    SecondsField("timeoutSeconds", "How long the tool waits before answering, in seconds.",
                 OV_ARG_LAND(delay, timeout_seconds)),
};

} // namespace

constexpr ArgRecord EchoArgsSchema{"EchoArgsSchema", {}, EchoFields};
constexpr ArgRecord FailArgsSchema{"FailArgsSchema", {}, FailFields};
constexpr ArgRecord DelayArgsSchema{"DelayArgsSchema", {}, DelayFields};

} // namespace api::mcp_server::args::utility
