#pragma once
// Helpers of the replacement tests: documents on every line storage made from a text,
// the text of a document with its line ends, positions and their offsets in that text,
// and a plain reference that applies a record list to a string.

#include "core/document/replace/replace_records.h"
#include "tests/support/document/edit_driver.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

/// Line storages; SmallMemory keeps lines in memory in the small (24-byte) records.
enum class EStorage { Memory, TempFile, Utf16File, Utf8File, SmallMemory };

/// A document with its source file (for the storages read in place).
struct CReplaceDoc {
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
};

/// Fills the document from a text (CR LF, CR and LF end lines) on the given storage; false
/// when the storage could not be set up.
bool OpenText(CReplaceDoc& d, const std::u16string& flat, EStorage storage);
/// The document's text with every line end but the last line's.
std::u16string DocText(CDocCore& doc);
/// Every position of the document in order with its offset in DocText; positions between
/// CR and LF only with mid.
struct CPositions {
    std::vector<CPointU> pos;
    std::vector<int64_t> off;
    std::vector<bool> mid;
};
CPositions AllPositions(CDocCore& doc, bool mid);
/// Offset of a position in DocText.
int64_t OffsetOf(CDocCore& doc, CPointU pos);
/// The reference: the records applied to text from the last to the first (offsets from
/// the document before the call); breaks of a text become breakKind unless it is empty.
std::u16string ApplyToText(CDocCore& doc, std::u16string text, const std::vector<CReplaceInfo>& infos,
                           const std::u16string& breakKind);
/// Printable form: ASCII kept, other units as \uXXXX.
std::string Printable(const std::u16string& s);
std::string Describe(const std::vector<CReplaceInfo>& infos);
/// Every line record holds at most most units and every cell end lies within its line.
bool LinesWithin(CDocCore& doc, int64_t most);
