// Opening a link: the action set for its kind, and for an address the scheme check, where
// one parse of the link gives both the decision and the address handed on.

#include "app/pane/link_open.h"

#include "app/pane/link_reading.h"
#include "app/pane/tag_jump.h"
#include "app/shell/strings.h"
#include "core/runtime/config/active_items.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace {

constexpr int32_t KindUrl = 0;
constexpr int32_t KindMail = 1;
constexpr int32_t KindIPv4 = 3;
constexpr int32_t KindIPv6 = 4;

/// Action codes of an active-string item.
enum : uint8_t {
    ActionNone = 0,
    ActionAddress = 1,
    ActionFileInEditor = 2,
    ActionFileWithDesktop = 3,
    ActionProgramOrAddress = 4,
    ActionMacro = 5,
    ActionTool = 6,
    ActionMail = 7,
    ActionTagJump = 8,
    ActionDecodeTip = 9,
    ActionPick = 10,
    ActionCommand = 11,
};

/// The stand-in for the link in an item's path.
constexpr std::u16string_view Placeholder = u"$(ActiveString)";
/// The longest item path taken (a stored setting may be anything), and the longest
/// address or argument list handed on.
constexpr size_t MaxItemPath = 8192;
constexpr size_t MaxHandedOn = 65536;

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

/// Units no address, path or argument from the document may hold: controls (C0, DEL, C1),
/// the direction controls that would show one text and open another, and halves of
/// surrogate pairs without their other half.
bool HoldsUnusable(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return true;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return true;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

void PutEscaped(std::string& out, unsigned char u)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    out += '%';
    out += Hex[u >> 4];
    out += Hex[u & 15];
}

/// text with every byte that an address may not hold as it is (beyond ASCII, the space and
/// " < > \ ^ ` { | }) percent-encoded; "%" stays, so escapes already there stay.
std::string EncodeForAddress(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 || u <= 0x20 || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos)
            PutEscaped(out, u);
        else
            out += c;
    }
    return out;
}

/// text with every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") and
/// those of keep percent-encoded: one value inside an address.
std::string EncodeValue(std::string_view text, std::string_view keep = {})
{
    std::string out;
    for (const char c : text) {
        if (IsAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
            keep.find(c) != std::string_view::npos)
            out += c;
        else
            PutEscaped(out, static_cast<unsigned char>(c));
    }
    return out;
}

