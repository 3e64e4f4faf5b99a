/*
 * Turns command-line tokens, fed one at a time, into the fields of one CCommandLineArgs record.
 * FeedToken adds diagnostics around ParseParam, which sends a switch to ParseSwitch for a table
 * lookup and anything else to ParseArgument to be stored. The two meet in m_nPending: a switch
 * that takes a value leaves it set, and the next argument is routed by it. Tokens have to arrive
 * in order with isLast on the final one, because the rule that files mean opening runs only then.
 * The free functions at the end read numbers and dates and quote text without touching the record.
 */
#include "app/shell/cmdline/command_line_args.h"

#include "app/shell/strings.h"

#include <algorithm>
#include <cstdint>

namespace {

using CArgs = CCommandLineArgs;

// The entries are lambdas without captures, so each converts to a plain function pointer.
struct CSwitch {
    std::string_view name;
    void (*apply)(CArgs&);
};

// The known switches; an entry that leaves m_nPending set waits for an argument.
const CSwitch Switches[] = {
    {"l", [](CArgs& a) { a.m_nPending = CArgs::PendingLine; }},
    {"cl", [](CArgs& a) { a.m_nPending = CArgs::PendingColumn; }},
    {"cp", [](CArgs& a) { a.m_nPending = CArgs::PendingCodePage; }},
    {"c", [](CArgs& a) { a.m_nPending = CArgs::PendingConfig; }},
    {"r", [](CArgs& a) { a.m_bReadOnly = 1; }},
    {"fast", [](CArgs& a) { a.m_bFastView = 1; }},
    {"tail",
     [](CArgs& a) {
         // The -1 set here survives a line number on either side: "/l 5 /tail" overwrites the 4
         // already stored, and for "/tail /l 5" ParseArgument sees m_bTail and drops the 5.
         a.m_bTail = 1;
         a.m_bFastView = 1;
         a.m_nLine = -1;
     }},
    {"nr", [](CArgs& a) { a.m_bNoRecent = 1; }},
    {"ng", [](CArgs& a) { a.m_bNewWindow = 1; }},
    {"ims", [](CArgs& a) { a.m_bTempFile = 1; }},
    {"pos", [](CArgs& a) { a.m_nPending = CArgs::PendingLeft; }},
    {"csv", [](CArgs& a) { a.m_nPending = CArgs::PendingCsv; }},
    {"i", [](CArgs& a) { a.m_nPaste = 1; }},
    {"iq", [](CArgs& a) { a.m_nPaste = 2; }},
    {"iqr", [](CArgs& a) { a.m_nPaste = 3; }},
    {"p", [](CArgs& a) { a.m_nRequest = CArgs::RequestPrint; }},
    {"fh", [](CArgs& a) { a.m_nFindHilite = 1; }},
    {"fhf", [](CArgs& a) { a.m_nFindHilite = 2; }},
    {"cmp", [](CArgs& a) { a.m_bCompare = 1; }},
    {"n", [](CArgs& a) { a.m_bNewDocument = 1; }},
    {"od", [](CArgs& a) { a.m_nRequest = CArgs::RequestOpenDialog; }},
    {"ncp", [](CArgs& a) { a.m_bCreate = 1; }},
    {"rr", [](CArgs& a) { a.m_bRecursive = 1; }},
    {"fc",
     [](CArgs& a) {
         a.m_nRequest = CArgs::RequestGrep;
         a.m_bMatchCase = 1;
         a.m_nPending = CArgs::PendingFind;
     }},
    {"fi",
     [](CArgs& a) {
         a.m_nRequest = CArgs::RequestGrep;
         a.m_bMatchCase = 0;
         a.m_nPending = CArgs::PendingFind;
     }},
    {"rc",
     [](CArgs& a) {
         // Unlike "fc", this leaves m_nRequest as it was, so the text is stored without asking for
         // a search in files.
         a.m_bMatchCase = 1;
         a.m_nPending = CArgs::PendingFind;
     }},
    {"ri",
     [](CArgs& a) {
         a.m_bMatchCase = 0;
         a.m_nPending = CArgs::PendingFind;
     }},
    {"ff",
     [](CArgs& a) {
         a.m_bFindInDocuments = 1;
         a.m_nPending = CArgs::PendingFind;
     }},
    {"fd", [](CArgs& a) { a.m_nRequest = CArgs::RequestGrepDialog; }},
    {"rd",
     [](CArgs& a) {
         a.m_nRequest = CArgs::RequestGrepDialog;
         a.m_bReplace = 1;
     }},
    {"rw",
     [](CArgs& a) {
         // Only the replacement text and its flag are set; the kind of request comes from another
         // switch, as in "/fc old /rw new", which stays RequestGrep.
         a.m_bReplace = 1;
         a.m_nPending = CArgs::PendingReplace;
     }},
    {"mc", [](CArgs& a) { a.m_bMatchCase = 1; }},
    {"fw", [](CArgs& a) { a.m_bWholeWord = 1; }},
    {"x", [](CArgs& a) { a.m_bRegex = 1; }},
    {"fr", [](CArgs& a) { a.m_bSubfolders = 1; }},
    {"fn", [](CArgs& a) { a.m_nDisplay = 1; }},
    {"fn2", [](CArgs& a) { a.m_nDisplay = 2; }},
    {"fn3", [](CArgs& a) { a.m_nDisplay = 3; }},
    {"fn4", [](CArgs& a) { a.m_nDisplay = 4; }},
    {"fn5", [](CArgs& a) { a.m_nDisplay = 5; }},
    {"fn6", [](CArgs& a) { a.m_nDisplay = 6; }},
    {"fu", [](CArgs& a) { a.m_nPending = CArgs::PendingIgnore; }},
    {"uob", [](CArgs& a) { a.m_bOutputBar = 1; }},
    {"gcf", [](CArgs& a) { a.m_bFrequency = 1; }},
    {"gib", [](CArgs& a) { a.m_bIgnoreBinary = 1; }},
    {"max", [](CArgs& a) { a.m_nPending = CArgs::PendingMax; }},
    {"extla", [](CArgs& a) { a.m_nPending = CArgs::PendingAbove; }},
    {"extlb", [](CArgs& a) { a.m_nPending = CArgs::PendingBelow; }},
    {"extsep", [](CArgs& a) { a.m_nPending = CArgs::PendingSeparator; }},
    {"ffminmd", [](CArgs& a) { a.m_nPending = CArgs::PendingMinDate; }},
    {"ffmaxmd", [](CArgs& a) { a.m_nPending = CArgs::PendingMaxDate; }},
    {"ko", [](CArgs& a) { a.m_bKeepOpen = 1; }},
    {"bk", [](CArgs& a) { a.m_nPending = CArgs::PendingBackup; }},
    {"sa", [](CArgs& a) { a.m_nPending = CArgs::PendingSaveAs; }},
    {"cps", [](CArgs& a) { a.m_nPending = CArgs::PendingSaveCodePage; }},
    {"ss+", [](CArgs& a) { a.m_nSaveSignature = 1; }},
    {"ss-", [](CArgs& a) { a.m_nSaveSignature = 0; }},
    {"scrlf", [](CArgs& a) { a.m_nSaveNewline = 1; }},
    {"scr", [](CArgs& a) { a.m_nSaveNewline = 2; }},
    {"slf", [](CArgs& a) { a.m_nSaveNewline = 3; }},
    {"ws", [](CArgs& a) { a.m_nRequest = CArgs::RequestLoadWorkspace; }},
    {"wsf",
     [](CArgs& a) {
         a.m_nRequest = CArgs::RequestLoadWorkspace;
         a.m_nPending = CArgs::PendingWorkspace;
     }},
    {"wss", [](CArgs& a) { a.m_nRequest = CArgs::RequestSaveWorkspace; }},
    {"wssf",
     [](CArgs& a) {
         a.m_nRequest = CArgs::RequestSaveWorkspace;
         a.m_nPending = CArgs::PendingWorkspace;
     }},
    {"wsse", [](CArgs& a) { a.m_nRequest = CArgs::RequestSaveWorkspaceE; }},
    {"wssef",
     [](CArgs& a) {
         a.m_nRequest = CArgs::RequestSaveWorkspaceE;
         a.m_nPending = CArgs::PendingWorkspace;
     }},
    {"wstd",
     [](CArgs& a) {
         a.m_nRequest = CArgs::RequestSaveWorkspaceFormat;
         a.m_nWorkspaceFormat = 0xFF0A0D;
         a.m_nPending = CArgs::PendingWorkspace;
     }},
    {"wste",
     [](CArgs& a) {
         a.m_nRequest = CArgs::RequestSaveWorkspaceFormat;
         a.m_nWorkspaceFormat = 0xFF0A0E;
         a.m_nPending = CArgs::PendingWorkspace;
     }},
    {"clw", [](CArgs& a) { a.m_bClearWorkspace = 1; }},
    {"ca", [](CArgs& a) { a.m_nCloseAll = 1; }},
    {"sca", [](CArgs& a) { a.m_nCloseAll = 2; }},
    {"car", [](CArgs& a) { a.m_nCloseAll = 3; }},
    {"ovsln", [](CArgs& a) { a.m_nPending = CArgs::PendingSolution; }},
    {"?", [](CArgs& a) { a.m_bHelp = 1; }},
    // Accepted, with nothing the tool prints.
    {"di", [](CArgs& a) { a.m_nPending = CArgs::PendingFolder; }},
    {"layout", [](CArgs& a) { a.m_nPending = CArgs::PendingLayout; }},
    {"mf", [](CArgs& a) { a.m_nPending = CArgs::PendingMf; }},
    {"ti", [](CArgs& a) { a.m_nRequest = CArgs::RequestTi; }},
    {"cjl", [](CArgs& a) { a.m_nRequest = CArgs::RequestCjl; }},
    {"usetmp", [](CArgs& a) { a.m_nTempChoice = 1; }},
    {"notmp", [](CArgs& a) { a.m_nTempChoice = 2; }},
    {"xnr", [](CArgs& a) { a.m_bXnr = 1; }},
    {"cd", [](CArgs& a) { a.m_bCd = 1; }},
    {"ipi", [](CArgs& a) { a.m_bIpi = 1; }},
    {"hide", [](CArgs& a) { a.m_bHide = 1; }},
    {"me", [](CArgs& a) { a.m_bMe = 1; }},
    {"ne", [](CArgs& a) { a.m_bNe = 1; }},
    {"eh", [](CArgs& a) { a.m_bEh = 1; }},
    {"fcrlf", [](CArgs& a) { a.m_bFcrlf = 1; }},
    {"rboost", [](CArgs& a) { a.m_bRboost = 1; }},
    {"ronigmo", [](CArgs& a) { a.m_bRonigmo = 1; }},
    {"fzy", [](CArgs& a) { a.m_bFzy = 1; }},
    {"emf", [](CArgs&) {}},
    {"sp", [](CArgs&) {}},
    {"rh", [](CArgs&) {}},
};

// The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return,
// whatever the locale.
bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A line or column as stored: m - 1 for m > 0, else m; the most negative number stays one
// above NotGiven, so a value given is never read as none.
int ZeroBased(int m)
{
    // Examples: 120 becomes 119, 1 becomes 0, while 0 and -1 stay as they are. INT_MIN is NotGiven
    // itself, so it is raised to INT_MIN + 1.
    return m > 0 ? m - 1 : std::max(m, CCommandLineArgs::NotGiven + 1);
}

int ClampLines(int n)
{
    return std::clamp(n, 0, 20);
}

}  // namespace

