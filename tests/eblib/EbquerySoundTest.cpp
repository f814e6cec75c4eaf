// ebquery sound as a user runs it: the clip written is the one playback gets.
#include <gtest/gtest.h>

#include <string>

#include "Catalog.h"
#include "Sounds.h"
#include "TestSupport.h"

namespace {

// Checks that `ebquery sound` writes to the -o file exactly the bytes that the library's
// DecodeSound gives for the same sound, and that its exit status tells a missing sound apart from
// an error. SetUp builds one sound file holding an XA sector and a PCM WAV, lays out three entries
// whose tags point into it, and writes the book. Sound runs the program on one entry's position,
// and Written reads the output file back. Status 1 means the entry has no sound at that index; 2
// means a failure or a usage error.
class EbquerySound : public testing::Test {
protected:
    void SetUp() override {
        payload.resize(2000);
        // A 2000-byte ramp of 0..250 makes bytes differ by offset, so a shifted or truncated copy
        // of the clip would not compare equal.
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i % 251);
        std::vector<uint8_t> sector(18 * 128);
        for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<uint8_t>(i * 13 % 256);
        sound.PutXaSector(0, sector);
        const std::vector<uint8_t> wave = ebmake::MakeWaveFile(1, 22050, 16, payload);
        const uint32_t pcm = sound.AddPcm(wave);
        // The PCM tag takes the start and end offsets of the whole WAV inside the sound file.
        // pastTheEnd ends one byte after the file's last byte.
        const std::string range = std::to_string(pcm) + " " + std::to_string(pcm + wave.size());
        const std::string pastTheEnd = std::to_string(pcm) + " " + std::to_string(pcm + wave.size() + 1);
        area = ebmake::LayOutTextArea(
            {{"dog", "犬", "{pcm 1 1 " + range + "}わん{/pcm}{xa}にゃあ{/xa 1 0 0 1 0 0 1}"},
             {"quiet", "静か", "音なし"},
             {"broken", "壊れ", "{pcm 1 1 " + pastTheEnd + "}{/pcm}{pcm 2 1 " + range + "}{/pcm}"}},
            2);
        ebmake::WriteSoundBook(dir.path(), area, sound);
    }

    ebtest::CommandRun Sound(const std::string& entry, const std::string& more) {
        // Paths are wrapped in single quotes for the shell. `more` must start with a space.
        return ebtest::RunCommand(std::string(EB_EBQUERY_PATH) + " sound '" + dir.path().string() +
                                  "' --book 0 --position " + std::to_string(area.Position(entry)) + " -o '" +
                                  (dir / "out.wav").string() + "'" + more);
    }
    std::vector<uint8_t> Written() { return ebtest::ReadBytes(dir / "out.wav"); }

    ebtest::TempDir dir;
    ebmake::SoundFile sound;
    ebmake::TextArea area;
    std::vector<uint8_t> payload;
};

TEST_F(EbquerySound, WritesTheClipPlaybackPlays) {
    EXPECT_EQ(Sound("dog", "").exitStatus, 0);
    // With no --index, the first sound of "dog", the PCM clip, is written back as the same WAV
    // that was stored.
    EXPECT_EQ(Written(), ebmake::MakeWaveFile(1, 22050, 16, payload));

    EXPECT_EQ(Sound("dog", " --index 2").exitStatus, 0);
    eb::RecordingNotifier notifier;
    eb::BookContext context(notifier);
    ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    eb::WaveClip clip;
    // The XA request carries the values that the {/xa} tag gives for the entry's second sound. The
    // result is a 44-byte WAV header plus 8064 sample bytes.
    ASSERT_EQ(eb::DecodeSound(context.subbooks, 0, eb::XaSoundRequest{1, {0, 0, 1}, {0, 0, 1}}, clip), eb::Status::Ok);
    EXPECT_EQ(clip.wave.size(), 44u + 8064u);
    EXPECT_EQ(Written(), clip.wave);
}

TEST_F(EbquerySound, ExitStatusTellsWhatWentWrong) {
    EXPECT_EQ(Sound("dog", " --index 3").exitStatus, 1);
    EXPECT_EQ(Sound("quiet", "").exitStatus, 1);
    EXPECT_EQ(Sound("broken", "").exitStatus, 2);            // the range runs past the file's end
    EXPECT_EQ(Sound("broken", " --index 2").exitStatus, 2);  // kind 2
    EXPECT_EQ(Sound("dog", " --index 0").exitStatus, 2);
    EXPECT_EQ(Sound("dog", " --index x").exitStatus, 2);
    EXPECT_EQ(ebtest::RunCommand(std::string(EB_EBQUERY_PATH) + " sound '" + dir.path().string() +
                                 "' --book 0 --position " + std::to_string(area.Position("dog")))
                  .exitStatus,
              2);  // no -o
    // None of the failed runs leaves an output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

}  // namespace
