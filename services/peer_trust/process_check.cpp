#include "services/peer_trust/process_check.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "services/peer_trust/peer_read.h"

namespace peer_trust {

namespace {

constexpr std::string_view DeletedMark = " (deleted)";

std::string ExeLink(pid_t pid)
{
    return "/proc/" + std::to_string(pid) + "/exe";
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The kernel appends " (deleted)" to the name of a file that lost it; a file
// may also really be called so. It is the real name only when that name still
// leads to the running file.
bool LostItsName(const std::string& exeLink, const std::string& target)
{
    struct stat running{};
    struct stat named{};
    if (::stat(exeLink.c_str(), &running) != 0)
        return true;
    return ::stat(target.c_str(), &named) != 0 || !SameFile(running, named);
}

std::string_view LastComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string JoinNames(std::span<const std::string_view> names)
{
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            joined += ", ";
        joined += names[i];
    }
    return joined;
}

// What the identity road saw, read before the liveness check so that the
// decision rests only on facts about the pinned process.
struct Sighting {
    bool expectedExists = false;
    bool expectedUnknown = false; // it may exist but could not be examined
    bool runningRead = false;
    bool sameFile = false;
};

Sighting LookAtFiles(pid_t pid, const std::string& expectedProgram)
{
    Sighting seen;
    struct stat expected{};
    if (::stat(expectedProgram.c_str(), &expected) != 0) {
        seen.expectedUnknown = errno != ENOENT && errno != ENOTDIR;
        return seen;
    }
    seen.expectedExists = true;
    struct stat running{};
    if (::stat(ExeLink(pid).c_str(), &running) == 0) {
        seen.runningRead = true;
        seen.sameFile = SameFile(running, expected);
    }
    return seen;
}

} // namespace

std::optional<ImagePath> image_path(pid_t pid)
{
    const std::string link = ExeLink(pid);
    char buffer[MaxImagePathBytes + 1];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) > MaxImagePathBytes)
        return std::nullopt;
    ImagePath image{std::string(buffer, static_cast<size_t>(length)), false};
    if (!is_valid_utf8(image.path))
        return std::nullopt;
    if (image.path.ends_with(DeletedMark) && LostItsName(link, image.path)) {
        image.path.resize(image.path.size() - DeletedMark.size());
        image.deleted = true;
    }
    return image;
}

bool name_matches(std::string_view fileName, std::string_view accepted)
{
    if (fileName.size() != accepted.size())
        return false;
    for (size_t i = 0; i < fileName.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(fileName[i]);
        unsigned char b = static_cast<unsigned char>(accepted[i]);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<unsigned char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

VerifyResult verify_process(pid_t pid, int pidfd, std::span<const std::string_view> acceptedNames,
                            const std::string& expectedProgram)
{
    const std::optional<ImagePath> image = image_path(pid);
    const Sighting seen = image ? LookAtFiles(pid, expectedProgram) : Sighting{};
    // A pid is only a name: once its process is reaped the number may belong
    // to another, so everything read above counts only if the pinned process
    // is still there now.
    if (!image || pidfd < 0 || !process_alive(pidfd))
        return {{}, PeerError::unreadable(pid)};
    if (image->deleted)
        return {{}, PeerError::not_accepted(image->path, std::string(ReasonDeletedProgram))};
    if (seen.expectedExists || seen.expectedUnknown) {
        if (seen.expectedExists && !seen.runningRead)
            return {{}, PeerError::unreadable(pid)};
        if (!seen.sameFile)
            return {{}, PeerError::not_accepted(image->path, reason_not_program_at(expectedProgram))};
        return {image->path, std::nullopt};
    }
    const std::string_view fileName = LastComponent(image->path);
    for (const std::string_view accepted : acceptedNames) {
        if (name_matches(fileName, accepted))
            return {image->path, std::nullopt};
    }
    return {{}, PeerError::unexpected_program(image->path, JoinNames(acceptedNames))};
}

std::string program_beside_self(std::string_view name)
{
    char buffer[MaxImagePathBytes + 1];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) > MaxImagePathBytes)
        return {};
    std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    path.resize(slash == std::string::npos ? 0 : slash + 1);
    return path + std::string(name);
}

} // namespace peer_trust
