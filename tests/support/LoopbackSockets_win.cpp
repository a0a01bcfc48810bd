#include "support/LoopbackSockets.h"

#include <winsock2.h>

namespace aw::test::LoopbackSockets {

namespace {

// Windows hands out socket handles as small multiples of four; the process's
// sockets are found among them as the POSIX side finds them among its open
// descriptors. Handles that are no sockets fail the queries.
constexpr int kLastHandle = 1 << 16;

template <class Query>
int PortOf(int socket, Query query) {
    sockaddr_in address{};
    int length = sizeof address;
    if (query(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET) {
        return -1;
    }
    return ntohs(address.sin_port);
}

}  // namespace

int LocalPort(int socket) {
    return PortOf(socket, ::getsockname);
}

int PeerPort(int socket) {
    return PortOf(socket, ::getpeername);
}

std::vector<int> Candidates() {
    std::vector<int> handles;
    for (int handle = 4; handle < kLastHandle; handle += 4) {
        handles.push_back(handle);
    }
    return handles;
}

// Windows sends RST only when a socket with a zero linger time is closed, and
// the socket must stay open for its owner: the connection ends in both
// directions instead, after what was sent, which the peer meets as an early
// end of the answer.
void Reset(int socket) {
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

void EndBoth(int socket) {
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

void SendAndEnd(int socket, std::string_view bytes) {
    ::send(static_cast<SOCKET>(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
    ::shutdown(static_cast<SOCKET>(socket), SD_SEND);
}

}  // namespace aw::test::LoopbackSockets
