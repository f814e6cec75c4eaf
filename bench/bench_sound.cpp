// How fast XA clips decode, in samples per second, set against the 18,900
// samples a second (per channel) that playback consumes: the counter
// "realTime" says how many times faster than real time decoding runs. One
// benchmark decodes sound groups in memory, the others whole clips from a
// sound file (opening, seeking and reading included), one- and two-channel.
#include <benchmark/benchmark.h>

#include <random>

#include "BookContext.h"
#include "Catalog.h"
#include "Sound.h"
#include "Sounds.h"
#include "TestSupport.h"

namespace {

constexpr uint32_t kSectors = 16 * 64;  // a one-channel clip of 64 sectors, two-channel of 128

// Sound groups with random samples and parameters in range: every unit
// takes the full predictor path.
std::vector<uint8_t> RandomSector(std::mt19937& random) {
    std::vector<uint8_t> bytes(eb::kXaGroupsPerSector * eb::kXaGroupBytes);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    for (size_t group = 0; group < eb::kXaGroupsPerSector; ++group) {
        for (size_t unit = 0; unit < 8; ++unit) {
            bytes[group * eb::kXaGroupBytes + 4 + unit] = static_cast<uint8_t>(random() % 4 << 4 | random() % 13);
        }
    }
    return bytes;
}

void SetRates(benchmark::State& state, int64_t samples, int channels) {
    state.SetItemsProcessed(samples);
    state.counters["realTime"] =
        benchmark::Counter(double(samples) / channels / eb::kXaSampleRate, benchmark::Counter::kIsRate);
}

void XaGroupsInMemory(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    std::mt19937 random(1);
    const std::vector<uint8_t> sector = RandomSector(random);
    std::array<int16_t, eb::kXaGroupSamples> samples;
    std::array<eb::XaPredictor, 2> predictors{};
    for (auto _ : state) {
        for (size_t group = 0; group < eb::kXaGroupsPerSector; ++group) {
            const auto bytes = std::span(sector).subspan(group * eb::kXaGroupBytes).first<eb::kXaGroupBytes>();
            eb::DecodeXaGroup(bytes, channels, predictors, samples.data());
            benchmark::DoNotOptimize(samples.data());
        }
    }
    SetRates(state, int64_t(state.iterations()) * int64_t(eb::kXaGroupsPerSector * eb::kXaGroupSamples), channels);
}
BENCHMARK(XaGroupsInMemory)->Arg(1)->Arg(2);

class SoundBook {
public:
    SoundBook() {
        std::mt19937 random(2);
        ebmake::SoundFile sound;
        for (uint32_t sector = 0; sector < kSectors; ++sector) sound.PutXaSector(sector, RandomSector(random));
        ebmake::WriteSoundBook(dir_.path(), ebmake::LayOutTextArea({{"oto", "音", "音"}}, 2), sound);
        if (eb::ScanBooks(context_, dir_.path()) != eb::Status::Ok) std::abort();
    }
    const eb::SubbookTable& subbooks() const { return context_.subbooks; }

private:
    ebtest::TempDir dir_;
    eb::RecordingNotifier notifier_;
    eb::BookContext context_{notifier_};
};

void XaClipFromFile(benchmark::State& state) {
    static const SoundBook book;
    const int channels = static_cast<int>(state.range(0));
    const uint32_t last = kSectors - 1;
    const eb::XaSoundRequest request{
        static_cast<uint16_t>(channels == 1),
        {0, 0, 1},
        {uint8_t((last + 1) / 75 / 60), uint8_t((last + 1) / 75 % 60), uint8_t((last + 1) % 75)}};
    int64_t samples = 0;
    for (auto _ : state) {
        eb::WaveClip clip;
        if (eb::DecodeSound(book.subbooks(), 0, request, clip) != eb::Status::Ok) std::abort();
        samples += static_cast<int64_t>(clip.samples().size() / 2);
    }
    SetRates(state, samples, channels);
}
BENCHMARK(XaClipFromFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
