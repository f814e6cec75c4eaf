// Sound clips decoded from books made by ebmake: XA sectors and PCM ranges,
// plain and EBZIP sound files.
#include <gtest/gtest.h>

#include <random>

#include "Book.h"
#include "Catalog.h"
#include "Sound.h"
#include "Sounds.h"
#include "TestSupport.h"

namespace {

using ebmake::XaUnit;
using Group = std::array<uint8_t, eb::kXaGroupBytes>;
constexpr size_t kSectorSamples = eb::kXaGroupsPerSector * eb::kXaGroupSamples;

XaUnit Unit(uint8_t filter, uint8_t shift, std::initializer_list<int8_t> nibbles) {
    XaUnit unit{filter, shift, {}};
    std::copy(nibbles.begin(), nibbles.end(), unit.nibbles.begin());
    return unit;
}

std::vector<uint8_t> Sector(const std::vector<Group>& groups) {
    std::vector<uint8_t> bytes(eb::kXaGroupsPerSector * eb::kXaGroupBytes, 0);
    for (size_t g = 0; g < groups.size(); ++g) std::copy(groups[g].begin(), groups[g].end(), bytes.begin() + g * 128);
    return bytes;
}

// A sector of silence whose unit 0 of group 0 starts with `marker`.
std::vector<uint8_t> MarkedSector(int8_t marker) { return Sector({ebmake::MakeXaGroup({Unit(0, 12, {marker})})}); }

// The time of sector `sector` (sector 0 is MSF 0:00:01).
eb::SoundTime TimeOf(uint32_t sector) {
    const uint32_t msf = sector + 1;
    return {static_cast<uint8_t>(msf / 75 / 60), static_cast<uint8_t>(msf / 75 % 60), static_cast<uint8_t>(msf % 75)};
}

eb::XaSoundRequest Xa(uint16_t mode, uint32_t first, uint32_t last) { return {mode, TimeOf(first), TimeOf(last)}; }

std::vector<int16_t> Samples(const eb::WaveClip& clip) {
    const auto bytes = clip.samples();
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// Every second sample from `from`: one channel of a two-channel clip.
std::vector<int16_t> Channel(const std::vector<int16_t>& frames, size_t from) {
    std::vector<int16_t> channel;
    for (size_t i = from; i < frames.size(); i += 2) channel.push_back(frames[i]);
    return channel;
}

uint32_t Little32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// An EPWING book whose subbook names the sound file "ONSEI" (plain, or
// EBZIP at level 2), and a book layer looking at it.
class SoundBook : public testing::Test {
protected:
    void Write(const ebmake::SoundFile& sound, int ebzipLevel = -1,
               const std::vector<ebmake::EntrySource>& entries = {{"oto", "音", "無音"}}) {
        area = ebmake::LayOutTextArea(entries, 2);
        ebmake::WriteSoundBook(dir.path(), area, sound, ebzipLevel);
        context.subbooks.Clear();
        ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    }

    eb::WaveClip Decode(const eb::SoundRequest& request, eb::Status expected = eb::Status::Ok) {
        eb::WaveClip clip;
        EXPECT_EQ(eb::DecodeSound(context.subbooks, 0, request, clip), expected);
        return clip;
    }

    ebtest::TempDir dir;
    ebmake::TextArea area;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
};

// One group of hand-made units, one channel: the nibbles of even units in
// the low halves, of odd units in the high; shifts; each filter with the
// predictor carried from unit to unit; clamping at both ends with the
// predictor kept unclamped; truncation toward zero; units outside the filter
// table or the shift range as silence.
TEST_F(SoundBook, OneSectorClipDecodesKnownSamples) {
    const Group known = ebmake::MakeXaGroup({
        Unit(0, 12, {1, -1, 7, -8}),  // samples are the nibbles
        Unit(0, 0, {7, -8}),          // times 4096
        Unit(1, 8, {4}),              // 64, then decaying by 0.9375
        Unit(2, 8, {-4}),             // starting from unit 2's state
        Unit(3, 10, {3, -2, 5}),      // the third filter
        Unit(1, 0, {7, 7}),           // above 32767
        Unit(1, 0, {-8, -8, -8}),     // below -32768
        Unit(13, 0, {5, 5, 5}),       // filter 13: silence
    });
    XaUnit endsOnThreeFive = Unit(0, 12, {});
    endsOnThreeFive.nibbles[26] = 3;
    endsOnThreeFive.nibbles[27] = 5;
    const Group afterSilence = ebmake::MakeXaGroup({
        endsOnThreeFive,
        Unit(0, 13, {6, 6}),  // shift 13: silence, and a predictor at rest
        Unit(1, 12, {1}),
    });
    ebmake::SoundFile sound;
    sound.PutXaSector(0, Sector({known, afterSilence}));
    Write(sound);

    const eb::WaveClip clip = Decode(Xa(1, 0, 0));
    EXPECT_EQ(clip.channels, 1);
    EXPECT_EQ(clip.sampleRate, 18900u);
    const std::vector<int16_t> s = Samples(clip);
    ASSERT_EQ(s.size(), 4032u);  // 18 groups of 224

    const auto unit = [&](size_t group, size_t u, size_t count) {
        const auto at = s.begin() + static_cast<std::ptrdiff_t>(group * 224 + u * 28);
        return std::vector<int16_t>(at, at + static_cast<std::ptrdiff_t>(count));
    };
    EXPECT_EQ(unit(0, 0, 5), (std::vector<int16_t>{1, -1, 7, -8, 0}));
    EXPECT_EQ(unit(0, 1, 3), (std::vector<int16_t>{28672, -32768, 0}));
    EXPECT_EQ(unit(0, 2, 5), (std::vector<int16_t>{64, 60, 56, 52, 49}));           // 56.25, 52.73…
    EXPECT_EQ(unit(0, 3, 5), (std::vector<int16_t>{-53, -105, -145, -176, -198}));  // -53.58…
    EXPECT_EQ(unit(0, 4, 5), (std::vector<int16_t>{-7, 12, 45, 59, 51}));
    EXPECT_EQ(unit(0, 5, 5), (std::vector<int16_t>{28671, 32767, 32767, 32767, 32767}));  // 55551.57…, 52079.60…
    EXPECT_EQ(s[5 * 28 + 27], 10374);
    EXPECT_EQ(unit(0, 6, 5), (std::vector<int16_t>{-23042, -32768, -32768, -32768, -32768}));
    EXPECT_EQ(s[6 * 28 + 27], -16680);
    EXPECT_EQ(unit(0, 7, 28), std::vector<int16_t>(28, 0));
    EXPECT_EQ(s[224 + 26], 3);
    EXPECT_EQ(s[224 + 27], 5);
    EXPECT_EQ(unit(1, 1, 28), std::vector<int16_t>(28, 0));
    EXPECT_EQ(unit(1, 2, 3), (std::vector<int16_t>{1, 0, 0}));  // 0.9375, 0.87…: nothing of 3 and 5 is left

    // The canonical header: one channel, 18,900 Hz, 16 bits.
    const std::vector<uint8_t> header(clip.wave.begin(), clip.wave.begin() + 44);
    // clang-format off
    EXPECT_EQ(header, (std::vector<uint8_t>{'R', 'I', 'F', 'F', 0xA4, 0x1F, 0, 0, 'W', 'A', 'V', 'E',
                                            'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                            0xD4, 0x49, 0, 0, 0xA8, 0x93, 0, 0, 2, 0, 16, 0,
                                            'd', 'a', 't', 'a', 0x80, 0x1F, 0, 0}));
    // clang-format on
}

// Each sector of 33 holds a marker: 1 + sector / 8 on every eighth, -1 on
// the others. One channel reads every 16th sector, two channels every 8th.
TEST_F(SoundBook, ClipsReadEverySixteenthOrEighthSector) {
    ebmake::SoundFile sound;
    for (uint32_t sector = 0; sector <= 32; ++sector) {
        sound.PutXaSector(sector, MarkedSector(static_cast<int8_t>(sector % 8 ? -1 : 1 + sector / 8)));
    }
    Write(sound);
    const auto markers = [](const std::vector<int16_t>& samples) {
        std::vector<int16_t> first;
        for (size_t at = 0; at < samples.size(); at += kSectorSamples) first.push_back(samples[at]);
        return first;
    };

    const eb::WaveClip mono = Decode(Xa(1, 0, 32));
    EXPECT_EQ(markers(Samples(mono)), (std::vector<int16_t>{1, 3, 5}));
    const eb::WaveClip stereo = Decode(Xa(0, 0, 32));
    EXPECT_EQ(markers(Samples(stereo)), (std::vector<int16_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(stereo.channels, 2);
    EXPECT_EQ(stereo.sampleRate, 18900u);
    EXPECT_EQ(Little32(stereo.wave, 28), 18900u * 4);  // bytes a second
    EXPECT_EQ(stereo.wave[32], 4);                     // block align
    EXPECT_EQ(Little32(stereo.wave, 40), 5u * 8064);

    // A clip that ends before a sector boundary still reads its first sector;
    // one that ends before it starts reads nothing.
    EXPECT_EQ(markers(Samples(Decode(Xa(1, 8, 20)))), (std::vector<int16_t>{2}));
    const eb::WaveClip backwards = Decode(Xa(1, 16, 8));
    EXPECT_TRUE(backwards.playable());
    EXPECT_TRUE(backwards.samples().empty());
}

// Two channels: even units left, odd right, each with its own predictor.
// Each channel must come out as a one-channel decode of its units alone.
TEST_F(SoundBook, TwoChannelClipsKeepAPredictorPerChannel) {
    std::mt19937 random(7);
    const auto randomUnit = [&] {
        XaUnit unit{static_cast<uint8_t>(random() % 4), static_cast<uint8_t>(random() % 13), {}};
        for (int8_t& nibble : unit.nibbles) nibble = static_cast<int8_t>(int(random() % 16) - 8);
        return unit;
    };
    std::vector<XaUnit> left(72), right(72);
    for (size_t i = 0; i < 72; ++i) left[i] = randomUnit(), right[i] = randomUnit();

    const auto groups = [](const std::vector<XaUnit>& units, size_t count, auto unitOf) {
        std::vector<Group> result;
        for (size_t g = 0; g < count; ++g) {
            std::array<XaUnit, 8> group;
            for (size_t u = 0; u < 8; ++u) group[u] = unitOf(units, g, u);
            result.push_back(ebmake::MakeXaGroup(group));
        }
        return result;
    };
    const auto alone = [&](const std::vector<XaUnit>& units) {
        return groups(units, 9, [](const auto& v, size_t g, size_t u) { return v[g * 8 + u]; });
    };
    ebmake::SoundFile sound;
    sound.PutXaSector(
        0,
        Sector(
            groups(left, 18, [&](const auto&, size_t g, size_t u) { return (u % 2 ? right : left)[g * 4 + u / 2]; })),
        true);
    sound.PutXaSector(1, Sector(alone(left)));
    sound.PutXaSector(2, Sector(alone(right)));
    Write(sound);

    const std::vector<int16_t> both = Samples(Decode(Xa(0, 0, 0)));
    ASSERT_EQ(both.size(), 4032u);
    std::vector<int16_t> leftAlone = Samples(Decode(Xa(1, 1, 1)));
    std::vector<int16_t> rightAlone = Samples(Decode(Xa(1, 2, 2)));
    leftAlone.resize(2016);
    rightAlone.resize(2016);
    EXPECT_EQ(Channel(both, 0), leftAlone);
    EXPECT_EQ(Channel(both, 1), rightAlone);
    EXPECT_NE(leftAlone, rightAlone);
}

TEST_F(SoundBook, XaSectorsOutsideTheFileFailTheClip) {
    ebmake::SoundFile sound;
    sound.PutXaSector(0, MarkedSector(1));
    sound.PutXaSector(16, MarkedSector(2));
    Write(sound);
    EXPECT_TRUE(Decode(Xa(1, 0, 16)).playable());
    EXPECT_FALSE(Decode(Xa(1, 0, 32), eb::Status::SoundReadShort).playable());
    EXPECT_FALSE(
        Decode(eb::XaSoundRequest{1, {0, 0, 0}, {0, 0, 0}}, eb::Status::SoundReadShort).playable());  // sector -1
    EXPECT_FALSE(Decode(eb::XaSoundRequest{1, {255, 255, 74}, {255, 255, 74}}, eb::Status::SoundReadShort).playable());
}

// A PCM range's samples behind whatever WAVE framing it starts with, at the
// rate and width its format names.
TEST_F(SoundBook, PcmRangesSkipTheirFramingAndTakeRateAndWidthFromTheFormat) {
    std::vector<uint8_t> payload(301);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::vector<uint8_t> wave = ebmake::MakeWaveFile(1, 22050, 16, payload);
    ebmake::SoundFile sound;
    struct Range {
        const char* framing;
        uint32_t start;
        uint32_t length;
    };
    const Range ranges[] = {
        {"RIFF", sound.AddPcm(wave), uint32_t(wave.size())},
        {"fmt ", sound.AddPcm({wave.begin() + 12, wave.end()}), uint32_t(wave.size() - 12)},
        {"data", sound.AddPcm({wave.begin() + 36, wave.end()}), uint32_t(wave.size() - 36)},
        {"raw", sound.AddPcm(payload), uint32_t(payload.size())},
    };
    Write(sound);

    struct Format {
        uint16_t format;
        uint32_t rate;
        uint16_t bits;
    };
    const Format formats[] = {{0x00, 44100, 16}, {0x01, 22050, 16}, {0x02, 11025, 16}, {0x0F, 11025, 16},
                              {0x10, 44100, 8},  {0x21, 22050, 8},  {0xF2, 11025, 8}};
    for (const Range& range : ranges) {
        for (const Format& format : formats) {
            SCOPED_TRACE(std::string(range.framing) + " format " + std::to_string(format.format));
            const eb::WaveClip clip = Decode(eb::PcmSoundRequest{0x31, format.format, range.start, range.length});
            EXPECT_EQ(std::vector<uint8_t>(clip.samples().begin(), clip.samples().end()), payload);
            EXPECT_EQ(clip.wave,
                      ebmake::MakeWaveFile(1, format.rate, format.bits, payload));  // header of the clip's own format
        }
    }
    for (const uint8_t kind : {0x00, 0x02, 0x10, 0x0F}) {
        EXPECT_FALSE(
            Decode(eb::PcmSoundRequest{kind, 0, ranges[3].start, ranges[3].length}, eb::Status::PcmKindUnsupported)
                .playable());
    }
}

// Ranges the file cannot deliver whole play nothing and are no error.
TEST_F(SoundBook, PcmRangesPastTheFileEndPlayNothing) {
    ebmake::SoundFile sound;
    const std::vector<uint8_t> wave = ebmake::MakeWaveFile(1, 11025, 8, std::vector<uint8_t>(100, 0x80));
    const uint32_t start = sound.AddPcm(wave);
    const uint32_t end = static_cast<uint32_t>(sound.bytes().size());
    Write(sound);
    const auto pcm = [](uint32_t from, uint32_t length) { return eb::PcmSoundRequest{1, 0x12, from, length}; };
    EXPECT_EQ(Decode(pcm(start, end - start)).samples().size(), 100u);
    EXPECT_EQ(Decode(pcm(start, 44)).samples().size(), 0u);  // just the framing: an empty clip
    for (const eb::PcmSoundRequest& request :
         {pcm(start, end - start + 1), pcm(start, 43), pcm(end, 1), pcm(end + 4096, 10), pcm(start, 0xFFFFFFFF),
          pcm(0x7FFFFFFF, 2), pcm(0xFFFFFFF0, 8)}) {
        SCOPED_TRACE(std::to_string(request.start) + "+" + std::to_string(request.length));
        EXPECT_FALSE(Decode(request).playable());
    }
}

// The clips of a compressed sound file are those of the plain one.
TEST_F(SoundBook, EbzipSoundFilesPlayTheSameClips) {
    ebmake::SoundFile sound;
    std::mt19937 random(3);
    for (uint32_t sector = 0; sector <= 40; ++sector) {
        std::vector<uint8_t> groups(18 * 128);
        for (uint8_t& byte : groups) byte = static_cast<uint8_t>(random());
        sound.PutXaSector(sector, groups);
    }
    std::vector<uint8_t> payload(70000);
    for (uint8_t& byte : payload) byte = static_cast<uint8_t>(random() % 7);
    const uint32_t pcmStart = sound.AddPcm(ebmake::MakeWaveFile(1, 44100, 16, payload));
    const std::vector<eb::SoundRequest> requests = {Xa(1, 3, 40), Xa(0, 1, 39),
                                                    eb::PcmSoundRequest{1, 0, pcmStart, 70044}};

    Write(sound);
    std::vector<std::vector<uint8_t>> plain;
    for (const eb::SoundRequest& request : requests) plain.push_back(Decode(request).wave);
    std::filesystem::remove(dir / "SOUNDS/DATA/ONSEI");
    Write(sound, 2);
    ASSERT_TRUE(std::filesystem::exists(dir / "SOUNDS/DATA/ONSEI.ebz"));
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_FALSE(plain[i].empty());
        EXPECT_EQ(Decode(requests[i]).wave, plain[i]) << "request " << i;
    }
}

TEST_F(SoundBook, MissingSubbookOrSoundFile) {
    Write(ebmake::SoundFile());
    EXPECT_EQ(Decode(Xa(1, 0, 0), eb::Status::SoundReadShort).wave.size(), 0u);  // the file is there, empty of sectors
    eb::WaveClip clip;
    EXPECT_EQ(eb::DecodeSound(context.subbooks, 1, Xa(1, 0, 0), clip), eb::Status::FileMissing);
    EXPECT_EQ(eb::DecodeSound(context.subbooks, -1, Xa(1, 0, 0), clip), eb::Status::FileMissing);
    std::filesystem::remove(dir / "SOUNDS/DATA/ONSEI");
    Decode(eb::PcmSoundRequest{1, 0, 0, 4}, eb::Status::SoundFileMissing);
}

// The requests of a decoded entry, in order, as the text codes give them;
// an image area counts only when its link kind makes it a sound.
TEST_F(SoundBook, EntriesNameTheirSoundsInOrder) {
    Write(
        ebmake::SoundFile(), -1,
        {{"oto", "音", "犬{pcm 49 18 1000 1300}わん{/pcm}猫{xa}にゃあ{/xa 1 0 2 10 0 3 5}鳥{xa}{/xa 0 1 0 0 1 0 74}"}});
    eb::Book book(context);
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    book.SetOutputOptions(eb::kOutputAll);
    ASSERT_GE(book.file().Seek(static_cast<int32_t>(area.Position("oto"))), 0);
    eb::DisplayList entry;
    ASSERT_EQ(book.DecodeText(eb::kDecodeDisplay, entry), eb::Status::Ok);
    const std::vector<eb::SoundRequest> requests = eb::SoundRequests(entry);
    ASSERT_EQ(requests.size(), 3u);
    const auto& pcm = std::get<eb::PcmSoundRequest>(requests[0]);
    EXPECT_EQ(pcm.kind, 49);
    EXPECT_EQ(pcm.format, 18);
    EXPECT_EQ(pcm.start, 1000u);
    EXPECT_EQ(pcm.length, 300u);
    const auto& cat = std::get<eb::XaSoundRequest>(requests[1]);
    EXPECT_EQ(cat.soundMode, 1);
    EXPECT_EQ(
        std::tuple(cat.start.minute, cat.start.second, cat.start.frame, cat.end.minute, cat.end.second, cat.end.frame),
        std::tuple(0, 2, 10, 0, 3, 5));
    const auto& bird = std::get<eb::XaSoundRequest>(requests[2]);
    EXPECT_EQ(bird.soundMode, 0);
    EXPECT_EQ(std::tuple(bird.start.minute, bird.end.frame), std::tuple(1, 74));

    eb::DisplayList areas;
    for (const uint32_t kind : {eb::kLinkImageArea, eb::kLinkImageAreaSound}) {
        eb::AppendSetAttributes(areas, eb::AttrLinkKind, kind << 4);
        const size_t record = eb::AppendRecord(areas, eb::RecordType::ImageArea);
        eb::PutField(areas, record, eb::record::ImageArea::kSound, {1, {0, 0, static_cast<uint8_t>(kind)}, {}});
        eb::AppendRecord(areas, eb::RecordType::ImageAreaEnd);
    }
    areas.push_back(0);
    const std::vector<eb::SoundRequest> inAreas = eb::SoundRequests(areas);
    ASSERT_EQ(inAreas.size(), 1u);
    EXPECT_EQ(std::get<eb::XaSoundRequest>(inAreas[0]).start.frame, eb::kLinkImageAreaSound);
}

}  // namespace
