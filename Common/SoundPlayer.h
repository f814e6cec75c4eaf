#pragma once
#include <functional>

#include <QObject>

#include "Notifier.h"
#include "Sound.h"
#include "Status.h"
#include "Subbooks.h"

class QAudioSink;

namespace eb {

inline constexpr const char* kNoSoundDeviceText = "再生可能なｻｳﾝﾄﾞﾃﾞﾊﾞｲｽがありません";

// How a clip's playback ended: the time the device took from it, and whether
// it ran dry (the whole clip consumed) rather than stopping on an error.
struct PlaybackEnd {
    qint64 processedMicroseconds = 0;
    bool ranToEnd = false;
};

// Plays the sounds of a book on the first output device that takes their
// format. Playback runs beside the window: a started clip plays to its end
// while the user goes on working, and a request while one plays is ignored.
class SoundPlayer {
public:
    explicit SoundPlayer(Notifier& notifier);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Decodes the clip from `subbook`'s sound file and plays it: Ok once it
    // plays (or when nothing is to be played), the decoders' failures, or
    // NoSoundDevice after telling the user that no device takes it.
    Status PlayXaSound(const SubbookTable& subbooks, int subbook, const XaSoundRequest& request);
    Status PlayPcmSound(const SubbookTable& subbooks, int subbook, const PcmSoundRequest& request);
    Status PlaySound(const SubbookTable& subbooks, int subbook, const SoundRequest& request);
    // Plays a decoded clip, as above.
    Status Play(const WaveClip& clip);

    bool playing() const { return sink_ != nullptr; }
    // Told when a clip's playback has ended.
    std::function<void(const PlaybackEnd&)> finished;

private:
    void StateChanged(QAudioSink* sink);
    void WaitForPlayOut(QAudioSink* sink);
    void Finish(bool ranToEnd);

    Notifier& notifier_;
    QAudioSink* sink_ = nullptr;  // the clip playing; it owns the buffer it reads
    // Receives the sinks' notices: a sink that outlives the player (one
    // closed and not yet deleted) can no longer reach it.
    QObject receiver_;
};

}  // namespace eb