struct CUriFree {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

/// A host name as it may be handed on: ASCII letters, digits, "-", "." and "_" only (a
/// host beyond ASCII is in its ASCII form by then), so no escape in it decodes into a
/// delimiter, a space or a control.
bool IsPlainHost(std::string_view host)
{
    for (const char c : host)
        if (!IsAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.' && c != '_')
            return false;
    return true;
}

/// True when a and b have the same parts: what was checked is what the address says.
bool SameParts(GUri* a, GUri* b)
{
    return g_strcmp0(g_uri_get_scheme(a), g_uri_get_scheme(b)) == 0 &&
           g_strcmp0(g_uri_get_userinfo(a), g_uri_get_userinfo(b)) == 0 &&
           g_strcmp0(g_uri_get_host(a), g_uri_get_host(b)) == 0 && g_uri_get_port(a) == g_uri_get_port(b) &&
           g_strcmp0(g_uri_get_path(a), g_uri_get_path(b)) == 0 &&
           g_strcmp0(g_uri_get_query(a), g_uri_get_query(b)) == 0 &&
           g_strcmp0(g_uri_get_fragment(a), g_uri_get_fragment(b)) == 0;
}

/// The local file a "file:" address names, its escapes decoded: refused in words when it
/// names another computer or when the decoded name holds what no path from a document may.
bool LocalFileOf(const std::string& address, std::string& name, std::string& reason)
{
    gchar* host = nullptr;
    gchar* decoded = g_filename_from_uri(address.c_str(), &host, nullptr);
    const bool local = !host || !*host || g_ascii_strcasecmp(host, "localhost") == 0;
    g_free(host);
    if (!decoded) {
        reason = OVLocalized("The link is not a file address this computer can open.");
        return false;
    }
    name = decoded;
    g_free(decoded);
    if (!local) {
        reason = OVLocalized("The link names a file on another computer, and is not opened.");
        return false;
    }
    // A name not in UTF-8 is read with its odd bytes as replacement characters: only what it
    // holds is judged, so such a file still opens.
    gchar* readable = g_utf8_make_valid(name.data(), gssize(name.size()));
    const bool unusable = HoldsUnusable(Utf8ToU16(readable));
    g_free(readable);
    if (unusable) {
        reason = OVLocalized(
            "The file name of the link holds control characters, direction marks or half of a character, and is not opened.");
        return false;
    }
    return true;
}

/// The address of an absolute text, parsed once: its scheme decides, a web or ftp address
/// needs its host, a host holds nothing that is not part of a host name, and the address
/// handed on is that parse written out again, which must read back as the same parts.
COVLinkTarget AddressOf(const std::string& text, const std::vector<std::string>& onSchemes)
{
    COVLinkTarget target;
    const std::string encoded = EncodeForAddress(text);
    std::unique_ptr<GUri, CUriFree> uri(g_uri_parse(encoded.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri)
        return target;
    target.scheme = Lower(g_uri_get_scheme(uri.get()));
    const bool web = target.scheme == "http" || target.scheme == "https" || target.scheme == "ftp";
    bool allowed = OVSchemeAlwaysOpened(target.scheme);
    for (const std::string& on : onSchemes)
        if (!allowed && OVLinkSchemeOf(on) == target.scheme &&
            Lower(std::string_view(encoded).substr(0, on.size())) == Lower(on))
            allowed = true;
    const char* host = g_uri_get_host(uri.get());
    if (!allowed)
        return target;
    if (web && (!host || !*host)) {
        target.scheme.clear();  // not refused for its scheme: it is no address
        return target;
    }
    const auto refuse = [&target](std::string reason) {
        target.scheme.clear();
        target.reason = std::move(reason);
        return target;
    };
    if (host && *host && !g_hostname_is_ip_address(host) && !IsPlainHost(host))
        return refuse(OVLocalized("The host of the link holds characters no host name holds, and the link is not opened."));
    char* written = g_uri_to_string(uri.get());
    target.uri = written;
    g_free(written);
    std::unique_ptr<GUri, CUriFree> again(g_uri_parse(target.uri.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!again || !SameParts(uri.get(), again.get())) {
        target.uri.clear();
        return refuse(OVLocalized("The link reads as another address once written out, and is not opened."));
    }
    std::string name;
    std::string reason;
    if (target.scheme == "file" && !LocalFileOf(target.uri, name, reason)) {
        target.uri.clear();
        return refuse(std::move(reason));
    }
    target.ok = true;
    return target;
}

std::function<std::string(const std::string&)>& UriHook()
{
    static std::function<std::string(const std::string&)> hook;
    return hook;
}

COVLaunchHook& ProgramHook()
{
    static COVLaunchHook hook;
    return hook;
}

COVLinkDeed Refused(std::string reason)
{
    COVLinkDeed deed;
    deed.reason = std::move(reason);
    return deed;
}

COVLinkDeed NotAnAddress(const COVLinkTarget& target)
{
    if (!target.reason.empty())
        return Refused(target.reason);
    return Refused(target.scheme.empty()
                       ? OVLocalized("The text at the caret is not a web or mail address.")
                       : OVLocalizedWith("Links of the scheme \u201c%s\u201d are not opened.", target.scheme));
}

COVLinkDeed OpenAddress(const COVLinkTarget& target)
{
    if (!target.ok)
        return NotAnAddress(target);
    if (target.uri.size() > MaxHandedOn)
        return Refused(OVLocalized("The link is too long to open."));
    COVLinkDeed deed;
    deed.kind = COVLinkDeedKind::OpenAddress;
    deed.uri = target.uri;
    return deed;
}

/// The file link names: a "file:" address or a path, a relative one taken in the folder of
/// documentPath; resolved once, here, and that path is what is opened.
bool FileOf(const std::u16string& link, const std::string& documentPath, std::string& path, std::string& reason)
{
    std::string text = U16ToUtf8(link);
    if (Lower(std::string_view(text).substr(0, 5)) == "file:") {
        std::string name;
        if (!LocalFileOf(text, name, reason))
            return false;
        text = std::move(name);
    }
    if (ov::OVPathInDocumentFolder(text, documentPath, path))
        return true;
    reason = OVLocalized("A relative file name needs a document saved in a folder.");
    return false;
}

/// The program of an item's path: its arguments split from the setting first, then the
/// link put in for the placeholder inside each of them, so the link is never split and
/// never names the program.
COVLinkDeed RunProgram(const std::u16string& setting, const std::u16string& link)
{
    gchar** parts = nullptr;
    if (!g_shell_parse_argv(U16ToUtf8(setting).c_str(), nullptr, &parts, nullptr) || !parts || !parts[0]) {
        g_strfreev(parts);
        return Refused(OVLocalized("The program set for this kind of link cannot be read."));
    }
    COVLinkDeed deed;
    deed.kind = COVLinkDeedKind::RunProgram;
    const std::string value = U16ToUtf8(link);
    const std::string placeholder = U16ToUtf8(std::u16string(Placeholder));
    size_t total = 0;
    for (gchar** part = parts; *part; ++part) {
        std::string argument = *part;
        if (part != parts && argument.starts_with(placeholder) && value.starts_with('-')) {
            g_strfreev(parts);
            return Refused(OVLocalized(
                "The link begins with \u201c-\u201d and would be read as an option by the program set for this kind of link, and is not opened."));
        }
        for (size_t at = argument.find(placeholder); at != std::string::npos;
             at = argument.find(placeholder, at + value.size())) {
            if (part == parts) {
                g_strfreev(parts);
                return Refused(OVLocalized("The program set for this kind of link is named by the link itself."));
            }
            argument.replace(at, placeholder.size(), value);
            if (argument.size() > MaxHandedOn)
                break;
        }
        total += argument.size();
        deed.argv.push_back(std::move(argument));
    }
    g_strfreev(parts);
    if (total > MaxHandedOn)
        return Refused(OVLocalized("The link is too long to open."));
    return deed;
}

/// An item's path with the link for the placeholder: an address template takes the link as
/// one value (percent-encoded); anything else is a program.
COVLinkDeed ProgramOrAddress(const std::u16string& setting, const std::u16string& link,
                             const std::vector<std::string>& onSchemes)
{
    if (setting.empty())
        return Refused(OVLocalized("No program or address is set for this kind of link."));
    if (setting.size() > MaxItemPath || HoldsUnusable(setting))
        return Refused(OVLocalized("The program or address set for this kind of link cannot be used."));
    const std::string templ = U16ToUtf8(setting);
    if (OVAddressTemplateScheme(templ).empty())
        return RunProgram(setting, link);
    const std::string value = EncodeValue(U16ToUtf8(link));
    const std::string placeholder = U16ToUtf8(std::u16string(Placeholder));
    std::string address;
    size_t from = 0;
    for (size_t at = templ.find(placeholder); at != std::string::npos; at = templ.find(placeholder, from)) {
        address.append(templ, from, at - from);
        address += value;
        from = at + placeholder.size();
        if (address.size() > MaxHandedOn)
            return Refused(OVLocalized("The link is too long to open."));
    }
    address.append(templ, from);
    return OpenAddress(AddressOf(address, onSchemes));
}

/// A mail address without "mailto:" as a mail address: "?", "&" and "#" encoded, so the
/// link adds no header or recipient of its own.
COVLinkTarget MailAddressOf(const std::string& address)
{
    return AddressOf("mailto:" + EncodeValue(address, "@+!$'*=,;"), {});
}

COVLinkDeed Mail(const std::u16string& link, const std::vector<std::string>& onSchemes)
{
    const std::string text = U16ToUtf8(link);
    if (Lower(std::string_view(text).substr(0, 7)) == "mailto:")
        return OpenAddress(AddressOf(text, onSchemes));
    return OpenAddress(MailAddressOf(text));
}

}  // namespace

COVLinkTarget OVLinkTargetOf(const std::u16string& link, int32_t kind, const std::vector<std::string>& onSchemes)
{
    COVLinkTarget target;
    if (link.empty() || HoldsUnusable(link))
        return target;
    const std::string text = U16ToUtf8(link);
    if (kind == KindIPv4 || kind == KindIPv6) {
        COVLinkTarget ip = AddressOf("http://" + (kind == KindIPv6 && text.front() != '[' ? "[" + text + "]" : text), {});
        ip.scheme.clear();
        return ip;
    }
    if (kind != KindUrl && kind != KindMail)
        return target;
    if (OVLinkSchemeOf(text).empty()) {
        if (kind == KindMail)
            return MailAddressOf(text);
        if (Lower(std::string_view(text).substr(0, 4)) == "www.")
            return AddressOf("http://" + text, {});
        return target;
    }
    return AddressOf(text, onSchemes);
}

COVLinkDeed OVLinkDeedOf(const ov::CActiveItem& item, const std::u16string& link, int32_t kind,
                         const std::vector<std::string>& onSchemes, const std::string& documentPath)
{
    if (kind < 0 || kind >= ov::CActiveItems::Rows || link.empty())
        return Refused(OVLocalized("There is no link at the caret."));
    if (HoldsUnusable(link))
        return Refused(OVLocalized("The link holds control characters, direction marks or half of a character, and is not opened."));
    switch (item.m_nAction) {
    case ActionAddress:
        return OpenAddress(OVLinkTargetOf(link, kind, onSchemes));
    case ActionFileInEditor:
    case ActionFileWithDesktop: {
        COVLinkDeed deed;
        if (!FileOf(link, documentPath, deed.path, deed.reason))
            return deed;
        if (item.m_nAction == ActionFileInEditor) {
            deed.kind = COVLinkDeedKind::OpenInEditor;
            return deed;
        }
        gchar* uri = g_filename_to_uri(deed.path.c_str(), nullptr, nullptr);
        if (!uri)
            return Refused(OVLocalized("The link is not a file address this computer can open."));
        deed.kind = COVLinkDeedKind::OpenAddress;
        deed.uri = uri;
        g_free(uri);
        return deed;
    }
    case ActionProgramOrAddress:
        return ProgramOrAddress(item.m_sPath, link, onSchemes);
    case ActionMail:
        return Mail(link, onSchemes);
    case ActionTagJump: {
        COVLinkDeed deed;
        deed.kind = COVLinkDeedKind::TagJump;
        deed.text = link;
        return deed;
    }
    case ActionMacro:
    case ActionTool:
    case ActionDecodeTip:
    case ActionPick:
    case ActionCommand:
        return Refused(OVLocalized("The action set for this kind of link cannot be taken by Open Link."));
    default:
        return Refused(OVLocalized("Nothing is set to happen when this kind of link is opened."));
    }
}

void OVSetOpenUriHook(std::function<std::string(const std::string& uri)> hook)
{
    UriHook() = std::move(hook);
}

const std::function<std::string(const std::string& uri)>& OVOpenUriHook()
{
    return UriHook();
}

void OVSetRunProgramHook(COVLaunchHook hook)
{
    ProgramHook() = std::move(hook);
}

const COVLaunchHook& OVRunProgramHook()
{
    return ProgramHook();
}
