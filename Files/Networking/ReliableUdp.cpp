// Every reliable datagram starts with a 12-byte header: the CRC-32 of the
// rest, the packet type and a sequence number. Data packets stay pending
// until their sequence number comes back in an acknowledgement packet from
// the same address, port and socket; receivers remember the numbers they
// saw, deliver each once and acknowledge them in batches. Acknowledgements
// are neither acknowledged nor resent: a lost one makes the data packet come
// again, and a repeat is acknowledged again. Peers and pending packets are
// capped and expire, so no sender can grow them without end.
#include "Files/Networking/ReliableUdp.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Networking/Networking.h"
#include "Files/Networking/NetworkSlots.h"
#include "Files/Networking/qbSocket.h"
#include "Platform/CRC32.h"

namespace {

constexpr uint32_t kTypePlain = 0, kTypeData = 1, kTypeAck = 2;
constexpr int64_t kHeaderSize = 12;
constexpr double kResendSeconds = 3.0;
constexpr double kAckSendSeconds = 1.0;
constexpr int32_t kRingSize = 255;
// Limits on what traffic can make this layer hold.
constexpr size_t kMaxPeers = 256;
constexpr size_t kMaxPending = 1024;
constexpr int32_t kMaxSends = 10;                    // then the packet is given up
constexpr int64_t kPeerIdleMicroseconds = 60000000;  // a silent peer is forgotten

struct Peer {
    std::string address;
    int32_t port;
    int32_t slot;
    uint32_t ring[kRingSize] = {};
    int32_t read = 0, write = 0;  // the numbers from read to write await their acknowledgement
    int64_t lastFlush;
    int64_t lastHeard;
};

struct Pending {
    uint32_t sequence;
    std::vector<uint8_t> datagram;
    std::string host;     // as the game gave it, to send again
    std::string address;  // dotted, to match the acknowledgement's sender
    int32_t port;
    int32_t slot;
    int64_t lastSent;
    int32_t sends;
};

uint32_t s_Sequence = 1;
std::list<Peer> s_Peers;
std::list<Pending> s_Pending;  // oldest sending first

uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutWord(uint8_t* p, uint32_t v) {
    for (int b = 0; b < 4; ++b) p[b] = uint8_t(v >> (8 * b));
}

std::vector<uint8_t> Datagram(uint32_t type, uint32_t sequence, const uint8_t* body, int64_t size) {
    std::vector<uint8_t> d(size_t(kHeaderSize + size));
    PutWord(d.data() + 4, type);
    PutWord(d.data() + 8, sequence);
    if (size > 0) std::memcpy(d.data() + kHeaderSize, body, size_t(size));
    PutWord(d.data(), CRC32_OfData(d.data() + 4, d.size() - 4));
    return d;
}

int64_t SendRaw(int32_t slot, const std::string& host, int32_t port, const std::vector<uint8_t>& d) {
    qbSocket* s = Network_SlotSocket(slot);
    if (s == nullptr) return -1;
    return s->SendTo(host.c_str(), port, d.data(), int64_t(d.size()), false);
}

double Seconds(int64_t microseconds) { return double(microseconds) / 1000000.0; }

Peer* FindPeer(const char* address, int32_t port, int32_t slot) {
    for (Peer& p : s_Peers)
        if (p.port == port && p.slot == slot && p.address == address) return &p;
    return nullptr;
}

void FlushAcks(Peer& peer) {
    int32_t count = peer.write - peer.read;
    if (count < 0) count += kRingSize;
    if (count == 0) return;
    std::vector<uint8_t> numbers(size_t(count) * 4);
    for (int32_t k = 0; k < count; ++k) PutWord(numbers.data() + 4 * k, peer.ring[(peer.read + k) % kRingSize]);
    SendRaw(peer.slot, peer.address, peer.port, Datagram(kTypeAck, s_Sequence++, numbers.data(), count * 4));
    peer.read = peer.write;
    peer.lastFlush = Network_Now();
}

void Remember(Peer& peer, uint32_t sequence) {
    peer.ring[peer.write] = sequence;
    peer.write = (peer.write + 1) % kRingSize;
    // A full ring is acknowledged now rather than overwritten unacknowledged.
    if ((peer.write + 1) % kRingSize == peer.read) FlushAcks(peer);
}

// False for a number already seen from this peer (acknowledged again).
bool CheckDuplicate(int32_t slot, const char* sender, int32_t port, uint32_t sequence) {
    Peer* peer = FindPeer(sender, port, slot);
    const int64_t now = Network_Now();
    if (peer) {
        peer->lastHeard = now;
        for (uint32_t seen : peer->ring) {
            if (seen == sequence && sequence != 0) {
                g_OutputConsole.Output("Already received packet %d from %s:%d\n", int(sequence), sender, port);
                Remember(*peer, sequence);
                return false;
            }
        }
    } else {
        if (s_Peers.size() >= kMaxPeers) {
            auto quietest = s_Peers.begin();
            for (auto it = s_Peers.begin(); it != s_Peers.end(); ++it)
                if (it->lastHeard < quietest->lastHeard) quietest = it;
            s_Peers.erase(quietest);
        }
        s_Peers.push_back(Peer{sender, port, slot, {}, 0, 0, now, now});
        peer = &s_Peers.back();
    }
    Remember(*peer, sequence);
    return true;
}

void Acknowledge(uint32_t sequence, const char* sender, int32_t port, int32_t slot) {
    for (auto it = s_Pending.begin(); it != s_Pending.end(); ++it) {
        if (it->sequence == sequence && it->port == port && it->slot == slot && it->address == sender) {
            s_Pending.erase(it);
            return;
        }
    }
}

}  // namespace

