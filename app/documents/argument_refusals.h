#pragma once
// The refusals of a command's texts that the core takes as zero-terminated ones: it reads
// such a text up to its first U+0000, so a text holding one is refused (with its words in
// the status table) before anything is recorded or changed.

#include <cstdint>
#include <string_view>

/// A separator, inserted text, column name or item to ignore holding U+0000.
constexpr int32_t OVStatusNulInArgument = int32_t(0xA00000BBu);
/// An empty separator where the command splits at one.
constexpr int32_t OVStatusNoSeparator = int32_t(0xA00000BCu);
/// A string Extract Frequent is to leave out of its list holding U+0000 (the strings reach
/// the core as one zero-terminated text, so it and every string after it would be lost).
constexpr int32_t OVStatusNulInIgnored = int32_t(0xA00000ACu);

/// OVStatusNulInArgument when text holds U+0000, else 0.
constexpr int32_t OVNulRefusal(std::u16string_view text)
{
    return text.find(u'\0') != std::u16string_view::npos ? OVStatusNulInArgument : 0;
}

/// The refusal of a separator a command splits at: empty or holding U+0000; else 0.
constexpr int32_t OVSplitSeparatorRefusal(std::u16string_view separator)
{
    return separator.empty() ? OVStatusNoSeparator : OVNulRefusal(separator);
}
