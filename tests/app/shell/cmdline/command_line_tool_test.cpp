// The tool mode: the Windows-style switches parsed and printed as shell lines, checked line
// for line, and the lines evaluated by sh so every value comes back unchanged.

#include "app/shell/cmdline/command_line_tool.h"

#include "app/shell/strings.h"
#include "tests/app/shell/cmdline/command_line_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Parses and prints in one step, so a table row compares the whole text. A line that is missing,
// extra or out of order fails the row, not just a wrong value.
std::string Output(const std::vector<std::string>& args)
{
    return OVCommandLineOutput(OVParseCommandLine(args));
}

// The four lines after "query" when nothing else is asked for.
const std::string Rest = "grep_flags='0'\ngrep_dialog='0'\ngrep_extra=''\nsave_query=''\n";

}  // namespace

// The rows fix the order of the output as well: messages about switches come before the query line
// and file lines come near the end. Rest fits only where all four of its lines keep their
// defaults. A row that changes one of them, or has a line between them, spells them out.
TEST(CommandLineTool, EdgeCases)
{
    struct CCase {
        const char* name;
        std::vector<std::string> args;
        std::string expected;
    };
    // A switch waiting for a value takes the next token even if it looks like a switch: "/c",
    // "-zz" gives c=-zz and no message. Missing window numbers become 0, so "/pos", "10", "20"
    // prints 10,20,0,0 with each comma as %2C. In file names a byte that is not UTF-8 stays; in a
    // text value it becomes U+FFFD, printed as %EF%BF%BD. When adding rows, note that a C++ \x
    // escape swallows every hex digit after it, so the next character must not be one.
    const CCase cases[] = {
        {"no arguments", {}, "query=''\n" + Rest},
        {"line", {"/l", "10", "a.txt"}, "query='&l=10'\n" + Rest + "add_file 'a.txt'\n"},
        {"line 0 is line 1", {"/l", "0", "a.txt"}, "query='&l=1'\n" + Rest + "add_file 'a.txt'\n"},
        {"line -1 stays", {"/l", "-1", "a.txt"}, "query='&l=-1'\n" + Rest + "add_file 'a.txt'\n"},
        {"line saturates", {"/l", "99999999999999999999"}, "query='&l=2147483647'\n" + Rest},
        {"tail drops the line", {"/tail", "/l", "5", "a.txt"}, "query='&tail=1'\n" + Rest + "add_file 'a.txt'\n"},
        {"switch without its argument", {"/c"}, "needs_arg '/c'\nquery=''\n" + Rest},
        {"number that is none", {"-l", "abc", "a.txt"},
         "needs_number '/l'\nquery='&l=1'\n" + Rest + "add_file 'a.txt'\n"},
        {"bad switch", {"-zz"}, "bad_switch '-zz'\nquery=''\n" + Rest + "add_file '-zz'\n"},
        {"maybe switch", {"/zz"}, "maybe_switch '/zz'\nquery=''\n" + Rest + "add_file '/zz'\n"},
        {"path passes silently", {"/tmp/x"}, "query=''\n" + Rest + "add_file '/tmp/x'\n"},
        {"unknown switch as a waiting argument", {"/c", "-zz"}, "query='&c=-zz'\n" + Rest},
        {"find string that looks like a switch", {"/rc", "-x", "a.txt"},
         "query=''\ndoc_find='-x'\ngrep_flags='2'\ngrep_dialog='0'\ngrep_extra=''\nsave_query=''\nadd_file 'a.txt'\n"},
        {"token after /fi is the find string", {"/fi", "/r", "folder"},
         "query=''\ngrep_find='/r'\n" + Rest + "add_file 'folder'\n"},
        {"window frame", {"/pos", "10", "20", "800", "600", "a.txt"},
         "query='&pos=10%2C20%2C800%2C600'\n" + Rest + "add_file 'a.txt'\n"},
        {"window frame cut short", {"/pos", "10", "20"}, "needs_arg '/pos'\nquery='&pos=10%2C20%2C0%2C0'\n" + Rest},
        {"lines above clamped", {"/extla", "50"},
         "query=''\ngrep_flags='0'\ngrep_dialog='0'\ngrep_extra='&above=20'\nsave_query=''\n"},
        {"configuration with a blank", {"/c", "My Config"}, "query='&c=My%20Config'\n" + Rest},
        {"value with a quote", {"/rc", "it's"},
         "query=''\ndoc_find='it'\\''s'\ngrep_flags='2'\ngrep_dialog='0'\ngrep_extra=''\nsave_query=''\n"},
        {"workspace alone loads", {"/ws"}, "query=''\n" + Rest + "ws_action='load'\n"},
        {"workspace with a file opens it", {"/ws", "a.txt"}, "query=''\n" + Rest + "add_file 'a.txt'\n"},
        {"save and close all", {"/sca"}, "query=''\n" + Rest + "close_all='orvane-cmdline://closeall?save=1'\n"},
        {"close all", {"/car"}, "query=''\n" + Rest + "close_all='orvane-cmdline://closeall'\n"},
        {"after the dashes", {"a.txt", "--", "-b", "--"}, "query=''\n" + Rest + "add_file 'a.txt'\nadd_file '-b'\nadd_file '--'\n"},
        {"help", {"/?"}, "help='1'\nquery=''\n" + Rest},
        {"code page for find in files", {"/cp", "65001", "/fc", "x", "dir"},
         "grep_cp='&cp=65001'\nquery='&cp=65001'\ngrep_find='x'\ngrep_flags='2'\ngrep_dialog='0'\ngrep_extra=''\n"
         "save_query=''\nadd_file 'dir'\n"},
        {"dates", {"/ffminmd", "2024-1-5x", "/ffmaxmd", "2024-0-5"},
         "query=''\ngrep_flags='0'\ngrep_dialog='0'\ngrep_extra='&dateMin=2024-01-05&dateMax=0000-00-00'\n"
         "save_query=''\n"},
        {"replace in the find dialog", {"/rd", "/rw", "", "/ri", "x", "/ko", "/bk", "b"},
         "query=''\ngrep_find='x'\ndoc_replace=''\nhas_replace='1'\ngrep_flags='0'\ngrep_dialog='1'\ngrep_extra=''\n"
         "keep_open='1'\nbackup='b'\nsave_query=''\n"},
        {"save as", {"/sa", "out.txt", "/cps", "65001", "/ss+", "/slf", "in.txt"},
         "query=''\n" + std::string("grep_flags='0'\ngrep_dialog='0'\ngrep_extra=''\nsave_as='out.txt'\n") +
             "save_query='&cps=65001&ss=1&snl=3'\nadd_file 'in.txt'\n"},
        {"open options in order", {"/r", "/nr", "/ng", "/fh", "/iq", "/ims", "/fast", "/csv", "TSV", "/cl", "3", "a"},
         "query='&cl=3&csv=TSV&r=1&fast=1&nr=1&ng=1&fh=1&i=2&ims=1'\n" + Rest + "add_file 'a'\n"},
        {"flags and flag keys", {"/x", "/fw", "/fr", "/od", "/n", "/cmp", "/ncp", "/rr", "/clw", "/wsf", "w.ovws"},
         "query=''\ngrep_flags='1344'\ngrep_dialog='0'\ngrep_extra=''\nsave_query=''\nws_action='load'\n"
         "ws_file='w.ovws'\nclear_ws='1'\nnew_doc='1'\ncompare='1'\ncreate='1'\nrecursive='1'\n"},
        {"switch names are case-sensitive", {"/L", "5"}, "query=''\n" + Rest + "add_file '/L'\nadd_file '5'\n"},
        {"/h is no switch", {"/h"}, "maybe_switch '/h'\nquery=''\n" + Rest + "add_file '/h'\n"},
        {"non-UTF-8 file keeps its bytes", {"a\xff\xfe.txt"}, "query=''\n" + Rest + "add_file 'a\xff\xfe.txt'\n"},
        {"non-UTF-8 text switch", {"/c", "A\xffz"}, "query='&c=A%EF%BF%BDz'\n" + Rest},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT lets the remaining rows run after a mismatch, and the trace above names the row
        // that failed.
        EXPECT_EQ(Output(c.args), c.expected);
    }
}

