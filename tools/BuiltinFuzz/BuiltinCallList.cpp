#include "tools/BuiltinFuzz/BuiltinCallList.h"

#include <cstring>

#include "Files/Code/RValue.h"

namespace builtinfuzz {
namespace {

// Builtins no input may call, each for a reason outside argument handling.
constexpr const char* kDenied[] = {
    "game_end",            // ends the game: nothing after it could run a frame
    "game_restart",        // starts the game over, a start-up per input
    "action_end_game",     // the same as game_end
    "action_restart_game", // the same as game_restart
    "action_sleep",        // holds the process for the duration the input gives
    "sleep",               // a hostile duration holds the process for hours
    "execute_program",     // runs a program of the machine
    "execute_shell",       // runs a program of the machine
    // Start the desktop's opener on what the input names, or switch to
    // another game package at the end of the frame.
    "url_open", "url_open_ext", "url_open_full", "Quib_OpenURL", "Quib_OpenURL_ext", "Quib_OpenURL_full",
    "qbg_player_run",
    "action_webpage",
    "highscore_show",      // opens the highscore dialog and waits for a player
    "highscore_show_ext",  // the same
    "http_get",            // requests go out to whatever address the input names
    "http_post_string",    // the same
    "http_get_file",       // the same
    "http_request",        // the same
    "object_delete",       // a package object gone for good: the base save no longer loads
    // Traffic to addresses the input makes up: nothing may leave the machine.
    "network_connect",
    "network_connect_raw",
    "network_send_udp",
    "network_send_udp_raw",
    "network_send_broadcast",
    "network_resolve",     // a name lookup asks the network's resolver
    // Faults not yet mended: work bounded only by a hostile argument.
    "move_contact_solid",  // one collision check per pixel up to the distance given (2e9: hangs)
    "move_contact_all",    // the same
    "action_move_contact", // the same
    "mp_linear_path",      // a path point per step up to the goal, each recomputing the whole path
    "mp_linear_path_object",   // the same
    "mp_potential_path",       // the same
    "mp_potential_path_object",  // the same
    "physics_world_update_speed",       // the world steps speed / room speed times a frame (2e9: hangs)
    "physics_world_update_iterations",  // each step solves its contacts that many times (2e9: hangs)
    // A grid as large as the arguments say: past what memory holds, the
    // memory manager ends the process ("Out of Memory") instead of refusing.
    "ds_grid_create",
    "ds_grid_resize",
    // They wait for a person: a key, a button, or an answer in a dialog.
    "keyboard_wait",
    "mouse_wait",
    "show_message",
    "show_question",
    "get_string",
    "get_integer",
    "show_message_async",
    "show_question_async",
    "get_string_async",
    "get_integer_async",
    "get_login_async",
    "action_message",
    "action_if_question",
};

bool Denied(const char* name) {
    // The object runtime's entry builtins ("@@NewObject@@" ...) are reached
    // only by compiled code; the objects they make live until the
    // collector's mark pass, which the per-input block count cannot see.
    if (name[0] == '@' && name[1] == '@') return true;
    for (const char* denied : kDenied)
        if (std::strcmp(name, denied) == 0) return true;
    return false;
}

// Builtins whose arguments give the size of a picture the device makes:
// one as large as the device allows (8192 square, with its depth buffer)
// takes about a minute to make and clear under the sanitizers, so sizes
// past kLargestFuzzedSide are brought down to it. Below and at the edges
// (0, negative, NaN) the arguments pass as read.
struct SizedBuiltin {
    const char* name;
    int first;  // the width's argument; the height's is next
};
constexpr SizedBuiltin kSized[] = {
    {"surface_create", 0},
    {"surface_resize", 1},
    {"window_set_size", 0},
    {"window_set_rectangle", 2},
};
constexpr double kLargestFuzzedSide = 1024;

void BoundSizes(const char* name, int argc, RValue* args) {
    for (const SizedBuiltin& sized : kSized) {
        if (std::strcmp(name, sized.name) != 0) continue;
        for (int i = sized.first; i < sized.first + 2 && i < argc; ++i)
            if (RValue_ToReal(&args[i]) > kLargestFuzzedSide) {
                RValue_Free(&args[i]);
                RValue_InitReal(&args[i], kLargestFuzzedSide);
            }
    }
}

}  // namespace

const std::vector<int32_t>& CallableBuiltins() {
    static std::vector<int32_t> callable;
    if (callable.empty()) {
        for (int32_t i = 0; i < Function_Count(); ++i) {
            const BuiltinFunction* f = Function_Get(i);
            if (f != nullptr && f->handler != nullptr && !Denied(f->name)) callable.push_back(i);
        }
    }
    return callable;
}

int32_t CallablePosition(const char* name) {
    const std::vector<int32_t>& callable = CallableBuiltins();
    for (size_t k = 0; k < callable.size(); ++k)
        if (std::strcmp(Function_Get(callable[k])->name, name) == 0) return int32_t(k);
    return -1;
}

void CallBuiltin(const BuiltinFunction& builtin, RValue& result, CInstance* self, CInstance* other, int argc,
                 RValue* args) {
    RValue_InitReal(&result, 0.0);
    g_CurrentFunctionName = builtin.name;
    BoundSizes(builtin.name, argc, args);
    builtin.handler(result, self, other, argc, args);
}

}  // namespace builtinfuzz
