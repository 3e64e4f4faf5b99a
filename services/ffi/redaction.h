#pragma once
// What the diagnostic prints of bridge records show in place of a secret, the header names
// whose values are safe to show, and the quoted form of texts in those prints.

#include "services/ffi/error.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace api {

/// Printed in place of a secret field (keys, passwords, tokens, codes, header values).
inline constexpr std::string_view RedactedText = "<redacted>";

/// True for the few header names whose values carry no credential (accept, accept-encoding,
/// accept-language, cache-control, content-length, content-type, mcp-protocol-version,
/// user-agent), ASCII case ignored. Every other header's value is printed as RedactedText.
bool IsHarmlessHeaderName(std::string_view name) noexcept;

/// Secrets shorter than this are not searched for in texts: they would match ordinary words.
inline constexpr size_t MinRedactedSecretBytes = 8;

/// `text` with every occurrence of `secret` replaced by RedactedText, for texts built from a
/// server's answer that may echo a credential. A secret under MinRedactedSecretBytes is left.
std::string RedactSecret(std::string text, std::string_view secret);
/// The error with RedactSecret applied to the text of every link; kinds are kept.
Error RedactSecret(const Error& error, std::string_view secret);

/// The text in double quotes, '"' and '\' escaped with '\', control bytes as \xNN.
void PrintQuoted(std::ostream& os, std::string_view text);

} // namespace api
