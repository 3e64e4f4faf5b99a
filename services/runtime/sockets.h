#pragma once
// Sockets that no child process inherits: every socket the services open or accept is
// close-on-exec from the moment it exists, so a program started meanwhile on another thread
// never holds a port or a connection of this process.

namespace api::http::runtime {

/// socket(2) with SOCK_CLOEXEC and SOCK_NONBLOCK added to `type`; -1 with errno on failure.
int OpenSocket(int domain, int type, int protocol = 0) noexcept;

/// accept4(2) on `listener` with SOCK_CLOEXEC and SOCK_NONBLOCK; -1 with errno on failure.
int AcceptSocket(int listener) noexcept;

/// Sets close-on-exec on `fd`; false when it cannot be set.
bool MarkCloseOnExec(int fd) noexcept;

/// Sets close-on-exec on every descriptor of the process above standard error, for those a
/// library made without it (libcurl's wake-up socket pair, made by curl_multi_init).
void MarkAllCloseOnExec() noexcept;

} // namespace api::http::runtime
