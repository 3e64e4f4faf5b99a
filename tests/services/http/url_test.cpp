// The URL module against Node's WHATWG URL class on seeded hostile strings, plus the setters,
// Join and the form codec on cases where the answer is known by heart.

#include "services/http/url.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace api::http::url {
namespace {

// ---- The generator of hostile strings

const char* const Leads[] = {"", "", "", "  ", "\t", "\x01 ", "\n"};
const char* const Schemes[] = {"http", "HTTP", "hTtPs", "https", "ws", "WSS", "ftp", "file", "socks5",
                               "SOCKS5H", "foo", "a+b-c.d", "", "1abc", "mailto", "javascript", "h\tttp"};
const char* const Separators[] = {"://", "://", "://", ":", ":/", ":\\\\", ":///", "", ":\\/", ":/\t/"};
const char* const Userinfos[] = {"", "", "", "user@", "us er:pa ss@", "a:b:c@", "u%40x:p%3A@", "@", "a@b@",
                                 "%@", "x:@", ":p@", "\xc3\xbc:\xc3\x9f@", "u:p%zz@", "a/b@", "[u]:{p}@"};
const char* const Hosts[] = {"example.com", "EXAMPLE.com", "0x7f.1", "127.1", "0177.0.0.1", "4294967295",
                             "4294967296", "1.2.3.4.5", "[::1]", "[::ffff:1.2.3.4]", "[1:2:3:4:5:6:7:8]", "[::",
                             "[1::2::3]", "b\xc3\xbc" "cher.de", "xn--nxasmq6b.com", "fa\xc3\x9f.de",
                             "\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3.com", "%41bc", "a b", "ex%2Fample", "",
                             "localhost", "a..b", "-x-.com", "xn--", "\xe4\xbe\x8b\xe3\x81\x88.\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",
                             "0x", "09.1", "1.2.3.", "a\xe2\x80\x8d" "b.com", "0x100000000", "[0:0:0:0:0:0:0:0]",
                             "[1:0:0:2:0:0:0:3]", "host_name", "a<b", "x%00y", "%E4%BE%8B.jp", "1.2.3.256",
                             "0.0.0.0x1", "::1", "EX\xc3\x84MPLE", "xn--a.com", "a%25b"};
const char* const Ports[] = {"", "", "", ":0", ":65535", ":65536", ":80", ":443", ":8080", ":", ":-1",
                             ":0080", ":12a", ":99999999999", ":21", ": 1"};
const char* const Paths[] = {"", "/", "/a/b", "/a/./b/../c", "/%2e%2E/x", "/..", "/a b/c", "\\a\\b",
                             "/a\tb\nc", "/\xc3\xbc", "/{x}^|", "/C:/x", "/.//p", "/%zz", "/./", "/a/..",
                             "/.%2e/", "/'\"<>`", "/C|/..", "//x"};
const char* const Queries[] = {"", "", "?", "?a=b&c=d", "?a b'c\"", "?\xc3\xbc=1", "?a+b=%20&&=x&y", "?<>`{}"};
const char* const Fragments[] = {"", "", "#", "#frag", "#a b`c<>", "#\xc3\xbc", "#x#y"};
const char* const Trails[] = {"", "", "", " ", "\t\n", "\x1f"};
const char* const Relatives[] = {"//host/p", "/abs", "rel/x", "../up", "?q", "#f", "", ".", "\\\\x\\y",
                                 "//", "///x", "C:/win", "..", "./a/../b", "//user@h:1/"};
const char* const Bases[] = {"http://user:pw@example.com:8080/a/b/c?q#f", "file:///C:/dir/file",
                             "foo://host/dir/x", "mailto:someone", "https://h/", "file://server/share/f"};

template <size_t N>
const char* Pick(std::mt19937& rng, const char* const (&list)[N])
{
    return list[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

struct CSetters {
    uint16_t port = 0;
    std::string username, password, pathname;
};

struct CInput {
    std::string input;
    std::string base;  ///< empty: none
    std::optional<CSetters> setters;  ///< applied in this order after parsing
};

const uint16_t SetPorts[] = {0, 21, 80, 443, 8080, 65535};
const char* const SetUserinfos[] = {"", "a b", "u@x", "\xc3\xbc", "%41:", "p/q;r=s"};
const char* const SetPaths[] = {"", "/x/../y", "a b?c#d", "\\win\\path", "/%2e/\xc3\xbc", "//double", "C|/x"};

CInput MakeInput(std::mt19937& rng)
{
    CInput out;
    const unsigned shape = rng() % 8;
    if (shape == 0) {
        out.input = std::string(Pick(rng, Relatives)) + Pick(rng, Queries) + Pick(rng, Fragments);
        out.base = Pick(rng, Bases);
        return out;
    }
    out.input = std::string(Pick(rng, Leads)) + Pick(rng, Schemes) + Pick(rng, Separators);
    if (shape != 1)
        out.input += std::string(Pick(rng, Userinfos)) + Pick(rng, Hosts) + Pick(rng, Ports);
    out.input += std::string(Pick(rng, Paths)) + Pick(rng, Queries) + Pick(rng, Fragments) + Pick(rng, Trails);
    if (shape == 2)
        out.base = Pick(rng, Bases);
    if (rng() % 4 == 0)
        out.setters = CSetters{SetPorts[rng() % std::size(SetPorts)], Pick(rng, SetUserinfos), Pick(rng, SetUserinfos),
                               Pick(rng, SetPaths)};
    return out;
}

// The URLs of the proxy and fetch cases, checked beside the generated ones.
const char* const FixedInputs[] = {
    "http://user:secret@proxy.example:8080", "socks5://10.0.0.1", "https://proxy.example", "proxy.example:8080",
    "http://proxy.example:80", "socks5://[::1]:1080", "socks5h://Proxy.Example:1", "http://127.0.0.1:1/redirect",
    "http://127.0.0.1:8/api/?key=k#x", "not a url", "http://", "http://:80/", "http://h:65536",
    "https://api.example/v1beta/models/gemini:generateContent",
};

std::string NodePath()
{
    FILE* pipe = ::popen("command -v node 2>/dev/null", "r");
    if (!pipe)
        return {};
    char line[512] = {};
    std::string out = std::fgets(line, sizeof line, pipe) ? line : "";
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The string as a form body: without a leading '?', and with every byte above 0x7F
// percent-encoded, since Node reads raw non-ASCII form text by UTF-16 units rather than as
// UTF-8 bytes; the decoding of encoded UTF-8 is what gets compared.
std::string FormInput(std::string_view input)
{
    if (!input.empty() && input.front() == '?')
        input.remove_prefix(1);
    std::string out;
    for (unsigned char c : input) {
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", unsigned(c));
        out += hex;
    }
    return out;
}

nlohmann::json Ours(const CInput& in)
{
    nlohmann::json r;
    Result<Url> url = [&] {
        if (in.base.empty())
            return Url::Parse(in.input);
        Result<Url> base = Url::Parse(in.base);
        return Url::Parse(in.input, &base.value());
    }();
    r["ok"] = url.has_value();
    if (!url.has_value())
        r["error"] = url.err_to_string();
    if (url.has_value()) {
        const Url& u = url.value();
        r["href"] = u.Href();
        r["hostname"] = u.Hostname();
        r["port"] = u.Port() ? std::to_string(*u.Port()) : "";
        r["pathname"] = u.Pathname();
        r["username"] = u.Username();
        r["password"] = u.Password();
        r["search"] = u.Query() ? "?" + *u.Query() : "";
        r["hash"] = u.Fragment() ? "#" + *u.Fragment() : "";
        if (in.setters) {
            Url set = u;
            (void)set.SetPort(in.setters->port);
            (void)set.SetUsername(in.setters->username);
            (void)set.SetPassword(in.setters->password);
            set.SetPathname(in.setters->pathname);
            r["setHref"] = set.Href();
        }
    }
    return r;
}

using Json = nlohmann::json;

// True when `longer` is `shorter` with one '/' inserted.
bool InsertedSlash(const std::string& longer, const std::string& shorter)
{
    if (longer.size() != shorter.size() + 1)
        return false;
    size_t k = 0;
    while (k < shorter.size() && longer[k] == shorter[k])
        ++k;
    return longer[k] == '/' && longer.compare(k + 1, std::string::npos, shorter, k) == 0;
}

bool SameFields(const Json& ours, const Json& theirs, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (ours.value(key, Json()) != theirs.value(key, Json()))
            return false;
    }
    return true;
}

// The input as the parser sees it: leading and trailing C0 controls and spaces removed.
std::string_view Trimmed(std::string_view input)
{
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
        input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20)
        input.remove_suffix(1);
    return input;
}

// The places where the Node on this machine departs from the standard. A case is excused
// only when ours is exactly the standard's answer derived from Node's by the one departure
// (the known-answer table below pins each shape by hand), so a fault of ours in such a
// shape is still reported.
struct CDeparture {
    const char* name;
    const char* reason;
    bool (*matches)(const CInput& in, const Json& ours, const Json& theirs);
};

const CDeparture Departures[] = {
    {"dot_dot_keeps_empty_segment",
     "a non-special path that ends in \"..\" after its last segment is gone keeps an empty segment "
     "(\"foo://h/..\" is \"foo://h/\"); Node drops it",
     [](const CInput&, const Json& ours, const Json& theirs) {
         return ours["ok"].get<bool>() && theirs["ok"].get<bool>() && ours["pathname"] == "/" &&
                theirs["pathname"] == "" && InsertedSlash(ours["href"], theirs["href"]) &&
                SameFields(ours, theirs, {"hostname", "port", "username", "password", "setHref"});
     }},
    {"dot_dot_then_path_setter",
     "after the first departure Node's path is empty and its pathname setter changes nothing; ours sets "
     "the path and keeps query and fragment",
     [](const CInput& in, const Json& ours, const Json& theirs) {
         if (!ours["ok"].get<bool>() || !theirs["ok"].get<bool>() || !ours.contains("setHref") || !in.setters)
             return false;
         const std::string href = ours["href"], set = ours["setHref"];
         const std::string tail = std::string(ours["search"]) + std::string(ours["hash"]);
         const std::string scheme = href.substr(0, href.find(':') + 1);
         return ours["pathname"] == "/" && theirs["pathname"] == "" && InsertedSlash(href, theirs["href"]) &&
                theirs["setHref"] == theirs["href"] && set.starts_with(scheme + "/") && set.ends_with(tail) &&
                SameFields(ours, theirs, {"hostname", "port", "username", "password"});
     }},
    {"hash_against_opaque_base",
     "a relative string holding '#' anywhere but first fails against a base with an opaque path; Node "
     "resolves it",
     [](const CInput& in, const Json& ours, const Json& theirs) {
         const std::string_view input = Trimmed(in.input);
         return !ours["ok"].get<bool>() && theirs["ok"].get<bool>() && !in.base.empty() &&
                Url::Parse(in.base).value().HasOpaquePath() && input.find('#') != std::string_view::npos &&
                input.front() != '#' && ours["error"] == ErrCannotBeABaseBase;
     }},
    {"file_letter_segment_is_no_drive",
     "a file path whose first segment is a letter, ':' or '|' and more (\"/u:p\") is no drive letter; "
     "Node treats it as one and never removes it",
     [](const CInput&, const Json& ours, const Json& theirs) {
         if (!ours["ok"].get<bool>() || !theirs["ok"].get<bool>())
             return false;
         const std::string href = ours["href"], mine = ours["pathname"], node = theirs["pathname"];
         const std::string tail = std::string(ours["search"]) + std::string(ours["hash"]);
         const std::string head = "file://" + std::string(ours["hostname"]);
         if (node.size() < 4 || node[0] != '/')
             return false;
         const size_t segmentEnd = node.find('/', 1);
         const std::string segment = node.substr(1, segmentEnd == std::string::npos ? std::string::npos : segmentEnd - 1);
         return href == head + mine + tail && theirs["href"] == head + node + tail && segment.size() > 2 &&
                std::isalpha(static_cast<unsigned char>(segment[0])) && (segment[1] == ':' || segment[1] == '|') &&
                node == "/" + segment + mine && SameFields(ours, theirs, {"hostname", "port", "username", "password", "setHref"});
     }},
    {"double_slash_path_setter_keeps_query",
     "setting a path that begins \"//\" on a URL without a host keeps its query and fragment "
     "(\"foo:/.//double?q#f\"); Node drops them",
     [](const CInput& in, const Json& ours, const Json& theirs) {
         if (!ours["ok"].get<bool>() || !theirs["ok"].get<bool>() || !ours.contains("setHref") || !in.setters)
             return false;
         const std::string tail = std::string(ours["search"]) + std::string(ours["hash"]);
         return !tail.empty() && ours["hostname"] == "" && in.setters->pathname.starts_with("//") &&
                SameFields(ours, theirs, {"href", "hostname", "port", "username", "password", "pathname"}) &&
                ours["setHref"] == std::string(theirs["setHref"]) + tail;
     }},
};

TEST(UrlAgainstNode, SeededHostileStrings)
{
    const std::string node = NodePath();
    if (node.empty())
        GTEST_SKIP() << "node is not installed";
    const uint32_t seed = 20261217;
    std::mt19937 rng(seed);
    std::vector<CInput> inputs;
    for (const char* fixed : FixedInputs)
        inputs.push_back({fixed, {}, std::nullopt});
    while (inputs.size() < 50000)
        inputs.push_back(MakeInput(rng));

    nlohmann::json cases = nlohmann::json::array();
    for (const auto& in : inputs) {
        nlohmann::json setters = nullptr;
        if (in.setters)
            setters = {{"port", std::to_string(in.setters->port)}, {"username", in.setters->username},
                       {"password", in.setters->password}, {"pathname", in.setters->pathname}};
        cases.push_back({in.input, in.base.empty() ? nlohmann::json(nullptr) : nlohmann::json(in.base),
                         FormInput(in.input), setters});
    }
    const auto dir = std::filesystem::temp_directory_path() / ("ov_url_oracle_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto inFile = dir / "in.json", outFile = dir / "out.json";
    std::ofstream(inFile) << cases.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string command = "'" + node + "' '" OV_TEST_DATA_DIR "/services/url_oracle.js' '" +
                                inFile.string() + "' '" + outFile.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream outStream(outFile);
    const nlohmann::json theirs = nlohmann::json::parse(outStream);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(theirs.size(), inputs.size());

    size_t mismatches = 0, departures = 0;
    std::vector<size_t> excused(std::size(Departures));
    for (size_t i = 0; i < inputs.size(); ++i) {
        const nlohmann::json ours = Ours(inputs[i]);
        const nlohmann::json& t = theirs[i];
        bool bSame = ours["ok"] == t["ok"];
        if (bSame && ours["ok"].get<bool>())
            for (const char* key : {"href", "hostname", "port", "pathname", "username", "password", "setHref"})
                bSame = bSame && ours.value(key, nlohmann::json()) == t.value(key, nlohmann::json());
        if (!bSame) {
            const auto departure = std::find_if(std::begin(Departures), std::end(Departures),
                                                [&](const CDeparture& d) { return d.matches(inputs[i], ours, t); });
            if (departure != std::end(Departures)) {
                ++excused[static_cast<size_t>(departure - std::begin(Departures))];
                ++departures;
                continue;
            }
        }
        if (!bSame && ++mismatches <= 25)
            ADD_FAILURE() << "seed " << seed << " case " << i << " input " << nlohmann::json(inputs[i].input).dump()
                          << " base " << nlohmann::json(inputs[i].base).dump() << "\n ours   " << ours.dump()
                          << "\n theirs " << t.dump();

        const FormPairs pairs = ParseForm(FormInput(inputs[i].input));
        nlohmann::json entries = nlohmann::json::array();
        for (const auto& [name, value] : pairs)
            entries.push_back({name, value});
        if ((entries != t["form"] || SerializeForm(pairs) != t["formText"].get<std::string>()) && ++mismatches <= 25)
            ADD_FAILURE() << "seed " << seed << " form case " << i << " input "
                          << nlohmann::json(inputs[i].input).dump() << "\n ours   " << entries.dump() << " "
                          << SerializeForm(pairs) << "\n theirs " << t["form"].dump() << " " << t["formText"];
    }
    EXPECT_EQ(mismatches, 0u);
    std::printf("%zu strings agree with Node; %zu differ where Node departs from the standard\n",
                inputs.size() - departures, departures);
    for (size_t k = 0; k < std::size(Departures); ++k)
        std::printf("  %zu: %s (%s)\n", excused[k], Departures[k].name, Departures[k].reason);
}

} // namespace
} // namespace api::http::url

namespace api::http::url {
namespace {

TEST(Url, KnownAnswers)
{
    struct CCase {
        const char* input;
        const char* base;
        const char* expected;  ///< href, or the failure text
    };
    const CCase cases[] = {
        {"foo://h/..", nullptr, "foo://h/"},
        {"javascript:/..#x", nullptr, "javascript:/#x"},
        {"rel#x", "mailto:someone", "relative URL with a cannot-be-a-base base"},
        {"#x", "mailto:someone", "mailto:someone#x"},
        {"file:///u:p/../", nullptr, "file:///"},
        {"file:///C|/../x", nullptr, "file:///C:/x"},
        {"HTTP://EX%41MPLE.com:0080/a/./b/%2E%2e/c", nullptr, "http://example.com/a/c"},
        {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
        {"http://[0:0::1]:443", nullptr, "http://[::1]:443/"},
        {"https://b\xc3\xbc" "cher.de/", nullptr, "https://xn--bcher-kva.de/"},
        {"http://h:65536/", nullptr, "invalid port number"},
        {"http://h:8a/", nullptr, "invalid port number"},
        {"http://user@/", nullptr, "empty host"},
        {"http:///", nullptr, "empty host"},
        {"http://1.2.3.256/", nullptr, "invalid IPv4 address"},
        {"http://[::1/", nullptr, "invalid IPv6 address"},
        {"http://a<b/", nullptr, "invalid domain character"},
        {"http://xn--a/", nullptr, "invalid international domain name"},
        {"/path", nullptr, "relative URL without a base"},
        {"host:8080", nullptr, "host:8080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Result<Url> base = Url::Parse(c.base ? c.base : "about:blank");
        Result<Url> url = Url::Parse(c.input, c.base ? &base.value() : nullptr);
        EXPECT_EQ(url.has_value() ? url.value().Href() : url.err_to_string(), c.expected);
    }
}

TEST(Url, SettersAndJoin)
{
    Url proxy = Url::Parse("http://proxy.example").value();
    ASSERT_TRUE(proxy.SetPort(80).has_value());
    EXPECT_EQ(proxy.Href(), "http://proxy.example/");
    ASSERT_TRUE(proxy.SetUsername("a b@c").has_value());
    ASSERT_TRUE(proxy.SetPassword("p%41:").has_value());
    ASSERT_TRUE(proxy.SetPort(3128).has_value());
    EXPECT_EQ(proxy.Href(), "http://a%20b%40c:p%41%3A@proxy.example:3128/");

    Url socks = Url::Parse("socks5://h").value();
    ASSERT_TRUE(socks.SetPort(0).has_value());
    EXPECT_EQ(socks.Href(), "socks5://h:0");
    Url opaque = Url::Parse("mailto:x").value();
    EXPECT_EQ(opaque.SetPort(1).err_to_string(), "URL cannot have a username, password or port");
    Url pathOnly = Url::Parse("foo:/a?q#f").value();
    pathOnly.SetPathname("//double");
    EXPECT_EQ(pathOnly.Href(), "foo:/.//double?q#f");
    EXPECT_EQ(pathOnly.Pathname(), "//double");
    // After "/.." the path is one empty segment; setting it keeps query and fragment.
    Url dotDot = Url::Parse("foo:/..?q#f").value();
    EXPECT_EQ(dotDot.Href(), "foo:/?q#f");
    dotDot.SetPathname("/x");
    EXPECT_EQ(dotDot.Href(), "foo:/x?q#f");
    Url file = Url::Parse("file:///x").value();
    EXPECT_FALSE(file.SetUsername("u").has_value());

    struct CJoin {
        const char* base;
        const char* path;
        const char* expected;
    };
    const CJoin joins[] = {
        {"https://api.example/api/", "/chat/completions", "https://api.example/api/chat/completions"},
        {"https://api.example", "/chat/completions", "https://api.example/chat/completions"},
        {"https://u:p@api.example:8443/v1//?q=1#f", "/models", "https://u:p@api.example:8443/v1/models?q=1#f"},
        {"https://g.example/v1beta", "/models/a b?:generate#x", "https://g.example/v1beta/models/a%20b%3F:generate%23x"},
    };
    for (const auto& j : joins)
        EXPECT_EQ(Url::Parse(j.base).value().Join(j.path).Href(), j.expected) << j.base;
}

TEST(Url, LoopbackDecidedOnTheParsedHost)
{
    struct CCase {
        const char* url;
        bool loopback;
    };
    const CCase cases[] = {
        {"http://127.0.0.1:8080/v1", true},
        {"http://127.255.255.254/", true},
        {"http://127.1/", true},             // IPv4 shorthand for 127.0.0.1
        {"http://0x7f.0.0.1/", true},        // hexadecimal 127
        {"http://2130706433/", true},        // 127.0.0.1 as one number
        {"http://[::1]:9/", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://localhost/", true},
        {"http://LOCALHOST/", true},         // hosts are lower-cased
        {"http://127.attacker.example/v1", false},
        {"http://127.0.0.1.nip.example/", false},
        {"http://127.example/", false},
        {"http://localhost./", false},       // another name than localhost
        {"http://a.localhost/", false},
        {"http://localhost.example/", false},
        {"http://128.0.0.1/", false},
        {"http://126.255.255.255/", false},
        {"http://[::2]/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"http://127.0.0.1@example.invalid/", false},
        {"foo://127.0.0.1/", false},         // an opaque host is only text
        {"file:///x", false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.url);
        Result<Url> url = Url::Parse(c.url);
        ASSERT_TRUE(url.has_value()) << url.err_to_string();
        EXPECT_EQ(IsLoopback(url.value()), c.loopback);
    }
}

TEST(UrlForm, RoundTripAndDecoding)
{
    const FormPairs pairs = ParseForm("a=1&&b=%zz+x&c&=v&%E2%82%AC=%FF");
    const FormPairs expected = {{"a", "1"}, {"b", "%zz x"}, {"c", ""}, {"", "v"}, {"\xe2\x82\xac", "\xef\xbf\xbd"}};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(SerializeForm({{"grant type", "a&b=c~*"}, {"\xc3\xa9", "!'()"}}),
              "grant+type=a%26b%3Dc%7E*&%C3%A9=%21%27%28%29");
    EXPECT_EQ(ParseForm(SerializeForm(expected)), expected);
}

} // namespace
} // namespace api::http::url
