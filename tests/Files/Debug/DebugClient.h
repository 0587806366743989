// The debugger's side of the link, for tests: a blocking TCP client on
// 127.0.0.1 that logs in, builds requests word by word and reads replies
// with its own checked cursor. It reads the wire constants of the runner's
// own headers, so a change there is a change here.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Files/Debug/DebugWire.h"
#include "Files/Networking/NetProtocol.h"

namespace debugclient {

// A request under construction; Bytes() fills in its length.
class Request {
public:
    explicit Request(uint32_t command) {
        U32(kDebugMagic);
        U32(kDebugRequestWord);
        U32(0);
        U32(command);
    }
    Request& U32(uint32_t v) {
        for (int b = 0; b < 4; ++b) m_bytes.push_back(uint8_t(v >> (8 * b)));
        return *this;
    }
    Request& U64(uint64_t v) { return U32(uint32_t(v)).U32(uint32_t(v >> 32)); }
    Request& F64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return U64(bits);
    }
    Request& Name(const std::string& text) {
        U32(uint32_t(text.size() + 1));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return *this;
    }
    Request& Raw(const std::vector<uint8_t>& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out = m_bytes;
        const uint32_t n = uint32_t(out.size());
        for (int b = 0; b < 4; ++b) out[8 + b] = uint8_t(n >> (8 * b));
        return out;
    }

private:
    std::vector<uint8_t> m_bytes;
};

// A reply's payload read in order; reading past its end throws.
class Reply {
public:
    Reply() = default;
    explicit Reply(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint32_t U32() {
        Need(4);
        uint32_t v = uint32_t(m_bytes[m_at]) | (uint32_t(m_bytes[m_at + 1]) << 8) |
                     (uint32_t(m_bytes[m_at + 2]) << 16) | (uint32_t(m_bytes[m_at + 3]) << 24);
        m_at += 4;
        return v;
    }
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64() {
        uint64_t low = U32();
        return low | (uint64_t(U32()) << 32);
    }
    float F32() {
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double F64() {
        uint64_t bits = U64();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    std::string String() {
        uint32_t n = U32();
        Need(n);
        std::string text(reinterpret_cast<const char*>(&m_bytes[m_at]), n ? n - 1 : 0);
        m_at += n;
        return text;
    }
    std::vector<uint8_t> Block() {
        uint32_t n = U32();
        Need(n);
        std::vector<uint8_t> block(m_bytes.begin() + long(m_at), m_bytes.begin() + long(m_at + n));
        m_at += n + (4 - n % 4) % 4;
        return block;
    }
    void Skip(size_t n) {
        Need(n);
        m_at += n;
    }
    // A value record as text: "r:1.5", "s:text", "u" (undefined) ...
    std::string Value() {
        const uint32_t kind = U32() & 0xFFFFFF;
        switch (kind) {
            case 0: case 13: {
                char text[64];
                std::snprintf(text, sizeof text, "r:%g", F64());
                return text;
            }
            case 1: return "s:" + String();
            case 2: case 3: case 6: U64(); return "h";
            case 7: return "i:" + std::to_string(S32());
            case 10: return "l:" + std::to_string(int64_t(U64()));
            default: return "k" + std::to_string(kind);
        }
    }
    size_t Left() const { return m_bytes.size() - m_at; }

private:
    void Need(size_t n) const {
        if (n > m_bytes.size() - m_at) throw std::runtime_error("reply shorter than its records");
    }
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

class Client {
public:
    ~Client() { Close(); }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    bool Connect(int port) {
        Close();
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Requests are small and answered one by one: held back until the
        // previous one is acknowledged, one could miss the frame meant to serve it.
        const int on = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // Something to read (or the runner closed the link) within the time.
    bool Readable(int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, timeoutMs) > 0;
    }
    void Send(const std::vector<uint8_t>& bytes) { (void)!send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void Send(const Request& r) { Send(r.Bytes()); }
    // Exactly n bytes, or fewer when the link closed or the time ran out.
    std::vector<uint8_t> Read(size_t n, int timeoutMs = 20000) {
        std::vector<uint8_t> out;
        while (out.size() < n) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) break;
            uint8_t chunk[65536];
            ssize_t got = recv(m_fd, chunk, std::min(sizeof chunk, n - out.size()), 0);
            if (got <= 0) break;
            out.insert(out.end(), chunk, chunk + got);
        }
        return out;
    }
    // The link was closed by the runner (EOF or reset).
    bool Closed(int timeoutMs = 20000) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        uint8_t byte;
        return recv(m_fd, &byte, 1, 0) <= 0;
    }
    bool ReadGreeting() { return Read(kNetGreetingSize).size() == size_t(kNetGreetingSize); }
    void SendLogin() {
        Request login(0);
        std::vector<uint8_t> bytes;
        for (uint32_t w : {kNetLoginWord1, kNetLoginWord2, kNetLoginSize, 0u})
            for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(w >> (8 * b)));
        Send(bytes);
    }
    bool ReadConfirm() { return Read(kNetConfirmSize).size() == kNetConfirmSize; }
    // One reply: its command into *command, its payload returned.
    Reply ReadReply(uint32_t* command) {
        std::vector<uint8_t> head = Read(12);
        if (head.size() != 12) throw std::runtime_error("no reply");
        Reply h(head);
        if (h.U32() != kDebugMagic) throw std::runtime_error("reply without the magic word");
        const uint32_t length = h.U32();
        *command = h.U32();
        if (length < 12) throw std::runtime_error("reply length below its header");
        std::vector<uint8_t> body = Read(length - 12);
        if (body.size() != length - 12) throw std::runtime_error("reply cut short");
        return Reply(body);
    }

private:
    int m_fd = -1;
};

}  // namespace debugclient
