// Decodes the same PNG images with our reader, with libspng and with stb_image in one
// run, each to the pixels our reader hands over: 8-bit RGB for opaque images, RGBA for
// images with alpha. Each benchmark first checks that all three give the same pixels,
// then times the three on every iteration; the "ratio" counter is ours / libspng, and
// "stb_ms" is kept for comparison.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spng.h>

#include "render/PNGparse.h"
#include "support/PngWriter.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes DecodeOurs(const Bytes& file) {
    PNGparse png;
    if (png.OpenFromMemory(file.data(), file.size()) != 0) return {};
    if (png.ConvertToRGB(png.HasAlpha()) != 0) return {};
    return png.TakePixels();
}

Bytes DecodeSpng(const Bytes& file, int channels) {
    Bytes out;
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) return out;
    const int format = channels == 4 ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    const int flags = channels == 4 ? SPNG_DECODE_TRNS : 0;
    size_t size = 0;
    if (spng_set_png_buffer(ctx, file.data(), file.size()) == 0 &&
        spng_decoded_image_size(ctx, format, &size) == 0) {
        out.resize(size);
        if (spng_decode_image(ctx, out.data(), out.size(), format, flags) != 0) out.clear();
    }
    spng_ctx_free(ctx);
    return out;
}

Bytes DecodeStb(const Bytes& file, int channels) {
    int w, h, n;
    stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, channels);
    if (!p) return {};
    Bytes out(p, p + size_t(w) * h * channels);
    stbi_image_free(p);
    return out;
}

// A 256 x 256 photo-like tile repeated, as a tiling texture is.
PngImage MakeTexture(uint32_t size) {
    PngImage tile = MakePhotoImage(256, 256, 7);
    PngImage image = tile;
    image.width = image.height = size;
    image.rows.resize(size_t(size) * size * 3);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; x += 256)
            std::copy_n(tile.rows.begin() + (y % 256) * 256 * 3, 256 * 3,
                        image.rows.begin() + (size_t(y) * size + x) * 3);
    return image;
}

// A 256 x 256 RGBA tile repeated: the photo's colours under an alpha channel with both
// smooth ramps and hard cut-out edges, as a foliage or fence texture has.
PngImage MakeRgbaTexture(uint32_t size) {
    const PngImage tile = MakePhotoImage(256, 256, 11);
    PngImage image;
    image.width = image.height = size;
    image.colourType = 6;
    image.rows.resize(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const uint32_t tx = x % 256, ty = y % 256;
            const uint8_t* in = tile.rows.data() + (size_t(ty) * 256 + tx) * 3;
            uint8_t* out = image.rows.data() + (size_t(y) * size + x) * 4;
            const int dx = int(tx) - 128, dy = int(ty) - 128;
            const int r2 = dx * dx + dy * dy;
            const bool cut = ((tx / 16 + ty / 16) % 5 == 0) || r2 > 120 * 120;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = cut ? 0 : uint8_t(std::min(255, 255 - r2 / 60 + (in[1] & 3)));
        }
    }
    return image;
}

void Decode(benchmark::State& state, const Bytes& file, int channels) {
    const Bytes reference = DecodeSpng(file, channels);
    if (reference.empty() || DecodeOurs(file) != reference ||
        DecodeStb(file, channels) != reference) {
        state.SkipWithError("the decoders disagree");
        return;
    }
    double ours = 0, spng = 0, stb = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(DecodeOurs(file));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(DecodeSpng(file, channels));
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(DecodeStb(file, channels));
        auto t3 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        spng += std::chrono::duration<double>(t2 - t1).count();
        stb += std::chrono::duration<double>(t3 - t2).count();
    }
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["ours_ms"] = benchmark::Counter(ours * 1e3, perIteration);
    state.counters["spng_ms"] = benchmark::Counter(spng * 1e3, perIteration);
    state.counters["stb_ms"] = benchmark::Counter(stb * 1e3, perIteration);
    state.counters["ratio"] = ours / spng;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reference.size()));
}

struct Sample {
    const char* name;
    Bytes file;
    int channels;
};

std::vector<Sample> MakeSamples() {
    std::vector<Sample> samples;
    samples.push_back({"icon_32_rgba", WritePng(MakePatternImage(32, 32, 6, 8)), 4});
    samples.push_back({"icon_16_palette4", WritePng(MakePatternImage(16, 16, 3, 4)), 3});
    samples.push_back({"icon_48_rgb", WritePng(MakePhotoImage(48, 48, 3)), 3});
    samples.push_back({"photo_1024_rgb", WritePng(MakePhotoImage(1024, 1024, 1)), 3});
    samples.push_back(
        {"photo_1024_rgb_paeth", WritePng(MakePhotoImage(1024, 1024, 2), {.filter = 4}), 3});
    samples.push_back({"texture_4096_rgb", WritePng(MakeTexture(4096), {.filter = 2}), 3});
    samples.push_back({"texture_2048_rgba", WritePng(MakeRgbaTexture(2048)), 4});
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    // Every block comes from the heap and freed memory stays with the process. Otherwise
    // the allocator hands memory back to the system after the largest decode of an
    // iteration, and whichever decoder runs next pays the page faults of its whole output
    // again while the others reuse its pages: the order of the calls would decide.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    static const std::vector<Sample> samples = MakeSamples();
    for (const Sample& s : samples)
        benchmark::RegisterBenchmark(s.name, [&s](benchmark::State& state) {
            Decode(state, s.file, s.channels);
        })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
