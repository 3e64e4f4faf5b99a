#pragma once
// Whether a message is said in words, and whether it holds a bare code, for the cases that
// check that a refusal or an error reaches the user as words and never as a bare code.

#include <cstddef>
#include <cstdint>
#include <string_view>

/// Whether text holds a word of three letters or more that is no run of hexadecimal digits
/// ("line", "Invalid"; not "dead", "beef" nor the letters of "0x80070057").
inline bool SaidInWords(std::string_view text)
{
    size_t run = 0;
    bool other = false;
    const auto ends = [&] {
        const bool word = run >= 3 && other;
        run = 0;
        other = false;
        return word;
    };
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            ++run;
            other = other || !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
        } else if (ends()) {
            return true;
        }
    }
    return ends();
}

/// Whether text holds a bare code: "0x" and a hexadecimal digit where a number begins (at the
/// text's start or after a character that is no letter, digit or part of a name: a space, a
/// bracket, a colon). The letters "0x" inside a word or a path ("/tmp/ov-gtk-Jg0xEh", a
/// folder a test made) are none.
inline bool HoldsBareCode(std::string_view text)
{
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    const auto inName = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
               c == '.' || c == '/' || uint8_t(c) >= 0x80;
    };
    for (size_t at = text.find("0x"); at != std::string_view::npos; at = text.find("0x", at + 1))
        if ((at == 0 || !inName(text[at - 1])) && at + 2 < text.size() && hex(text[at + 2]))
            return true;
    return false;
}
