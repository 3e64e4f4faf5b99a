#pragma once
// The bridge entries of crash reports: the client of the maker's service (an opaque APIRuntime
// reached through its wrapper's owning handle) and its one operation, APIRuntime::crash_report.

#include "services/crash/api_runtime.h"
#include "services/ffi/result.h"

#include <memory>
#include <string>
#include <string_view>

namespace api {

/// The value is the owning handle of the client; the client lives as long as the wrapper.
using ResultAPI = Result<std::unique_ptr<APIRuntime>>;

/// A client of the service at `baseUrl` (https, or any scheme on a loopback host); the second
/// text is read only (the application passes it empty). No proof-of-work producer exists yet,
/// so every report of this client fails unsent.
std::unique_ptr<ResultAPI> new_api_(std::string_view baseUrl, const std::string& secondText);

} // namespace api
