#pragma once
// Declaration of the SHA-256 kernel that uses the SHA extensions; the table stores it only
// after a CPU check. It gives exactly the scalar kernel's digest.

namespace ov::shani {

void sha256_DontCareByteOrder(const unsigned char* data, unsigned len, unsigned char* digest);

} // namespace ov::shani
