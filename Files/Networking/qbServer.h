// A listening TCP socket with its clients, or a bound UDP socket, serviced
// once per frame. A non-raw TCP server greets each client and takes it as
// connected only after its login answer; a raw server takes every client
// at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class qbSocket;

// The sockets a server watches: its main socket and every accepted client.
struct qbClientSet {
    static constexpr int32_t kCapacity = 1024;
    std::vector<qbSocket*> entries = std::vector<qbSocket*>(kCapacity, nullptr);
};

class qbServer {
public:
    explicit qbServer(bool raw);
    ~qbServer();
    qbServer(const qbServer&) = delete;
    qbServer& operator=(const qbServer&) = delete;

    // A debugger server listens on 127.0.0.1 only, unless the debugger's
    // setting opens it to every address.
    int32_t Init(int32_t kind, int32_t port, int32_t clientLimit, bool debugger);
    void SetId(int32_t slot);
    void Process();
    void ServeTcp();
    void ServeUdp();
    void HandleClientData(qbSocket* client, const uint8_t* data, int64_t n);
    bool DropClient(qbSocket* socket);
    void Free();

    static void AddClient(qbClientSet& set, qbSocket* socket);
    static bool RemoveClient(qbClientSet& set, qbSocket* socket);

    qbSocket* m_Main = nullptr;
    qbClientSet m_Master;
    std::vector<uint8_t> m_Receive;
    int32_t m_Slot = -1;
    bool m_Raw;
    int32_t m_Kind = 0;
    int32_t m_ClientLimit = kDefaultClientLimit;
    int32_t m_ClientCount = 0;
    int32_t m_Port = 0;
    // Set when the server's slot was destroyed during its own service
    // step: the step stops at once.
    bool m_Dead = false;
    bool m_Serving = false;
    // The place in m_Master whose client reads first next step: the first
    // one the frame's receive budget did not reach.
    int32_t m_FirstTurn = 0;

    static constexpr int32_t kDefaultClientLimit = 1014;

private:
    void AcceptClient();
    void Refuse(qbSocket* client);
    void Disconnect(qbSocket* client);
    void DropGreeted(qbSocket* client);
};
