/*
 * Parses a command line into CCommandLineArgs and writes the result in two forms: percent-encoded
 * option strings for URLs, and quoted lines for a shell to evaluate. OVParseCommandLine cuts the
 * arguments at the first "--" and feeds the earlier ones token by token, collecting messages on
 * the way. The query functions read the parsed values without changing them; OVCommandLineOutput
 * and the request composer both build on them, so a change to a key or a flag reaches both.
 */
#include "app/shell/cmdline/command_line_tool.h"

#include "app/shell/strings.h"

#include <algorithm>
#include <cstdio>

namespace {

using CArgs = CCommandLineArgs;

// A cheap test of the token's look; FeedToken has the last word. "/home/u/a.txt" passes because of
// the lower-case "h", while "/Users", "--name" and a lone "-" do not. When free text is awaited,
// even a token that looks like a switch is taken as that text.
bool OfferedAsSwitch(const CArgs& args, std::string_view token, bool firstOfGrep)
{
    if (args.PendingFreeText() || firstOfGrep || token.size() < 2)
        return false;
    return (token[0] == '/' || token[0] == '-') && ((token[1] >= 'a' && token[1] <= 'z') || token[1] == '?');
}

// A one-based line or column as printed; a negative one stays as it is.
std::string OneBased(int value)
{
    // The sum is made in 64 bits, so the largest int, 2147483647, becomes 2147483648 instead of
    // overflowing. 0 gives "1" and -1 stays "-1".
    return std::to_string(value >= 0 ? int64_t(value) + 1 : int64_t(value));
}

std::string DateText(const COVSwitchDate& date)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// The value is quoted because a shell evaluates the line: spaces, quotes or "$" in a file name
// must stay plain text. The key is written bare and has to be a valid variable name.
void AddValue(std::string& out, std::string_view key, std::string_view value)
{
    out += key;
    out += '=';
    out += ShellQuote(value);
    out += '\n';
}

void AddWord(std::string& out, std::string_view word, std::string_view argument)
{
    out += word;
    out += ' ';
    out += ShellQuote(argument);
    out += '\n';
}

}  // namespace

COVParsedCommandLine OVParseCommandLine(std::span<const std::string> arguments)
{
    COVParsedCommandLine parsed;
    CArgs& args = parsed.args;
    // The cut comes before any switch is read, so "--" ends the switches even right after "/fc".
    // Later "--" arguments are ordinary trailing files. Without one, dashes is the end and the
    // whole list is parsed.
    const auto dashes = std::find(arguments.begin(), arguments.end(), "--");
    const std::span<const std::string> list(arguments.begin(), dashes);
    if (dashes != arguments.end())
        parsed.trailingFiles.assign(dashes + 1, arguments.end());

    // Handed to every FeedToken call and read after the loop to name a switch still waiting for
    // its argument, so it has to outlive the single tokens.
    std::string lastSwitch;
    bool grepTokenRead = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string& token = list[i];
        const bool isLast = i + 1 == list.size();
        // The token right after "/fc" or "/fi" is the find string, whatever it looks like.
        const bool firstOfGrep = args.m_nRequest == CArgs::RequestGrep && !grepTokenRead;
        // Set once, so that only one token gets this treatment: in "/fc /l src" the "/l" is the
        // find string, and "src" is read in the normal way.
        if (firstOfGrep)
            grepTokenRead = true;
        // A token is first offered as a switch. If it does not look like one, or FeedToken
        // declines it, it is fed again as a plain argument; this is how a path such as
        // "/home/u/a.txt" can still be taken as a file.
        if (!OfferedAsSwitch(args, token, firstOfGrep) ||
            !args.FeedToken(lastSwitch, token, true, isLast, parsed.messages))
            args.FeedToken(lastSwitch, token, false, isLast, parsed.messages);
    }
    // The arguments ended while a switch was still waiting for its value. This can be known only
    // after the last token.
    if (!lastSwitch.empty() && args.m_nPending != CArgs::PendingNone)
        AddWord(parsed.messages, "needs_arg", "/" + lastSwitch);
    return parsed;
}

