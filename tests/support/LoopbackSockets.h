#pragma once

#include <string_view>
#include <vector>

// Reaching the sockets of an in-process server that does not hand them out:
// its connections are found among this process's open descriptors by their
// ports. For tests only.
namespace aw::test::LoopbackSockets {

// The local port of an IPv4 socket, or -1 (no such socket).
int LocalPort(int socket);

// The peer's port of a connected IPv4 socket, or -1.
int PeerPort(int socket);

// Every open descriptor of this process, which its sockets are among (on
// Windows every handle value that a socket may have).
std::vector<int> Candidates();

// The descriptor of the server-side connection socket whose local port is
// `server_port` and whose peer's port is `remote_port`, or -1.
int Find(int server_port, int remote_port);

// The descriptors of every connected server-side socket whose local port is
// `server_port` (the listening socket is not among them).
std::vector<int> Connections(int server_port);

// Resets the connection at once: the peer gets RST after whatever it has
// already received. Waits (at most two seconds) until the peer has
// acknowledged everything sent, so that the bytes before the reset arrive.
// The descriptor stays open for its owner to close.
void Reset(int socket);

// Ends both directions of the connection, so that a worker waiting on an idle
// keep-alive connection lets it go.
void EndBoth(int socket);

// Sends `bytes` (as far as the connection takes them) and then ends the
// sending direction.
void SendAndEnd(int socket, std::string_view bytes);

}  // namespace aw::test::LoopbackSockets
