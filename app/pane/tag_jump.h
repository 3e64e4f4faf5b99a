#pragma once
// Tag jump in the editor without the toolkit: the parser a document's line goes through (the
// configured tag expression or the built-in one) and the place a line names for the
// document it is in (a relative name is taken in the document's folder).

#include "core/search/tag_pos.h"

class CDocCore;

#include <cstdint>
#include <string>

namespace ov {

/// Parses line into jump: with builtInOnly false and "host.tagRegexp" on, by the configured
/// tag expression (file, line and column texts; the numbers minus one); otherwise by the
/// built-in parser, without a column and reading the line as a results document's when
/// builtInOnly (the choice a results document makes). True when a file part was found.
/// False with *tooLong set (when given) when the configured expression has no bound on its
/// matches and the line is longer than the regular-expression engine's window: whether it
/// holds a tag is not known (never past the real window: the jump reads at most
/// TagScanUnits + 1 units of a line).
bool OVParseTagJumpLine(const std::u16string& line, bool builtInOnly, CTagJump& jump, bool* tooLong = nullptr);

/// The units of doc's line that a tag parser reads: at most TagScanUnits + 1 from the
/// line's start (never the whole of a line of hundreds of megabytes). False, with the reason
/// in words, when the line's text cannot be read.
bool OVTagScanTextOfLine(CDocCore& doc, int64_t line, std::u16string& text, std::string& reason);

/// name as a path: absolute as it is, otherwise in the folder of the document at
/// documentPath; lexically normal. False for a relative name of an untitled document.
bool OVPathInDocumentFolder(const std::string& name, const std::string& documentPath, std::string& path);

/// A place to open: the file and the 1-based line and column.
struct COVTagPlace {
    std::string path;
    int64_t line = 1;
    int64_t column = 1;
};

/// The place line names, read as a line of a document at documentPath (empty: untitled); a
/// results document (resultsDocument) always takes the built-in parser without a column. A
/// relative name is taken in the document's folder; missing or negative numbers give 1.
/// False, with the reason in words, when the line holds no tag, cannot be read with the
/// configured expression (too long for one without a bound) or names no file this can find.
bool OVTagPlaceOfLine(const std::u16string& line, const std::string& documentPath, bool resultsDocument,
                      COVTagPlace& place, std::string& reason);

}  // namespace ov
