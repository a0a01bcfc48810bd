#include "support/LoopbackSockets.h"

// winsock2.h must come before windows.h, which would bring the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <cstdint>

namespace aw::test::LoopbackSockets {

namespace {

// Windows hands out socket handles as small multiples of four, the lowest
// free one first; the process's sockets are found among them as the POSIX
// side finds them among its open descriptors. Handles that are no sockets
// fail the queries.
constexpr int kLastHandle = 1 << 16;

// The table is dense: this many unused handle values in a row end it. Each
// query is a round trip to Wine's server, and asking every value up to
// kLastHandle took most of a second.
constexpr int kUnusedRun = 1024;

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
    int unused = 0;
    for (int handle = 4; handle < kLastHandle && unused < kUnusedRun; handle += 4) {
        DWORD flags = 0;
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)),
                                   &flags) != 0) {
            handles.push_back(handle);
            unused = 0;
        } else {
            ++unused;
        }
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

// Wine does not wake a select() on a socket that this process shut down
// itself: a worker waiting on an idle keep-alive connection went on waiting
// until its timeout (30 s). When the peer is in this process too (a client of
// the test), its end is shut down as well, and the worker meets the end of
// the stream at once.
void EndBoth(int socket) {
    const int local = LocalPort(socket);
    const int peer = PeerPort(socket);
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
    for (const int candidate : Candidates()) {
        if (candidate != socket && LocalPort(candidate) == peer && PeerPort(candidate) == local) {
            ::shutdown(static_cast<SOCKET>(candidate), SD_SEND);
        }
    }
}

void SendAndEnd(int socket, std::string_view bytes) {
    ::send(static_cast<SOCKET>(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
    ::shutdown(static_cast<SOCKET>(socket), SD_SEND);
}

}  // namespace aw::test::LoopbackSockets
