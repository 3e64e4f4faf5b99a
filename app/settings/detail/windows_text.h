#pragma once
// Helpers the readers of the Windows edition's settings share: names compared with A to Z
// folded, and files read with a bound before anything is allocated.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace ov::app::windows {

/// c with A to Z folded to a to z.
char16_t FoldAscii(char16_t c);
/// A to Z folded first, then the units themselves (a strict order).
bool LessNoCase(std::u16string_view a, std::u16string_view b);
/// Whether a and b are equal with A to Z folded.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
/// Whether name equals one of names with A to Z folded.
bool IsOneOfNoCase(std::u16string_view name, std::initializer_list<std::u16string_view> names);

/// A file's bytes, or why they were not read (none for a file that is not there).
struct CFileRead {
    std::optional<std::string> bytes;
    std::optional<std::string> failure;
};
/// The bytes of the regular file at path when it is smaller than limit; never waits on a
/// special file.
CFileRead ReadBoundedFile(const std::string& path, uint64_t limit);
/// The text of a settings file's bytes: UTF-16 after its byte-order mark, strictly valid
/// UTF-8, else Windows-1252; none for empty bytes or bytes that do not decode.
std::optional<std::u16string> TextOfBytes(std::string_view bytes);

}  // namespace ov::app::windows
