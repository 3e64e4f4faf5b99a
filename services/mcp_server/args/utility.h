#pragma once
// The argument records of the test tools Echo, Fail and Delay, which the catalogue never
// publishes but the argument reader knows.

#include "services/mcp_server/args/record.h"

namespace api::mcp_server::args::utility {

extern const ArgRecord EchoArgsSchema;
extern const ArgRecord FailArgsSchema;
extern const ArgRecord DelayArgsSchema;

} // namespace api::mcp_server::args::utility
