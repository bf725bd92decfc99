// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs' budgets: decoding a parent's 512 × 512 JPEG XR picture (10 ms) and drawing a
// 512 × 512 item picture from SVG (10 ms).
//
//   bench_jxr [Google Benchmark flags]
//   e.g. bench_jxr --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
//
// The picture is what the photo outliner hands the collection: a photo (smooth colour with a
// camera's grain) masked by a filled outline, 512 × 512 with alpha, written by the app's own
// encoder with its default settings, as a parent's picture is saved. Its decoding is measured
// in this process (jxrlib's own work) and through the decoder the app uses (JpegXr::decode,
// which keeps jxrlib out of the app's process); the first decode of the process, which
// starts the decoder, is printed on its own before the benchmarks. Times are wall-clock:
// the isolated decoder's work happens in another process. For comparison, the same picture
// written with the settings that decode quicker (JpegXr::Settings: colour at half resolution,
// no overlap filter) goes through the same decoder; colour_err is the largest colour
// difference of an opaque pixel (alpha is checked to be exact).
//
// The item picture is a Twemoji drawing (its 36-unit box scaled to 512 pixels) drawn through
// an SvgPicture into a 512 × 512 bitmap, from the parsed document and from the file.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/codec/ImageDecoder.h"
#include "platform/codec/JpegXr.h"
#include "platform/vector/Bitmap.h"
#include "platform/vector/Draw.h"
#include "platform/vector/SvgDocument.h"
#include "platform/vector/SvgPicture.h"

using namespace platform;
using platform::codec::JpegXr;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int SIDE = 512;
const std::string SVG_FILE = std::string(KIWABI_SOURCE_DIR) + "/third_party/twemoji/1f418.svg";

double nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Smooth noise in [0, 1]: bilinear value noise over a coarse lattice, a few octaves.
struct ValueNoise {
    static constexpr int n = 64;
    std::vector<float> lattice;
    explicit ValueNoise(unsigned seed) : lattice(size_t(n) * n) {
        std::mt19937 rng(seed);
        for (auto& v : lattice) v = float(rng() % 1000) / 1000.f;
    }
    float at(float x, float y) const {
        int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        float fx = x - float(x0), fy = y - float(y0);
        auto v = [&](int i, int j) { return lattice[size_t((j & (n - 1)) * n + (i & (n - 1)))]; };
        float a = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * fx;
        float b = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * fx;
        return a + (b - a) * fy;
    }
    float fbm(float x, float y) const {
        float sum = 0, amp = 0.5f, total = 0;
        for (int o = 0; o < 4; ++o, x *= 2.1f, y *= 2.1f, amp *= 0.5f) {
            sum += amp * at(x, y);
            total += amp;
        }
        return sum / total;
    }
};

// A photo masked by a wobbly filled outline: opaque inside, clear outside, an antialiased edge.
Bitmap parentsPicture() {
    ValueNoise red(1), green(2), blue(3);
    std::mt19937 grain(4);
    std::uniform_int_distribution<int> noise(-3, 3);
    Bitmap b(SIDE, SIDE, true);
    const double c = SIDE / 2.0;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            double dx = x + 0.5 - c, dy = y + 0.5 - c;
            double angle = std::atan2(dy, dx);
            double radius = 0.42 * SIDE * (1 + 0.08 * std::sin(3 * angle) + 0.04 * std::sin(7 * angle + 1));
            double cover = std::clamp(radius - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
            auto ch = [&](const ValueNoise& v, float k) {
                return uint32_t(std::clamp(int(255 * v.fbm(x / 40.f, y / 40.f) * k) + noise(grain), 0, 255));
            };
            uint32_t a = uint32_t(std::lround(cover * 255));
            b.setPixel(x, y, (a << 24) | (ch(red, 1.1f) << 16) | (ch(green, 1.f) << 8) | ch(blue, 0.8f));
        }
    return b;
}

Bytes encodeOrStop(const Bitmap& picture, const JpegXr::Settings& settings) {
    auto bytes = JpegXr::encode(picture, settings);
    if (!bytes) {
        std::fprintf(stderr, "encoding failed: %s\n", bytes.error().c_str());
        std::exit(1);
    }
    return std::move(*bytes);
}