// Top, right and bottom count too, since the one switch "pos" reads four numbers in turn. Dates
// are left out: they have their own reader and get no digit check.
bool CCommandLineArgs::PendingNumber() const
{
    switch (m_nPending) {
    case PendingLine:
    case PendingColumn:
    case PendingCodePage:
    case PendingLeft:
    case PendingTop:
    case PendingRight:
    case PendingBottom:
    case PendingSaveCodePage:
    case PendingMax:
    case PendingAbove:
    case PendingBelow:
        return true;
    default:
        return false;
    }
}

// ParseSwitch does not ask this, so whoever chooses isSwitch has to: a search for the text "/r",
// offered as a switch, would set m_bReadOnly and drop the pending search text.
bool CCommandLineArgs::PendingFreeText() const
{
    return m_nPending == PendingFind || m_nPending == PendingReplace || m_nPending == PendingMf ||
           m_nPending == PendingIgnore;
}

// Names match exactly, case included. A known switch ends the wait of an earlier one, so "/l /r"
// sets m_bReadOnly and leaves m_nLine at NotGiven.
bool CCommandLineArgs::ParseSwitch(std::string_view name)
{
    const int pending = m_nPending;
    // Cleared before the entry runs, because an entry without a value does not touch m_nPending
    // and would otherwise leave the previous switch waiting.
    m_nPending = PendingNone;
    for (const CSwitch& entry : Switches)
        if (entry.name == name) {
            entry.apply(*this);
            return true;
        }
    // An unknown name must leave the record unchanged, so that the same token can be fed again as
    // the argument still awaited.
    m_nPending = pending;
    return false;
}

