/*
 * Adapts the audio-player plug-in's AudioPlayer to SoundPreviewPlayer. Three events are forwarded
 * unchanged, and state changes become a playing flag. Each command awaits the matching plug-in
 * call. Length and position are turned into plain counts. The provider gives a factory that builds
 * a new AudioPlayerPreview on each call.
 */
#include "features/settings/presentation/state/sound_preview_player.h"

namespace korvanta {

// The AudioPlayer is parented to this adapter and is destroyed with it.
AudioPlayerPreview::AudioPlayerPreview(QObject* parent) : SoundPreviewPlayer(parent), player_(new AudioPlayer(nullptr, this)) {
    connect(player_, &AudioPlayer::durationChanged, this, &SoundPreviewPlayer::durationChanged);
    connect(player_, &AudioPlayer::positionChanged, this, &SoundPreviewPlayer::positionChanged);
    connect(player_, &AudioPlayer::completed, this, &SoundPreviewPlayer::completed);
    connect(player_, &AudioPlayer::stateChanged, this,
            [this](AudioPlayerState state) { emit playingChanged(state == AudioPlayerState::playing); });
}

Task<void> AudioPlayerPreview::setSource(QString path) {
    co_await player_->setSource(path);
}

Task<void> AudioPlayerPreview::resume() { co_await player_->resume(); }
Task<void> AudioPlayerPreview::pause() { co_await player_->pause(); }
Task<void> AudioPlayerPreview::stop() { co_await player_->stop(); }
Task<void> AudioPlayerPreview::seek(qint64 milliseconds) { co_await player_->seek(std::chrono::milliseconds(milliseconds)); }

Task<std::optional<qint64>> AudioPlayerPreview::duration() {
    const auto value = co_await player_->duration();
    co_return value ? std::optional<qint64>(value->count()) : std::nullopt;
}

Task<std::optional<qint64>> AudioPlayerPreview::position() {
    const auto value = co_await player_->position();
    co_return value ? std::optional<qint64>(value->count()) : std::nullopt;
}

const Provider<SoundPreviewPlayerFactory> soundPreviewPlayerFactoryProvider([](Ref&) {
    // The player is made without a parent; the caller takes ownership through the unique_ptr.
    return SoundPreviewPlayerFactory([] { return std::unique_ptr<SoundPreviewPlayer>(new AudioPlayerPreview); });
});

}  // namespace korvanta
