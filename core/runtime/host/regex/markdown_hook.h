#pragma once
// The host hook that forwards Markdown and HTML conversion to the Markdown engine.

#include <cstdint>
#include <string>

/// Converts between Markdown and HTML (0x20001 Markdown to HTML, 0x20002
/// HTML to Markdown, 0x20003 and 0x20004 further conversions): answers what
/// `MarkdownConvertCore` answers for the same arguments.
uint32_t MarkdownConvertHost(uint32_t mode, const char16_t* text, int64_t length, std::u16string& result);

/// The Markdown engine's conversion. Until the text tools provide it, every
/// mode answers 0x80004001 (not implemented) and leaves `result` unchanged.
uint32_t MarkdownConvertCore(uint32_t mode, const char16_t* text, int64_t length, std::u16string& result);
