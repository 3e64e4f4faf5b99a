// The request URLs of the command line: parsing, the "open" options, the "grep" request, the
// pending options with their expiry, and what an untrusted sender may ask.

#include "app/shell/url_channel/command_url.h"
#include "app/shell/url_channel/pending_options.h"
#include "app/shell/url_channel/url_request.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

namespace {

// Numbers in a URL saturate, so these bounds are the expected results for text that doesn't fit
// the type.
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();
constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();
constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();

// Parses the query as an "open" request that already has an absolute path, because a request
// without one is Invalid and would carry no options to check. Failure is reported with EXPECT,
// since ASSERT can't be used in a function that returns a value; default options then stand in, so
// the caller's check still runs without dereferencing null.
OVCommandLineOptions Open(const std::string& query)
{
    const COVUrlRequest request = OVRequestOfUrl("orvane-cmdline://open?path=/a.txt&" + query);
    EXPECT_EQ(request.kind, OVUrlRequestKind::Open) << query;
    return request.options ? *request.options : OVCommandLineOptions {};
}

}  // namespace

TEST(CommandUrl, ParsesSchemeHostAndItemsInOrder)
{
    // One URL covers several rules: scheme and host are lowercased, %2F and %20 are decoded while
    // "+" stays a plus, "flag" without "=" gets an empty value, "=v" gets an empty name, and the
    // fragment after "#" is dropped. Repeated names are kept as separate items.
    const auto url = OVParseCommandUrl("ORVANE-CMDLINE://Open?path=%2Ftmp%2Fa%20b.txt&x=1+2&flag&=v&path=/second#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "orvane-cmdline");
    EXPECT_EQ(url->host, "open");
    using CItem = std::pair<std::string, std::string>;
    const std::vector<CItem> expected = {{"path", "/tmp/a b.txt"}, {"x", "1+2"}, {"flag", ""}, {"", "v"},
                                         {"path", "/second"}};
    EXPECT_EQ(url->items, expected);
    // With "path" given twice, Find returns the first item. The options of an "open" go the other
    // way: there a later item overrides an earlier one, as the "l=3&l=9" case below shows.
    EXPECT_EQ(*url->Find("path"), "/tmp/a b.txt");
    // Bytes that are not UTF-8 are kept.
    EXPECT_EQ(*OVParseCommandUrl("orvane-cmdline://open?path=/%FF%FE")->Find("path"), "/\xff\xfe");
    // Each text breaks one rule: no scheme, a percent sign without two hex digits (%zz and the
    // cut-off %4), a raw space, an empty scheme, and a scheme that starts with a digit. One bad
    // escape rejects the whole URL, not just its item.
    for (const char* bad : {"no scheme", "orvane-cmdline://open?path=%zz", "orvane-cmdline://open?path=%4",
                            "orvane-cmdline://open?path=/a b", ":x", "1x://y"})
        EXPECT_FALSE(OVParseCommandUrl(bad)) << bad;
}

TEST(CommandUrl, BoolAndSaturatingIntegers)
{
    struct CCase {
        const char* text;
        bool b;
        int64_t i64;
        int32_t i32;
    };
    // Both conversions skip leading spaces and accept one sign. The integer then reads digits up
    // to the first other character, so " -42abc" is -42 and "--5" is 0. The bool also skips zeros
    // and looks at the character that follows: "00t" is true as a bool but 0 as a number, and "-0"
    // is false.
    const CCase Cases[] = {
        {"", false, 0, 0},
        {"  +0001x", true, 1, 1},
        {"-0", false, 0, 0},
        {"yes", true, 0, 0},
        {"True", true, 0, 0},
        {"no", false, 0, 0},
        {"00t", true, 0, 0},
        {" -42abc", true, -42, -42},
        {"99999999999999999999", true, Max64, Max32},
        {"-99999999999999999999", true, Min64, std::numeric_limits<int32_t>::min()},
        {"9223372036854775807", true, Max64, Max32},
        {"-9223372036854775808", true, Min64, std::numeric_limits<int32_t>::min()},
        {"2147483648", true, 2147483648LL, Max32},
        {"--5", false, 0, 0},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OVUrlBool(c.text), c.b);
        EXPECT_EQ(OVUrlInt64(c.text), c.i64);
        // The 32-bit form saturates on its own: "2147483648" fits in 64 bits and is kept there,
        // but gives Max32 here, where plain truncation would turn it negative.
        EXPECT_EQ(OVUrlInt32(c.text), c.i32);
    }
}

