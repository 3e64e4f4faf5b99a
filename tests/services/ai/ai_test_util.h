#pragma once
// Helpers of the AI client tests: the test CA, client options for the loopback mocks, and
// handlers that answer JSON.

#include "services/ai/provider_client.h"
#include "tests/support/net/mock_server.h"
#include "tests/support/net/test_ca.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace api::providers::testing {

inline const ov::test::CTestCa& TestCa()
{
    static ov::test::CTestCa ca;
    return ca;
}

/// Options that trust the test CA, with short retry and poll waits.
inline ProviderClientOptions FastOptions()
{
    ProviderClientOptions options;
    options.trustFile = TestCa().CaFile();
    options.retryFirstWait = std::chrono::milliseconds(1);
    options.pollFirstWait = std::chrono::milliseconds(1);
    options.pollWaitStep = std::chrono::milliseconds(1);
    // Far above any poll sequence a test expects to finish, so a loaded machine cannot
    // turn it into a time-out; tests of the limit set their own.
    options.pollLimit = std::chrono::seconds(60);
    return options;
}

inline httplib::Server::Handler Json(std::string body, int status = 200)
{
    return [body, status](const httplib::Request&, httplib::Response& r) {
        r.status = status;
        r.set_content(body, "application/json");
    };
}

/// The targets (path and query) the mock saw, in order.
inline std::vector<std::string> Targets(const ov::test::CMockServer& mock)
{
    std::vector<std::string> out;
    for (const auto& seen : mock.Seen())
        out.push_back(seen.method + " " + seen.target);
    return out;
}

} // namespace api::providers::testing

namespace api::providers::testing {

/// Clients made with an empty proxy text follow the environment; the mocks are reached directly.
inline void ClearProxyEnvironment()
{
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY", "no_proxy"})
        ::unsetenv(name);
}

} // namespace api::providers::testing
