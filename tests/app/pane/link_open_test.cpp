// What opening a link hands to the desktop: web and mail links and the user's switched-on
// schemes, everything else refused by its scheme; and what the action set for a kind of
// link does with it (an address, a file resolved once, a program's arguments, a refusal).

#include "app/pane/link_open.h"
#include "core/runtime/config/active_items.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A row of the LinkTarget table. The ok column decides which of the last two columns is read: uri
// is compared only for a link that opens, scheme only for one that is refused. The empty string in
// the other column therefore checks nothing.
struct COpenCase {
    const char* name;
    std::u16string link;
    int32_t kind;
    bool ok;
    std::string uri;     // when ok
    // Written without its colon, as in "javascript". Leave it empty where the scheme is not the
    // ground for refusal: the https link with a line feed expects an empty scheme, and that
    // emptiness is compared too.
    std::string scheme;  // the scheme named when refused
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// COpenCase. It makes a failing case show its name instead of a dump of the struct's bytes.
void PrintTo(const COpenCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds no set-up of its own; it only ties the parameter type to the suite name, which TEST_P and
// INSTANTIATE_TEST_SUITE_P must both repeat exactly.
class LinkTarget : public ::testing::TestWithParam<COpenCase> {};

TEST_P(LinkTarget, OpensOnlyWebAndMailLinksAndSwitchedOnSchemes)
{
    const COpenCase& c = GetParam();
    const std::vector<std::string> on = {"file:", "callto://", "www."};
    const COVLinkTarget t = OVLinkTargetOf(c.link, c.kind, on);
    // EXPECT rather than ASSERT lets the test go on after a mismatch. The branch below follows the
    // expected outcome, so a link wrongly refused also reports the address it failed to give.
    EXPECT_EQ(t.ok, c.ok);
    if (c.ok) {
        EXPECT_EQ(t.uri, c.uri);
    } else {
        EXPECT_EQ(t.scheme, c.scheme);
        // A refused link must leave no address behind, so a caller that reads uri without looking
        // at ok finds nothing to open.
        EXPECT_TRUE(t.uri.empty()) << t.uri;
        // No exact wording is fixed here; the reason may be rephrased as long as HoldsBareCode
        // does not object to it.
        EXPECT_FALSE(HoldsBareCode(t.reason)) << t.reason;
    }
}

// The last argument turns each row's name into part of the test name, so names must be unique and
// made of letters and digits. In the LoneSurrogate row the x after \xD800 also ends the hex
// escape; a hex digit there would be read into it. MailAddsNoHeader shows the escaping at work:
// the ? becomes %3F, so "bcc=" stays part of the address instead of starting a header.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkTarget,
    ::testing::Values(COpenCase{"Https", u"https://example.org/a", 0, true, "https://example.org/a", ""},
                      COpenCase{"HttpCapitals", u"HTTP://example.org", 0, true, "http://example.org", ""},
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
                      COpenCase{"Empty", u"", 0, false, "", ""},
                      // The host and path a browser would take come from the one parse.
                      COpenCase{"BackslashesAreNoHost", u"http:\\\\evil.example", 0, false, "", ""},
                      COpenCase{"WebAddressWithoutHost", u"https:", 0, false, "", ""},
                      COpenCase{"UserPartBeforeTheHost", u"http://a.org@b.example/p", 0, true,
                                "http://a.org@b.example/p", ""},
                      COpenCase{"BeyondAscii", u"https://\u4F8B\u3048.jp/\u30D1\u30B9", 0, true,
                                "https://xn--r8jz45g.jp/%E3%83%91%E3%82%B9", ""},
                      COpenCase{"QuoteInThePath", u"http://a.org/\"x", 0, true, "http://a.org/%22x", ""},
                      COpenCase{"EscapeKept", u"http://a.org/a%20b", 0, true, "http://a.org/a%20b", ""},
                      COpenCase{"BrokenEscape", u"http://a.org/b%zz", 0, false, "", ""},
                      COpenCase{"DirectionControl", u"https://a.org/\u202Egpj.exe", 0, false, "", ""},
                      COpenCase{"C1Control", u"https://a.org/\u0085", 0, false, "", ""},
                      COpenCase{"LoneSurrogate", u"https://a.org/\xD800x", 0, false, "", ""},
                      COpenCase{"EmojiPair", u"https://a.org/\U0001F600", 0, true, "https://a.org/%F0%9F%98%80", ""},
                      COpenCase{"MailAddsNoHeader", u"a@b.org?bcc=c@d.org", 1, true, "mailto:a@b.org%3Fbcc=c@d.org",
                                ""},
                      COpenCase{"BracketedIPv6", u"[2001:db8::1]", 4, true, "http://[2001:db8::1]", ""},
                      // An escape in the host decodes before the check: whatever it decodes into
                      // that no host name holds is refused, so the address handed on is the one checked.
                      COpenCase{"HostEscapedSlash", u"http://%2F/", 0, false, "", ""},
                      COpenCase{"HostEscapedSlashes", u"http://%2F%2Fevil.example/", 0, false, "", ""},
                      COpenCase{"HostEscapedAt", u"http://a%40b.org/", 0, false, "", ""},
                      COpenCase{"HostEscapedHash", u"http://a.org%23x/", 0, false, "", ""},
                      COpenCase{"HostEscapedQuestionMark", u"http://a.org%3Fx/", 0, false, "", ""},
                      COpenCase{"HostEscapedColon", u"http://a.org%3A81/", 0, false, "", ""},
                      COpenCase{"HostEscapedBackslash", u"http://a.org%5Cb/", 0, false, "", ""},
                      COpenCase{"HostEscapedBracket", u"http://%5B::1%5D/", 0, false, "", ""},
                      COpenCase{"HostEscapedLineFeed", u"http://a%0Ab.org/", 0, false, "", ""},
                      COpenCase{"HostEscapedSpace", u"http://ex%20ample.org/", 0, false, "", ""},
                      COpenCase{"HostEscapedLetters", u"http://ex%61mple.org/", 0, true, "http://example.org/", ""},
                      COpenCase{"HostWithUnderscore", u"http://a_b.example/", 0, true, "http://a_b.example/", ""},
                      COpenCase{"FileOtherHost", u"file://evil.example/etc/passwd", 0, false, "", ""},
                      COpenCase{"FileLocalhost", u"file://localhost/tmp/x", 0, true, "file://localhost/tmp/x", ""},
                      COpenCase{"FileEscapedControl", u"file:///tmp/a%0Ab", 0, false, "", ""}),
    [](const ::testing::TestParamInfo<COpenCase>& info) { return std::string(info.param.name); });

// A row of the LinkDeed table: the item's action and setting, the link with its kind, and the deed
// expected from them together. The same link can lead to different deeds; the file on another
// host, for instance, is tried under both action 2 and action 3.
struct CDeedCase {
    const char* name;
    // Any byte value can be given, not only codes that have an action: the row with 200 expects a
    // refusal, not a failure of the call.
    uint8_t action;
    std::u16string setting;  // the item's path
    std::u16string link;
    int32_t kind;
    // Gives relative links their folder: with /docs/x/doc.txt, "../b.txt" becomes /docs/b.txt.
    // With no path a relative link such as a.txt is refused, while a full file address still
    // resolves.
    std::string document;  // the document's path (empty: untitled)
    COVLinkDeedKind deed;
    // Holds one element for each deed except RunProgram, which lists the program first and then
    // its arguments. It is not read for Refuse, so those rows leave it empty.
    std::vector<std::string> what;  // the address, the path, the arguments or the tag text
};

// The counterpart for this table's type; without it a failing deed case would be printed as raw
// bytes.
void PrintTo(const CDeedCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkDeed : public ::testing::TestWithParam<CDeedCase> {};

// Runs once for each row, building a fresh item from it, so no state passes from one case to the
// next.
TEST_P(LinkDeed, TakesTheActionSetForTheKindOnOneParse)
{
    const CDeedCase& c = GetParam();
    ov::CActiveItem item;
    item.m_nAction = c.action;
    item.m_sPath = c.setting;
    // Only "file:" is switched on here, which is what lets file addresses through to the file
    // actions. The result is one deed whose kind tells which of its members carries the outcome.
    const COVLinkDeed deed = OVLinkDeedOf(item, c.link, c.kind, {"file:"}, c.document);
    // This has to be an ASSERT: the switch below reads the member that belongs to the actual kind,
    // and comparing it with a row meant for another kind would only add misleading failures. The
    // casts make both kinds print as plain numbers, followed by the reason if there is one.
    ASSERT_EQ(int(deed.kind), int(c.deed)) << deed.reason;
    switch (deed.kind) {
    case COVLinkDeedKind::OpenAddress:
        // Wrapped in a vector of one so that it can be compared with the row's list; a row with no
        // entry or with two would fail here.
        EXPECT_EQ(std::vector<std::string>{deed.uri}, c.what);
        break;
    case COVLinkDeedKind::OpenInEditor:
        EXPECT_EQ(std::vector<std::string>{deed.path}, c.what);
        break;
    case COVLinkDeedKind::RunProgram:
        // Compared as a whole list, so the splitting is checked as well as the text: "a b; rm -rf
        // ~ $(x)" must arrive as one argument, with its spaces and shell signs untouched.
        EXPECT_EQ(deed.argv, c.what);
        break;
    case COVLinkDeedKind::TagJump:
        // Copies the text element by element without converting its encoding, so rows for this
        // deed should keep to ASCII, as "a.txt(3)" does.
        EXPECT_EQ(std::vector<std::string>{std::string(deed.text.begin(), deed.text.end())}, c.what);
        break;
    case COVLinkDeedKind::Refuse:
        // A refusal must say something; the check on its wording alone would not demand that.
        EXPECT_FALSE(deed.reason.empty());
        EXPECT_FALSE(HoldsBareCode(deed.reason)) << deed.reason;
        break;
    }
}

// Taken from the configuration's own defaults, so the two search rows follow a change of the
// default address. It must stay above SearchOf, since namespace-scope variables in one file are
// initialised in the order they are defined.
const std::u16string Search = ov::DefaultActiveItem(3, 1).m_sPath;
// The part of the search template before the placeholder. The rows expect this prefix followed
// directly by the escaped value, which holds only while the placeholder ends the template. The
// narrowing copy likewise relies on the prefix being ASCII.
const std::string SearchOf = [] {
    const std::u16string prefix = Search.substr(0, Search.find(u"$(ActiveString)"));
    return std::string(prefix.begin(), prefix.end());
}();
using D = COVLinkDeedKind;

// Values are escaped before they enter an address template: a&x=2#f becomes a%26x%3D2%23f, so the
// template's own &x=1 remains the only x parameter. TemplateWithNul passes a length because a NUL
// would otherwise end the literal: 17 units before it, the NUL, and 15 for the placeholder make
// 33, so change the count along with the text. The last two rows use kinds -1 and 22, just outside
// the table at either end, with a link that opens under kind 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkDeed,
    ::testing::Values(
        CDeedCase{"Address", 1, u"", u"https://a.org/b", 0, "", D::OpenAddress, {"https://a.org/b"}},
        CDeedCase{"AddressRefused", 1, u"", u"javascript:x", 0, "", D::Refuse, {}},
        // The defaults of the IP addresses: a web search with the address as one value.
        CDeedCase{"IPv4Search", 4, Search, u"192.0.2.7", 3, "", D::OpenAddress, {SearchOf + "192.0.2.7"}},
        CDeedCase{"IPv6Search", 4, Search, u"2001:db8::1", 4, "", D::OpenAddress, {SearchOf + "2001%3Adb8%3A%3A1"}},
        CDeedCase{"ValueCannotAddParameters", 4, u"https://s.example/find?q=$(ActiveString)&x=1", u"a&x=2#f", 6, "",
                  D::OpenAddress, {"https://s.example/find?q=a%26x%3D2%23f&x=1"}},
        CDeedCase{"TemplateOfAnotherScheme", 4, u"javascript:$(ActiveString)", u"x", 6, "", D::Refuse, {}},
        CDeedCase{"TemplateEmpty", 4, u"", u"x", 6, "", D::Refuse, {}},
        CDeedCase{"TemplateWithNul", 4, std::u16string(u"https://a.org/?q=\0$(ActiveString)", 33), u"x", 6, "",
                  D::Refuse, {}},
        CDeedCase{"TemplateHuge", 4, u"https://a.org/?q=" + std::u16string(9000, u'a'), u"x", 6, "", D::Refuse, {}},
        // A program: its arguments split from the setting, then the link put in whole.
        CDeedCase{"Program", 4, u"viewer --open '$(ActiveString)' -", u"a b; rm -rf ~ $(x)", 6, "", D::RunProgram,
                  {"viewer", "--open", "a b; rm -rf ~ $(x)", "-"}},
        CDeedCase{"ProgramNamedByTheLink", 4, u"$(ActiveString) --x", u"/bin/sh", 6, "", D::Refuse, {}},
        CDeedCase{"ProgramUnreadable", 4, u"viewer 'open", u"x", 6, "", D::Refuse, {}},
        // A link beginning with "-" is not made an option of the program; inside an argument it stays a value.
        CDeedCase{"ProgramLinkAsAnOption", 4, u"viewer $(ActiveString)", u"-rf", 1, "", D::Refuse, {}},
        CDeedCase{"ProgramLinkBeginningAnArgument", 4, u"viewer '$(ActiveString).txt'", u"--exec=x", 1, "",
                  D::Refuse, {}},
        CDeedCase{"ProgramLinkInsideAnArgument", 4, u"viewer --open=$(ActiveString)", u"-x", 1, "", D::RunProgram,
                  {"viewer", "--open=-x"}},
        // A file, resolved once: in the document's folder when relative.
        CDeedCase{"FileRelative", 2, u"", u"notes/../a.txt", 6, "/docs/x/doc.txt", D::OpenInEditor, {"/docs/x/a.txt"}},
        CDeedCase{"FileUp", 2, u"", u"../b.txt", 5, "/docs/x/doc.txt", D::OpenInEditor, {"/docs/b.txt"}},
        CDeedCase{"FileAbsolute", 2, u"", u"/srv/c.txt", 6, "/docs/x/doc.txt", D::OpenInEditor, {"/srv/c.txt"}},
        CDeedCase{"FileAddress", 2, u"", u"file:///tmp/a%20b.txt", 0, "", D::OpenInEditor, {"/tmp/a b.txt"}},
        CDeedCase{"FileRelativeUntitled", 2, u"", u"a.txt", 6, "", D::Refuse, {}},
        CDeedCase{"FileWithDesktop", 3, u"", u"a b.txt", 6, "/docs/doc.txt", D::OpenAddress, {"file:///docs/a%20b.txt"}},
        CDeedCase{"FileWithControl", 2, u"", u"a\x01.txt", 6, "/docs/doc.txt", D::Refuse, {}},
        CDeedCase{"FileOtherHost", 2, u"", u"file://evil.example/etc/passwd", 0, "", D::Refuse, {}},
        CDeedCase{"FileOtherHostWithDesktop", 3, u"", u"file://evil.example/etc/passwd", 0, "", D::Refuse, {}},
        CDeedCase{"FileLocalhost", 2, u"", u"file://localhost/tmp/a.txt", 0, "", D::OpenInEditor, {"/tmp/a.txt"}},
        CDeedCase{"FileEscapedControl", 2, u"", u"file:///tmp/a%0Ab", 0, "", D::Refuse, {}},
        CDeedCase{"FileEscapedC1Control", 3, u"", u"file:///tmp/a%C2%85b", 0, "", D::Refuse, {}},
        CDeedCase{"FileEscapedDirectionControl", 2, u"", u"file:///tmp/a%E2%80%AEtxt.exe", 0, "", D::Refuse, {}},
        CDeedCase{"FileNameNotInUtf8", 2, u"", u"file:///tmp/a%FF.txt", 0, "", D::OpenInEditor, {"/tmp/a\xFF.txt"}},
        CDeedCase{"Mail", 7, u"", u"me@example.org", 1, "", D::OpenAddress, {"mailto:me@example.org"}},
        CDeedCase{"MailWithScheme", 7, u"", u"MAILTO:me@example.org", 1, "", D::OpenAddress, {"mailto:me@example.org"}},
        CDeedCase{"MailAddsNoHeader", 7, u"", u"me@example.org&cc=x@y.org", 6, "", D::OpenAddress,
                  {"mailto:me@example.org%26cc=x@y.org"}},
        CDeedCase{"TagJump", 8, u"", u"a.txt(3)", 2, "", D::TagJump, {"a.txt(3)"}},
        CDeedCase{"Nothing", 0, u"", u"x", 0, "", D::Refuse, {}},
        CDeedCase{"CodeAboveEleven", 200, u"", u"x", 0, "", D::Refuse, {}},
        CDeedCase{"Macro", 5, u"m.jsov", u"x", 3, "", D::Refuse, {}},
        CDeedCase{"Command", 11, u"", u"x", 9, "", D::Refuse, {}},
        CDeedCase{"KindBelowTheTable", 1, u"", u"https://a.org", -1, "", D::Refuse, {}},
        CDeedCase{"KindPastTheTable", 1, u"", u"https://a.org", 22, "", D::Refuse, {}}),
    [](const ::testing::TestParamInfo<CDeedCase>& info) { return std::string(info.param.name); });

}  // namespace
