// Reliable UDP: datagrams of chosen sockets carry a checksum, a type and a
// sequence number; data packets are resent until acknowledged and
// delivered once. Both ends must use it.
#pragma once

#include <cstdint>

// Payload bytes sent, or a negative result.
int64_t RelUdp_Send(int32_t slot, const char* host, int32_t port, const uint8_t* data, int64_t size);
// The payload inside the datagram, or null when nothing is to be delivered.
const uint8_t* RelUdp_Receive(int32_t slot, const uint8_t* datagram, int64_t length, const char* sender,
                              int32_t port);
// The per-frame timers: acknowledgement flushes and one resend.
void RelUdp_Process();
// Forgets every peer and pending packet (shutdown).
void RelUdp_Reset();