struct Fixture {
    Bitmap picture = parentsPicture();
    Bytes file = encodeOrStop(picture, {});
    // the same picture with the settings that decode quicker (half-resolution colour, no overlap filter)
    Bytes quickFile = encodeOrStop(picture, {.subsampledColour = true, .overlapFilter = false});
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A decoded picture must be the saved one, alpha exactly; anything else stops the run. The
// largest colour difference of an opaque pixel goes into the report.
void checkDecoded(const Result<Bitmap>& r, benchmark::State& state) {
    if (!r) return state.SkipWithError(("decode failed: " + r.error()).c_str());
    const Bitmap& src = fixture().picture;
    if (r->width() != SIDE || r->height() != SIDE || !r->transparent())
        return state.SkipWithError("decoded picture has the wrong shape");
    int worst = 0;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            uint32_t want = src.getPixel(x, y), got = r->getPixel(x, y);
            if ((want >> 24) != (got >> 24)) return state.SkipWithError("decoded alpha differs from the saved picture");
            if ((want >> 24) == 255)
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(int((want >> shift) & 255) - int((got >> shift) & 255)));
        }
    state.counters["colour_err"] = worst;
}

void BM_JxrEncodeParentsPicture(benchmark::State& state) {
    const Bitmap& picture = fixture().picture;
    for (auto _ : state) {
        auto bytes = JpegXr::encode(picture);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_kB"] = double(fixture().file.size()) / 1024;
}

void BM_JxrDecodeInProcess(benchmark::State& state) {
    const Bytes& file = fixture().file;
    checkDecoded(JpegXr::decodeInProcess(file.data(), file.size()), state);
    for (auto _ : state) {
        auto r = JpegXr::decodeInProcess(file.data(), file.size());
        benchmark::DoNotOptimize(r);
    }
}

// What the collection does with a parent's picture: the image decoder, the isolated path.
void BM_JxrDecodeSafe(benchmark::State& state) {
    const Bytes& file = fixture().file;
    checkDecoded(codec::ImageDecoder::decode(file), state);
    for (auto _ : state) {
        auto r = codec::ImageDecoder::decode(file);
        benchmark::DoNotOptimize(r);
    }
}

// The quicker settings, for comparison: what the app writes is measured above.
void BM_JxrDecodeSafeQuickSettings(benchmark::State& state) {
    const Bytes& file = fixture().quickFile;
    checkDecoded(codec::ImageDecoder::decode(file), state);
    for (auto _ : state) {
        auto r = codec::ImageDecoder::decode(file);
        benchmark::DoNotOptimize(r);
    }
    state.counters["file_kB"] = double(file.size()) / 1024;
}

Matrix itemScale(const vector::SvgDocument& doc) {
    const vector::Rect& box = doc.box();
    double s = SIDE / std::max(box.width, box.height);
    return Matrix{s, 0, 0, s, -box.x * s, -box.y * s};
}

// The drawing must cover a good part of the square, or the figures measure nothing.
bool drewSomething(const Bitmap& b) {
    int covered = 0;
    for (int y = 0; y < SIDE; y += 4)
        for (int x = 0; x < SIDE; x += 4) covered += (b.getPixel(x, y) >> 24) > 0;
    return covered > (SIDE / 4) * (SIDE / 4) / 5;
}

void BM_SvgItemPictureDraw(benchmark::State& state) {
    auto picture = vector::SvgPicture::load(SVG_FILE);
    if (!picture->document()) return state.SkipWithError("the SVG file cannot be read");
    Matrix m = itemScale(*picture->document());
    Bitmap once(SIDE, SIDE, true);
    vector::draw(*picture, once, m);
    if (!drewSomething(once)) return state.SkipWithError("the SVG picture drew (almost) nothing");
    for (auto _ : state) {
        Bitmap target(SIDE, SIDE, true);
        vector::draw(*picture, target, m);
        benchmark::DoNotOptimize(target.data());
    }
}

void BM_SvgItemPictureLoadAndDraw(benchmark::State& state) {
    for (auto _ : state) {
        auto picture = vector::SvgPicture::load(SVG_FILE);
        if (!picture->document()) return state.SkipWithError("the SVG file cannot be read");
        Bitmap target(SIDE, SIDE, true);
        vector::draw(*picture, target, itemScale(*picture->document()));
        benchmark::DoNotOptimize(target.data());
    }
}

} // namespace

BENCHMARK(BM_JxrEncodeParentsPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JxrDecodeInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JxrDecodeSafe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JxrDecodeSafeQuickSettings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvgItemPictureDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvgItemPictureLoadAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const Bytes& file = fixture().file;
    double t0 = nowMs();
    auto first = codec::ImageDecoder::decode(file);
    double t1 = nowMs();
    std::printf("parent's picture: %d x %d, %zu bytes; first decode of the process %.2f ms (%s)\n", SIDE, SIDE,
                file.size(), t1 - t0, first ? "ok" : first.error().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
