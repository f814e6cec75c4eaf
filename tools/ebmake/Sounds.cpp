/*
 * Builds the sound data of books by encoding 16-bit samples into 128-byte XA sound groups and
 * laying them into CD-XA sectors of one growing byte buffer, or by appending PCM ranges to it,
 * then writes the buffer, plain or EBZIP-compressed, into a subbook's DATA folder. EncodeXaGroups
 * feeds MakeXaGroup, and PutXaClip splits a clip's groups into sectors for PutXaSector. XA sectors
 * land at a place fixed by their sector number, while PCM goes wherever the buffer currently ends,
 * so the order of calls decides where each lands.
 */
#include "Sounds.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "BookBuilder.h"
#include "Ebzip.h"

namespace ebmake {

namespace {

constexpr size_t kCdxaHeaderBytes = 44;
// The sector's lead bytes before its first group; eb::kXaFirstGroupOffset counts from the start of
// the file, so the 44-byte file header is taken off.
constexpr size_t kSectorHeaderBytes = eb::kXaFirstGroupOffset - kCdxaHeaderBytes;
// The sound part of one sector: 18 groups of 128 bytes, 2304 bytes.
constexpr size_t kSectorGroupBytes = eb::kXaGroupsPerSector * eb::kXaGroupBytes;
constexpr uint32_t kLeadInSectors = 150;  // a disc's addresses start two seconds in

// Least significant byte first, as RIFF sizes are stored.
void PutLittle32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Two decimal digits, tens in the high half: 59 gives 0x59; hundreds are dropped, so 123 gives
// 0x23.
uint8_t Bcd(uint32_t value) { return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10); }

}  // namespace

std::array<uint8_t, eb::kXaGroupBytes> MakeXaGroup(const std::array<XaUnit, 8>& units) {
    // Zero-filled because the nibble loop below only ORs bits in.
    std::array<uint8_t, eb::kXaGroupBytes> group{};
    for (size_t u = 0; u < units.size(); ++u) {
        const XaUnit& unit = units[u];
        const auto parameter = static_cast<uint8_t>(unit.filter << 4 | (unit.shift & 0x0F));
        group[4 + u] = parameter;
        // Units 0 to 3 get their copy at 0 to 3 and units 4 to 7 at 12 to 15, so unit 5's
        // parameter lies at 9 and 13.
        group[u < 4 ? u : u + 8] = parameter;
        for (size_t i = 0; i < unit.nibbles.size(); ++i) {
            const auto nibble = static_cast<uint8_t>(unit.nibbles[i] & 0x0F);
            // Two units share each byte, so unit 3's nibble of row 2 goes into the high half of
            // byte 25.
            group[16 + 4 * i + u / 2] |= static_cast<uint8_t>(u % 2 ? nibble << 4 : nibble);
        }
    }
    return group;
}

std::vector<std::array<uint8_t, eb::kXaGroupBytes>> EncodeXaGroups(std::span<const int16_t> samples) {
    constexpr size_t kUnitSamples = 28;
    std::vector<std::array<uint8_t, eb::kXaGroupBytes>> groups;
    // Each group takes 224 samples (8 units of 28); a short tail still makes a whole group.
    for (size_t at = 0; at < samples.size(); at += 8 * kUnitSamples) {
        std::array<XaUnit, 8> units{};
        for (size_t u = 0; u < 8; ++u) {
            // Clamped so units past the end become empty spans; their nibbles stay 0, which is
            // silence.
            const size_t from = std::min(samples.size(), at + u * kUnitSamples);
            const auto unit = samples.subspan(from, std::min(kUnitSamples, samples.size() - from));
            int loudest = 0;
            for (const int16_t sample : unit) loudest = std::max(loudest, std::abs(int{sample}));
            units[u].shift = 12;
            while (units[u].shift > 0 && 7 << (12 - units[u].shift) < loudest) --units[u].shift;
            const int step = 1 << (12 - units[u].shift);
            for (size_t i = 0; i < unit.size(); ++i) {
                // Integer division truncates, so adding half a step away from zero rounds to
                // nearest: with step 16, 100 gives 6 and -24 gives -2.
                const int nibble = (unit[i] + (unit[i] >= 0 ? step / 2 : -step / 2)) / step;
                units[u].nibbles[i] = static_cast<int8_t>(std::clamp(nibble, -8, 7));
            }
        }
        groups.push_back(MakeXaGroup(units));
    }
    return groups;
}

std::vector<uint8_t> MakeWaveFile(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
                                  const std::vector<uint8_t>& samples) {
    const auto header = eb::WaveHeader(channels, sampleRate, bitsPerSample, static_cast<uint32_t>(samples.size()));
    std::vector<uint8_t> wave(header.begin(), header.end());
    wave.insert(wave.end(), samples.begin(), samples.end());
    return wave;
}

