// The peer credentials of a local connection.
#include "platform/peer_credentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace zovo {

bool peerIsCurrentUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == getuid();
}

}  // namespace zovo
