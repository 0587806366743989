// libFuzzer target over the readers of what a game loads at run time or
// receives from a server: the first byte picks the reader, the rest is the
// file or the response. Fonts through font_add, Ogg Vorbis streams through
// audio_create_stream, models through d3d_model_load, JSON.parse of the
// object runtime, the debug-information file, the package's extension
// table and external_define's arguments, HTTP responses (head, body,
// cut-off replies) completed as a text, into a buffer and into a file, WAV
// and MP3 files through sound_add and sound_play, and the physics part of
// the package's object records becoming bodies when the physics room starts.
// Calls are made into the small running game of the builtin fuzz target.
// Nothing may crash, read out of bounds or hang; the game still plays a
// frame afterwards.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/HttpRequest.h"
#include "Files/IO/SaveArea.h"
#include "Files/Runner/DebugInfo.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Object/Object.h"
#include "Files/javascript/JSJson.h"
#include "Platform/MemoryManager.h"
#include "tools/BuiltinFuzz/BuiltinCallList.h"
#include "tools/BuiltinFuzz/BuiltinFuzzGame.h"

namespace {

using namespace builtinfuzz;

enum Reader : uint8_t {
    FONT,
    OGG_STREAM,
    MODEL,
    JSON_PARSE,
    DEBUG_INFO,
    EXTENSION_TABLE,
    EXTERNAL_DEFINE,
    HTTP_TEXT,
    HTTP_BUFFER,
    HTTP_FILE,
    WAV_FILE,
    MP3_FILE,
    PHYSICS_SHAPES,
    READER_COUNT,
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "resource fuzz: %s\n", what);
    abort();
}

struct Value {
    RValue v;
    Value() { RValue_InitReal(&v, 0); }
    Value(double d) { RValue_InitReal(&v, d); }
    Value(const std::string& s) { RValue_InitString(&v, s.c_str()); }
    Value(const Value& o) { RValue_Copy(&v, &o.v); }
    Value& operator=(const Value&) = delete;
    ~Value() { RValue_Free(&v); }
};

const BuiltinFunction& Named(const char* name) {
    for (int32_t k = 0; k < Function_Count(); ++k)
        if (const BuiltinFunction* f = Function_Get(k); f && std::strcmp(f->name, name) == 0) return *f;
    Fail(name);
}

double Call(const char* name, const std::vector<Value>& args = {}) {
    std::vector<RValue> raw(args.size());
    for (size_t i = 0; i < args.size(); ++i) RValue_Copy(&raw[i], &args[i].v);
    RValue result;
    RValue_InitReal(&result, 0);
    CallBuiltin(Named(name), result, InstanceAt(0), InstanceAt(1), int(raw.size()), raw.data());
    for (RValue& r : raw) RValue_Free(&r);
    const double real = result.Kind() == VALUE_REAL ? result.val.real : -1;
    RValue_Free(&result);
    return real;
}

std::string WriteFile(const char* name, const uint8_t* data, size_t size, const char* folder = GetSavePrePend()) {
    const std::string path = std::string(folder) + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail("cannot write the input file");
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return name;
}

// ---- HTTP: a server on 127.0.0.1 that answers the next request with the input ----

int s_listener = -1;
int s_port = 0;

void StartServer() {
    s_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s_listener < 0 || bind(s_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(s_listener, 4) != 0)
        Fail("no HTTP server");
    socklen_t length = sizeof a;
    getsockname(s_listener, reinterpret_cast<sockaddr*>(&a), &length);
    s_port = ntohs(a.sin_port);
}