void CCommandLineArgs::ParseArgument(std::string_view token)
{
    const int pending = m_nPending;
    // Reset before the switch statement and not after it, since the cases for left, top and right
    // set the next state themselves.
    m_nPending = PendingNone;
    switch (pending) {
    case PendingNone: m_files.emplace_back(token); break;
    case PendingConfig: m_strConfig = Utf8ToU16(token); break;
    case PendingLine:
        if (!m_bTail)
            m_nLine = ZeroBased(ParseSwitchInt(token));
        break;
    case PendingColumn: m_nColumn = ZeroBased(ParseSwitchInt(token)); break;
    case PendingFind: m_strFind = Utf8ToU16(token); break;
    case PendingCodePage: m_nCodePage = ParseSwitchInt(token); break;
    case PendingReplace: m_strReplace = Utf8ToU16(token); break;
    case PendingMf: m_strMf = Utf8ToU16(token); break;
    case PendingIgnore: m_strIgnore = Utf8ToU16(token); break;
    case PendingBackup: m_strBackup = token; break;
    // "/pos 10 20 300 400" passes through four states, each storing one number and arming the
    // next; the bottom case arms nothing, so a fifth argument is a file.
    case PendingLeft:
        m_nLeft = ParseSwitchInt(token);
        m_nPending = PendingTop;
        break;
    case PendingTop:
        m_nTop = ParseSwitchInt(token);
        m_nPending = PendingRight;
        break;
    case PendingRight:
        m_nRight = ParseSwitchInt(token);
        m_nPending = PendingBottom;
        break;
    case PendingBottom: m_nBottom = ParseSwitchInt(token); break;
    case PendingWorkspace: m_strWorkspace = token; break;
    case PendingSaveCodePage: m_nSaveCodePage = ParseSwitchInt(token); break;
    case PendingSaveAs: m_strSaveAs = token; break;
    case PendingFolder: m_strFolder = token; break;
    case PendingSolution: m_strSolution = token; break;
    case PendingMax: m_nMaxMatches = ParseSwitchInt(token); break;
    case PendingLayout: m_strLayout = Utf8ToU16(token); break;
    case PendingAbove: m_nLinesAbove = ClampLines(ParseSwitchInt(token)); break;
    case PendingBelow: m_nLinesBelow = ClampLines(ParseSwitchInt(token)); break;
    case PendingSeparator: m_strSeparator = Utf8ToU16(token); break;
    case PendingCsv: m_strCsvMode = Utf8ToU16(token); break;
    case PendingMinDate:
        m_minDate = ParseSwitchDate(token);
        // The flag records that an argument came, not that it could be read: with "/ffminmd x" it
        // is 1 while m_minDate is 0-0-0.
        m_bMinDate = 1;
        break;
    case PendingMaxDate:
        m_maxDate = ParseSwitchDate(token);
        m_bMaxDate = 1;
        break;
    default: break;
    }
}