TEST(CommandUrl, OpenOptionsEdgeCases)
{
    struct CCase {
        const char* name;
        const char* query;
        // The cases pass generic lambdas, whose auto& becomes a const reference here, so a check
        // can read the options but not change them.
        std::function<bool(const OVCommandLineOptions&)> holds;
    };
    // Negative lines count from the end: with 40 lines, -1 gives 40, while 0 and a hugely negative
    // number give 1. "pos" holds left, top, right, bottom and becomes origin and size, so
    // 10,20,810,620 is 800 wide and 600 high; reversed, incomplete or non-finite input leaves it
    // empty. "paste" and "workspace" are clamped, but an out-of-range newline falls back to 0.
    // 4294967297 is 2^32 + 1, which would pass as 1 if cut to 32 bits.
    const CCase Cases[] = {
        {"last_line", "l=-1", [](auto& o) { return o.line == -1 && OVTargetLine(o.line, 40) == 40; }},
        {"line_zero_column", "l=0&cl=7", [](auto& o) { return OVTargetLine(o.line, 40) == 1 && o.column == 7; }},
        {"huge_line_is_last_line", "l=99999999999999999999",
         [](auto& o) { return o.line == Max64 && OVTargetLine(o.line, 40) == Max64; }},
        {"huge_negative_line_is_first", "l=-99999999999999999999",
         [](auto& o) { return o.line == Min64 && OVTargetLine(o.line, 40) == 1; }},
        {"negative_column", "cl=-3", [](auto& o) { return o.column == 0; }},
        {"utf16_le", "cp=1200", [](auto& o) { return o.codePage == 65537; }},
        {"utf16_be", "cps=1201", [](auto& o) { return o.saveCodePage == 65538; }},
        {"negative_code_page", "cp=-5", [](auto& o) { return o.codePage == 0; }},
        {"huge_code_page_saturates", "cp=99999999999", [](auto& o) { return o.codePage == uint32_t(Max32); }},
        {"right_before_left", "pos=10,20,5,600", [](auto& o) { return o.position.Empty(); }},
        {"three_numbers", "pos=10,20,30", [](auto& o) { return o.position.Empty(); }},
        {"not_numbers", "pos=a,b,c,d", [](auto& o) { return o.position.Empty(); }},
        {"huge_numbers", "pos=0,0,1e300,1e300", [](auto& o) { return o.position.Empty(); }},
        {"infinite_number", "pos=-inf,0,10,10", [](auto& o) { return o.position.Empty(); }},
        {"not_a_number", "pos=0,0,nan,10", [](auto& o) { return o.position.Empty(); }},
        {"position", "pos=10,20,810,620",
         [](auto& o) { return o.position == COVRect {10, 20, 800, 600}; }},
        {"paste_clamped", "i=9", [](auto& o) { return o.paste == 3; }},
        {"paste_huge", "i=99999999999", [](auto& o) { return o.paste == 3; }},
        {"workspace_clamped", "ws=7", [](auto& o) { return o.workspace == 2; }},
        {"workspace_huge_negative", "ws=-99999999999", [](auto& o) { return o.workspace == 0; }},
        {"newline_out_of_range", "snl=4", [](auto& o) { return o.saveNewline == 0; }},
        {"newline_wrapping_would_give_1", "snl=4294967297", [](auto& o) { return o.saveNewline == 0; }},
        {"newline_lf", "snl=3", [](auto& o) { return o.saveNewline == 3; }},
        {"signature_empty", "ss=", [](auto& o) { return o.saveSignature == -1; }},
        {"signature_no", "ss=0", [](auto& o) { return o.saveSignature == 0; }},
        {"signature_yes", "ss=y", [](auto& o) { return o.saveSignature == 1; }},
        {"relative_copy_dropped", "sa=out.txt", [](auto& o) { return o.saveAs.empty(); }},
        {"relative_compare_dropped", "cmp=b.txt", [](auto& o) { return o.compareWith.empty(); }},
        {"find_flags_masked", "ffl=65535", [](auto& o) { return o.findFlags == 0x142; }},
        {"replace_with_nothing", "find=x&rw=", [](auto& o) { return o.replace && o.replace->empty(); }},
        {"no_replace", "find=x", [](auto& o) { return !o.replace && o.find == "x"; }},
        {"temporary_implies_no_recent", "ims=1", [](auto& o) { return o.temporaryFile && o.noRecent; }},
        {"tail_implies_fast", "tail=1", [](auto& o) { return o.tail && o.fastView; }},
        {"fast_is_ored", "fast=1&fast=0", [](auto& o) { return o.fastView; }},
        {"copy_clears_fast_and_tail", "tail=1&sa=/out.txt",
         [](auto& o) { return !o.fastView && !o.tail && o.saveAs == "/out.txt"; }},
        {"later_item_wins", "l=3&l=9", [](auto& o) { return o.line == 9; }},
        {"unknown_keys_skipped", "zz=1&L=4", [](auto& o) { return o.line == 0; }},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        // Every query runs on fresh options, so no case sees what another one set. Open has
        // already checked the kind by the time the predicate runs.
        EXPECT_TRUE(c.holds(Open(c.query))) << c.query;
    }
}

