#pragma once
// CCommandLineArgs: the parsed terminal request of the Windows-style switches ("/l 120",
// "/r", "/fi text" ...), the switch table, and the readers and quoting the tool mode uses.

#include <cstdint>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

/// A date of "/ffminmd" and "/ffmaxmd"; 0-0-0 when it did not read.
struct COVSwitchDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

/// The parsed request. Free texts (find, replace, names, separators) are UTF-16 with each
/// invalid UTF-8 sequence of the argument replaced by U+FFFD; files and the path switches
/// ("/sa", "/di", "/bk", the workspace and solution files) keep the argument's bytes, since
/// a Linux file name need not be UTF-8.
class CCommandLineArgs {
public:
    static constexpr int NotGiven = INT_MIN;
    static constexpr int CodePageNotGiven = 66304;

    // What the next argument feeds (m_nPending).
    enum : int {
        PendingNone = 0,
        PendingConfig = 1,
        PendingLine = 2,
        PendingColumn = 3,
        PendingFind = 4,
        PendingCodePage = 5,
        PendingReplace = 6,
        PendingMf = 7,
        PendingIgnore = 8,
        PendingBackup = 9,
        PendingLeft = 10,
        PendingTop = 11,
        PendingRight = 12,
        PendingBottom = 13,
        PendingWorkspace = 14,
        PendingSaveCodePage = 15,
        PendingSaveAs = 16,
        PendingFolder = 17,
        PendingSolution = 18,
        PendingMax = 19,
        PendingLayout = 20,
        PendingAbove = 21,
        PendingBelow = 22,
        PendingSeparator = 23,
        PendingCsv = 24,
        PendingMinDate = 25,
        PendingMaxDate = 26,
    };

    // Request kinds (m_nRequest).
    enum : int {
        RequestSaveWorkspaceE = -1,
        RequestNone = 0,
        RequestOpen = 1,
        RequestPrint = 2,
        RequestGrep = 3,
        RequestTi = 4,
        RequestGrepDialog = 5,
        RequestLoadWorkspace = 6,
        RequestSaveWorkspace = 7,
        RequestSaveWorkspaceFormat = 8,
        RequestOpenDialog = 9,
        RequestCjl = 10,
    };

    std::vector<std::string> m_files;  // plain arguments in order, bytes kept

    std::u16string m_strFind;
    std::string m_strSaveAs;
    std::string m_strFolder;  // "/di"
    std::u16string m_strReplace;
    std::u16string m_strIgnore;
    std::string m_strSolution;
    std::u16string m_strLayout;
    std::u16string m_strSeparator;

    std::u16string m_strConfig;
    std::u16string m_strMf;
    std::string m_strBackup;
    std::string m_strWorkspace;
    std::u16string m_strCsvMode;

    int m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0;

    COVSwitchDate m_minDate, m_maxDate;
    uint8_t m_bMinDate = 0, m_bMaxDate = 0, m_bEh = 0;

    int m_nLine = NotGiven;  // zero-based
    int m_nColumn = NotGiven;
    int m_nCodePage = CodePageNotGiven;
    int m_nSaveCodePage = 0;
    int m_nSaveSignature = -1;
    int m_nPaste = 0;
    int m_nFindHilite = 0;
    int m_nMaxMatches = 0;
    int m_nLinesAbove = 0, m_nLinesBelow = 0;
    int m_nWorkspaceFormat = 0;
    int m_nCloseAll = 0;
    int m_nRequest = RequestNone;
    int m_nPending = PendingNone;

    uint8_t m_nSaveNewline = 0;
    uint8_t m_nTempChoice = 0;
    uint8_t m_nDisplay = 0;
    uint8_t m_bReadOnly = 0, m_bMatchCase = 0, m_bWholeWord = 0, m_bSubfolders = 0, m_bRegex = 0, m_bXnr = 0,
            m_bNoRecent = 0, m_bCd = 0, m_bHelp = 0, m_bIpi = 0, m_bHide = 0, m_bReplace = 0, m_bKeepOpen = 0,
            m_bMe = 0, m_bNe = 0, m_bOutputBar = 0, m_bCreate = 0, m_bRecursive = 0, m_bClearWorkspace = 0,
            m_bNewDocument = 0, m_bCompare = 0, m_bTempFile = 0, m_bFindInDocuments = 0, m_bIgnoreBinary = 0,
            m_bFcrlf = 0, m_bRboost = 0, m_bRonigmo = 0, m_bFrequency = 0, m_bFzy = 0, m_bNewWindow = 0, m_bTail = 0,
            m_bFastView = 0;

    /// As a switch, token is the name without its "/" or "-": answers whether the name is
    /// known, and the record changes only then. As an argument, the token (bytes) feeds the
    /// pending switch or joins the files; answers true. isLast runs the end-of-parsing rule
    /// after the token.
    bool ParseParam(std::string_view token, bool isSwitch, bool isLast);

    /// ParseParam with the diagnostic message lines appended to messages. lastSwitch is the
    /// name of the switch that still waits for an argument. Answers false when the token,
    /// offered as a switch, is given back to be fed again as an argument.
    bool FeedToken(std::string& lastSwitch, std::string_view token, bool isSwitch, bool isLast, std::string& messages);

    /// Whether the pending switch reads a number (the token is then checked for digits).
    bool PendingNumber() const;
    /// Whether the pending switch takes free text, whose next token is never a switch.
    bool PendingFreeText() const;

private:
    bool ParseSwitch(std::string_view name);
    void ParseArgument(std::string_view token);
};

/// The text in single quotes, each "'" as "'\''": one word for a POSIX shell, bytes kept.
std::string ShellQuote(std::string_view text);
/// The bytes with "A"-"Z", "a"-"z", "0"-"9" and "-._~" kept, every other byte as "%XX"
/// (upper-case hexadecimal).
std::string PercentEncodeQuery(std::string_view bytes);
/// PercentEncodeQuery of the UTF-8 form of text.
std::string PercentEncodeQuery(std::u16string_view text);
/// The switch's number: white space skipped, an optional sign that a digit must follow,
/// digits up to the first other character, saturated to the 32-bit range; 0 when no digit.
int ParseSwitchInt(std::string_view token);
/// Year-month-day as three runs of digits joined by single "-"; 0-0-0 when a part is
/// missing or reads 0, or another separator comes; characters after the day are ignored.
COVSwitchDate ParseSwitchDate(std::string_view token);
/// Whether token is an optional "+" or "-" followed only by decimal digits (not empty).
bool OVIsSwitchNumber(std::string_view token);