bool CCommandLineArgs::ParseParam(std::string_view token, bool isSwitch, bool isLast)
{
    if (isSwitch) {
        // Returning here skips the end-of-parsing rule below. When the last token is refused as a
        // switch, it therefore has to come back as an argument with isLast still true.
        if (!ParseSwitch(token))
            return false;
    } else {
        ParseArgument(token);
    }
    // Files turn any request but print and find in files into opening them.
    if (isLast && !m_files.empty() && m_nRequest != RequestPrint && m_nRequest != RequestGrep &&
        m_nRequest != RequestGrepDialog)
        m_nRequest = RequestOpen;
    return true;
}

// The token keeps its leading "/" or "-" here, whereas ParseParam wants the bare name. A token
// offered as a switch must not be empty, because substr(1) throws on an empty view.
bool CCommandLineArgs::FeedToken(std::string& lastSwitch, std::string_view token, bool isSwitch, bool isLast,
                                 std::string& messages)
{
    if (isSwitch) {
        const bool waiting = m_nPending != PendingNone;
        const std::string_view name = token.substr(1);
        if (ParseParam(name, true, isLast)) {
            // Remembers the name, such as "cp", for a later needs_number message; it is cleared
            // once no argument is awaited.
            if (m_nPending != PendingNone)
                lastSwitch = name;
            else
                lastSwitch.clear();
            return true;
        }
        // While an argument is awaited an unknown name is no mistake but probably the value, as in
        // "/c /home/me/my.conf", so nothing is reported.
        if (!waiting) {
            // A leading "-" is reported in every case. With "/", a second slash marks a path:
            // "/usr/bin" passes silently, while "/tmp" could be a mistyped switch and gets
            // maybe_switch.
            if (token.front() == '-')
                messages += "bad_switch " + ShellQuote(token) + "\n";
            else if (name.find('/') == std::string_view::npos)
                messages += "maybe_switch " + ShellQuote(token) + "\n";
        }
        return false;
    }
    // Has to come before ParseParam, which clears the pending state. The message does not stop the
    // argument from being used: "/l 12x" is reported and still reads as 12.
    if (PendingNumber() && !OVIsSwitchNumber(token))
        messages += "needs_number " + ShellQuote("/" + lastSwitch) + "\n";
    ParseParam(token, false, isLast);
    // Between the four numbers of "pos" the name is kept, so a bad third one is still reported as
    // '/pos'.
    if (m_nPending != PendingTop && m_nPending != PendingRight && m_nPending != PendingBottom)
        lastSwitch.clear();
    return true;
}