TEST(CommandUrl, RequestKinds)
{
    struct CCase {
        const char* url;
        OVUrlRequestKind kind;
    };
    // "open" and "grep" need absolute paths, and "grep" also needs a non-empty find text. For
    // "workspace", an item in front of the action makes the request Invalid, even though the
    // action itself is known.
    const CCase Cases[] = {
        {"orvane-cmdline://open?path=rel.txt&l=5", OVUrlRequestKind::Invalid},
        {"orvane-cmdline://open?l=5", OVUrlRequestKind::Invalid},
        {"orvane-cmdline://open?path=/a.txt", OVUrlRequestKind::Open},
        {"other://open?path=/a.txt", OVUrlRequestKind::Invalid},
        {"orvane-cmdline://unknown", OVUrlRequestKind::Invalid},
        {"orvane-cmdline://new", OVUrlRequestKind::New},
        {"orvane-cmdline://opendialog", OVUrlRequestKind::OpenDialog},
        {"orvane-cmdline://closeall", OVUrlRequestKind::CloseAll},
        {"orvane-cmdline://workspace?action=load", OVUrlRequestKind::Workspace},
        {"orvane-cmdline://workspace?action=other", OVUrlRequestKind::Invalid},
        {"orvane-cmdline://workspace?x=1&action=load", OVUrlRequestKind::Invalid},
        {"orvane-cmdline://grep?find=x&folder=rel", OVUrlRequestKind::Invalid},
        {"orvane-cmdline://grep?find=&folder=/tmp", OVUrlRequestKind::Invalid},
        {"orvane-cmdline://grep?find=x&folder=/tmp", OVUrlRequestKind::Grep},
    };
    for (const CCase& c : Cases)
        EXPECT_EQ(OVRequestOfUrl(c.url).kind, c.kind) << c.url;
    EXPECT_TRUE(OVRequestOfUrl("orvane-cmdline://closeall?save=1").closeAllSave);
    EXPECT_FALSE(OVRequestOfUrl("orvane-cmdline://closeall?save=0").closeAllSave);
    // An extra item beside "save=1" turns the flag off, although save=1 alone sets it.
    EXPECT_FALSE(OVRequestOfUrl("orvane-cmdline://closeall?save=1&x=2").closeAllSave);
}