// Each option starts with "&", so the result can follow "path=..." directly, as the composer does.
// Line index 4 with read-only gives "&l=5&r=1".
std::string OVCommandLineQuery(const CArgs& args)
{
    std::string query;
    // Line -1 is left out when tail is set, as "tail=1" is sent anyway; without tail it goes out
    // as "l=-1".
    if (args.m_nLine != CArgs::NotGiven && !(args.m_nLine == -1 && args.m_bTail))
        query += "&l=" + OneBased(args.m_nLine);
    if (args.m_nColumn != CArgs::NotGiven)
        query += "&cl=" + OneBased(args.m_nColumn);
    if (args.m_nCodePage != CArgs::CodePageNotGiven)
        query += "&cp=" + std::to_string(args.m_nCodePage);
    if (!args.m_strConfig.empty())
        query += "&c=" + PercentEncodeQuery(std::u16string_view(args.m_strConfig));
    if (!args.m_strCsvMode.empty())
        query += "&csv=" + PercentEncodeQuery(std::u16string_view(args.m_strCsvMode));
    if (args.m_bReadOnly)
        query += "&r=1";
    // Tail takes precedence: with both set, "fast" is not sent.
    if (args.m_bTail)
        query += "&tail=1";
    else if (args.m_bFastView)
        query += "&fast=1";
    if (args.m_bNoRecent)
        query += "&nr=1";
    if (args.m_bNewWindow)
        query += "&ng=1";
    if (args.m_nRequest == CArgs::RequestPrint)
        query += "&p=1";
    if (args.m_nFindHilite == 1)
        query += "&fh=1";
    if (args.m_nPaste != 0)
        query += "&i=" + std::to_string(args.m_nPaste);
    // Four zeros mean that no position was given; one other value is enough to send all four. The
    // commas are written encoded: 0, 0, 800, 600 gives "&pos=0%2C0%2C800%2C600".
    if (args.m_nLeft || args.m_nTop || args.m_nRight || args.m_nBottom)
        query += "&pos=" + std::to_string(args.m_nLeft) + "%2C" + std::to_string(args.m_nTop) + "%2C" +
                 std::to_string(args.m_nRight) + "%2C" + std::to_string(args.m_nBottom);
    if (args.m_bTempFile)
        query += "&ims=1";
    return query;
}

// Values at their default are left out, unlike in the composer's find-in-files URL, which sends
// the numbers and yes/no options even when zero. A negative maximum is not zero and is passed on
// with its sign.
std::string OVCommandLineGrepExtra(const CArgs& args)
{
    std::string extra;
    if (args.m_nMaxMatches != 0)
        extra += "&max=" + std::to_string(args.m_nMaxMatches);
    if (args.m_nDisplay != 0)
        extra += "&display=" + std::to_string(args.m_nDisplay);
    if (!args.m_strIgnore.empty())
        extra += "&ignore=" + PercentEncodeQuery(std::u16string_view(args.m_strIgnore));
    if (args.m_bOutputBar)
        extra += "&bar=1";
    if (args.m_bFrequency)
        extra += "&frequency=1";
    if (args.m_bIgnoreBinary)
        extra += "&ignoreBinary=1";
    if (args.m_bMinDate)
        extra += "&dateMin=" + DateText(args.m_minDate);
    if (args.m_bMaxDate)
        extra += "&dateMax=" + DateText(args.m_maxDate);
    if (args.m_nLinesAbove != 0)
        extra += "&above=" + std::to_string(args.m_nLinesAbove);
    if (args.m_nLinesBelow != 0)
        extra += "&below=" + std::to_string(args.m_nLinesBelow);
    if (!args.m_strSeparator.empty())
        extra += "&separator=" + PercentEncodeQuery(std::u16string_view(args.m_strSeparator));
    return extra;
}

std::string OVCommandLineSaveQuery(const CArgs& args)
{
    std::string query;
    if (args.m_nSaveCodePage != 0)
        query += "&cps=" + std::to_string(args.m_nSaveCodePage);
    // Zero is a real choice here and gives "&ss=0"; a negative value means that none was given.
    // For the code page and the newline, zero itself means not given.
    if (args.m_nSaveSignature >= 0)
        query += "&ss=" + std::to_string(args.m_nSaveSignature);
    if (args.m_nSaveNewline != 0)
        query += "&snl=" + std::to_string(args.m_nSaveNewline);
    return query;
}

// Each option is a separate bit, so the sum works as a combination: match case with subfolders is
// 2 + 1024 = 1026.
long OVCommandLineFindFlags(const CArgs& args)
{
    return long(args.m_bMatchCase) * 2 + long(args.m_bWholeWord) * 64 + long(args.m_bRegex) * 256 +
           long(args.m_bSubfolders) * 1024;
}

