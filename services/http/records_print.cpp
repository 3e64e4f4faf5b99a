// Diagnostic printers of the proxy, fetch and crash-report records, secrets masked.
#include "services/ffi/http_records.h"

#include "services/ffi/redaction.h"
#include "services/http/redact.h"

#include <ostream>

namespace api {

namespace {

// Writes " name: " (or ", name: " after the first field).
class CFields {
public:
    // The constructor writes the record name and the opening brace and the destructor writes the
    // closing one, so the end of the inner block in each operator finishes the record. A
    // ProxyConfig starts as "ProxyConfig { status: NoProxy, settings: ".
    CFields(std::ostream& os, std::string_view record) : m_os(os) { m_os << record << " {"; }
    ~CFields() { m_os << " }"; }
    std::ostream& operator()(std::string_view name)
    {
        // The flag picks a space before the first field and a comma before later ones. The stream
        // is returned so the caller can append the value.
        m_os << (m_bFirst ? " " : ", ") << name << ": ";
        m_bFirst = false;
        return m_os;
    }

private:
    // Only a reference is held, so the stream must outlive this object, whose destructor still
    // writes to it.
    std::ostream& m_os;
    bool m_bFirst = true;
};

// Masking comes before quoting, so the URL rules see the raw text without added quotes or escapes.
void PrintUrl(std::ostream& os, std::string_view url) { PrintQuoted(os, http::RedactUrl(url)); }

} // namespace

std::ostream& operator<<(std::ostream& os, ProxyStatus v)
{
    switch (v) {
    case ProxyStatus::NoProxy: return os << "NoProxy";
    case ProxyStatus::ManualSettings: return os << "ManualSettings";
    }
    // A value outside the enumerators is printed as a number. The cast gives digits even if the
    // underlying type is a character type.
    return os << unsigned(v);
}

std::ostream& operator<<(std::ostream& os, Protocol v)
{
    switch (v) {
    case Protocol::HTTP: return os << "HTTP";
    case Protocol::SOCKS5: return os << "SOCKS5";
    }
    return os << unsigned(v);
}

std::ostream& operator<<(std::ostream& os, const ProxySettings& v)
{
    {
        CFields f(os, "ProxySettings");
        f("protocol") << v.protocol;
        PrintQuoted(f("host"), v.host);
        f("port") << v.port;
        PrintQuoted(f("username"), v.username);
        // The stored password is not read at all, so the output does not even tell whether one is
        // set.
        f("password") << RedactedText;
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const ProxyConfig& v)
{
    {
        CFields f(os, "ProxyConfig");
        f("status") << v.status;
        f("settings") << v.settings;
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const HeaderEntry& v)
{
    {
        CFields f(os, "HeaderEntry");
        PrintQuoted(f("name"), v.name);
        // The list names what may be shown, so an unfamiliar header name is masked by default.
        if (IsHarmlessHeaderName(v.name))
            PrintQuoted(f("value"), v.value);
        else
            f("value") << RedactedText;
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const FetchHeaders& v)
{
    {
        CFields f(os, "FetchHeaders");
        // The stream is the same one the record uses, so the list lands right after "headers: ".
        // No headers give "[]".
        std::ostream& out = f("headers");
        out << '[';
        for (size_t i = 0; i < v.headers.size(); ++i)
            out << (i > 0 ? ", " : "") << v.headers[i];
        out << ']';
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const CustomFetchOptions& v)
{
    {
        CFields f(os, "CustomFetchOptions");
        PrintQuoted(f("body"), v.body);
        f("headers") << v.headers;
        PrintQuoted(f("method"), v.method);
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const FetchRequest& v)
{
    {
        CFields f(os, "FetchRequest");
        PrintUrl(f("url"), v.url);
        f("options") << v.options;
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const FetchResponse& v)
{
    {
        CFields f(os, "FetchResponse");
        PrintQuoted(f("body"), v.body);
        f("headers") << v.headers;
        // The words are chosen here so the output does not depend on the stream's boolalpha flag.
        f("ok") << (v.ok ? "true" : "false");
        f("status") << v.status;
        PrintQuoted(f("status_text"), v.status_text);
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const CrashReportParams& v)
{
    {
        CFields f(os, "CrashReportParams");
        PrintQuoted(f("email"), v.email);
        PrintQuoted(f("description"), v.description);
        PrintQuoted(f("details"), v.details);
        f("dry_run") << (v.dry_run ? "true" : "false");
    }
    return os;
}

} // namespace api
