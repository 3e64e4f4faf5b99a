// The fields of the tab-separated list files and their one file reader.

#include "app/find/list_file_fields.h"

#include "app/shell/folder_access.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// Makes strings fit to stand as fields of a tab-separated line, cuts such a line back into fields,
// and loads a list file's bytes. The two escapers share one test for the characters that would end
// a field and one choice of sequences for them. OVListField returns a field with its sequences
// still in place, and the file reader returns undecoded bytes, so resolving and decoding are left
// to the callers. No state is kept between calls.
bool OVListNeedsEscape(char16_t c) { return c == u'\t' || c == u'\r' || c == u'\n'; }

bool OVListHasRaw(std::u16string_view s) { return std::any_of(s.begin(), s.end(), OVListNeedsEscape); }

bool OVListHasExtendedOrQuoted(std::u16string_view s)
{
    size_t backslashes = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // An odd run escapes c: "\Q" counts 1 and opens a quoted run, while "\\Q" counts 2, an
        // escaped backslash before a plain Q.
        const bool escaped = backslashes % 2 == 1;
        backslashes = 0;
        if (escaped && c == u'Q')
            return true;
        // The scan passes over letters and hyphens only, so "(?ix:" answers true at its x, while
        // "(?<x>" stops at "<" and a group name is not taken for a flag.
        if (!escaped && c == u'(' && i + 1 < s.size() && s[i + 1] == u'?')
            for (size_t j = i + 2; j < s.size() && ((s[j] >= u'a' && s[j] <= u'z') || (s[j] >= u'A' && s[j] <= u'Z') || s[j] == u'-'); ++j)
                if (s[j] == u'x')
                    return true;
    }
    return false;
}

namespace {

/// The sequence (after its backslash) of TAB, CR or LF in a string of kind.
std::u16string_view SequenceOf(char16_t c, EListStringKind kind)
{
    // TAB and LF have one sequence for all kinds; only CR depends on kind.
    if (c == u'\t')
        return u"t";
    if (c == u'\n')
        return u"n";
    switch (kind) {
    case EListStringKind::RegexFind: return u"r";
    case EListStringKind::RegexReplace: return u"x{0D}";
    case EListStringKind::Escapes: break;
    }
    return u"u000d";
}

}  // namespace

std::u16string OVListEscapeInSequences(std::u16string_view s, EListStringKind kind)
{
    std::u16string out;
    out.reserve(s.size() + 8);
    size_t backslashes = 0;
    for (char16_t c : s) {
        if (OVListNeedsEscape(c)) {
            // After one backslash a raw TAB adds only "t", giving "\t"; another backslash would
            // make "\\t", an escaped backslash and a letter. After two, a third is added.
            if (backslashes % 2 == 0)
                out += u'\\';
            out += SequenceOf(c, kind);
            backslashes = 0;
            continue;
        }
        backslashes = c == u'\\' ? backslashes + 1 : 0;
        out += c;
    }
    return out;
}

std::u16string OVListEscapePlain(std::u16string_view s)
{
    std::u16string out;
    out.reserve(s.size() + 8);
    for (char16_t c : s) {
        // Backslashes are literal here, so no run is counted: a backslash and a raw TAB become
        // "\\\t".
        if (c == u'\\')
            out += u"\\\\";
        else if (OVListNeedsEscape(c))
            (out += u'\\') += SequenceOf(c, EListStringKind::Escapes);
        else
            out += c;
    }
    return out;
}

// The result is a view into text and lives no longer than its storage. At a CR or LF p stays put,
// so the caller must step over the break or it reads empty fields forever. p must not exceed the
// size, or substr throws.
std::u16string_view OVListField(std::u16string_view text, size_t& p)
{
    const size_t start = p;
    while (p < text.size() && text[p] != u'\t' && text[p] != u'\r' && text[p] != u'\n')
        ++p;
    const std::u16string_view field = text.substr(start, p - start);
    if (p < text.size() && text[p] == u'\t')
        ++p;
    return field;
}

std::optional<std::string> OVReadListFile(const std::string& path, std::string* error)
{
    const auto fail = [&](const char* words) -> std::optional<std::string> {
        if (error)
            *error = OVLocalizedWith(words, OVDisplayText(path));
        return std::nullopt;
    };
    // The kind and size decide before any read, the folder access's included.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(errno == ENOENT ? "The file \u201c%s\u201d does not exist." : "The file \u201c%s\u201d could not be opened.");
    if (!S_ISREG(st.st_mode))
        return fail("\u201c%s\u201d is not a regular file; it cannot be read as a list.");
    if (uint64_t(st.st_size) > OVListFileMaxBytes)
        return fail("The file \u201c%s\u201d is too large to be read as a list.");
    // When the granted read yields nothing, the direct read below is still tried.
    if (OVFolderAccess::IsGranted(path))
        if (std::optional<std::string> bytes = OVFolderAccess::ContentsOfFile(path))
            return bytes;
    // Opened without blocking (a file swapped for a FIFO after the check), checked again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail("The file \u201c%s\u201d could not be opened.");
    std::optional<std::string> bytes;
    struct stat opened {};
    // fstat describes the file actually opened, which may differ from the one stat saw under this
    // path.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || uint64_t(opened.st_size) > OVListFileMaxBytes) {
        ::close(fd);
        return fail("The file \u201c%s\u201d could not be opened.");
    }
    try {
        std::string data(size_t(opened.st_size), '\0');
        size_t got = 0;
        // read may deliver less than asked, so got advances until the buffer is full; bytes
        // appended after fstat are left out.
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ::close(fd);
                return fail("The file \u201c%s\u201d could not be read.");
            }
            if (n == 0)
                break;
            got += size_t(n);
        }
        data.resize(got);  // a file that shrank meanwhile: what was there
        bytes = std::move(data);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return fail("The file \u201c%s\u201d is too large to be read as a list.");
    }
    ::close(fd);
    return bytes;
}