TEST(CommandUrl, GrepRequest)
{
    // The fixed part has the find text and absolute folder a grep request needs, so the result can
    // be dereferenced directly in the checks below. With an empty query the URL ends in "&", which
    // must still parse.
    auto grep = [](const std::string& query) {
        return OVGrepOfUrl(*OVParseCommandUrl("orvane-cmdline://grep?find=x&folder=/tmp&" + query));
    };
    EXPECT_EQ(grep("")->spec, "*.*");
    // An empty spec counts as a missing one and gives the same default.
    EXPECT_EQ(grep("spec=")->spec, "*.*");
    EXPECT_EQ(grep("spec=*.txt")->spec, "*.txt");
    // Only match case, whole word, regular expression and search subfolders survive.
    EXPECT_EQ(grep("flags=65535")->flags, 0x542u);
    EXPECT_FALSE(grep("")->replace);
    EXPECT_EQ(grep("replace=y&dialog=1")->replace, "y");
    EXPECT_TRUE(grep("replace=y&dialog=1")->dialog);
    // A relative backup folder drops only that option; the request itself stays valid, or the
    // dereference would fail.
    EXPECT_FALSE(grep("backup=rel")->backup);
    EXPECT_EQ(grep("backup=/b")->backup, "/b");
    EXPECT_FALSE(grep("cp=0")->codePage);
    EXPECT_EQ(grep("cp=65001")->codePage, 65001u);
    // Out-of-range numbers are pulled to the nearest limit: display 9 becomes 6 and a negative max
    // becomes 0.
    EXPECT_EQ(grep("display=9")->display, 6);
    EXPECT_EQ(grep("max=-4")->max, 0);
    EXPECT_EQ(grep("max=99999999999999999999")->max, Max64);
    EXPECT_EQ(grep("above=20&below=-1")->above, 20);
    // Dates are checked against the calendar: 29 February exists in 2024 but not in 2023. A bad
    // date leaves the field unset and doesn't reject the request.
    EXPECT_EQ(grep("dateMin=2024-02-29")->dateMin, (COVRequestDate {2024, 2, 29}));
    EXPECT_FALSE(grep("dateMin=2023-02-29")->dateMin);
    EXPECT_FALSE(grep("dateMax=2023-13-01")->dateMax);
    EXPECT_FALSE(grep("dateMax=tomorrow")->dateMax);
    // The host is checked too: the same find and folder under "open" give no grep request.
    EXPECT_FALSE(OVGrepOfUrl(*OVParseCommandUrl("orvane-cmdline://open?find=x&folder=/tmp")));
}

