#pragma once
// Whether a message is said in words, for the cases that check that a refusal or an error
// reaches the user as words and never as a bare code.

#include <cstddef>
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
