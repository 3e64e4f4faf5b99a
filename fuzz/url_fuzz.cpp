// Fuzzes the URL parser: a parsed URL serializes to ASCII without controls, and
// parsing its serialization gives the same URL (alone and against a parsed base); the form
// codec reads back what it writes; Join keeps the origin and the URL parses again.
// Input: an optional base line ("base\n"), then the input.

#include "fuzz/fuzz_check.h"

#include "services/http/url.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

namespace url = api::http::url;

// ASCII without controls (an opaque path keeps its spaces).
bool IsPrintableAscii(const std::string& s)
{
    for (const char c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    }
    return true;
}

// The href is ASCII and parsing it again gives the same URL.
void CheckStable(const url::Url& parsed)
{
    OV_FUZZ_CHECK(IsPrintableAscii(parsed.Href()));
    for (const char c : parsed.Scheme())
        OV_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
    auto again = url::Url::Parse(parsed.Href());
    OV_FUZZ_CHECK(again.has_value());
    OV_FUZZ_CHECK(again.value().Href() == parsed.Href());
    OV_FUZZ_CHECK(again.value().Hostname() == parsed.Hostname());
    OV_FUZZ_CHECK(again.value().Port() == parsed.Port());
    OV_FUZZ_CHECK(again.value().Pathname() == parsed.Pathname());
    if (parsed.Port())
        OV_FUZZ_CHECK(parsed.Port() != url::Url::DefaultPort(parsed.Scheme()));
}

void CheckJoin(const url::Url& parsed)
{
    if (parsed.HasOpaquePath())
        return;
    const url::Url joined = parsed.Join("/fuzz/a b");
    OV_FUZZ_CHECK(joined.Scheme() == parsed.Scheme());
    OV_FUZZ_CHECK(joined.Hostname() == parsed.Hostname());
    OV_FUZZ_CHECK(joined.Port() == parsed.Port());
    OV_FUZZ_CHECK(joined.Query() == parsed.Query());
    const std::string path = joined.Pathname();
    OV_FUZZ_CHECK(path.size() >= 11 && path.compare(path.size() - 11, 11, "/fuzz/a%20b") == 0);
    CheckStable(joined);
}

void CheckForm(std::string_view input)
{
    const url::FormPairs pairs = url::ParseForm(input);
    const std::string written = url::SerializeForm(pairs);
    OV_FUZZ_CHECK(IsPrintableAscii(written) || written.empty());
    OV_FUZZ_CHECK(url::ParseForm(written) == pairs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t lf = all.find('\n');
    const std::string_view input = lf == std::string_view::npos ? all : all.substr(lf + 1);
    auto parsed = url::Url::Parse(input);
    if (parsed.has_value()) {
        CheckStable(parsed.value());
        CheckJoin(parsed.value());
    } else {
        OV_FUZZ_CHECK(!parsed.err_to_string().empty());
    }
    if (lf != std::string_view::npos) {
        auto base = url::Url::Parse(all.substr(0, lf));
        if (base.has_value()) {
            auto relative = url::Url::Parse(input, &base.value());
            if (relative.has_value())
                CheckStable(relative.value());
        }
    }
    CheckForm(input);
    return 0;
}
