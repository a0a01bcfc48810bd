/*
 * Searches this process's descriptors by port, using the queries that each platform supplies.
 */
#include "support/LoopbackSockets.h"

namespace aw::test::LoopbackSockets {

int Find(int server_port, int remote_port) {
    for (const int socket : Candidates()) {
        // A client in this process has the same two ports swapped, so comparing both picks the
        // server's end.
        if (LocalPort(socket) == server_port && PeerPort(socket) == remote_port) {
            return socket;
        }
    }
    return -1;
}

std::vector<int> Connections(int server_port) {
    std::vector<int> found;
    for (const int socket : Candidates()) {
        if (LocalPort(socket) == server_port && PeerPort(socket) > 0) {
            found.push_back(socket);
        }
    }
    return found;
}

}  // namespace aw::test::LoopbackSockets