// Answers a connection waiting in the listener's backlog, if one arrives
// within the wait; false when none did.
bool Answer(const uint8_t* data, size_t size, int waitMilliseconds) {
    pollfd ready{s_listener, POLLIN, 0};
    if (poll(&ready, 1, waitMilliseconds) != 1) return false;
    const int s = accept(s_listener, nullptr, nullptr);
    if (s < 0) return false;
    char request[4096];
    timeval wait{1, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    (void)recv(s, request, sizeof request, 0);
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(s, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
    close(s);
    return true;
}

void Http(Reader reader, const uint8_t* data, size_t size) {
    const std::string url = "http://127.0.0.1:" + std::to_string(s_port) + "/";
    double buffer = -1, id = -1;
    if (reader == HTTP_TEXT) {
        id = Call("http_get", {url});
    } else if (reader == HTTP_FILE) {
        id = Call("http_get_file", {url, std::string("fetched.bin")});
    } else {
        buffer = Call("buffer_create", {Value(0), Value(1), Value(1)});
        const double map = Call("ds_map_create");
        id = Call("http_request", {url, std::string("GET"), Value(map), Value(buffer)});
        Call("ds_map_destroy", {Value(map)});
    }
    // The worker connects in its own time; the connection waits in the backlog.
    if (id >= 0) Answer(data, size, 10000);
    // The worker ends once the server has closed; its completion runs in a frame.
    // A connection that comes later (a worker slow to start on a loaded
    // machine, a reply that sends it to this server again) is answered alike.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((g_AsyncRequestList != nullptr || HTTP_RunningCount() > 0) && std::chrono::steady_clock::now() < until) {
        while (Answer(data, size, 0)) {
        }
        CancelFatalStop();
        if (!RunFrame()) Fail("the game no longer plays a frame");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (g_AsyncRequestList != nullptr) Fail("an HTTP request never completed");
    if (buffer >= 0) Call("buffer_delete", {Value(buffer)});
}

// ---- Sounds of the older system: added from a file, played for a frame ----

// The file lies beside the package: music plays from the game's directory.
void AddedSound(const char* name, int32_t kind, const uint8_t* data, size_t size) {
    const double sound = Call("sound_add", {WriteFile(name, data, size, GetProgramDirectory()), Value(kind), Value(1)});
    if (sound < 0) return;
    // An MP3 file is decoded when it starts playing.
    Call("sound_play", {Value(sound)});
    CancelFatalStop();
    RunFrame();
    Call("sound_stop", {Value(sound)});
    Call("sound_delete", {Value(sound)});
}

// ---- Physics shapes: the ball's and the floor's records, as the package holds them ----

// The physics part of an object record (format 9 on): enabled, sensor,
// shape, density, restitution, group, linear and angular damping, the
// point count, friction, awake, kinematic, then the points. The package
// reader refuses a count past the chunk; here it is cut to the bytes there.
struct ShapeRecord {
    const uint8_t* at;
    size_t left;
    int32_t Word() {
        int32_t w = 0;
        if (left >= 4) {
            std::memcpy(&w, at, 4);
            at += 4;
            left -= 4;
        }
        return w;
    }
    float Real() {
        const int32_t w = Word();
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
};

struct SavedPhysics {
    CObject* object;
    bool enabled, sensor, awake, kinematic;
    int32_t shape, group, pointCount;
    float density, restitution, linear, angular, friction;
    ObjectPhysicsPoint* points;
};

SavedPhysics ReadShape(CObject* o, ShapeRecord& in) {
    SavedPhysics saved{o, o->physicsEnabled, o->physicsSensor, o->physicsAwake, o->physicsKinematic,
                       o->physicsShape, o->physicsGroup, o->pointCount, o->physicsDensity, o->physicsRestitution,
                       o->physicsLinearDamping, o->physicsAngularDamping, o->physicsFriction, o->points};
    o->physicsEnabled = in.Word() != 0;
    o->physicsSensor = in.Word() != 0;
    o->physicsShape = in.Word();
    o->physicsDensity = in.Real();
    o->physicsRestitution = in.Real();
    o->physicsGroup = in.Word();
    o->physicsLinearDamping = in.Real();
    o->physicsAngularDamping = in.Real();
    int32_t count = in.Word();
    o->physicsFriction = in.Real();
    o->physicsAwake = in.Word() != 0;
    o->physicsKinematic = in.Word() != 0;
    if (count < 0 || size_t(count) > in.left / 8) count = int32_t(in.left / 8);
    o->pointCount = count;
    o->points = count > 0 ? static_cast<ObjectPhysicsPoint*>(MEM_ALLOC(sizeof(ObjectPhysicsPoint) * size_t(count)))
                          : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        o->points[i].x = in.Real();
        o->points[i].y = in.Real();
    }
    return saved;
}

void PutBack(const SavedPhysics& s) {
    CObject* o = s.object;
    MEM_FREE(o->points);
    o->physicsEnabled = s.enabled;
    o->physicsSensor = s.sensor;
    o->physicsAwake = s.awake;
    o->physicsKinematic = s.kinematic;
    o->physicsShape = s.shape;
    o->physicsGroup = s.group;
    o->pointCount = s.pointCount;
    o->physicsDensity = s.density;
    o->physicsRestitution = s.restitution;
    o->physicsLinearDamping = s.linear;
    o->physicsAngularDamping = s.angular;
    o->physicsFriction = s.friction;
    o->points = s.points;
}

void PhysicsShapes(const uint8_t* data, size_t size) {
    ShapeRecord in{data, size};
    // The ball's record comes first; the floor's takes what the ball's
    // points leave (the ball's count decides where it starts).
    const SavedPhysics ball = ReadShape(ObjectTable_Find(Object_Find("obj_ball")), in);
    const SavedPhysics floor = ReadShape(ObjectTable_Find(Object_Find("obj_floor")), in);
    // The room's start makes a body of every instance; frames step them.
    if (!EnterPhysicsRoom()) Fail("the physics room does not start");
    for (int frame = 0; frame < 3; ++frame) {
        CancelFatalStop();
        if (!RunFrame()) Fail("the game no longer plays a frame in the physics room");
    }
    if (!RestoreGame()) Fail("the base game no longer loads");
    PutBack(floor);
    PutBack(ball);
}

void Read(Reader reader, const uint8_t* data, size_t size) {
    switch (reader) {
    case FONT: {
        const double font = Call("font_add", {WriteFile("input.ttf", data, size), Value(12), Value(0), Value(0),
                                              Value(32), Value(127)});
        if (font >= 0) Call("font_delete", {Value(font)});
        break;
    }
    case OGG_STREAM: {
        const double stream = Call("audio_create_stream", {WriteFile("input.ogg", data, size)});
        if (stream >= 0) {
            Call("audio_play_sound", {Value(stream), Value(0), Value(0)});
            CancelFatalStop();
            RunFrame();
            Call("audio_stop_all");
            Call("audio_destroy_stream", {Value(stream)});
        }
        break;
    }
    case MODEL: {
        const double model = Call("d3d_model_create");
        Call("d3d_model_load", {Value(model), WriteFile("input.d3d", data, size)});
        Call("d3d_model_destroy", {Value(model)});
        break;
    }
    case JSON_PARSE: {
        RValue text, result;
        RValue_InitString(&text, std::string(reinterpret_cast<const char*>(data), size).c_str());
        RValue_InitUndefined(&result);
        JS_JSON_parse(result, InstanceAt(0), InstanceAt(1), 1, &text);
        RValue_Free(&result);
        RValue_Free(&text);
        break;
    }
    case DEBUG_INFO: {
        uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1));
        if (size > 0) std::memcpy(copy, data, size);
        DebugInfo_Load(copy, size);
        DebugInfo_Free();
        break;
    }
    case EXTENSION_TABLE: {
        // Read only: preparing the table would load the native libraries it names.
        PackageReader r(data, size, "extension table");
        Extension_Load(r, 0, size);
        Extension_FreeAll();
        break;
    }
    case EXTERNAL_DEFINE: {
        // A library that is not there: the names and types are what is read.
        std::vector<Value> args{std::string("no-such-library.so"),
                                std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size))};
        for (size_t k = 0; k < size && k < 20; ++k) args.emplace_back(double(int8_t(data[k])));
        Call("external_define", args);
        break;
    }
    case WAV_FILE:
        AddedSound("input.wav", 0, data, size);
        break;
    case MP3_FILE:
        AddedSound("input.mp3", 1, data, size);
        break;
    case PHYSICS_SHAPES:
        PhysicsShapes(data, size);
        break;
    default:
        Http(reader, data, size);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    if (!StartGame(error)) Fail(error.c_str());
    StartServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Read(Reader(data[0] % READER_COUNT), data + 1, size - 1);
    CancelFatalStop();
    if (!RunFrame()) Fail("the game no longer plays a frame after the reader");
    return 0;
}