std::string ShellQuote(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        // A single-quoted shell word cannot contain a quote, so the word is closed, an escaped
        // quote added and the word reopened: it's becomes 'it'\''s'. Empty text gives '', still
        // one word.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string PercentEncodeQuery(std::string_view bytes)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index before Hex. As
        // unsigned, 0xC3 gives "%C3", and a space gives "%20".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || IsDigit(c) || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        }
    }
    return out;
}

std::string PercentEncodeQuery(std::u16string_view text)
{
    // The view refers to a temporary that lives until the end of this statement, by which time the
    // encoded string has been built.
    return PercentEncodeQuery(std::string_view(U16ToUtf8(text)));
}

int ParseSwitchInt(std::string_view token)
{
    size_t i = 0;
    while (i < token.size() && IsSpace(token[i]))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    // The sign must touch its digit: "-5" reads as -5, but "- 5" and "+" read as 0.
    if (i >= token.size() || !IsDigit(token[i]))
        return 0;
    int64_t value = 0;
    // Capping at each digit keeps a long run from overflowing int64_t. The cap is one above
    // INT_MAX so that -2147483648 can still be reached; the clamp below brings the positive case
    // down to INT_MAX.
    for (; i < token.size() && IsDigit(token[i]); ++i)
        value = std::min<int64_t>(value * 10 + (token[i] - '0'), 2147483648LL);
    if (negative)
        value = -value;
    return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// "2024-3-15" gives {2024, 3, 15}, and "2024/3/15" gives 0-0-0. Months and days are not compared
// with the calendar, so 13 is kept as a month.
COVSwitchDate ParseSwitchDate(std::string_view token)
{
    int parts[3] = {};
    size_t i = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (i >= token.size() || token[i] != '-')
                return {};
            ++i;
        }
        if (i >= token.size() || !IsDigit(token[i]))
            return {};
        int64_t value = 0;
        for (; i < token.size() && IsDigit(token[i]); ++i)
            value = std::min<int64_t>(value * 10 + (token[i] - '0'), INT_MAX);
        // A zero part voids the whole date, which keeps 0-0-0 unmistakable as the unread value.
        if (value == 0)
            return {};
        parts[part] = int(value);
    }
    return {parts[0], parts[1], parts[2]};
}

// Stricter than ParseSwitchInt, which skips leading space and stops at the first other character:
// " 5" and "5x" fail here although both read as 5.
bool OVIsSwitchNumber(std::string_view token)
{
    if (!token.empty() && (token.front() == '+' || token.front() == '-'))
        token.remove_prefix(1);
    // std::all_of is true for an empty range, so a lone "-" needs the separate empty test to be
    // refused.
    return !token.empty() && std::all_of(token.begin(), token.end(), IsDigit);
}
