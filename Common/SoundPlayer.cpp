#include "SoundPlayer.h"

#include <chrono>
#include <utility>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QTimer>

namespace eb {

namespace {

// A sound server may hold a clip for a couple of seconds before it is heard.
constexpr qint64 kStallMilliseconds = 5000;

QAudioFormat FormatOf(const WaveClip& clip) {
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(clip.sampleRate));
    format.setChannelCount(clip.channels);
    format.setSampleFormat(clip.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}

}  // namespace

SoundPlayer::SoundPlayer(Notifier& notifier) : notifier_(notifier) {}

SoundPlayer::~SoundPlayer() { delete std::exchange(sink_, nullptr); }

Status SoundPlayer::PlayXaSound(const SubbookTable& subbooks, int subbook, const XaSoundRequest& request) {
    return PlaySound(subbooks, subbook, request);
}

Status SoundPlayer::PlayPcmSound(const SubbookTable& subbooks, int subbook, const PcmSoundRequest& request) {
    return PlaySound(subbooks, subbook, request);
}

Status SoundPlayer::PlaySound(const SubbookTable& subbooks, int subbook, const SoundRequest& request) {
    if (playing()) return Status::Ok;
    WaveClip clip;
    if (const Status decoded = DecodeSound(subbooks, subbook, request, clip); decoded != Status::Ok) return decoded;
    return Play(clip);
}

Status SoundPlayer::Play(const WaveClip& clip) {
    if (playing() || !clip.playable()) return Status::Ok;
    const QAudioFormat format = FormatOf(clip);
    const std::span<const uint8_t> samples = clip.samples();
    for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
        if (!device.isFormatSupported(format)) continue;
        auto* sink = new QAudioSink(device, format);
        auto* buffer = new QBuffer(sink);
        buffer->setData(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size()));
        buffer->open(QIODevice::ReadOnly);
        QObject::connect(sink, &QAudioSink::stateChanged, &receiver_, [this, sink] { StateChanged(sink); });
        sink_ = sink;
        sink->start(buffer);
        // A clip with no samples may be over before start returns.
        if (sink_ != sink) return Status::Ok;
        if (sink->error() == QAudio::NoError && sink->state() != QAudio::StoppedState) return Status::Ok;
        sink_ = nullptr;
        delete sink;
    }
    notifier_.Notify("ｴﾗｰ", kNoSoundDeviceText, NoticeIcon::Error);
    return Status::NoSoundDevice;
}

void SoundPlayer::StateChanged(QAudioSink* sink) {
    if (sink != sink_) return;
    switch (sink->state()) {
        case QAudio::IdleState:
            // The device has taken every sample once the buffer is drained.
            if (sink->findChild<QBuffer*>()->atEnd()) WaitForPlayOut(sink);
            break;
        case QAudio::StoppedState:
            Finish(false);
            break;
        default:
            break;
    }
}

// What the device has taken still has to be heard: the sink is closed once
// its played time reaches the clip's length (or, should the device stall,
// some seconds later than it could have).
void SoundPlayer::WaitForPlayOut(QAudioSink* sink) {
    const qint64 length = sink->format().durationForBytes(sink->findChild<QBuffer*>()->size());
    const QDeadlineTimer deadline(sink->format().durationForBytes(sink->bufferSize()) / 1000 + kStallMilliseconds);
    auto* poll = new QTimer(sink);
    QObject::connect(poll, &QTimer::timeout, &receiver_, [this, sink, length, deadline] {
        if (sink == sink_ && (sink->processedUSecs() >= length || deadline.hasExpired())) Finish(true);
    });
    poll->start(std::chrono::milliseconds(10));
}

void SoundPlayer::Finish(bool ranToEnd) {
    QAudioSink* sink = std::exchange(sink_, nullptr);
    const PlaybackEnd end{sink->processedUSecs(), ranToEnd};
    sink->stop();
    // This runs inside the sink's own signal: it goes once the signal is done.
    sink->deleteLater();
    if (finished) finished(end);
}

}  // namespace eb
