// A machine whose sound server is not there: no output device at all.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "Catalog.h"
#include "Notifier.h"
#include "SoundPlayer.h"
#include "Sounds.h"
#include "TestSupport.h"

namespace {

TEST(NoSoundDevice, PlayingTellsTheUserAndFails) {
    eb::RecordingNotifier notifier;
    eb::SoundPlayer player(notifier);
    const std::vector<uint8_t> samples(2000, 0x80);
    const eb::WaveClip clip{1, 11025, 8, ebmake::MakeWaveFile(1, 11025, 8, samples)};
    EXPECT_EQ(player.Play(clip), eb::Status::NoSoundDevice);
    EXPECT_FALSE(player.playing());
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].caption, "ｴﾗｰ");
    EXPECT_EQ(notifier.notices[0].text, "再生可能なｻｳﾝﾄﾞﾃﾞﾊﾞｲｽがありません");
    EXPECT_EQ(notifier.notices[0].icon, eb::NoticeIcon::Error);
}

// From a book: the clip is decoded first; a request that cannot be decoded
// fails with its own status and no notice, one that plays nothing is no error.
TEST(NoSoundDevice, BookSoundsAreDecodedBeforeADeviceIsLookedFor) {
    ebtest::TempDir dir;
    ebmake::SoundFile sound;
    const uint32_t pcm = sound.AddPcm(std::vector<uint8_t>(500, 0x80));
    ebmake::WriteSoundBook(dir.path(), ebmake::LayOutTextArea({{"oto", "音", "音"}}, 2), sound);

    eb::RecordingNotifier notifier;
    eb::BookContext context(notifier);
    ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    eb::SoundPlayer player(notifier);
    EXPECT_EQ(player.PlayPcmSound(context.subbooks, 0, {2, 0x12, pcm, 500}), eb::Status::PcmKindUnsupported);
    EXPECT_EQ(player.PlayXaSound(context.subbooks, 0, {1, {0, 0, 1}, {0, 0, 1}}), eb::Status::SoundReadShort);
    EXPECT_EQ(player.PlayPcmSound(context.subbooks, 0, {1, 0x12, pcm, 501}), eb::Status::Ok);  // past the end
    EXPECT_TRUE(notifier.notices.empty());
    EXPECT_EQ(player.PlayPcmSound(context.subbooks, 0, {1, 0x12, pcm, 500}), eb::Status::NoSoundDevice);
    EXPECT_EQ(notifier.notices.size(), 1u);
}

}  // namespace

int main(int argc, char** argv) {
    // A server that is not there: the sound library finds no device and
    // starts no daemon of its own.
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    // The display's tests draw off-screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
