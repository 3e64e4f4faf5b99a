/*
 * Reads a child's standard error until the stream ends or fails, cuts it into lines, repairs their
 * encoding, echoes them and keeps the newest text for a failure message. CaptureTask drives this:
 * the splitter turns raw chunks into decoded lines, and each line goes to Echo and then to the
 * shared CCapturedText. The ended signal is raised after the last append, so a starter that waits
 * for it before calling Copy sees the final text.
 */
#include "services/mcp/stderr.h"

#include "services/runtime/runtime.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdio>

namespace api::mcp::stderr_capture {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is ill-formed
// (then one U+FFFD stands for its maximal valid prefix, at least one byte).
size_t ValidSequence(std::string_view s, size_t& bad)
{
    const auto b0 = (unsigned char)s[0];
    bad = 1;
    if (b0 < 0x80)
        return 1;
    size_t need = 0;
    // The second byte has a narrower range after some lead bytes, which shuts out overlong forms
    // (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        need = 1;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    for (size_t i = 1; i <= need; ++i) {
        if (i >= s.size())
            return 0;
        const auto b = (unsigned char)s[i];
        const unsigned char l = i == 1 ? lo : 0x80;
        const unsigned char h = i == 1 ? hi : 0xBF;
        if (b < l || b > h)
            return 0;
        // For E2 82 41 the loop accepts 82, sets `bad` to 2 and fails on 41, so DecodeLossy writes
        // one U+FFFD, skips two bytes and goes on with 41.
        bad = i + 1;
    }
    return need + 1;
}

std::string DecodeLossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        size_t bad = 1;
        const size_t n = ValidSequence(bytes.substr(i), bad);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += bad;
        }
    }
    return out;
}

void Echo(const std::string& label, const std::string& line)
{
    const std::string text = "[" + label + "] " + line + "\n";
    // One write for the whole line keeps the lines of several capture tasks from mixing.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

asio::awaitable<void> CaptureTask(int fd, std::string label, std::shared_ptr<CCapturedText> text,
                                  std::shared_ptr<CSignal> ended)
{
    asio::posix::stream_descriptor stream(http::runtime::Runtime(), fd);
    CLineSplitter splitter;
    std::vector<std::string> lines;
    char buffer[ReadBytes];
    for (;;) {
        auto [error, n] = co_await stream.async_read_some(asio::buffer(buffer),
                                                          asio::experimental::as_tuple(asio::use_awaitable));
        if (n > 0)
            splitter.Feed(std::string_view(buffer, n), lines);
        // End of stream also arrives as an error, so the unfinished line is flushed here and still
        // handled below before the loop ends.
        if (error)
            splitter.Finish(lines);
        for (const auto& line : lines) {
            Echo(label, line);
            text->Append(line);
        }
        lines.clear();
        if (error)
            break;
    }
    ended->Fire();
}

} // namespace

void FlushPartialLine(std::string& pending, std::vector<std::string>& lines)
{
    lines.push_back(DecodeLossy(pending));
    pending.clear();
}

void CLineSplitter::Feed(std::string_view bytes, std::vector<std::string>& lines)
{
    for (char c : bytes) {
        // The flag outlives the call: a CR ending one read and an LF starting the next still count
        // as one line end, with no extra empty line.
        if (m_bAfterCr) {
            m_bAfterCr = false;
            if (c == '\n')
                continue;
        }
        if (c == '\n')
            FlushPartialLine(m_pending, lines);
        else if (c == '\r') {
            FlushPartialLine(m_pending, lines);
            m_bAfterCr = true;
        } else {
            // Tested before the push, so exactly 8,192 bytes followed by LF make one line with no
            // empty one after it.
            if (m_pending.size() >= MaxLineBytes)
                FlushPartialLine(m_pending, lines);
            m_pending.push_back(c);
        }
    }
}

void CLineSplitter::Finish(std::vector<std::string>& lines)
{
    if (!m_pending.empty())
        FlushPartialLine(m_pending, lines);
}

void CCapturedText::Append(std::string_view line)
{
    std::lock_guard lock(m_mutex);
    if (!m_text.empty())
        m_text.push_back('\n');
    m_text.append(line);
    // Count characters (bytes that do not continue a sequence) and drop the oldest.
    size_t chars = 0;
    for (char c : m_text)
        chars += ((unsigned char)c & 0xC0) != 0x80;
    if (chars <= MaxCapturedChars)
        return;
    // With 4,090 characters held, a 10-character line and its LF make 4,101, so five are dropped;
    // `cut` steps over whole characters and never leaves half of one at the front.
    size_t drop = chars - MaxCapturedChars;
    size_t cut = 0;
    while (drop > 0) {
        ++cut;
        while (cut < m_text.size() && ((unsigned char)m_text[cut] & 0xC0) == 0x80)
            ++cut;
        --drop;
    }
    m_text.erase(0, cut);
}

std::string CCapturedText::Copy() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
}

CCapture StartStderrCapture(int fd, std::string label)
{
    CCapture capture{std::make_shared<CSignal>(), std::make_shared<CCapturedText>()};
    // The task holds its own references, so the starter may drop the capture at any time.
    http::runtime::Spawn(CaptureTask(fd, std::move(label), capture.text, capture.ended));
    return capture;
}

Error StartFailure(std::string_view command, const Error& error, const std::string& captured)
{
    std::string message = "initialize MCP client connection to `" + std::string(command) + "`: " + error.to_string();
    if (!captured.empty())
        message += "\nServer stderr:\n" + captured;
    return Error(std::move(message));
}

} // namespace api::mcp::stderr_capture
