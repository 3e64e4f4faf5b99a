#pragma once
// Settings waiting for the next open of a file path: the code page chosen on the command
// line or in an open panel, and the bytes-per-line choice of the Advanced Open.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// Remembers codePage for each path (`setCodePage:forURLs:`); empty paths are skipped.
void OVSetCodePageForPaths(uint32_t codePage, const std::vector<std::string>& paths);
/// The code page remembered for path, forgotten once taken (`takeCodePageForURL:`).
std::optional<uint32_t> OVTakeCodePageForPath(const std::string& path);
/// Whether a bytes-per-line setting waits for path: never until the Advanced Open exists.
bool OVHasBytesPerLineForPath(const std::string& path);
