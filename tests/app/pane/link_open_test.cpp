// What opening a link hands to the desktop: web and mail links and the user's switched-on
// schemes, everything else refused by its scheme.

#include "app/pane/link_open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct COpenCase {
    const char* name;
    std::u16string link;
    int32_t kind;
    bool ok;
    std::string uri;     // when ok
    std::string scheme;  // the scheme named when refused
};

void PrintTo(const COpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkTarget : public ::testing::TestWithParam<COpenCase> {};

TEST_P(LinkTarget, OpensOnlyWebAndMailLinksAndSwitchedOnSchemes)
{
    const COpenCase& c = GetParam();
    const std::vector<std::string> on = {"file:", "callto://", "www."};
    const COVLinkTarget t = OVLinkTargetOf(c.link, c.kind, on);
    EXPECT_EQ(t.ok, c.ok);
    if (c.ok)
        EXPECT_EQ(t.uri, c.uri);
    else
        EXPECT_EQ(t.scheme, c.scheme);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkTarget,
    ::testing::Values(COpenCase{"Https", u"https://example.org/a", 0, true, "https://example.org/a", ""},
                      COpenCase{"HttpCapitals", u"HTTP://example.org", 0, true, "HTTP://example.org", ""},
                      COpenCase{"Ftp", u"ftp://files.example.org/x", 0, true, "ftp://files.example.org/x", ""},
                      COpenCase{"Mailto", u"mailto:me@example.org", 1, true, "mailto:me@example.org", ""},
                      COpenCase{"BareMailAddress", u"me@example.org", 1, true, "mailto:me@example.org", ""},
                      COpenCase{"Www", u"www.example.org", 0, true, "http://www.example.org", ""},
                      COpenCase{"SwitchedOnScheme", u"callto://12345", 0, true, "callto://12345", ""},
                      COpenCase{"SwitchedOnFile", u"file:///tmp/x.txt", 0, true, "file:///tmp/x.txt", ""},
                      COpenCase{"IPv4", u"192.0.2.7", 3, true, "http://192.0.2.7", ""},
                      COpenCase{"IPv6", u"2001:db8::1", 4, true, "http://[2001:db8::1]", ""},
                      COpenCase{"Javascript", u"javascript:x", 0, false, "", "javascript"},
                      COpenCase{"CustomHandler", u"myapp://run?cmd=rm", 0, false, "", "myapp"},
                      COpenCase{"SchemeNotSwitchedOn", u"zoiper://1", 0, false, "", "zoiper"},
                      COpenCase{"SchemeOnlyByItsName", u"callto:1", 0, false, "", "callto"},
                      COpenCase{"ControlCharacter", u"https://a.org/\nx", 0, false, "", ""},
                      COpenCase{"QuotedString", u"https://a.org", 6, false, "", ""},
                      COpenCase{"NoScheme", u"example.org", 0, false, "", ""},
                      COpenCase{"Empty", u"", 0, false, "", ""}),
    [](const ::testing::TestParamInfo<COpenCase>& info) { return std::string(info.param.name); });

}  // namespace
