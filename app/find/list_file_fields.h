// The fields of the tab-separated list files (the batch list and the filter conditions): the
// sequences that stand for a raw TAB, CR or LF, the field reader, and the one file reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// Whether c is a TAB, CR or LF, which a field cannot hold raw.
bool OVListNeedsEscape(char16_t c);
/// Whether s holds a raw TAB, CR or LF.
bool OVListHasRaw(std::u16string_view s);

/// Whether the expression s turns the extended mode on in a group ("(?x)", "(?ix:") or holds
/// a quoted run ("\Q"): in both a raw TAB or break means something other than its sequence.
bool OVListHasExtendedOrQuoted(std::u16string_view s);

/// What a string is read as, which decides how a CR is written so that it reads back as CR.
enum class EListStringKind {
    RegexFind,     ///< an expression: "\r"
    RegexReplace,  ///< an expression's replacement: "\x{0D}" (its "\r" drops the CR)
    Escapes,       ///< an escape-sequence string: "\u000d" (its "\r" drops the CR)
};

/// s (an expression, replacement or escape-sequence string) with its TAB, CR and LF as
/// sequences. A raw one behind an odd run of backslashes was already escaped by the last of
/// them, which now begins the sequence.
std::u16string OVListEscapeInSequences(std::u16string_view s, EListStringKind kind);
/// A plain string as the escape-sequence string that finds the same text: backslashes doubled,
/// TAB, CR and LF as sequences, everything else as it is.
std::u16string OVListEscapePlain(std::u16string_view s);

/// Reads one field at p: up to a TAB (consumed), CR or LF (not consumed) or the end.
std::u16string_view OVListField(std::u16string_view text, size_t& p);

/// The largest list or linked file read, in bytes.
constexpr std::size_t OVListFileMaxBytes = 64u << 20;

/// The bytes of the file at path, for a list or a linked file: through the folder access when
/// its folder is granted, else read directly after checking that it is a regular file of at
/// most OVListFileMaxBytes. None, with *error (the path as given) in words, when it cannot be.
std::optional<std::string> OVReadListFile(const std::string& path, std::string* error);
