#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "BookFile.h"
#include "DisplayList.h"
#include "Status.h"
#include "Subbooks.h"

// The sounds a book attaches to its text, decoded into WAVE clips in memory:
// CD-ROM XA audio (4-bit ADPCM in 2,352-byte sectors of the sound file) and
// plain PCM byte ranges. Playing a clip is the display's business.
namespace eb {

struct PcmSoundRequest {
    uint8_t kind = 0;     // its low four bits must be 1
    uint16_t format = 0;  // bits 0-3: sample rate; bits 4-7 non-zero: 8-bit samples
    uint32_t start = 0;   // byte range of the sound file
    uint32_t length = 0;
};

using SoundRequest = std::variant<XaSoundRequest, PcmSoundRequest>;

// The request a PcmSoundStart, XaSoundStart or ImageArea item carries; none
// for any other item. (An ImageArea is a sound only when its link kind says
// so; that is for whoever walks the list to know.)
std::optional<SoundRequest> SoundRequestOf(const DisplayItem& item);
// The sounds of a list in order: its PCM and XA sound starts, and the image
// areas that the attribute state at them makes sounds (link kind 5).
std::vector<SoundRequest> SoundRequests(const DisplayList& list);

inline constexpr size_t kWaveHeaderBytes = 44;
inline constexpr uint32_t kXaSampleRate = 18900;  // per channel
inline constexpr size_t kXaGroupBytes = 128;
inline constexpr size_t kXaGroupSamples = 224;
inline constexpr size_t kXaGroupsPerSector = 18;
inline constexpr size_t kXaSectorBytes = 2352;
// Where the sound groups of sector 0 begin: behind the file's 44-byte WAVE
// header and the sector's own 24 bytes of sync, header and subheader.
inline constexpr size_t kXaFirstGroupOffset = 68;

// The canonical header of a WAVE file holding `dataBytes` bytes of PCM samples.
std::array<uint8_t, kWaveHeaderBytes> WaveHeader(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
                                                 uint32_t dataBytes);

// A clip ready to play: a canonical 44-byte WAVE header followed by the
// samples (16-bit little-endian, or unsigned bytes for 8-bit PCM). An empty
// `wave` is a request that plays nothing.
struct WaveClip {
    uint16_t channels = 1;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 16;
    std::vector<uint8_t> wave;

    bool playable() const { return !wave.empty(); }
    std::span<const uint8_t> samples() const {
        return wave.size() < kWaveHeaderBytes ? std::span<const uint8_t>{}
                                              : std::span<const uint8_t>(wave).subspan(kWaveHeaderBytes);
    }
};

// The ADPCM predictor state of one channel: the two latest values, kept
// unclamped, carried across units, groups and sectors of a clip.
struct XaPredictor {
    double s1 = 0;
    double s2 = 0;
};

// Decodes one 128-byte sound group into 224 samples. One channel: units 0 to
// 7 in order, 28 samples each, through predictors[0]. Two channels: even
// units are the left channel (predictors[0]), odd units the right
// (predictors[1]); the samples come out as left/right pairs, unit pair by
// unit pair. Units with a filter above 3 or a shift above 12 are silence, and
// so is what their channel's predictor remembers.
void DecodeXaGroup(std::span<const uint8_t, kXaGroupBytes> group, int channels, std::array<XaPredictor, 2>& predictors,
                   int16_t* samples);

// The XA clip from the open sound file. SoundReadShort when a sector of the
// clip cannot be read whole (nothing is played then).
Status DecodeXaSound(BookFile& file, const XaSoundRequest& request, WaveClip& clip);
// The PCM clip from the open sound file. PcmKindUnsupported for a kind whose
// low four bits are not 1. A range that cannot be read whole (a failed seek,
// the end of the file) is Ok with an empty clip: nothing is played.
Status DecodePcmSound(BookFile& file, const PcmSoundRequest& request, WaveClip& clip);

// Opens `subbook`'s sound file (plain or EBZIP), decodes the clip and closes
// the file again. FileMissing without a subbook, SoundFileMissing when the
// subbook names no sound file or it cannot be opened, OutOfMemory when the
// clip does not fit in memory; otherwise as the decoders above.
Status DecodeSound(const SubbookTable& subbooks, int subbook, const SoundRequest& request, WaveClip& clip);

}  // namespace eb