TEST(CommandUrl, UntrustedSendersAreRefusedWhatDeletesWritesPrintsOrCloses)
{
    struct CCase {
        const char* url;
        bool refused;
    };
    // The decision rests on decoded values, not on the spelling: "p=%31" is refused like "p=1",
    // "CLOSEALL" like "closeall", and "ims=0" passes because the option is off. A grep with a
    // replacement is refused unless dialog=1 comes with it.
    const CCase Cases[] = {
        {"orvane-cmdline://open?path=/home/u/thesis.txt&ims=1", true},
        {"orvane-cmdline://open?path=/home/u/thesis.txt&ims=0", false},
        {"orvane-cmdline://open?path=/a.txt&sa=/home/u/.profile", true},
        {"orvane-cmdline://open?path=/home/u/.profile&sat=1", true},
        {"orvane-cmdline://open?path=/a.txt&ws=1", true},
        {"orvane-cmdline://open?path=/a.txt&p=1", true},
        {"orvane-cmdline://open?path=/a.txt&p=%31", true},
        {"orvane-cmdline://open?path=/a.txt&l=5&cl=3&r=1", false},
        {"orvane-cmdline://grep?find=x&folder=/tmp&replace=y", true},
        {"orvane-cmdline://grep?find=x&folder=/tmp&replace=y&dialog=1", false},
        {"orvane-cmdline://grep?find=x&folder=/tmp", false},
        {"orvane-cmdline://closeall?save=1", true},
        {"orvane-cmdline://closeall", true},
        {"ORVANE-CMDLINE://CLOSEALL", true},
        {"orvane-cmdline://workspace?action=clear", true},
        {"orvane-cmdline://new", false},
        {"orvane-cmdline://opendialog", false},
    };
    for (const CCase& c : Cases) {
        // Not const, because the limiting call also strips options from the request it is given.
        COVUrlRequest request = OVRequestOfUrl(c.url);
        // A non-empty result means refusal; an empty one means the request may go on in its
        // reduced form.
        EXPECT_EQ(!OVLimitUntrustedRequest(request).empty(), c.refused) << c.url;
    }
    // An allowed "open" keeps only its harmless options.
    COVUrlRequest request = OVRequestOfUrl(
        "orvane-cmdline://open?path=/a.txt&l=5&cl=3&r=1&cp=65001&c=Text&fh=1&find=x&rw=&i=1&cmp=/b&nr=1&fast=1&"
        "csv=1&ng=1&pos=1,2,3,4&sln=1");
    ASSERT_TRUE(OVLimitUntrustedRequest(request).empty());
    // Read after the limiting call, so these are the options that remain, not the ones the URL
    // asked for.
    const OVCommandLineOptions& kept = *request.options;
    EXPECT_EQ(kept.path, "/a.txt");
    EXPECT_EQ(kept.line, 5);
    EXPECT_EQ(kept.column, 3);
    EXPECT_TRUE(kept.readOnly);
    EXPECT_EQ(kept.codePage, 65001u);
    EXPECT_EQ(kept.configuration, "Text");
    // The highlight flag survives although the find text it came with is removed.
    EXPECT_TRUE(kept.highlightFind);
    EXPECT_TRUE(kept.find.empty());
    // "rw=" had set an empty replacement, which differs from none; here it must be absent
    // altogether.
    EXPECT_FALSE(kept.replace);
    EXPECT_EQ(kept.paste, 0);
    EXPECT_TRUE(kept.compareWith.empty());
    EXPECT_FALSE(kept.noRecent || kept.fastView || kept.newWindow || kept.solution);
    EXPECT_TRUE(kept.csvMode.empty());
    EXPECT_TRUE(kept.position.Empty());
}

TEST(CommandUrl, SmallRules)
{
    const std::vector<std::string> modes = {"CSV", "TSV", "Semicolon"};
    // Modes are numbered from 1 in list order, so "TSV" is 2. Digits are taken as the number
    // itself from 0 up to the list size, here 3, and names must match in case.
    EXPECT_EQ(OVCsvModeNumber("TSV", modes), 2);
    EXPECT_EQ(OVCsvModeNumber("0", modes), 0);
    EXPECT_EQ(OVCsvModeNumber("3", modes), 3);
    EXPECT_FALSE(OVCsvModeNumber("4", modes));
    EXPECT_FALSE(OVCsvModeNumber("99999999999", modes));
    EXPECT_FALSE(OVCsvModeNumber("tsv", modes));
    EXPECT_FALSE(OVCsvModeNumber("-1", modes));
    EXPECT_TRUE(OVCopySignature(65001, 1, false));
    // A setting of -1 leaves the choice to the last argument, while 0 in the next check overrides
    // it. Code page 1252 gets no signature even when one is asked for.
    EXPECT_TRUE(OVCopySignature(65537, -1, true));
    EXPECT_FALSE(OVCopySignature(65538, 0, true));
    EXPECT_FALSE(OVCopySignature(1252, 1, true));
    // The position is relative to the given screen's origin: 1920 + 10 = 1930 across and 0 + 20 =
    // 20 down, with the size unchanged.
    EXPECT_EQ(OVFrameOfPosition({10, 20, 800, 600}, {1920, 0, 1280, 1024}), (COVRect {1930, 20, 800, 600}));
}