int64_t RelUdp_Send(int32_t slot, const char* host, int32_t port, const uint8_t* data, int64_t size) {
    const uint32_t sequence = s_Sequence++;
    std::vector<uint8_t> d = Datagram(kTypeData, sequence, data, size);
    const int64_t sent = SendRaw(slot, host ? host : "", port, d);
    char address[16] = {};
    if (host && Net_Resolve(host, address)) {
        if (s_Pending.size() >= kMaxPending) {
            g_OutputConsole.Output("RELY: too many packets awaiting acknowledgement, dropping packet %d\n",
                                   int(s_Pending.front().sequence));
            s_Pending.pop_front();
        }
        s_Pending.push_back(Pending{sequence, std::move(d), host, address, port, slot, Network_Now(), 1});
    }
    if (sent > kHeaderSize) return sent - kHeaderSize;
    return sent < 0 ? sent : -4;
}

const uint8_t* RelUdp_Receive(int32_t slot, const uint8_t* datagram, int64_t length, const char* sender,
                              int32_t port) {
    if (length < kHeaderSize) {
        g_OutputConsole.Output("RELY: short packet from %s:%d (%lld bytes), discarding!\n", sender, port,
                               static_cast<long long>(length));
        return nullptr;
    }
    if (CRC32_OfData(datagram + 4, size_t(length - 4)) != Word(datagram)) {
        g_OutputConsole.Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", sender, port);
        return nullptr;
    }
    const uint32_t type = Word(datagram + 4) & 0xFF;
    const uint32_t sequence = Word(datagram + 8);
    switch (type) {
    case kTypePlain:
        return datagram + 8;
    case kTypeData:
        return CheckDuplicate(slot, sender, port, sequence) ? datagram + kHeaderSize : nullptr;
    case kTypeAck:
        for (int64_t at = kHeaderSize; at + 4 <= length; at += 4) Acknowledge(Word(datagram + at), sender, port, slot);
        return nullptr;
    default:
        g_OutputConsole.Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", sender, port);
        return nullptr;
    }
}

void RelUdp_Process() {
    const int64_t now = Network_Now();
    for (auto it = s_Peers.begin(); it != s_Peers.end();) {
        if (Seconds(now - it->lastFlush) > kAckSendSeconds) FlushAcks(*it);
        if (now - it->lastHeard > kPeerIdleMicroseconds && it->read == it->write) it = s_Peers.erase(it);
        else ++it;
    }
    if (s_Pending.empty() || Seconds(now - s_Pending.front().lastSent) <= kResendSeconds) return;
    Pending p = std::move(s_Pending.front());
    s_Pending.pop_front();
    if (p.sends >= kMaxSends) {
        g_OutputConsole.Output("RELY: no acknowledgement for packet %d to %s:%d, giving up\n", int(p.sequence),
                               p.address.c_str(), p.port);
        return;
    }
    SendRaw(p.slot, p.host, p.port, p.datagram);
    p.lastSent = now;
    ++p.sends;
    s_Pending.push_back(std::move(p));
}

void RelUdp_Reset() {
    s_Peers.clear();
    s_Pending.clear();
}