// Hostile numbers keep their meaning in the open query: the most negative line or column is
// still a line counted from the end (never "not given"), huge ones saturate, an empty or
// non-numeric one reads 0 (the first line), the last of a repeated switch wins, switches
// after the files still count, and nothing after "--" is a switch.
TEST(CommandLineTool, HostileNumbersKeepTheirMeaning)
{
    struct CCase {
        const char* name;
        std::vector<std::string> args;
        std::string query;
    };
    const CCase cases[] = {
        {"most negative line", {"/l", "-2147483648", "a"}, "&l=-2147483647"},
        {"below the most negative line", {"/l", "-9223372036854775809", "a"}, "&l=-2147483647"},
        {"most negative column", {"/cl", "-2147483648", "a"}, "&cl=-2147483647"},
        {"line 2^31", {"/l", "2147483648", "a"}, "&l=2147483647"},
        {"line 2^63", {"/l", "9223372036854775808", "a"}, "&l=2147483647"},
        {"column 2^63", {"/cl", "9223372036854775808", "a"}, "&cl=2147483647"},
        {"empty line", {"/l", "", "a"}, "&l=1"},
        {"line not UTF-8", {"/l", "\xff\xfe", "a"}, "&l=1"},
        {"sign alone", {"/cl", "-", "a"}, "&cl=1"},
        {"repeated line", {"/l", "3", "/l", "7", "a"}, "&l=7"},
        {"unknown code page", {"/cp", "4242", "a"}, "&cp=4242"},
        {"code page 2^63", {"/cp", "9223372036854775808", "a"}, "&cp=2147483647"},
        {"options after the files", {"a", "/r", "/l", "2"}, "&l=2&r=1"},
        {"nothing after the dashes is a switch", {"--", "/l", "2"}, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the args part goes in, so the expected text has no "query=" prefix, shell quotes,
        // messages or file lines.
        EXPECT_EQ(OVCommandLineQuery(OVParseCommandLine(c.args).args), c.query);
    }
}

TEST(CommandLineTool, NumberAndDateReaders)
{
    struct CIntCase {
        const char* token;
        int expected;
    };
    // Leading blanks and one sign are accepted and reading stops at the first character that is no
    // digit: " \t+7x" gives 7. Leading zeros do not mean octal, so "0012" is 12. The smallest int
    // is written as a subtraction because 2147483648 alone does not fit a 32-bit int.
    const CIntCase ints[] = {{"12", 12},  {" \t+7x", 7},      {"-", 0},          {"+x", 0},
                             {"", 0},     {"abc", 0},         {"2147483648", 2147483647},
                             {"-2147483648", -2147483647 - 1}, {"-99999999999", -2147483647 - 1}, {"0012", 12}};
    for (const CIntCase& c : ints) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(ParseSwitchInt(c.token), c.expected);
    }
    struct CDateCase {
        const char* token;
        int year, month, day;
    };
    // A date needs all three parts, joined by dashes, and text after the day is ignored. A
    // rejected date comes back with all three fields 0, never half filled: "2024-02" does not keep
    // its year.
    const CDateCase dates[] = {{"2024-02-29", 2024, 2, 29}, {"2024-2-9 and more", 2024, 2, 9}, {"2024-02", 0, 0, 0},
                               {"2024/02/03", 0, 0, 0},     {"0-1-1", 0, 0, 0},                 {"2024--3-1", 0, 0, 0}};
    for (const CDateCase& c : dates) {
        SCOPED_TRACE(c.token);
        const COVSwitchDate date = ParseSwitchDate(c.token);
        EXPECT_EQ(date.year, c.year);
        EXPECT_EQ(date.month, c.month);
        EXPECT_EQ(date.day, c.day);
    }
    // Letters, digits and "-._~" pass unchanged; every other byte here becomes % and two
    // upper-case hex digits. The percent sign is encoded too, as %25, or decoding would be
    // ambiguous.
    EXPECT_EQ(PercentEncodeQuery(std::string_view("aZ09-._~ /%\xff")), "aZ09-._~%20%2F%25%FF");
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds \' and
    // opens it again. The result reads as 'a' \' 'b' \' '' \' '' without the blanks, which sh
    // joins back into a'b''.
    EXPECT_EQ(ShellQuote("a'b''"), "'a'\\''b'\\'''\\'''");
}

