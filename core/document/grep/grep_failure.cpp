// Failure lines of find and replace in files: their text and where they go (a result-line
// array, or a new last line of the output document).

#include "core/document/grep/grep_failure.h"

#include "core/document/doc_core.h"
#include "core/document/grep/grep_data.h"
#include "core/document/str_line.h"
#include "core/runtime/host/doc_string.h"
#include "core/runtime/platform/detail/path_utf.h"

#include <algorithm>
#include <iterator>

namespace {

struct CStatusString {
    uint32_t status;
    uint32_t id;
};

// Sorted by status.
constexpr CStatusString StatusStrings[] = {
    {0x20000004u, 439},   // skipped: a NUL byte in the head
    {0x20000005u, 440},   // left out by the ignore list
    {0x20000007u, 1097},  // the match limit was reached
    {0x2000000Cu, 845},   // the guessed charset has no code page (%s: the charset)
    {0x2000000Fu, 1180},  // the find text cannot be written in the code page (%s: its charset)
    {0x20000011u, 441},   // a link leads out of the searched folders
    {0xA0000021u, 438},   // cannot be opened
    {0xA0000022u, 804},   // bytes do not convert to UTF-16
    {0xA0000023u, 805},   // a replaced text does not convert back
    {0xA0000024u, 806},   // cannot be mapped
    {0xA0000025u, 807},   // too large to replace in
    {0xA0000026u, 808},   // the backup copy failed
    {0xA0000030u, 876},   // too many files
};

constexpr size_t StringCapacity = 512;

void AppendHex(std::u16string& out, uint32_t value)
{
    static constexpr char16_t Digits[] = u"0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4)
        out += Digits[(value >> shift) & 0xF];
}

} // namespace

uint32_t GrepStatusStringId(ov::HRESULT status)
{
    const auto* end = std::end(StatusStrings);
    const auto* it = std::lower_bound(std::begin(StatusStrings), end, uint32_t(status),
                                      [](const CStatusString& s, uint32_t v) { return s.status < v; });
    return it != end && it->status == uint32_t(status) ? it->id : 0;
}

void GrepAppendStatusText(std::u16string& out, ov::HRESULT status, const char16_t* extra)
{
    if (const uint32_t id = GrepStatusStringId(status)) {
        char16_t buffer[StringCapacity];
        LoadDocString(id, buffer, int(StringCapacity));
        std::u16string text(buffer);
        if (!text.empty()) {
            if (const size_t at = text.find(u"%s"); at != std::u16string::npos)
                text.replace(at, 2, extra ? extra : u"");
            out += text;
            return;
        }
    }
    if (extra && *extra) {
        out += extra;
        return;
    }
    out += u"error 0x";
    AppendHex(out, uint32_t(status));
}

std::u16string GrepFailureText(const char16_t* path, ov::HRESULT status, uint32_t secondStatus,
                               const char16_t* extra)
{
    // The path as text: each byte that is not UTF-8 as U+FFFD.
    std::u16string text = path ? ov::posix::detail::PathAsText(path) : std::u16string();
    text += u": *** ";
    GrepAppendStatusText(text, status, extra);
    text += u" ***";
    if (secondStatus != 0) {
        text += u" / ";
        GrepAppendStatusText(text, ov::HRESULT(secondStatus), nullptr);
    }
    return text;
}

void GrepAddFailureLine(CGrepResultLineArray& array, const std::u16string& text)
{
    if (text.empty())
        return;
    array.Add(nullptr, text.data(), uint32_t(text.size()), 0, 0, true);
}

std::u16string GrepSystemErrorWords(ov::HRESULT status)
{
    const std::string words = ov::SystemErrorText(ov::ErrnoFromStatus(status));
    return std::u16string(words.begin(), words.end());  // the C library's texts are ASCII
}

ov::HRESULT CDocCore::GrepOpenFailed(CGrepData& run, const char16_t* path, uint8_t toArray, ov::HRESULT status,
                                     uint32_t secondStatus, CGrepResultLineArray& array, const char16_t* extra)
{
    const std::u16string text = GrepFailureText(path, status, secondStatus, extra);
    if (toArray) {
        GrepAddFailureLine(array, text);
        return ov::S_OK;
    }
    if (text.size() > size_t(INT32_MAX))
        ov::RaiseBadSize();
    // A line the output document cannot take is reported: the run's list of failures
    // would otherwise end incomplete while the run reports success.
    const int64_t at = GetLineCount();
    auto* record = reinterpret_cast<CStrLine*>(m_aLines.AppendRecord());
    if (!record)
        return ov::E_OUTOFMEMORY;
    uint64_t counter = uint64_t(run.m_nOutLine);
    ov::HRESULT stored = ov::E_OUTOFMEMORY;
    if (!(run.m_pfnOutputRefuses && run.m_pfnOutputRefuses(counter)))
        stored = record->StoreText(this, text.data(), int32_t(text.size()), &counter, m_byDefReturnType);
    if (ov::Failed(stored)) {
        m_aLines.DeleteRange(at, at + 1);
        return ov::E_OUTOFMEMORY;
    }
    run.m_nOutLine = int64_t(counter);
    return ov::S_OK;
}
