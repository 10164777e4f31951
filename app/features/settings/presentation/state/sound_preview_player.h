// SoundPreviewPlayer: what the alert-sound preview needs of a player (set a source, resume,
// pause, stop, seek, ask length and position, and the four kinds of event), so the preview's
// logic can be driven by a fake in tests. The real one (AudioPlayerPreview) plays through the
// audio-player plug-in.
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QObject>
#include <QString>

#include "core/channels/audio_player.h"
#include "platform/async/task.h"
#include "platform/state/state.h"

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

class SoundPreviewPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SoundPreviewPlayer() override = default;

    // Completes when the source is ready to play; fails when it cannot be played.
    virtual Task<void> setSource(QString path) = 0;
    virtual Task<void> resume() = 0;
    virtual Task<void> pause() = 0;
    virtual Task<void> stop() = 0;
    virtual Task<void> seek(qint64 milliseconds) = 0;
    // Length and position in milliseconds; none when the player reports none.
    virtual Task<std::optional<qint64>> duration() = 0;
    virtual Task<std::optional<qint64>> position() = 0;

signals:
    void durationChanged(qint64 milliseconds);
    void positionChanged(qint64 milliseconds);
    void completed();
    void playingChanged(bool playing);
};

// The player of the audio-player plug-in.
class AudioPlayerPreview : public SoundPreviewPlayer {
    Q_OBJECT
public:
    explicit AudioPlayerPreview(QObject* parent = nullptr);

    Task<void> setSource(QString path) override;
    Task<void> resume() override;
    Task<void> pause() override;
    Task<void> stop() override;
    Task<void> seek(qint64 milliseconds) override;
    Task<std::optional<qint64>> duration() override;
    Task<std::optional<qint64>> position() override;

private:
    AudioPlayer* player_;  // child
};

// Makes the preview's player (the settings page makes one).
using SoundPreviewPlayerFactory = std::function<std::unique_ptr<SoundPreviewPlayer>()>;
extern const Provider<SoundPreviewPlayerFactory> soundPreviewPlayerFactoryProvider;

}  // namespace korvanta
