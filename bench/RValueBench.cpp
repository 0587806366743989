// The value operations on the interpreter's hot paths: copying and
// releasing values, element access, and the lazy copy of shared arrays.
#include <benchmark/benchmark.h>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"

namespace {

// The baseline for BM_CopyFreeString: the same copy and release, but of a plain number, so the
// source needs no release at the end.
void BM_CopyFreeReal(benchmark::State& state) {
    RValue source;
    RValue_InitReal(&source, 1.5);
    for (auto _ : state) {
        RValue copy;
        RValue_Copy(&copy, &source);
        // Makes the copy count as used; otherwise the compiler could drop work whose result nobody
        // reads.
        benchmark::DoNotOptimize(copy);
        RValue_Free(&copy);
    }
}
BENCHMARK(BM_CopyFreeReal);

void BM_CopyFreeString(benchmark::State& state) {
    RValue source;
    RValue_InitString(&source, "a string value");
    for (auto _ : state) {
        RValue copy;
        RValue_Copy(&copy, &source);
        benchmark::DoNotOptimize(copy);
        RValue_Free(&copy);
    }
    RValue_Free(&source);
}
BENCHMARK(BM_CopyFreeString);

// The array starts undefined and grows from index 0 during the first pass; later passes overwrite
// existing elements, so growth weighs little in the average.
void BM_ArrayWriteRead(benchmark::State& state) {
    const int32_t length = static_cast<int32_t>(state.range(0));
    RValue array;
    RValue_InitUndefined(&array);
    RValue element;
    RValue_InitReal(&element, 2);
    RValue out;
    RValue_InitUndefined(&out);
    for (auto _ : state) {
        for (int32_t i = 0; i < length; ++i) RValue_ArraySet(&array, &element, i);
        for (int32_t i = 0; i < length; ++i) RValue_ArrayGet(&out, &array, i);
    }
    // Each element is written once and read once: length 16 counts 32 items an iteration.
    state.SetItemsProcessed(state.iterations() * length * 2);
    RValue_Free(&out);
    RValue_Free(&array);
}
BENCHMARK(BM_ArrayWriteRead)->Arg(16)->Arg(1024);

// a = b, then one write through a: the whole array is copied once.
void BM_ArrayCopyOnWrite(benchmark::State& state) {
    const int32_t length = static_cast<int32_t>(state.range(0));
    RValue b;
    RValue_InitUndefined(&b);
    RValue element;
    RValue_InitReal(&element, 3);
    for (int32_t i = 0; i < length; ++i) RValue_ArraySet(&b, &element, i);
    for (auto _ : state) {
        RValue a;
        RValue_InitUndefined(&a);
        RValue_ArraySet(&a, &b, ARRAY_INDEX_NONE);
        // This write separates a from b. b keeps its elements, so the next iteration has a shared
        // array to copy again.
        RValue_ArraySet(&a, &element, 0);
        RValue_Free(&a);
    }
    // Counts the elements copied, not the single write, so the rate stays comparable between
    // lengths 16 and 1024.
    state.SetItemsProcessed(state.iterations() * length);
    RValue_Free(&b);
}
BENCHMARK(BM_ArrayCopyOnWrite)->Arg(16)->Arg(1024);

void BM_SerialiseArray(benchmark::State& state) {
    const int32_t length = static_cast<int32_t>(state.range(0));
    RValue array;
    RValue_InitUndefined(&array);
    RValue element;
    RValue_InitReal(&element, 4);
    for (int32_t i = 0; i < length; ++i) RValue_ArraySet(&array, &element, i);
    // Kept across iterations, so the buffer grows from empty in the first pass and later passes
    // reuse its space.
    Buffer_Standard buffer(0, buffer_grow, 1);
    RValue out;
    RValue_InitUndefined(&out);
    for (auto _ : state) {
        // Without this rewind each pass would append after the last one and the buffer would keep
        // growing.
        buffer.Seek(0, 0);
        RValue_Serialise(&array, &buffer);
        // Back to the start, so the read finds the bytes just written.
        buffer.Seek(0, 0);
        RValue_Deserialise(&out, &buffer);
    }
    // An item here is an element's full round trip, whereas BM_ArrayWriteRead counts write and
    // read separately.
    state.SetItemsProcessed(state.iterations() * length);
    RValue_Free(&out);
    RValue_Free(&array);
}
BENCHMARK(BM_SerialiseArray)->Arg(1024);

}  // namespace
