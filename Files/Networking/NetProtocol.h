// What travels on the wire, written once: the packet header, the connect
// handshake, the limits a peer cannot push past, and the event kinds.
// The test peers read the same values.
#pragma once

#include <cstdint>

// Every non-raw message starts with three little-endian words: the magic,
// the header size and the payload length.
constexpr uint32_t kNetPacketMagic = 0xDEADC0DE;
constexpr uint32_t kNetHeaderSize = 12;

// The handshake between a client and a non-raw server: the server greets,
// the client answers with its login, the server confirms.
constexpr char kNetGreeting[] = "Quib Net Greeting";  // 17 characters and the NUL
constexpr int32_t kNetGreetingSize = sizeof kNetGreeting;
constexpr uint32_t kNetLoginWord1 = 0x4E425551, kNetLoginWord2 = 0x4E49474C;  // "QUBN", "LGIN"
constexpr uint32_t kNetLoginSize = 16;
constexpr uint32_t kNetConfirmWord1 = 0x4B4F5551, kNetConfirmWord2 = 0x59454B4F;  // "QUOK", "OKEY"
constexpr uint32_t kNetConfirmSize = 12;
// Sent to a client the server has no room for.
constexpr char kNetRefusal[] = "CL:BYE";
constexpr int32_t kNetRefusalSize = sizeof kNetRefusal - 1;

// No peer makes the runner hold more than this for one packet or one
// frame's raw chunk: a claim above it disconnects the peer.
constexpr int64_t kNetMaxPacketSize = 16 * 1024 * 1024;

// Datagrams one socket reads in one poll.
constexpr int32_t kNetMaxDatagramsPerPoll = 4096;

// What one connection's turn takes in one poll: whole packets handed to
// the game, and bytes read. A peer that sends faster waits in its own
// socket for later turns; the frame goes on.
constexpr int32_t kNetMaxPacketsPerPoll = 256;
constexpr int64_t kNetMaxBytesPerPoll = 4 * 1024 * 1024;

// What one frame's poll takes across every connection together, whichever
// comes first: bytes read, and microseconds spent reading and running the
// events of what was read. The connections take their turns in rotation,
// so that none starves when the budget does not reach them all.
constexpr int64_t kNetMaxBytesPerFrame = 8 * 1024 * 1024;
constexpr int64_t kNetMaxReceiveMicrosPerFrame = 4000;
// One read takes at most this much, so that the time budget is looked at
// often: copying megabytes out of the system can itself take milliseconds.
constexpr int64_t kNetMaxBytesPerRead = 256 * 1024;

// Receive buffers grown past their first size (for packets longer than
// it) across every connection together: a connection whose packet would
// take the total past this is dropped.
constexpr int64_t kNetMaxHeldReceiveBytes = 128 * 1024 * 1024;

// Connections waiting to be accepted. A few more than a handful, so that a
// burst of connects is taken over a few frames instead of stalling the
// clients behind it for seconds of SYN retries.
constexpr int32_t kNetListenBacklog = 128;
// Connections one server takes in one step.
constexpr int32_t kNetMaxAcceptsPerStep = 64;

constexpr int32_t kNetDefaultConnectTimeoutMs = 50000;

constexpr int32_t kNetSlotCount = 1024;
constexpr int32_t kNetMaxClients = 1014;
constexpr int32_t kNetSocketReceiveSize = 65536;
constexpr int32_t kNetClientReceiveSize = 4096;

// The "type" key of a network event.
constexpr int32_t NET_EVENT_CONNECT = 1;
constexpr int32_t NET_EVENT_DISCONNECT = 2;
constexpr int32_t NET_EVENT_DATA = 3;
constexpr int32_t NET_EVENT_CONNECT_RESULT = 4;
// The "other" event subtype that carries them.
constexpr int32_t NET_EVENT_SUBTYPE = 68;