// The RIFF size at 4 and the data size at 40 stay zero until PutXaSector writes them; 16 is the
// format chunk's size.
SoundFile::SoundFile() : bytes_(kCdxaHeaderBytes) {
    std::memcpy(bytes_.data(), "RIFF", 4);
    std::memcpy(bytes_.data() + 8, "CDXAfmt ", 8);
    PutLittle32(bytes_.data() + 16, 16);
    std::memcpy(bytes_.data() + 36, "data", 4);
}

void SoundFile::PutXaSector(uint32_t sector, std::span<const uint8_t> groups, bool twoChannels) {
    if (groups.size() != kSectorGroupBytes) throw std::invalid_argument("an XA sector holds 18 sound groups");
    // Sector n starts at 44 + 2352n, whatever has been stored before it.
    const size_t at = kCdxaHeaderBytes + size_t{sector} * eb::kXaSectorBytes;
    // Only ever grows; the bytes of sectors skipped over stay zero.
    bytes_.resize(std::max(bytes_.size(), at + eb::kXaSectorBytes), 0);
    uint8_t* header = bytes_.data() + at;
    std::fill_n(header + 1, 10, 0xFF);  // sync
    // Sector 0 is address 150 (0:02:00); sector 4500 is 4650 frames, 1 minute 2 seconds frame 0.
    const uint32_t address = sector + kLeadInSectors;
    header[12] = Bcd(address / 75 / 60);
    header[13] = Bcd(address / 75 % 60);
    header[14] = Bcd(address % 75);
    header[15] = 2;  // mode 2
    // The subheader is stored twice, at 16 and 20; its first two bytes of each copy are left as
    // they are.
    for (const size_t copy : {16, 20}) {
        header[copy + 2] = 0x64;                       // form 2, real-time audio
        header[copy + 3] = twoChannels ? 0x05 : 0x04;  // 4-bit, 18,900 Hz, stereo or mono
    }
    std::copy(groups.begin(), groups.end(), header + kSectorHeaderBytes);
    // Both sizes are rewritten from the current length on every sector.
    const auto size = static_cast<uint32_t>(bytes_.size());
    PutLittle32(bytes_.data() + 4, size - 8);
    PutLittle32(bytes_.data() + 40, size - static_cast<uint32_t>(kCdxaHeaderBytes));
}

void SoundFile::PutXaClip(uint32_t firstSector, const std::vector<std::array<uint8_t, eb::kXaGroupBytes>>& groups,
                          bool twoChannels) {
    uint32_t sector = firstSector;
    for (size_t first = 0; first < groups.size(); first += eb::kXaGroupsPerSector) {
        // Starts as zeros, so a last sector with fewer than 18 groups is padded with silence.
        std::vector<uint8_t> bytes(kSectorGroupBytes, 0);
        for (size_t g = first; g < std::min(groups.size(), first + eb::kXaGroupsPerSector); ++g) {
            std::copy(groups[g].begin(), groups[g].end(), bytes.begin() + (g - first) * eb::kXaGroupBytes);
        }
        PutXaSector(sector, bytes, twoChannels);
        // A clip's sectors are 16 apart for one channel and 8 apart for two, leaving the ones
        // between free for other clips.
        sector += twoChannels ? 8 : 16;
    }
}

uint32_t SoundFile::AddPcm(const std::vector<uint8_t>& bytes) {
    // The position counts from the start of the file, its 44-byte header included.
    const auto position = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return position;
}

void WriteSoundFile(const std::filesystem::path& bookDirectory, const std::string& subbookDirectory,
                    const std::string& fileName, const SoundFile& sound, int ebzipLevel) {
    const std::filesystem::path file = bookDirectory / subbookDirectory / "DATA" / fileName;
    // A negative level writes the file as it is; any other level writes only the compressed
    // FILE.ebz.
    if (ebzipLevel < 0) {
        WriteFile(file, sound.bytes());
    } else {
        // The path is copied first, so += appends ".ebz" to the whole file name.
        WriteFile(std::filesystem::path(file) += ".ebz", EncodeEbzip(sound.bytes(), ebzipLevel));
    }
}

BuiltBook WriteSoundBook(const std::filesystem::path& directory, const TextArea& area, const SoundFile& sound,
                         int ebzipLevel) {
    // One subbook only, its text and sound file names fixed.
    BookSpec plan;
    plan.extendedTextFileName = "HONMON";
    plan.extendedSoundFileName = "ONSEI";
    SubbookSpec subbook;
    subbook.title = "音声辞典";
    subbook.directory = "SOUNDS";
    AddTextArea(subbook, area);
    plan.subbooks = {subbook};
    BuiltBook built = WriteBook(directory, plan);
    // The sound file goes in after WriteBook, into the subbook folder named by the same plan.
    WriteSoundFile(directory, subbook.directory, plan.extendedSoundFileName, sound, ebzipLevel);
    return built;
}

}  // namespace ebmake
