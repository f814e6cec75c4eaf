#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "BookBuilder.h"
#include "EntryText.h"
#include "Sound.h"

// Sound files for books: CD-ROM XA sectors of 4-bit ADPCM sound groups, and
// PCM ranges with or without their WAVE framing. Entry text points at them
// with {xa} and {pcm}.
namespace ebmake {

// One sound unit of an XA sound group: its filter (0-3; more is damage),
// its shift (0-12) and its 28 samples as signed nibbles (-8 to 7).
struct XaUnit {
    uint8_t filter = 0;
    uint8_t shift = 0;
    std::array<int8_t, 28> nibbles{};
};

// The 128 bytes of a sound group holding `units` in order: the parameter
// bytes (filter high, shift low) at 4 to 11, with the copies a disc holds at
// 0 to 3 and 12 to 15, then 28 rows of 4 bytes, unit u's nibble of row i in
// byte 16 + 4i + u/2, low half for even units.
std::array<uint8_t, eb::kXaGroupBytes> MakeXaGroup(const std::array<XaUnit, 8>& units);

// One channel of 16-bit samples as XA sound groups without prediction
// (filter 0): each unit takes the finest shift whose nibbles reach its
// loudest sample. The last group is filled up with silence.
std::vector<std::array<uint8_t, eb::kXaGroupBytes>> EncodeXaGroups(std::span<const int16_t> samples);

// A canonical WAVE file: the 44-byte header, then `samples` as they are.
std::vector<uint8_t> MakeWaveFile(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
                                  const std::vector<uint8_t>& samples);

// A sound file built piece by piece. It starts with the 44-byte header of a
// CD-XA file; sector n lies 2352 bytes a sector behind it, its 18 sound
// groups after the sector's 24 bytes of sync, header and subheader.
class SoundFile {
public:
    SoundFile();
    // Stores `groups` (18 sound groups, 2304 bytes) as the sound data of
    // sector `sector`; the file grows to hold it.
    void PutXaSector(uint32_t sector, std::span<const uint8_t> groups, bool twoChannels = false);
    // Stores the groups of a clip that starts at `firstSector`, 18 to a
    // sector, on every 16th sector (every 8th for two channels) as a disc
    // interleaves them; the last sector is filled up with silence.
    void PutXaClip(uint32_t firstSector, const std::vector<std::array<uint8_t, eb::kXaGroupBytes>>& groups,
                   bool twoChannels = false);
    // Stores `bytes` at the end of the file; returns their position.
    uint32_t AddPcm(const std::vector<uint8_t>& bytes);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Writes an EPWING subbook's sound file, DIRECTORY/DATA/FILE, inside the book
// at `bookDirectory` (the book names it with its extended sound file name);
// with an EBZIP level of 0 to 3 only FILE.ebz is written.
void WriteSoundFile(const std::filesystem::path& bookDirectory, const std::string& subbookDirectory,
                    const std::string& fileName, const SoundFile& sound, int ebzipLevel = -1);

// Writes into `directory` an EPWING book of one subbook "音声辞典" in the
// folder "SOUNDS": its text is `area`, its sound file "ONSEI" holds `sound`.
BuiltBook WriteSoundBook(const std::filesystem::path& directory, const TextArea& area, const SoundFile& sound,
                         int ebzipLevel = -1);

}  // namespace ebmake