bool OVCommandLineIsGrep(const CArgs& args)
{
    // A plain find-in-files request counts even with an empty find string. The dialog request
    // needs a string, and otherwise goes on as a request about documents.
    return args.m_nRequest == CArgs::RequestGrep ||
           (args.m_nRequest == CArgs::RequestGrepDialog && !args.m_strFind.empty() && !args.m_bFindInDocuments);
}

std::string OVCommandLineOutput(const COVParsedCommandLine& parsed)
{
    const CArgs& args = parsed.args;
    std::string out = parsed.messages;
    if (args.m_bHelp)
        AddValue(out, "help", "1");
    if (args.m_nCodePage != CArgs::CodePageNotGiven)
        AddValue(out, "grep_cp", "&cp=" + std::to_string(args.m_nCodePage));
    // Printed even when empty, like the flags, dialog, extra and save lines below, so a shell that
    // evaluates the output has these variables set. Most other keys appear only when their switch
    // was given.
    AddValue(out, "query", OVCommandLineQuery(args));
    if (OVCommandLineIsGrep(args))
        AddValue(out, "grep_find", U16ToUtf8(args.m_strFind));
    else if (!args.m_strFind.empty())
        AddValue(out, "doc_find", U16ToUtf8(args.m_strFind));
    // The separate "has_replace" tells an empty replacement, which deletes the matches, from no
    // replacement at all.
    if (args.m_bReplace) {
        AddValue(out, "doc_replace", U16ToUtf8(args.m_strReplace));
        AddValue(out, "has_replace", "1");
    }
    AddValue(out, "grep_flags", std::to_string(OVCommandLineFindFlags(args)));
    AddValue(out, "grep_dialog", args.m_nRequest == CArgs::RequestGrepDialog ? "1" : "0");
    AddValue(out, "grep_extra", OVCommandLineGrepExtra(args));
    if (args.m_bKeepOpen)
        AddValue(out, "keep_open", "1");
    if (!args.m_strBackup.empty())
        AddValue(out, "backup", args.m_strBackup);
    if (!args.m_strSaveAs.empty())
        AddValue(out, "save_as", args.m_strSaveAs);
    AddValue(out, "save_query", OVCommandLineSaveQuery(args));
    if (args.m_nRequest == CArgs::RequestLoadWorkspace)
        AddValue(out, "ws_action", "load");
    else if (args.m_nRequest == CArgs::RequestSaveWorkspace || args.m_nRequest == CArgs::RequestSaveWorkspaceE)
        AddValue(out, "ws_action", "save");
    if (!args.m_strWorkspace.empty())
        AddValue(out, "ws_file", args.m_strWorkspace);
    if (!args.m_strSolution.empty())
        AddValue(out, "solution", args.m_strSolution);
    if (args.m_bClearWorkspace)
        AddValue(out, "clear_ws", "1");
    // Values 1 and 3 give the same URL; only 2 adds "save=1", as in the composer.
    if (args.m_nCloseAll == 2)
        AddValue(out, "close_all", "orvane-cmdline://closeall?save=1");
    else if (args.m_nCloseAll == 1 || args.m_nCloseAll == 3)
        AddValue(out, "close_all", "orvane-cmdline://closeall");
    if (args.m_nRequest == CArgs::RequestOpenDialog)
        AddValue(out, "open_dialog", "1");
    if (args.m_bNewDocument)
        AddValue(out, "new_doc", "1");
    if (args.m_bCompare)
        AddValue(out, "compare", "1");
    if (args.m_bCreate)
        AddValue(out, "create", "1");
    if (args.m_bRecursive)
        AddValue(out, "recursive", "1");
    // File names are printed as they were typed, neither made absolute nor checked, with those
    // after "--" last.
    for (const std::string& file : args.m_files)
        AddWord(out, "add_file", file);
    for (const std::string& file : parsed.trailingFiles)
        AddWord(out, "add_file", file);
    return out;
}

int OVCommandLineParseMain(size_t count, const std::string* arguments)
{
    const std::string out = OVCommandLineOutput(OVParseCommandLine(std::span<const std::string>(arguments, count)));
    // Writing by length puts the bytes out unchanged, so a "%" in a file name has no meaning here.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}
