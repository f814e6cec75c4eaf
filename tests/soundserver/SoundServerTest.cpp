// Clips played through QAudioSink into a real sound server: a PulseAudio
// daemon with a null sink, started by this program for its own use.
#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Notifier.h"
#include "SoundPlayer.h"
#include "Sounds.h"

namespace {

// A PulseAudio daemon of its own: private runtime, state and configuration
// folders, one null sink, a socket in the temporary folder. It runs as root
// too (CI machines are), since it is no system-wide daemon.
class SoundServer {
public:
    SoundServer() {
        const QString path = home_.path();
        QFile script(path + "/server.pa");
        script.open(QIODevice::WriteOnly);
        script.write(
            ("load-module module-null-sink sink_name=silence\n"
             "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
             socket().toUtf8() + "\n"));
        script.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            environment.insert(name, path);
        }
        daemon_.setProcessEnvironment(environment);
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start("pulseaudio", {"-n", "-F", path + "/server.pa", "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--log-target=stderr", "--log-level=error"});
    }
    ~SoundServer() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    // Waits until the daemon answers a client; false when it never does.
    bool Ready() {
        return QTest::qWaitFor([&] { return daemon_.state() == QProcess::Running && Answers(); }, 10000);
    }
    QString socket() const { return home_.path() + "/native"; }

private:
    bool Answers() const {
        QProcess client;
        client.setStandardOutputFile(QProcess::nullDevice());
        client.setStandardErrorFile(QProcess::nullDevice());
        client.start("pactl", {"--server=unix:" + socket(), "info"});
        return client.waitForFinished(5000) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }

    QTemporaryDir home_;
    QProcess daemon_;
};

// Starts the daemon when the tests run (not when they are only listed).
class SoundServerEnvironment : public testing::Environment {
public:
    void SetUp() override {
        server_ = std::make_unique<SoundServer>();
        ASSERT_TRUE(server_->Ready()) << "the PulseAudio daemon did not start (scripts/bootstrap installs pulseaudio)";
        // The output devices are looked up once per process: the server
        // must be named before the first lookup.
        qputenv("PULSE_SERVER", ("unix:" + server_->socket()).toUtf8());
    }
    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<SoundServer> server_;
};

// The clips played, how each ended, and the notices shown.
class SoundServerTest : public testing::Test {
protected:
    SoundServerTest() {
        player.finished = [this](const eb::PlaybackEnd& end) { ends.push_back(end); };
    }
    bool WaitForEnds(size_t count) {
        return QTest::qWaitFor([&] { return ends.size() >= count; }, 10000);
    }

    eb::RecordingNotifier notifier;
    eb::SoundPlayer player{notifier};
    std::vector<eb::PlaybackEnd> ends;
};

eb::WaveClip PcmClip(uint32_t rate, uint16_t bits, size_t samples) {
    std::vector<uint8_t> bytes(samples * bits / 8);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37);
    return {1, rate, bits, ebmake::MakeWaveFile(1, rate, bits, bytes)};
}

TEST_F(SoundServerTest, PcmClipIsPlayedWhole) {
    const eb::WaveClip clip = PcmClip(22050, 16, 4410);  // 0.2 s
    ASSERT_EQ(player.Play(clip), eb::Status::Ok);
    EXPECT_TRUE(player.playing());
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(ends[0].processedMicroseconds, 200000);
    EXPECT_TRUE(ends[0].ranToEnd);
    EXPECT_TRUE(notifier.notices.empty());
}

// A two-channel XA clip goes out as two channels at 18,900 Hz: 2016 frames
// a sector; an 8-bit PCM clip as unsigned bytes.
TEST_F(SoundServerTest, EveryClipFormatPlays) {
    eb::WaveClip xa{2, eb::kXaSampleRate, 16,
                    ebmake::MakeWaveFile(2, eb::kXaSampleRate, 16, std::vector<uint8_t>(4032 * 2 * 5))};
    ASSERT_EQ(player.Play(xa), eb::Status::Ok);
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(ends[0].processedMicroseconds, 2016 * 5 * 1000000LL / 18900);
    ASSERT_EQ(player.Play(PcmClip(11025, 8, 2205)), eb::Status::Ok);
    ASSERT_TRUE(WaitForEnds(2));
    EXPECT_EQ(ends[1].processedMicroseconds, 200000);
    EXPECT_TRUE(ends[0].ranToEnd && ends[1].ranToEnd);
}

// A request while a clip plays is ignored: the first plays to its end, alone.
TEST_F(SoundServerTest, RequestWhilePlayingIsIgnored) {
    ASSERT_EQ(player.Play(PcmClip(44100, 16, 8820)), eb::Status::Ok);
    EXPECT_EQ(player.Play(PcmClip(44100, 16, 441)), eb::Status::Ok);
    ASSERT_TRUE(WaitForEnds(1));
    QTest::qWait(300);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].processedMicroseconds, 200000);
    EXPECT_TRUE(notifier.notices.empty());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new SoundServerEnvironment);
    return RUN_ALL_TESTS();
}
