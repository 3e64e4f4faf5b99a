#pragma once
// OVFolderAccess: the one place that decides whether a folder the user did not open in this
// run may be read. Without a sandbox every folder is granted at once; a document portal
// would answer here later.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class OVFolderAccess {
public:
    /// The largest file ContentsOfFile reads, in bytes.
    static constexpr std::size_t MaxFileBytes = 16'777'216;

    /// Whether path lies under a granted folder whose access is running: always.
    static bool IsKept(std::string_view path);
    /// Whether the folder may be read: always.
    static bool IsGranted(std::string_view path);
    /// Asks the user to grant folder; completion gets whether it is granted (at once: true).
    static void RequestFolder(std::string_view folder, std::string_view reason,
                              const std::function<void(bool)>& completion);
    /// Stores a grant for a folder the user chose: nothing to store here.
    static void GrantUrl(std::string_view path);
    /// The bytes of the file at path (a path or a file: URL) when it is a regular file of at
    /// most MaxFileBytes that can be read; nothing for other URLs, folders, larger files
    /// and read errors.
    static std::optional<std::string> ContentsOfFile(std::string_view path);
    /// The bytes of the regular file at the local path when it holds at most maxBytes and can
    /// be read to its end (one that grows past the bound while read is refused too); without
    /// followLink a link at the path's last part is refused. Never blocks on a special file.
    static std::optional<std::string> ContentsOfLocalFile(const char* path, std::size_t maxBytes, bool followLink);

    /// Why ReadLocalFile read nothing.
    enum class EReadFailure { None, CannotOpen, NotRegular, TooLarge, CannotRead, OutOfMemory };
    struct CLocalRead {
        std::optional<std::string> bytes;
        EReadFailure failure = EReadFailure::None;
        int errorNumber = 0;  // for CannotOpen and CannotRead
    };
    /// ContentsOfLocalFile with the reason of a refusal. The size bound is checked before
    /// anything is allocated for the bytes; memory that runs out is a failure, not an exception.
    static CLocalRead ReadLocalFile(const char* path, std::size_t maxBytes, bool followLink);
    /// path with a leading "~" or "~/" in place of the home folder (HOME, else the user
    /// database's); other paths, "~name" among them, unchanged.
    static std::string WithHomeExpanded(const std::string& path);

    /// Sets the test grant: everything under path counts as kept, and IsGranted stops
    /// asking the file system (an empty path clears it).
    static void GrantForTests(std::string_view path);
    /// The test grant, empty when none is set.
    static const std::string& TestGrant();

    /// path in the form used for grant comparisons: "." and ".." resolved, ending with "/".
    static std::string PathForm(std::string_view path);
    /// Whether path lies under folder (/a/b/c.txt under /a/b; /a/bc not).
    static bool LiesUnder(std::string_view path, std::string_view folder);
};
