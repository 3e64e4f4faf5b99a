#pragma once
// CSignalWriter: text output for a signal handler. It formats numbers itself into a stack
// buffer and writes with write(2) only: no allocation, no lock, no stdio.

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace ov::app {

class CSignalWriter {
public:
    explicit CSignalWriter(int fd) : m_fd(fd) {}
    ~CSignalWriter() { Flush(); }
    CSignalWriter(const CSignalWriter&) = delete;
    CSignalWriter& operator=(const CSignalWriter&) = delete;

    void Put(const char* text, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            if (m_used == sizeof m_buffer)
                Flush();
            m_buffer[m_used++] = text[i];
        }
    }
    void Put(const char* text)
    {
        size_t length = 0;
        while (text[length])
            ++length;
        Put(text, length);
    }
    void PutDecimal(int64_t value)
    {
        char digits[24];
        size_t n = 0;
        uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
        do {
            digits[n++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0)
            Put("-", 1);
        while (n)
            Put(&digits[--n], 1);
    }
    /// "0x" and lower-case digits; width 0 means no leading zeros.
    void PutHex(uint64_t value, int width = 0)
    {
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value || n < width);
        Put("0x", 2);
        while (n)
            Put(&digits[--n], 1);
    }
    void Flush()
    {
        size_t done = 0;
        while (done < m_used) {
            const ssize_t n = ::write(m_fd, m_buffer + done, m_used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;  // errors are ignored: a record that cannot be written is not written
            done += size_t(n);
        }
        m_used = 0;
    }

private:
    int m_fd;
    size_t m_used = 0;
    char m_buffer[512];
};

}  // namespace ov::app