// Runs the store on a clock the test moves by hand, so expiry is checked without waiting. The
// folder is made canonical first, so the paths the tests build from it contain no links except
// those they add.
class PendingOptionsTest : public ::testing::Test {
protected:
    PendingOptionsTest() : m_store([this] { return m_now; })
    {
        m_folder = std::filesystem::canonical(m_home.Root());
        CAppTestHome::Write(m_folder / "f.txt", "x\n");
    }
    std::shared_ptr<OVCommandLineOptions> Options(const std::string& path, int64_t line)
    {
        auto options = std::make_shared<OVCommandLineOptions>();
        options->path = path;
        options->line = line;
        return options;
    }

    CAppTestHome m_home;
    std::filesystem::path m_folder;
    // Seconds, read by the store's clock through the captured this. It must stay declared before
    // m_store, so that it has its value before the store is constructed.
    double m_now = 1000;
    COVPendingOptions m_store;
};

TEST_F(PendingOptionsTest, TakenOnceUnderAnySpellingOfThePath)
{
    const std::string file = (m_folder / "f.txt").string();
    std::filesystem::create_directory_symlink(m_folder, m_folder / "link");
    // The stored spelling goes through a link, a "." and a "sub" folder that doesn't exist, yet
    // must lead to the same key as the plain path.
    m_store.Store(Options((m_folder / "link" / "." / "sub" / ".." / "f.txt").string(), 5));
    // Asking for another path finds nothing and must leave the stored record in place for the next
    // call.
    EXPECT_FALSE(m_store.Take((m_folder / "other.txt").string()));
    const auto taken = m_store.Take(file);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->line, 5);
    EXPECT_FALSE(m_store.Take(file));
}

TEST_F(PendingOptionsTest, PrecomposedAndDecomposedNamesMeet)
{
    // "é" as e + combining acute in the request, precomposed on disk.
    const std::string composed = (m_folder / "caf\xc3\xa9.txt").string();
    CAppTestHome::Write(composed, "x\n");
    // Both names show the same text but differ in bytes (65 cc 81 against c3 a9), so comparing raw
    // bytes would miss the record.
    m_store.Store(Options((m_folder / "cafe\xcc\x81.txt").string(), 2));
    EXPECT_TRUE(m_store.Take(composed));
    // A name that is not UTF-8 is kept byte for byte.
    const std::string bytes = (m_folder / "\xff.txt").string();
    EXPECT_EQ(OVNormalizePath(bytes), bytes);
    // No file of this name is created, so storing and taking must also work for a path that
    // doesn't exist.
    m_store.Store(Options(bytes, 3));
    EXPECT_TRUE(m_store.Take(bytes));
}

TEST_F(PendingOptionsTest, ExpiresAfterThirtySecondsAndNoRecentAfterTen)
{
    const std::string file = (m_folder / "f.txt").string();
    m_store.Store(Options(file, 1));
    m_now += 31;
    EXPECT_FALSE(m_store.Take(file));
    // The expired record is gone from the store, not just hidden from Take.
    EXPECT_EQ(m_store.Size(), 0u);

    auto options = Options(file, 1);
    options->noRecent = true;
    m_store.Store(options);
    m_now += 29;
    // The no-recent mark starts when the record is taken, not when it is stored, so it is still
    // false here at 29 seconds.
    EXPECT_FALSE(m_store.IsNoRecent(file));
    ASSERT_TRUE(m_store.Take(file));
    EXPECT_TRUE(m_store.IsNoRecent(file));
    m_now += 9.5;
    EXPECT_TRUE(m_store.IsNoRecent(file));
    // Now 10.5 seconds after Take. The check at 9.5 seconds returned true but didn't extend the
    // period.
    m_now += 1;
    EXPECT_FALSE(m_store.IsNoRecent(file));
}

TEST_F(PendingOptionsTest, ALaterRequestReplacesTheRecordAndTheRecordIsShared)
{
    const std::string file = (m_folder / "f.txt").string();
    auto first = Options(file, 1);
    m_store.Store(first);
    auto second = Options(file, 2);
    second->find = "x";
    m_store.Store(second);
    // Whoever applied the record at once cleared its find; the file open sees that.
    second->find.clear();
    const auto taken = m_store.Take(file);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->line, 2);
    EXPECT_TRUE(taken->find.empty());
}
