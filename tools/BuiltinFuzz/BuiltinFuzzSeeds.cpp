// Writes the builtin fuzz target's seeds into a folder: one call of every
// callable builtin with small numbers for its arguments, and a few
// sequences whose later calls use what earlier ones made (containers,
// buffers, paths, instances), in the layout of BuiltinFuzzInput.h.
//   builtin-fuzz-seeds DIR
#include <cstdio>
#include <string>
#include <vector>

#include "Linux/FileSystem.h"
#include "tools/BuiltinFuzz/BuiltinCallList.h"
#include "tools/BuiltinFuzz/BuiltinFuzzGame.h"
#include "tools/BuiltinFuzz/BuiltinFuzzInput.h"

namespace {

using namespace builtinfuzz;
using Bytes = std::vector<uint8_t>;

// Set once by main, before the first seed is written; WriteSeed builds every path from it.
std::string s_directory;
// Failures are counted rather than ending the run, so one bad name or unwritable file still leaves
// the other seeds written; main turns a nonzero count into exit status 1.
int s_failures = 0;

void WriteSeed(const std::string& name, const Bytes& bytes) {
    std::string path = s_directory + "/" + name + ".seed";
    FILE* file = fopen(path.c_str(), "wb");
    // An empty seed counts as written once its file opens, without handing fwrite the data pointer
    // of an empty vector, which may be null.
    bool written = file != nullptr && (bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    // The close comes before the test of written, so the file is closed even after a short write;
    // buffered bytes may only reach the disk here, which makes a failed close a failed seed.
    if (file == nullptr || fclose(file) != 0 || !written) {
        fprintf(stderr, "builtin-fuzz-seeds: cannot write %s\n", path.c_str());
        ++s_failures;
    }
}

// A call's head: its position in the callable list and, for builtins that
// take any number, the count; self is the room's first instance.
void AppendCall(Bytes& out, int32_t position, int argc) {
    // Low byte first: position 300 (0x012C) becomes 0x2C, 0x01. Two bytes hold positions up to
    // 65535.
    out.push_back(uint8_t(position & 0xFF));
    out.push_back(uint8_t(position >> 8));
    // A negative argumentCount marks a builtin that takes any number. Writing the count byte for
    // other builtins would shift the self byte and everything after it.
    if (Function_Get(CallableBuiltins()[size_t(position)])->argumentCount < 0) out.push_back(uint8_t(argc));
    out.push_back(0);
}

// Arguments arrive already encoded and are not checked against the builtin. For one that takes any
// number, variadicCount has to match how many were joined. An unknown name adds no call, yet the
// seed is still written with the calls around it.
void AppendNamed(Bytes& out, const char* name, const Bytes& arguments, int variadicCount = 0) {
    int32_t position = CallablePosition(name);
    if (position < 0) {
        fprintf(stderr, "builtin-fuzz-seeds: no builtin %s\n", name);
        ++s_failures;
        return;
    }
    AppendCall(out, position, variadicCount);
    out.insert(out.end(), arguments.begin(), arguments.end());
}

// A negative number is stored as its two's complement byte: -2 becomes 0xFE.
Bytes Small(int8_t n) { return {ARG_SMALL, uint8_t(n)}; }
// The length has a single byte, so a text may hold at most 255 characters; with 256 the length
// would wrap to 0 and the characters would be read as what follows.
Bytes Text(const std::string& text) {
    Bytes b = {ARG_TEXT, uint8_t(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}
// Counts back from the call being written, with 0 for the one just before it.
Bytes Earlier(uint8_t back) { return {ARG_EARLIER, back}; }
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

void WriteEveryBuiltin() {
    const std::vector<int32_t>& callable = CallableBuiltins();
    for (size_t k = 0; k < callable.size(); ++k) {
        const BuiltinFunction* f = Function_Get(callable[k]);
        // Builtins that take any number get two arguments, and AppendCall writes that same 2 as
        // their count.
        int argc = f->argumentCount >= 0 ? f->argumentCount : 2;
        Bytes seed;
        AppendCall(seed, int32_t(k), argc);
        for (int a = 0; a < argc; ++a) {
            // Each argument is its own index, so a builtin of three arguments is called with 0, 1,
            // 2.
            Bytes arg = Small(int8_t(a));
            seed.insert(seed.end(), arg.begin(), arg.end());
        }
        WriteSeed(f->name, seed);
    }
}

// Each made thing is named by the calls after it as "the result n calls back".
void WriteSequences() {
    Bytes list;
    AppendNamed(list, "ds_list_create", {});
    // The count of 3 covers the list itself and the two values added.
    AppendNamed(list, "ds_list_add", Join({Earlier(0), Small(3), Text("four")}), 3);
    // The add now lies between this call and the create, so the list is one step further back;
    // index 1 is the text "four".
    AppendNamed(list, "ds_list_find_value", Join({Earlier(1), Small(1)}));
    AppendNamed(list, "ds_list_destroy", Earlier(2));
    WriteSeed("seq_list", list);

    Bytes map;
    AppendNamed(map, "ds_map_create", {});
    AppendNamed(map, "ds_map_add", Join({Earlier(0), Text("key"), Small(7)}));
    AppendNamed(map, "ds_map_find_value", Join({Earlier(1), Text("key")}));
    WriteSeed("seq_map", map);

    Bytes buffer;
    AppendNamed(buffer, "buffer_create", Join({Small(16), Small(1), Small(1)}));
    AppendNamed(buffer, "buffer_write", Join({Earlier(0), Small(5), Small(-2)}));
    AppendNamed(buffer, "buffer_peek", Join({Earlier(1), Small(0), Small(5)}));
    WriteSeed("seq_buffer", buffer);

    Bytes path;
    AppendNamed(path, "path_add", {});
    AppendNamed(path, "path_add_point", Join({Earlier(0), Small(10), Small(20), Small(100)}));
    AppendNamed(path, "path_start", Join({Earlier(1), Small(4), Small(0), Small(1)}));
    WriteSeed("seq_path", path);

    Bytes instance;
    AppendNamed(instance, "instance_create", Join({Small(5), Small(5), Small(1)}));
    AppendNamed(instance, "instance_exists", Earlier(0));
    // Without arguments this destroys self, the room's first instance, not the one just created.
    AppendNamed(instance, "instance_destroy", {});
    // Names an instance by its place among the room's ids, since the result just before is that of
    // the destroy.
    AppendNamed(instance, "instance_exists", Bytes{ARG_INSTANCE, 0});
    WriteSeed("seq_instance", instance);

    // Played in the physics room: a fixture bound to self, then the body pushed.
    Bytes body;
    AppendNamed(body, "physics_fixture_create", {});
    AppendNamed(body, "physics_fixture_set_box_shape", Join({Earlier(0), Small(4), Small(2)}));
    AppendNamed(body, "physics_fixture_set_density", Join({Earlier(1), Small(1)}));
    AppendNamed(body, "physics_fixture_bind", Join({Earlier(2), Small(-1)}));
    AppendNamed(body, "physics_apply_impulse", Join({Small(10), Small(10), Small(5), Small(-5)}));
    AppendNamed(body, "physics_mass_properties", Join({Small(2), Small(1), Small(0), Small(3)}));
    WriteSeed("seq_physics_body", body);

    Bytes joint;
    AppendNamed(joint, "physics_joint_revolute_create",
                Join({Bytes{ARG_INSTANCE, 0}, Bytes{ARG_INSTANCE, 1}, Small(100), Small(100), Small(-30), Small(30),
                      Small(1), Small(10), Small(1), Small(1), Small(0)}));
    AppendNamed(joint, "physics_joint_set_value", Join({Earlier(0), Small(19), Small(45)}));
    AppendNamed(joint, "physics_joint_get_value", Join({Earlier(1), Small(8)}));
    WriteSeed("seq_physics_joint", joint);

    // Calls short of the registered count: the rest read undefined.
    Bytes shorter;
    // The marker comes first, so this call passes no argument of its own.
    AppendNamed(shorter, "display_set_gui_maximise", Bytes{kArgMissing});
    AppendNamed(shorter, "ds_map_add", Join({Small(0), Text("key"), Bytes{kArgMissing}}));
    AppendNamed(shorter, "draw_sprite_ext", Join({Small(0), Small(0), Small(10), Bytes{kArgMissing}}));
    WriteSeed("seq_shorter_calls", shorter);
}

}  // namespace

// The game has to start before any seed is written, because the start-up registers the builtins
// whose positions and argument counts the seeds encode. Exit status 2 means wrong usage, 1 any
// failure.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: builtin-fuzz-seeds DIR\n");
        return 2;
    }
    s_directory = argv[1];
    // A false return from the creation is accepted as long as the folder is there.
    if (!Directory_CreateTree(s_directory.c_str()) && !Directory_Exists(s_directory.c_str())) {
        fprintf(stderr, "builtin-fuzz-seeds: cannot make %s\n", argv[1]);
        return 1;
    }
    std::string error;
    if (!StartGame(error)) {
        fprintf(stderr, "builtin-fuzz-seeds: %s\n", error.c_str());
        return 1;
    }
    WriteEveryBuiltin();
    WriteSequences();
    return s_failures == 0 ? 0 : 1;
}
