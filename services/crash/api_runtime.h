#pragma once
// api::APIRuntime: the client of the maker's service that uploads crash reports, with an
// io_context of its own driven only by the thread that calls it; crash_report is a bridge entry.

#include "services/ffi/http_records.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace api {

/// The two header values of one request's proof of work.
struct ProofOfWork {
    std::string proof;  ///< "x-proof-of-work"
    std::string time;   ///< "x-proof-of-work-time"
};

/// Makes the proof of work the service asks of every request. Implementations must be safe
/// to call from any thread.
class IProofOfWork {
public:
    virtual ~IProofOfWork() = default;
    /// The proof for a request to `url` carrying `body`, or the reason none can be made.
    virtual Result<ProofOfWork> Make(std::string_view url, std::string_view body) = 0;
};

inline constexpr std::string_view CrashReportPath = "/api/121/crash-report";

class APIRuntime {
public:
    /// Parses the base address (absolute; https, or any scheme on a loopback host), makes the
    /// runtime and the service client. `producer` may be null: reports then fail unsent.
    static Result<APIRuntime> Make(std::string_view baseUrl, std::string_view secondText,
                                   std::shared_ptr<IProofOfWork> producer);

    APIRuntime(APIRuntime&&) noexcept;
    APIRuntime& operator=(APIRuntime&&) noexcept;
    ~APIRuntime();

    /// Posts one report and waits for the answer on the calling thread. Callers on other
    /// threads wait until this object's runtime is free. Refused (process stops) inside
    /// another blocking call of the library.
    std::unique_ptr<ResultEmptyResponse> crash_report(const CrashReportParams& params) const;

    /// The body of crash_report; runs on this object's io_context.
    asio::awaitable<Result<void>> CrashReportAsync(const CrashReportParams& params) const;

private:
    struct CImpl;
    explicit APIRuntime(std::unique_ptr<CImpl> impl);
    std::unique_ptr<CImpl> m_pImpl;
};

} // namespace api
