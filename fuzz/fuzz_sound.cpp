// Decodes random sound requests over a random sound file, plain or EBZIP:
// every clip must be whole or nothing, and nothing may be read or written
// out of bounds however the requests and the file disagree.
//
// Input: 1 byte that chooses plain or EBZIP, four 8-byte requests, then the
// sound file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "BookFile.h"
#include "Ebzip.h"
#include "FuzzSeeds.h"
#include "Sound.h"
#include "Sounds.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kRequests = 4;
constexpr size_t kRequestBytes = 8;
constexpr size_t kControlBytes = 1 + kRequests * kRequestBytes;

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

uint32_t Little32(const uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
}

eb::SoundTime TimeOfSector(uint32_t sector) {
    const uint32_t msf = sector + 1;
    return {static_cast<uint8_t>(msf / 75 / 60), static_cast<uint8_t>(msf / 75 % 60), static_cast<uint8_t>(msf % 75)};
}

// Mostly sectors and ranges near the file's size; now and then raw values.
eb::SoundRequest MakeRequest(const uint8_t* r, size_t fileSize) {
    const bool raw = r[7] & 0x80;
    if (r[0] & 1) {
        const uint32_t start = raw ? Little32(r + 3) : (uint32_t{r[3]} << 8 | r[4]) % uint32_t(fileSize + 64);
        const uint32_t length = raw ? Little32(r + 4) : uint32_t{r[5]} << 8 | r[6];
        return eb::PcmSoundRequest{r[1], static_cast<uint16_t>(r[2] | (r[7] & 0x7F) << 8), start, length};
    }
    const uint16_t mode = r[1] & 1;
    if (raw) return eb::XaSoundRequest{mode, {r[2], r[3], r[4]}, {r[5], r[6], r[7]}};
    const uint32_t sectors = static_cast<uint32_t>(fileSize / eb::kXaSectorBytes) + 2;
    const uint32_t first = r[2] % sectors;
    const uint32_t last = first + r[3] % 40 - (r[4] % 5 == 0 ? 20 : 0);
    return eb::XaSoundRequest{mode, TimeOfSector(first), TimeOfSector(last)};
}

void CheckClip(const eb::SoundRequest& request, eb::Status status, const eb::WaveClip& clip) {
    if (status != eb::Status::Ok || !clip.playable()) {
        Check(clip.wave.empty());
        return;
    }
    Check(clip.wave.size() >= eb::kWaveHeaderBytes);
    Check(Little32(clip.wave.data() + 40) == clip.wave.size() - eb::kWaveHeaderBytes);
    if (const auto* pcm = std::get_if<eb::PcmSoundRequest>(&request)) {
        Check(clip.samples().size() <= pcm->length);
    } else {
        Check(clip.samples().size() % (eb::kXaGroupsPerSector * eb::kXaGroupSamples * 2) == 0);
        Check(clip.channels == (std::get<eb::XaSoundRequest>(request).soundMode == 0 ? 2 : 1));
    }
}

// A sound file of two XA sectors (one and two channels) and a PCM clip,
// plain and as EBZIP at every level, with requests that hit them.
void WriteSeeds(const fs::path& directory) {
    std::vector<int16_t> samples(eb::kXaGroupSamples * 18);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 97 % 200) * 100 - 10000);
    std::vector<uint8_t> sector;
    for (const auto& group : ebmake::EncodeXaGroups(samples)) sector.insert(sector.end(), group.begin(), group.end());
    sector.resize(eb::kXaGroupBytes * 18);
    ebmake::SoundFile sound;
    sound.PutXaSector(0, sector);
    sound.PutXaSector(1, sector, true);
    const uint32_t pcm = sound.AddPcm(ebmake::MakeWaveFile(1, 11025, 16, std::vector<uint8_t>(400, 0x40)));
    const std::vector<uint8_t> requests = {
        0, 1, 0, 1, 0, 0, 0, 0,  // XA, one channel, the first sector
        0, 0, 1, 1, 0, 0, 0, 0,  // XA, two channels, the second sector
        1, 1, 0x11, static_cast<uint8_t>(pcm >> 8), static_cast<uint8_t>(pcm), 0x01, 0x90, 0,  // the PCM clip
        0, 1, 0, 2, 0, 0, 0, 0,  // XA over both sectors
    };
    for (const uint8_t choice : {0, 1, 3, 5, 7}) {
        std::vector<uint8_t> control = {choice};
        control.insert(control.end(), requests.begin(), requests.end());
        fuzzseeds::Write(directory, "sound-" + std::to_string(choice), sound.bytes(), control);
    }
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kControlBytes) return 0;
    static const fs::path name = fs::temp_directory_path() / ("fuzz_sound_" + std::to_string(getpid()));
    const std::span<const uint8_t> contents(data + kControlBytes, size - kControlBytes);
    const bool compressed = data[0] & 1;
    fs::path ebz = name;
    ebz += ".ebz";
    std::error_code ignored;
    fs::remove(compressed ? name : ebz, ignored);
    const std::vector<uint8_t> bytes =
        compressed ? ebmake::EncodeEbzip(contents, data[0] >> 1 & 3) : std::vector<uint8_t>(contents.begin(), contents.end());
    std::FILE* out = std::fopen((compressed ? ebz : name).c_str(), "wb");
    if (!out) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    eb::BookFile file;
    if (file.Open(name) != eb::Status::Ok) return 0;
    for (size_t i = 0; i < kRequests; ++i) {
        const eb::SoundRequest request = MakeRequest(data + 1 + i * kRequestBytes, contents.size());
        eb::WaveClip clip;
        const eb::Status status = std::holds_alternative<eb::XaSoundRequest>(request)
                                      ? eb::DecodeXaSound(file, std::get<eb::XaSoundRequest>(request), clip)
                                      : eb::DecodePcmSound(file, std::get<eb::PcmSoundRequest>(request), clip);
        CheckClip(request, status, clip);
    }
    return 0;
}
