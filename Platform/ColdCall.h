// For a function called only on the rare paths of hot code (freeing a
// counted value, letting the message pump in): with it the callee keeps
// every register, so the hot path around such a call keeps its values where
// they are instead of moving them into the registers a call preserves. A
// compiler without the convention makes an ordinary call.
//
// Only for functions that return nothing: clang 14 restores the return
// register along with the others, so a returned value would be lost.
#pragma once

#if defined(__has_attribute)
#if __has_attribute(preserve_most)
#define RUNNER_COLD_CALL __attribute__((preserve_most))
#endif
#endif
#ifndef RUNNER_COLD_CALL
#define RUNNER_COLD_CALL
#endif
