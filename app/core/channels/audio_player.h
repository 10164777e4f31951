// AudioPlayer: plays short sound files through the audio-player plug-in (methods on
// "korvanta/audio_player", player events on "korvanta/audio_player/events"). Each object is
// one player on the host side, named by a random id; destroying the object releases it.
//
// Sources are the application's sound assets (":/assets/sounds/...", see assetPath()) or
// existing files on disk. Failures are PlatformException: "invalid-source" (a path the
// plug-in refuses), "load-failed" (the file cannot be played), "no-source", "unavailable"
// (no audio support on this machine).
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QObject>
#include <QString>

#include "core/channels/platform_client.h"
#include "core/channels/platform_event_stream.h"
#include "platform/async/task.h"

#include <chrono>
#include <optional>

namespace korvanta {

enum class AudioPlayerState { stopped, playing, paused, completed };

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr const auto& kChannelName = runtime::channels::kAudioPlayer;
    static constexpr const auto& kEventsChannelName = runtime::channels::kAudioPlayerEvents;

    // A null messenger means the runtime's messenger.
    explicit AudioPlayer(runtime::BinaryMessenger* messenger = nullptr, QObject* parent = nullptr);
    ~AudioPlayer() override;

    const QString& playerId() const { return playerId_; }
    AudioPlayerState state() const { return state_; }
    static QString stateName(AudioPlayerState state);

    // The resource path of an application asset: "sounds/a.mp3" or "assets/sounds/a.mp3"
    // -> ":/assets/sounds/a.mp3".
    static QString assetPath(const QString& asset);

    // Sets the source and completes when it is ready to play; answers its length when known.
    // The player must outlive these tasks.
    Task<std::optional<std::chrono::milliseconds>> setSource(QString path);
    // setSource, then resume.
    Task<void> play(QString path);
    Task<void> resume();
    Task<void> pause();
    // Stops and goes back to the start; the source is kept.
    Task<void> stop();
    Task<void> seek(std::chrono::milliseconds position);
    // Volume from 0 to 1.
    Task<void> setVolume(double volume);
    Task<std::optional<std::chrono::milliseconds>> duration();
    Task<std::optional<std::chrono::milliseconds>> position();

signals:
    void stateChanged(korvanta::AudioPlayerState state);
    void durationChanged(qint64 milliseconds);
    void positionChanged(qint64 milliseconds);
    void completed();
    void errorOccurred(const QString& code, const QString& message);

private:
    QVariantMap arguments(QVariantMap extra = {}) const;
    Task<void> command(QString method, QVariantMap extra = {});
    static std::optional<std::chrono::milliseconds> millisecondsReply(const QVariant& value,
                                                                      const QString& what);
    void onEvent(const QVariant& event);

    PlatformCaller channel_;
    QString playerId_;
    AudioPlayerState state_ = AudioPlayerState::stopped;
    PlatformEventStream* events_;  // child
};

}  // namespace korvanta
