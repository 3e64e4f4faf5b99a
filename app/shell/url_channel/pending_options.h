#pragma once
// Options of "open" requests waiting for their file's open (`takeOptionsForURL:`): kept by
// normalized path for 30 seconds; a taken record with noRecent keeps its path out of the
// recent files for 10 seconds (`isNoRecentURL:`). Main thread; the clock is injectable.

#include "app/shell/url_channel/command_line_options.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

/// How long a stored record waits for its file, and how long a path stays out of the recent
/// files, in seconds.
inline constexpr double OVPendingOptionsSeconds = 30;
inline constexpr double OVNoRecentSeconds = 10;

/// A path standardized ("." and ".." steps removed), its symbolic links resolved (as far as
/// the path exists) and in precomposed Unicode form (NFC). Bytes that are not UTF-8 are kept
/// as they are. A relative path is returned unchanged.
std::string OVNormalizePath(const std::string& path);

/// A path in NFC when it is valid UTF-8, else unchanged.
std::string OVPrecomposedPath(const std::string& path);

class COVPendingOptions {
public:
    /// Monotonic seconds.
    using CClock = std::function<double()>;

    explicit COVPendingOptions(CClock clock);
    /// The process's store (on OVTimeNow).
    static COVPendingOptions& Shared();

    /// Stores options under their normalized path, replacing an earlier record. The record is
    /// shared: whoever applies it clears what ran (find, paste, print, compare, a written
    /// copy), so the file open that follows does not repeat it.
    void Store(std::shared_ptr<OVCommandLineOptions> options);
    /// Takes the record of path (tried in NFC, then normalized); records older than 30
    /// seconds are dropped first. Null when none.
    std::shared_ptr<OVCommandLineOptions> Take(const std::string& path);
    /// Whether a record taken for path in the last 10 seconds asked to keep it out of the
    /// recent files.
    bool IsNoRecent(const std::string& path);
    /// Records waiting now (tests).
    size_t Size() const { return m_pending.size(); }

private:
    struct CEntry {
        std::shared_ptr<OVCommandLineOptions> options;
        double stored = 0;
    };
    CClock m_clock;
    std::map<std::string, CEntry> m_pending;
    std::map<std::string, double> m_noRecent;  // path -> time it joined
};
