// Who is at the other end of a local (Unix-domain) connection.
#pragma once

namespace zovo {

/// True when the peer of the connected local socket `fd` runs as this
/// process's user (its credentials as the kernel recorded them at connect).
/// False for any other user, and when they cannot be read (an invalid or
/// non-local descriptor). Any thread.
bool peerIsCurrentUser(int fd);

}  // namespace zovo
