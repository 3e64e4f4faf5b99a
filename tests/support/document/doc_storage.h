#pragma once
// Fills a document with a text in one of the line storages an opened document can have:
// lines held in memory, lines moved to the temporary line file, lines read in place from
// a UTF-16 LE or a UTF-8 file.

#include "tests/support/document/test_doc.h"

#include <memory>
#include <string>

enum class EDocStorage { Memory, TempFile, Utf16File, Utf8File };
inline constexpr EDocStorage AllDocStorages[] = {EDocStorage::Memory, EDocStorage::TempFile, EDocStorage::Utf16File,
                                                EDocStorage::Utf8File};
/// "memory", "temp file", "UTF-16 LE file", "UTF-8 file".
const char* DocStorageName(EDocStorage storage);
/// The same names as identifiers for parameterised cases ("memory", "temp_file", ...).
std::string DocStorageId(EDocStorage storage);

/// Fills an empty document with the text (lines split at CR LF, CR and LF) stored as asked,
/// unmodified and with its view lines set. A CBasicDoc gets the host's NewDocument first
/// and counts as titled. The file of a file storage goes into file (kept while the
/// document reads it). False when the storage could not be set up.
bool FillDocument(CDocCore& doc, EDocStorage storage, const std::u16string& text,
                  std::unique_ptr<CTempTestFile>& file);
/// The same with the lines read in place from a file of code page 1252 whose bytes are the
/// text's units (each taken modulo 256: the text holds only units 1252 keeps as they are).
bool FillCp1252Document(CDocCore& doc, const std::u16string& text, std::unique_ptr<CTempTestFile>& file);

/// The text as UTF-8 (a lone surrogate as U+FFFD, as the editor writes it) and as UTF-16
/// LE bytes.
std::string ToUtf8Bytes(const std::u16string& text);
std::string ToUtf16LeBytes(const std::u16string& text);