TEST(CommandLineTool, ShellReadsEveryValueBack)
{
    // Values a shell could mangle: line breaks, quotes, "$", backquotes, backslashes, a
    // leading dash, bytes that are not UTF-8 (file names keep them).
    const std::string find = "two\nlines 'quoted' $HOME `x` \\n";
    const std::string config = "it's\n$(echo no)";
    const std::vector<std::string> files = {"plain.txt", "new\nline.txt", "it's.txt", "\xff\xfe\x80.txt"};
    // If sh ran the second name instead of reading it as text, touch would create a file called
    // bad, which the end of the test looks for.
    const std::vector<std::string> trailing = {"-dash", "$(touch bad)"};
    // The last two tokens match no switch and end in a quote, so the message lines have to quote
    // their argument just as the file lines do.
    std::vector<std::string> args = {"/rc", find, "/c", config, "/sa", "\xc3\xa9\xff save.txt", "/zz'", "-q'"};
    args.insert(args.end(), files.begin(), files.end());
    // Without the dashes "-dash" would be read as a switch and reported, and no message is
    // expected for it.
    args.push_back("--");
    args.insert(args.end(), trailing.begin(), trailing.end());

    CCmdlineTempFolder folder;
    const std::string out = folder.Write("out.txt", Output(args));
    // The wrapper's way: the whole output evaluated, message words as functions.
    const std::string script = folder.Write("read.sh",
                                            "add_file() { printf 'file:%s\\0' \"$1\"; }\n"
                                            "bad_switch() { printf 'bad:%s\\0' \"$1\"; }\n"
                                            "maybe_switch() { printf 'maybe:%s\\0' \"$1\"; }\n"
                                            "out=$(cat \"$1\") || exit 1\n"
                                            "eval \"$out\"\n"
                                            "printf 'find:%s\\0' \"$doc_find\"\n"
                                            "printf 'query:%s\\0' \"$query\"\n"
                                            "printf 'save:%s\\0' \"$save_as\"\n");
    // The cd makes the temporary folder the working folder of sh, so a file made by a command that
    // slipped through lands where the test checks for it.
    const std::string command = "cd '" + folder.Root() + "' && sh '" + script + "' '" + out + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string read;
    char buffer[4096];
    // Appending by count keeps the zero bytes that separate the values; treating the buffer as a C
    // string would stop at the first one.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        read.append(buffer, n);
    // The status is taken after reading to the end of the output. It is not 0 if sh failed, for
    // example through the exit 1 after cat.
    EXPECT_EQ(::pclose(pipe), 0);

    std::vector<std::string> values;
    // A zero byte can separate the values because no shell argument can contain one, while line
    // breaks occur inside the values themselves.
    for (size_t start = 0, end; (end = read.find('\0', start)) != std::string::npos; start = end + 1)
        values.push_back(read.substr(start, end - start));
    // The failed switches joined the files where they stood.
    std::vector<std::string> expected = {"maybe:/zz'", "bad:-q'", "file:/zz'", "file:-q'"};
    for (const auto* list : {&files, &trailing})
        for (const std::string& file : *list)
            expected.push_back("file:" + file);
    expected.push_back("find:" + find);
    // The line break, the dollar sign and the parentheses of the configuration arrive
    // percent-encoded as %0A, %24, %28 and %29, so "$(echo no)" is still the text that was given.
    expected.push_back("query:&c=it%27s%0A%24%28echo%20no%29");
    expected.push_back("save:\xc3\xa9\xff save.txt");
    EXPECT_EQ(values, expected);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("bad")));
}

