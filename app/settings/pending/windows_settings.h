#pragma once
// A neutral stand-in for the reader of the Windows edition's settings (a .reg export or the
// INI files with their AppData folder) and for its plan and apply: neither is built yet. The
// Import and Export wizard calls it on its file page, which shows the refusal in words.

#include <memory>
#include <string>

/// The settings read from the Windows edition's files: whether any differs from this
/// program's (`hasChanges`), and taking them (`apply`).
class IOVWindowsSettings {
public:
    virtual ~IOVWindowsSettings() = default;
    virtual bool HasChanges() const = 0;
    virtual void Apply() = 0;
};

/// `settingsWithURL:error:` of the file or folder at path: null here, with error saying that
/// the import is not built yet.
std::unique_ptr<IOVWindowsSettings> OVWindowsSettingsWithPath(const std::string& path, std::string& error);
