#include "services/ffi/crash_report.h"

#include "services/ffi/entry_guard.h"

namespace api {

std::unique_ptr<ResultAPI> new_api_(std::string_view baseUrl, const std::string& secondText)
{
    return GuardEntry("new_api_", [&] {
        Result<APIRuntime> made = APIRuntime::Make(baseUrl, secondText, nullptr);
        if (!made.has_value())
            return MakeResult<ResultAPI>(made.error());
        return MakeResult<ResultAPI>(std::make_unique<APIRuntime>(std::move(made.value())));
    });
}

} // namespace api
