// Throughput of the support library's byte loops: digests, base64, UTF-8
// walking and the memory stream's zlib blocks.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Files/Support/Base64.h"
#include "Files/Support/MD5.h"
#include "Files/Support/MemoryStream.h"
#include "Files/Support/SHA1.h"
#include "Files/Support/Utf8.h"

namespace {

// Fills n bytes from a fixed formula, so each run sees the same input. As 131 is odd, the values
// repeat only after 256 bytes: 7, 138, 13 and so on.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + 7) & 0xFF);
    return s;
}

void BM_MD5(benchmark::State& state) {
    std::string data = Bytes(size_t(state.range(0)));
    uint8_t digest[16];
    for (auto _ : state) MD5_Digest(data.data(), data.size(), digest);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// At 64 bytes the padding needs a second 64-byte block, so fixed costs weigh heavily; at 1 MiB the
// block loop dominates.
BENCHMARK(BM_MD5)->Arg(64)->Arg(1 << 20);

void BM_SHA1(benchmark::State& state) {
    std::string data = Bytes(size_t(state.range(0)));
    uint32_t digest[5];
    for (auto _ : state) SHA1_Digest(data.data(), data.size(), digest);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SHA1)->Arg(64)->Arg(1 << 20);

void BM_Base64RoundTrip(benchmark::State& state) {
    std::string data = Bytes(size_t(state.range(0)));
    // Both buffers are sized before the loop, keeping allocation out of the timing.
    std::vector<char> text(Base64_EncodedSize(data.size()));
    std::vector<uint8_t> back(Base64_DecodeCapacity(text.size()));
    for (auto _ : state) {
        Base64_Encode(data.data(), data.size(), text.data());
        benchmark::DoNotOptimize(Base64_Decode(text.data(), back.size(), back.data(), true));
    }
    // Counts the raw bytes once per round trip, though each is both encoded and decoded.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64RoundTrip)->Arg(1 << 16);

void BM_Utf8Length(benchmark::State& state) {
    // Each append adds 8 bytes holding 5 characters of one, two and three bytes, so 65536 bytes
    // take 8192 appends.
    std::string text;
    while (text.size() < size_t(state.range(0))) text += "ab\xC3\xA9\xE2\x82\xAC ";
    for (auto _ : state) benchmark::DoNotOptimize(UTF8_Length(text.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Utf8Length)->Arg(1 << 16);

void BM_StreamInflate(benchmark::State& state) {
    std::string data = Bytes(size_t(state.range(0)));
    // Starts as the worst-case capacity; compress then overwrites it with the real length, which
    // the block stores ahead of the data.
    uLongf size = compressBound(uLong(data.size()));
    std::string deflated(size, '\0');
    compress(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             uLong(data.size()));
    CStream block(0);
    block.WriteInteger(int32_t(size));
    block.WriteBuffer(deflated.data(), int64_t(size));
    for (auto _ : state) {
        // Writing left the position past the data, so each pass must rewind to the length field.
        block.SetPosition(0);
        CStream::Delete(ZDecompressStream(&block));
    }
    // Throughput is in inflated bytes, not compressed ones.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StreamInflate)->Arg(1 << 20);

}  // namespace
