/*
 * Turns a sound request taken from a display list into a WAVE clip in memory. SoundRequests walks
 * a list and tracks the attribute state so that it can tell which image areas are sounds.
 * DecodeSound opens the subbook's sound file and hands the request to the XA or the PCM decoder.
 * The XA path reads the clip's interleaved sectors, decodes each 128-byte group with predictors
 * carried through the whole clip, and appends 16-bit samples. The PCM path skips any WAVE framing
 * at the start of the range and copies the rest. Both reserve 44 bytes up front, and FinishClip
 * writes the header once the data size is known.
 */
#include "Sound.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace eb {

namespace {

constexpr int kUnitsPerGroup = 8;
constexpr int kSamplesPerUnit = 28;
constexpr int kLargestShift = 12;
constexpr double kFilterK0[] = {0.0, 0.9375, 1.796875, 1.53125};
constexpr double kFilterK1[] = {0.0, 0.0, -0.8125, -0.859375};
// Each sector holds 18 groups of 128 bytes, so 2,304 bytes are read per sector. Each group yields
// 224 16-bit samples, giving 8,064 sample bytes per sector.
constexpr size_t kXaSectorDataBytes = kXaGroupsPerSector * kXaGroupBytes;
constexpr size_t kXaSectorSampleBytes = kXaGroupsPerSector * kXaGroupSamples * 2;
// PCM ranges are read in pieces, so a damaged length never allocates more
// than the file can deliver.
constexpr uint32_t kPcmReadPiece = 1 << 20;

// Decodes one sound unit's 28 samples to out[0], out[stride], ...
void DecodeXaUnit(const uint8_t* group, int unit, XaPredictor& predictor, int16_t* out, size_t stride) {
    // Bytes 4 to 11 of the group hold one parameter byte per unit: the low nibble is the shift and
    // the high nibble is the index into kFilterK0 and kFilterK1.
    const uint8_t parameter = group[4 + unit];
    const int shift = parameter & 0x0F;
    const int filter = parameter >> 4;
    if (filter > 3 || shift > kLargestShift) {
        for (int i = 0; i < kSamplesPerUnit; ++i) out[size_t(i) * stride] = 0;
        predictor = {};
        return;
    }
    // The nibble is scaled as if shifted left by 12 and then right by the shift. Shift 0
    // multiplies it by 4096, and shift 12 by 1.
    const double scale = double(1 << (kLargestShift - shift));
    const double k0 = kFilterK0[filter];
    const double k1 = kFilterK1[filter];
    const int nibbleShift = (unit & 1) ? 4 : 0;
    // Sample bytes start at offset 16, and each 4-byte row serves eight units. Even units take the
    // low nibble and odd units the high one, so unit 5 reads byte 18 + 4i, high nibble.
    const uint8_t* bytes = group + 16 + unit / 2;
    for (int i = 0; i < kSamplesPerUnit; ++i) {
        const int nibble = (bytes[4 * i] >> nibbleShift) & 0x0F;
        // Nibbles 8 to 15 stand for -8 to -1. For example, 0xE is -2, which becomes -8192 at shift
        // 0 before the prediction terms are added.
        const double value = (nibble >= 8 ? nibble - 16 : nibble) * scale + predictor.s1 * k0 + predictor.s2 * k1;
        predictor.s2 = predictor.s1;
        // The predictor keeps the unclamped value; only the written sample is clamped to 16 bits.
        predictor.s1 = value;
        out[size_t(i) * stride] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
}

void PutLittle16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLittle32(uint8_t* at, uint32_t value) {
    PutLittle16(at, value);
    PutLittle16(at + 2, value >> 16);
}

// Fills in the header in front of the samples `wave` already holds.
void FinishClip(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, std::vector<uint8_t> wave,
                WaveClip& clip) {
    // The data size is everything behind the 44 bytes reserved when `wave` was created.
    const auto header =
        WaveHeader(channels, sampleRate, bitsPerSample, static_cast<uint32_t>(wave.size() - kWaveHeaderBytes));
    std::copy(header.begin(), header.end(), wave.begin());
    clip = {channels, sampleRate, bitsPerSample, std::move(wave)};
}

// Converts minute:second:frame to a sector count at 75 sectors per second. For example, 0:02:10
// gives (0*60+2)*75+10 = 160.
int64_t SectorTime(SoundTime time) { return (int64_t{time.minute} * 60 + time.second) * 75 + time.frame; }

// Refuses negative positions and any position beyond what the 32-bit argument of Seek can hold.
bool SeekTo(BookFile& file, int64_t position) {
    return position >= 0 && position <= std::numeric_limits<int32_t>::max() &&
           file.Seek(static_cast<int32_t>(position)) >= 0;
}

// Appends `length` bytes from `position` to `wave`; false when the file
// cannot deliver them all.
bool ReadRange(BookFile& file, int64_t position, uint32_t length, std::vector<uint8_t>& wave) {
    if (!SeekTo(file, position)) return false;
    while (length > 0) {
        // Because the range grows at most 1 MiB at a time, an overlong length fails at the first
        // short read instead of allocating the whole length up front.
        const uint32_t piece = std::min(length, kPcmReadPiece);
        const size_t at = wave.size();
        wave.resize(at + piece);
        if (file.Read(wave.data() + at, piece) != piece) return false;
        length -= piece;
    }
    return true;
}

// How many bytes of a WAVE file's own framing lie in front of the samples of
// a range that starts with `marker`.
uint32_t FramingBytes(const uint8_t (&marker)[4]) {
    // A range starting with a RIFF header skips 44 bytes. One starting at the fmt chunk skips 32:
    // the 24-byte chunk plus the data chunk's 8-byte header. One starting at data skips that
    // 8-byte header. Anything else is taken as raw samples.
    if (std::memcmp(marker, "RIFF", 4) == 0) return 44;
    if (std::memcmp(marker, "fmt ", 4) == 0) return 32;
    if (std::memcmp(marker, "data", 4) == 0) return 8;
    return 0;
}

uint32_t PcmSampleRate(uint16_t format) {
    // Low nibble 0 selects 44,100 Hz and 1 selects 22,050 Hz; every other value selects 11,025 Hz.
    switch (format & 0x0F) {
        case 0:
            return 44100;
        case 1:
            return 22050;
        default:
            return 11025;
    }
}

}  // namespace

std::array<uint8_t, kWaveHeaderBytes> WaveHeader(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
                                                 uint32_t dataBytes) {
    // This is the bytes per frame. For example, 2 channels of 16 bits give 4, so a stereo clip at
    // 18,900 Hz has a byte rate of 75,600.
    const auto blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    std::array<uint8_t, kWaveHeaderBytes> header{};
    std::memcpy(header.data(), "RIFF", 4);
    // The RIFF size counts everything behind its own 8 bytes: the 36 header bytes that follow plus
    // the data.
    PutLittle32(header.data() + 4, dataBytes + 36);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    PutLittle32(header.data() + 16, 16);
    PutLittle16(header.data() + 20, 1);  // PCM
    PutLittle16(header.data() + 22, channels);
    PutLittle32(header.data() + 24, sampleRate);
    PutLittle32(header.data() + 28, sampleRate * blockAlign);
    PutLittle16(header.data() + 32, blockAlign);
    PutLittle16(header.data() + 34, bitsPerSample);
    std::memcpy(header.data() + 36, "data", 4);
    PutLittle32(header.data() + 40, dataBytes);
    return header;
}

std::optional<SoundRequest> SoundRequestOf(const DisplayItem& item) {
    if (item.IsText()) return std::nullopt;
    switch (item.Type()) {
        case RecordType::PcmSoundStart:
            return PcmSoundRequest{static_cast<uint8_t>(item.Get(record::PcmSoundStart::kKind)),
                                   item.Get(record::PcmSoundStart::kFormat), item.Get(record::PcmSoundStart::kStart),
                                   item.Get(record::PcmSoundStart::kLength)};
        case RecordType::XaSoundStart:
            return item.Get(record::XaSoundStart::kSound);
        case RecordType::ImageArea:
            return item.Get(record::ImageArea::kSound);
        default:
            return std::nullopt;
    }
}

std::vector<SoundRequest> SoundRequests(const DisplayList& list) {
    std::vector<SoundRequest> requests;
    uint32_t attributes = 0;
    for (const DisplayItem& item : DisplayItems(list)) {
        if (item.IsText()) continue;
        const RecordType type = item.Type();
        if (type == RecordType::SetAttributes) {
            const uint32_t mask = item.Get(record::SetAttributes::kMask);
            // Bits under the mask take the new values, while bits outside it keep the state left
            // by earlier items.
            attributes = (attributes & ~mask) | item.Get(record::SetAttributes::kValues);
        } else if (type == RecordType::PcmSoundStart || type == RecordType::XaSoundStart ||
                   (type == RecordType::ImageArea && (attributes & AttrLinkKind) >> 4 == kLinkImageAreaSound)) {
            requests.push_back(*SoundRequestOf(item));
        }
    }
    return requests;
}

void DecodeXaGroup(std::span<const uint8_t, kXaGroupBytes> group, int channels, std::array<XaPredictor, 2>& predictors,
                   int16_t* samples) {
    for (int unit = 0; unit < kUnitsPerGroup; ++unit) {
        if (channels == 2) {
            // A unit pair fills 28 left/right frames.
            int16_t* frames = samples + (unit / 2) * 2 * kSamplesPerUnit + (unit & 1);
            DecodeXaUnit(group.data(), unit, predictors[unit & 1], frames, 2);
        } else {
            DecodeXaUnit(group.data(), unit, predictors[0], samples + unit * kSamplesPerUnit, 1);
        }
    }
}

Status DecodeXaSound(BookFile& file, const XaSoundRequest& request, WaveClip& clip) {
    clip = {};
    // soundMode 0 means two channels; every other value means one.
    const int channels = request.soundMode == 0 ? 2 : 1;
    // The clip's own sectors are interleaved with others on the disc: every
    // 16th (one channel) or 8th (two channels) belongs to it.
    const int64_t step = 16 / channels;
    // Sector times count from 1, so both ends are made zero-based. The loop includes the sector
    // that the end time names.
    const int64_t last = SectorTime(request.end) - 1;
    std::vector<uint8_t> wave(kWaveHeaderBytes);
    // The predictors live outside the sector loop because ADPCM state runs on across sectors.
    std::array<XaPredictor, 2> predictors{};
    std::array<uint8_t, kXaSectorDataBytes> sector;
    std::array<int16_t, kXaGroupSamples> samples;
    // For example, stereo from 0:00:01 to 0:00:33 reads sectors 0, 8, 16, 24 and 32.
    for (int64_t s = SectorTime(request.start) - 1; s <= last; s += step) {
        // Sector s's groups begin at s*2352+68. A failed seek or short read abandons the whole
        // clip.
        if (!SeekTo(file, s * int64_t{kXaSectorBytes} + int64_t{kXaFirstGroupOffset}) ||
            file.Read(sector.data(), kXaSectorDataBytes) != kXaSectorDataBytes) {
            return Status::SoundReadShort;
        }
        size_t at = wave.size();
        wave.resize(at + kXaSectorSampleBytes);
        for (size_t group = 0; group < kXaGroupsPerSector; ++group) {
            const auto bytes = std::span(sector).subspan(group * kXaGroupBytes).first<kXaGroupBytes>();
            DecodeXaGroup(bytes, channels, predictors, samples.data());
            for (const int16_t sample : samples) {
                PutLittle16(wave.data() + at, static_cast<uint16_t>(sample));
                at += 2;
            }
        }
    }
    // kXaSampleRate is per channel, so stereo gets the same rate in the header.
    FinishClip(static_cast<uint16_t>(channels), kXaSampleRate, 16, std::move(wave), clip);
    return Status::Ok;
}

Status DecodePcmSound(BookFile& file, const PcmSoundRequest& request, WaveClip& clip) {
    clip = {};
    if ((request.kind & 0x0F) != 1) return Status::PcmKindUnsupported;
    // Any of bits 4 to 7 set selects 8-bit samples; otherwise the samples are 16-bit.
    const uint16_t bits = (request.format & 0xF0) ? 8 : 16;
    uint8_t marker[4] = {};
    // The clip was reset above, so each of these Ok returns leaves it empty and nothing plays.
    if (!SeekTo(file, request.start)) return Status::Ok;
    // A marker that cannot be read counts as no framing.
    const uint32_t framing = file.Read(marker, sizeof marker) == sizeof marker ? FramingBytes(marker) : 0;
    // Without this check, a framing longer than the range would make the length below wrap around.
    if (framing > request.length) return Status::Ok;
    std::vector<uint8_t> wave(kWaveHeaderBytes);
    // The start is widened to 64 bits so that adding the framing cannot overflow.
    if (!ReadRange(file, int64_t{request.start} + framing, request.length - framing, wave)) return Status::Ok;
    FinishClip(1, PcmSampleRate(request.format), bits, std::move(wave), clip);
    return Status::Ok;
}

Status DecodeSound(const SubbookTable& subbooks, int subbook, const SoundRequest& request, WaveClip& clip) {
    clip = {};
    const SubbookRecord* record = subbooks.Get(subbook);
    if (!record || !subbooks.IsRealSubbook(subbook)) return Status::FileMissing;
    const std::optional<std::string> path = subbooks.SoundFilePath(subbook);
    if (record->soundFileName.empty() || !path) return Status::SoundFileMissing;
    BookFile file;
    if (const Status opened = file.Open(*path); opened != Status::Ok) {
        // Any open failure other than lack of memory is reported as a missing sound file.
        return opened == Status::OutOfMemory ? Status::OutOfMemory : Status::SoundFileMissing;
    }
    // A bad_alloc from growing the clip anywhere in either decoder becomes OutOfMemory, and the
    // partly built clip is dropped.
    try {
        if (const auto* xa = std::get_if<XaSoundRequest>(&request)) return DecodeXaSound(file, *xa, clip);
        return DecodePcmSound(file, std::get<PcmSoundRequest>(request), clip);
    } catch (const std::bad_alloc&) {
        clip = {};
        return Status::OutOfMemory;
    }
}

}  // namespace eb