// Random command lines of switches, numbers and byte strings full of shell specials: what sh
// reads back from the output is what the parsed record holds. The seed and the failing
// command line are printed on failure.
TEST(CommandLineTool, ShellReadsRandomCommandLinesBack)
{
    constexpr unsigned Seed = 20261219;
    constexpr int Cases = 150;
    // The standard fixes the number sequence of mt19937, and the values are cut down with % rather
    // than a library distribution, whose results may differ between standard libraries. One seed
    // therefore gives the same cases everywhere.
    std::mt19937 random(Seed);
    const std::vector<std::string> switches = {"/l", "/cl", "/c", "/r", "/fi", "/fc", "/rc", "/rw", "/sa", "/pos",
                                               "/fd", "/rd", "/ws", "/tail", "-zz", "/zz", "/ff", "/csv", "/bk", "--"};
    const std::string specials = "'\"$`\\\n\t */-!;&|()<>~#%=?";
    auto randomText = [&] {
        std::string text;
        const int length = int(random() % 9);
        for (int i = 0; i < length; ++i) {
            // The raw bytes run from 2 to 255. Zero is left out because it ends C strings and
            // separates the values, and 1 because the script marks the end of each case with byte
            // 1 and a line break.
            const unsigned pick = random() % 4;
            text += pick == 0   ? char(2 + random() % 254)
                    : pick == 1 ? specials[random() % specials.size()]
                                : char('a' + random() % 26);
        }
        return text;
    };

    CCmdlineTempFolder folder;
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> expected;
    for (int n = 0; n < Cases; ++n) {
        std::vector<std::string> args;
        const int count = int(random() % 8);
        for (int i = 0; i < count; ++i) {
            // A third of the tokens each are switches, numbers from -50 to 149 and random texts,
            // which may be empty. Nothing pairs a switch with a fitting value, so missing and odd
            // arguments come up as well.
            const unsigned pick = random() % 3;
            args.push_back(pick == 0   ? switches[random() % switches.size()]
                           : pick == 1 ? std::to_string(int(random() % 200) - 50)
                                       : randomText());
        }
        const COVParsedCommandLine parsed = OVParseCommandLine(args);
        char name[32];
        // The script visits the files in the sorted order of its pattern, and three padded digits
        // make that the order of the cases. This holds for up to 1000 cases; out_1000.txt would
        // sort before out_101.txt.
        std::snprintf(name, sizeof name, "out_%03d.txt", n);
        folder.Write(name, OVCommandLineOutput(parsed));
        const CCommandLineArgs& a = parsed.args;
        std::string values;
        for (const auto* list : {&a.m_files, &parsed.trailingFiles})
            for (const std::string& file : *list)
                values += "file:" + file + '\0';
        const std::string find = U16ToUtf8(a.m_strFind);
        // One find string serves both searches, so it is expected under one name and empty under
        // the other. A variable the output never sets also expands to an empty text in sh, so
        // absent lines match.
        values += "grep:" + (OVCommandLineIsGrep(a) ? find : "") + '\0';
        values += "doc:" + (!OVCommandLineIsGrep(a) ? find : "") + '\0';
        values += "replace:" + (a.m_bReplace ? U16ToUtf8(a.m_strReplace) : "") + '\0';
        values += "query:" + OVCommandLineQuery(a) + '\0';
        values += "save:" + a.m_strSaveAs + '\0';
        values += "backup:" + a.m_strBackup + '\0';
        expected.push_back(values);
        lines.push_back(args);
    }
    // Each file is evaluated in its own subshell, the parentheses after do, so variables set by
    // one case cannot leak into the next. The message words do nothing here but must exist, or sh
    // would report unknown commands.
    const std::string script = folder.Write("read.sh",
                                            "for f in \"$1\"/out_*.txt; do (\n"
                                            "add_file() { printf 'file:%s\\0' \"$1\"; }\n"
                                            "bad_switch() { :; }; maybe_switch() { :; }\n"
                                            "needs_number() { :; }; needs_arg() { :; }\n"
                                            "out=$(cat \"$f\") || exit 1\n"
                                            "eval \"$out\"\n"
                                            "printf 'grep:%s\\0doc:%s\\0replace:%s\\0query:%s\\0save:%s\\0backup:%s\\0' "
                                            "\"$grep_find\" \"$doc_find\" \"$doc_replace\" \"$query\" \"$save_as\" "
                                            "\"$backup\"\n"
                                            "printf '\\001\\n'\n"
                                            ") done\n");
    const std::string command = "sh '" + script + "' '" + folder.Root() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string read;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        read.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0);

    std::vector<std::string> got;
    for (size_t start = 0, end; (end = read.find("\1\n", start)) != std::string::npos; start = end + 2)
        got.push_back(read.substr(start, end - start));
    // A case whose subshell stopped early prints no end mark and lowers the count. This has to
    // stop the test, since the loop below indexes both lists with the same number.
    ASSERT_EQ(got.size(), expected.size()) << "seed " << Seed;
    for (size_t n = 0; n < expected.size(); ++n) {
        if (got[n] == expected[n])
            continue;
        std::string shown;
        for (const std::string& arg : lines[n])
            shown += ShellQuote(arg) + " ";
        // Only the first mismatch is reported, with each argument quoted so that the line can be
        // pasted into a shell as it stands.
        ADD_FAILURE() << "seed " << Seed << ", case " << n << ": " << shown;
        break;
    }
}
