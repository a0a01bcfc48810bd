/*
 * Answers the port queries from the kernel and lists descriptors from /proc/self/fd, so Linux is
 * needed. The remaining functions act on a descriptor found that way and end its connection
 * without closing it, since the descriptor belongs to the server.
 */
#include "support/LoopbackSockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

namespace aw::test::LoopbackSockets {

namespace {

// The port of an IPv4 address that getsockname/getpeername gives, or -1.
template <class Query>
int PortOf(int socket, Query query) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // Descriptors that are no sockets fail here, as does getpeername on a listening socket, so
    // callers may pass any candidate.
    if (query(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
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
    std::vector<int> descriptors;
    // The listing's own descriptor is among the results although it is closed on return; it is no
    // socket.
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc/self/fd"), &::closedir);
    if (!folder) {
        return descriptors;
    }
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        int descriptor = -1;
        // The entries "." and ".." do not parse as numbers and are skipped.
        if (std::from_chars(name.data(), name.data() + name.size(), descriptor).ec == std::errc()) {
            descriptors.push_back(descriptor);
        }
    }
    return descriptors;
}

void Reset(int socket) {
    using namespace std::chrono_literals;
    const auto give_up = std::chrono::steady_clock::now() + 2s;
    int unacknowledged = 0;
    // SIOCOUTQ counts the bytes in the send queue that the peer has not acknowledged; the reset
    // would discard those. A failing query ends the wait at once.
    while (::ioctl(socket, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(1ms);
    }
    // Disconnecting an established TCP socket sends RST and keeps the
    // descriptor open.
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    ::connect(socket, &unspecified, sizeof unspecified);
}

void EndBoth(int socket) {
    ::shutdown(socket, SHUT_RDWR);
}

// MSG_NOSIGNAL makes a send to a closed connection fail with an error, where SIGPIPE would by
// default end the test process.
void SendAndEnd(int socket, std::string_view bytes) {
    ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(socket, SHUT_WR);
}

}  // namespace aw::test::LoopbackSockets
