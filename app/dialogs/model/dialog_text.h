#pragma once
// Texts of the dialog resources as shown on screen, and the encoding of list files (the text
// files into and out of which dialogs export and import their lists).

#include <optional>
#include <string>
#include <string_view>

/// The display form of a template text (a caption, a control text, a menu title): every
/// access key in parentheses ("(&X)") goes with the white space and line breaks directly before
/// it, a doubled "&&" becomes one "&", every other "&" goes, and then the link tags
/// "<a ...>" and "</a ...>" (lower-case a, any attributes) are removed. One left-to-right scan
/// for the access keys, one for the tags (only when a "<" is left); UTF-8 in and out.
std::string OVDialogText(std::string_view text);

/// The bytes of a list file: the byte-order mark FF FE and the text in UTF-16 little-endian, no
/// terminator. A lone surrogate is written as U+FFFD; the rest of the text is kept.
std::string OVListFileData(std::u16string_view text);

/// The text of a list file's bytes: UTF-16 little-endian after FF FE, big-endian after FE FF,
/// else UTF-8 (a leading EF BB BF dropped). Nothing when the bytes do not decode (an odd byte
/// count after a UTF-16 mark, invalid UTF-8): the caller says "The file cannot be read as a
/// list." and replaces nothing. UTF-16 units are taken as they are.
std::optional<std::u16string> OVListFileText(std::string_view bytes);
