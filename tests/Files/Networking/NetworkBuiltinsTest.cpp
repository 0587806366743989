// The network builtins called directly: what each refuses and how it says
// so, the slot table's limit, and sends that never read past their buffer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Files/Buffer/BufferBuiltins.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Networking.h"
#include "support/BuiltinCall.h"

namespace {

// Each test calls builtins by name through Call, then checks the returned number and the error
// text the call left behind. The socket and buffer tables belong to the process, not to a test, so
// TearDown empties both; the slot test counts on this when it expects the first socket to get
// index 0. Registration runs once per suite and skips what is already there, so the suite can
// share a process with others that register the same functions.
class NetworkBuiltins : public BuiltinCallTest {
protected:
    // Before the leak check starts counting: the table outlives the tests.
    static void SetUpTestSuite() {
        if (FindBuiltin("network_create_socket") == nullptr) RegisterNetworkingFunctions();
        if (FindBuiltin("buffer_create") == nullptr) RegisterBufferFunctions();
    }
    void TearDown() override {
        Network_DestroyAll();
        Buffer_DeleteAll();
        BuiltinCallTest::TearDown();
    }
};

TEST_F(NetworkBuiltins, RefusedArguments) {
    struct Case {
        const char* name;
        std::vector<V> args;
        double result;
        const char* report;  // "" when nothing is reported
    } cases[] = {
        {"network_create_socket", {}, -1, "Illegal argument count"},
        {"network_create_socket", {V("0")}, -1, "Illegal argument type"},
        {"network_connect", {V(-1.0), V("127.0.0.1"), V(1.0)}, -1, "Illegal socket index"},
        {"network_connect_raw", {V(5.0), V("127.0.0.1"), V(1.0)}, -1, "Illegal socket index"},
        {"network_connect", {V(0.0), V(1.0), V(1.0)}, 0, "Illegal argument type"},
        {"network_create_server", {V(0.0), V(0.0), V(1015.0)}, -1,
         "Maximum number of clients for server must be less than 1014 on this platform"},
        {"network_create_server", {V(0.0), V(0.0), V(0.0)}, -1,
         "Maximum number of clients for server cannot be less than 1"},
        {"network_send_broadcast", {V(0.0), V(1.0), V(99.0), V(4.0)}, -1, "Illegal Buffer ID"},
        {"network_receive_packet", {V(0.0), V(99.0), V(1.0)}, 0, "Illegal Buffer ID"},
        {"network_set_config", {V(9.0), V(1.0)}, -1, "network_set_config : unknown parameter"},
        {"network_set_config", {V("a"), V("b")}, 0, "Illegal argument type"},
        {"network_send_packet", {V(77.0), V(0.0), V(4.0)}, -1, ""},  // no such socket
        {"network_set_timeout", {V(77.0), V(10.0), V(10.0)}, 0, ""},
        {"network_destroy", {V(3.0)}, -1, ""},
    };
    // Value and message are checked apart because refusals do not share one result:
    // network_connect gives -1 for a bad socket index but 0 for a host that is not a string. In
    // that second row socket 0 does not exist either, so the row also pins that the type is
    // reported first.
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.name, c.args).Real(), c.result) << c.name;
        EXPECT_NE(TakeLastError().find(c.report), std::string::npos) << c.name << " should report " << c.report;
    }
    EXPECT_EQ(Call("network_resolve", {V("localhost")}).Str(), "127.0.0.1");
    EXPECT_EQ(Call("network_resolve", {V("10.1.2.3")}).Str(), "10.1.2.3");
}

TEST_F(NetworkBuiltins, TheSlotTableHoldsOneThousandAndTwentyFourSockets) {
    for (int k = 0; k < kNetSlotCount; ++k) ASSERT_EQ(Call("network_create_socket", {V(0.0)}).Real(), k);
    EXPECT_EQ(Call("network_create_socket", {V(0.0)}).Real(), -1);
    EXPECT_TRUE(Reported("Cannot allocate any more sockets"));
    // Servers take their slots from the same table as plain sockets, so a full table refuses them
    // too.
    EXPECT_EQ(Call("network_create_server", {V(0.0), V(0.0), V(4.0)}).Real(), -1);
    EXPECT_TRUE(Reported("Cannot allocate anymore sockets"));
    // The result is -1 even for a socket that exists, so it proves nothing here; the next create
    // does, by getting 7, the one slot that is free.
    EXPECT_EQ(Call("network_destroy", {V(7.0)}).Real(), -1);
    EXPECT_EQ(Call("network_create_socket", {V(0.0)}).Real(), 7);
}

TEST_F(NetworkBuiltins, ASizePastTheBufferSendsTheBufferOnly) {
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still zero, so the system picks a free one and getsockname reads
    // it back.
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(receiver, reinterpret_cast<sockaddr*>(&a), &length);
    const double port = ntohs(a.sin_port);
    const double u = Call("network_create_socket", {V(1.0)}).Real();
    const double b = Call("buffer_create", {V(4.0), V(0.0), V(1.0)}).Real();
    EXPECT_EQ(Call("network_send_udp_raw", {V(u), V("127.0.0.1"), V(port), V(b), V(100000.0)}).Real(), 4);
    EXPECT_EQ(Call("network_send_udp", {V(u), V("127.0.0.1"), V(port), V(b), V(-5.0)}).Real(), -1);
    char got[64];
    // A raw send adds no header, so exactly the 4 bytes of the buffer arrive. The larger array
    // lets a longer datagram show up as a bigger count.
    EXPECT_EQ(recv(receiver, got, sizeof got, 0), 4);
    close(receiver);
}

}  // namespace
