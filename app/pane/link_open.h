#pragma once
// What opening the link at the caret does: the action the user set for the link's kind of
// active string, decided here on one parse of the link, and what it hands on. The text
// comes from the document, so an address is opened only when its scheme is http, https,
// ftp, mailto or one of the user's switched-on URI schemes (anything else, such as a custom
// handler or a local program's scheme, is refused by name); a file path is resolved once and
// that path is opened; a program is the user's own, its arguments split from the setting
// before the link is put in (never through a shell).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ov {
struct CActiveItem;
}

/// The address to open for a link of the pane's link kind (0 a URL, 1 a mail address, 3 and
/// 4 IP addresses), or why not.
struct COVLinkTarget {
    std::string uri;     ///< UTF-8, set when the link may be opened
    std::string scheme;  ///< the scheme refused (lower-cased), empty when not a scheme
    std::string reason;  ///< in words, when refused for what the address holds (its host, its file)
    bool ok = false;
};

/// Parses link once and decides on that parse: a URL's scheme must be http, https, ftp,
/// mailto or the scheme of one of onSchemes (the user's switched-on link beginnings, such as
/// "file:" or "callto://"), and a web or ftp address needs a host; "www." links open as
/// http, mail addresses without "mailto:" get it, IP addresses open as http. The address
/// handed on is that parse written out again (characters outside an address, such as
/// letters beyond ASCII, percent-encoded; a host beyond ASCII in its ASCII form), and it must
/// read back as the same parts. A host that is no IP address holds only ASCII letters,
/// digits, "-", "." and "_" (so no escape decodes into a delimiter); a "file:" address names
/// this computer (no host, or "localhost") and its decoded name holds no control. Control
/// characters, direction controls, broken surrogate pairs and other kinds are refused.
COVLinkTarget OVLinkTargetOf(const std::u16string& link, int32_t kind, const std::vector<std::string>& onSchemes);

/// What opening an active string does.
enum class COVLinkDeedKind {
    Refuse,        ///< nothing: reason says why
    OpenAddress,   ///< the desktop opens uri
    OpenInEditor,  ///< the editor opens path
    TagJump,       ///< the tag jump of text
    RunProgram,    ///< argv runs (no shell)
};

struct COVLinkDeed {
    COVLinkDeedKind kind = COVLinkDeedKind::Refuse;
    std::string uri;                ///< OpenAddress (UTF-8)
    std::string path;               ///< OpenInEditor: absolute, resolved once
    std::vector<std::string> argv;  ///< RunProgram: the program first
    std::u16string text;            ///< TagJump
    std::string reason;             ///< Refuse: in words
};

/// The deed of item (the action the user set for the link's kind and way of opening) on
/// link of the pane's link kind (0 to 21), in the document at documentPath (empty:
/// untitled, so a relative path names nothing). Action 1 opens the link as an address
/// (OVLinkTargetOf), 2 opens the file it names in the editor, 3 opens that file with the
/// desktop, 4 opens the item's address template or runs its program with "$(ActiveString)"
/// standing for the link (percent-encoded in an address; a link beginning with "-" is not
/// put in where it would begin an argument of the program), 7 mails to it, 8 tag-jumps to it;
/// 0 and the actions this pane cannot take are refused in words.
COVLinkDeed OVLinkDeedOf(const ov::CActiveItem& item, const std::u16string& link, int32_t kind,
                         const std::vector<std::string>& onSchemes, const std::string& documentPath);

/// Tests replace the desktop's opening of an address and the start of a program: a hook
/// gives the failure in words, empty when it opened (null: the desktop opens it).
using COVLaunchHook = std::function<std::string(const std::vector<std::string>& argv)>;
void OVSetOpenUriHook(std::function<std::string(const std::string& uri)> hook);
const std::function<std::string(const std::string& uri)>& OVOpenUriHook();
void OVSetRunProgramHook(COVLaunchHook hook);
const COVLaunchHook& OVRunProgramHook();
