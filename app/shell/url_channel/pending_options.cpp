/*
 * Holds the options of a requested open until the file itself is opened, matching the two by path.
 * Store files a record under its normalized path; Take hands it out once and, where the record
 * asks for it, notes the path in a second map that IsNoRecent reads. Old entries leave each map
 * when its reader next looks, not by a timer. There is no locking.
 */
#include "app/shell/url_channel/pending_options.h"

#include "app/shell/options.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

bool IsUtf8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = int32_t(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return text.size() <= size_t(INT32_MAX);
}

// "." and ".." steps and repeated slashes removed ("/.." stays "/").
std::string Standardized(const std::string& path)
{
    // Works on the text alone, from behind the leading slash: "/a/b//../c" becomes "/a/c", since
    // the empty part is skipped and ".." removes "b".
    std::vector<std::string> parts;
    size_t begin = 1;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(begin, end - begin);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// Links resolved for the longest leading part that exists; the rest appended unchanged.
std::string Resolved(const std::string& path)
{
    std::string head = path;
    std::string tail;
    while (true) {
        if (char* real = ::realpath(head.c_str(), nullptr)) {
            std::string out(real);
            std::free(real);
            if (!tail.empty())
                out += (out == "/" ? "" : "/") + tail;
            return out;
        }
        // Moves the last name from head to tail and tries again. With "/a" alone existing,
        // "/a/b/c" gives tail "c", then "b/c", and the result is the real path of "/a" plus
        // "/b/c".
        const size_t slash = head.rfind('/');
        if (slash == std::string::npos || head == "/")
            return path;
        tail = head.substr(slash + 1) + (tail.empty() ? "" : "/" + tail);
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

}  // namespace

std::string OVPrecomposedPath(const std::string& path)
{
    // Converting bytes that are not UTF-8 would replace them and change the name.
    if (!IsUtf8(path))
        return path;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return path;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(path);
    const icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_FAILURE(status))
        return path;
    std::string out;
    composed.toUTF8String(out);
    return out;
}

std::string OVNormalizePath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return path;
    // Composition comes last, as realpath needs the names in the form the disk holds.
    return OVPrecomposedPath(Resolved(Standardized(path)));
}

COVPendingOptions::COVPendingOptions(CClock clock) : m_clock(std::move(clock)) {}

COVPendingOptions& COVPendingOptions::Shared()
{
    static COVPendingOptions shared(OVTimeNow);
    return shared;
}

void COVPendingOptions::Store(std::shared_ptr<OVCommandLineOptions> options)
{
    // The key is made before options is moved from; options must not be null.
    const std::string key = OVNormalizePath(options->path);
    m_pending[key] = {std::move(options), m_clock()};
}

std::shared_ptr<OVCommandLineOptions> COVPendingOptions::Take(const std::string& path)
{
    if (m_pending.empty())
        return nullptr;
    const double now = m_clock();
    // A record of exactly 30 seconds still counts, while IsNoRecent drops its entries at exactly
    // 10.
    std::erase_if(m_pending, [now](const auto& entry) { return now - entry.second.stored > OVPendingOptionsSeconds; });
    // The first try needs no file system access; the second finds a path given through a link or
    // with ".." steps.
    auto found = m_pending.find(OVPrecomposedPath(path));
    if (found == m_pending.end())
        found = m_pending.find(OVNormalizePath(path));
    if (found == m_pending.end())
        return nullptr;
    std::shared_ptr<OVCommandLineOptions> options = std::move(found->second.options);
    m_pending.erase(found);
    // The 10 seconds run from this take, not from Store.
    if (options->noRecent)
        m_noRecent[OVNormalizePath(path)] = now;
    return options;
}

bool COVPendingOptions::IsNoRecent(const std::string& path)
{
    if (m_noRecent.empty())
        return false;
    const double now = m_clock();
    std::erase_if(m_noRecent, [now](const auto& entry) { return now - entry.second >= OVNoRecentSeconds; });
    // Asking does not use the entry up, so the question can be repeated within the time.
    return m_noRecent.count(OVNormalizePath(path)) != 0;
}
