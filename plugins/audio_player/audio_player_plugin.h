// Plug-in on the channel "korvanta/audio_player": plays short sound files with Qt Multimedia
// (QMediaPlayer and QAudioOutput), several players at once, each named by the application.
//
// Methods (arguments are a map with "playerId": 1 to 64 letters, digits, '-' or '_'):
//   setSource {"path"}   -> {"durationMs": int or null} once the source is ready to play
//   play {"path"}        -> true once the source is loaded and playing has started
//   resume, pause, stop  -> true (stop goes back to the start and keeps the source)
//   seek {"positionMs"}  -> true
//   setVolume {"volume": 0..1} -> true
//   getDuration, getPosition -> int milliseconds, or null when unknown
//   dispose              -> true; releases the player
// Sources: the application's sound assets (resource paths under ":/assets/sounds/") or an
// absolute path of an existing regular file of at most kMaxFileSize bytes; anything else
// (other resources, relative paths, addresses, folders) answers "invalid-source". A source
// that cannot be played answers "load-failed"; a source replaced before it was ready answers
// "interrupted"; resume, pause, stop and seek before any source answer "no-source"; more than
// kMaxPlayers players answer "too-many-players"; malformed arguments answer "bad-args".
//
// Qt Multimedia 6.4 crashes rather than failing in two situations this plug-in must survive:
// its GStreamer backend when GStreamer's base plug-ins are not installed (it dereferences the
// elements it could not make), and its FFmpeg backend when playing with no audio output
// device. So setSource and play answer "unavailable" when the backend cannot work here
// (mediaBackendProblem), and play and resume answer "unavailable" when there is no audio
// output device; CI machines and headless sessions take these paths.
//
// Events on "korvanta/audio_player/events" (maps with "playerId" and "event"):
//   {"event": "state", "state": "playing" | "paused" | "stopped" | "completed"}
//   {"event": "duration", "durationMs"}   {"event": "position", "positionMs"} (at most every
//   kPositionIntervalMs while playing)   {"event": "completed"}
//   {"event": "error", "code": "playback-failed", "message"}
#pragma once

#include "plugins/common/channel_plugin.h"
#include "runtime/event_channel.h"
#include "runtime/plugin_registry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QUrl>

#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;
class QTimer;

namespace korvanta::plugins {

class AudioPlayerPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kDisplayName[] = "Audio player";
    static constexpr char kSoundsResourcePrefix[] = ":/assets/sounds/";
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;
    static constexpr int kMaxPlayers = 16;
    static constexpr int kLoadTimeoutMs = 10000;
    static constexpr int kPositionIntervalMs = 200;

    static void registerWith(runtime::PluginRegistrar* registrar);
    explicit AudioPlayerPlugin(runtime::BinaryMessenger* messenger, QObject* parent = nullptr);
    ~AudioPlayerPlugin() override;

    // The media address of an accepted source path, or std::nullopt (with the reason in `why`)
    // for a path the plug-in refuses.
    static std::optional<QUrl> sourceUrl(const QString& path, QString* why = nullptr);

    // Why Qt Multimedia's backend cannot make a player here, or std::nullopt when it can.
    // `backend` is QT_MEDIA_BACKEND ("ffmpeg", "gstreamer", or empty for the default, which
    // is GStreamer on Linux in Qt 6.4); `gstreamerPluginDirs` are the folders GStreamer loads
    // its plug-ins from. GStreamer counts as usable when its base plug-ins (playback and
    // audioconvert) are installed.
    static std::optional<QString> mediaBackendProblem(const QString& backend,
                                                      const QStringList& gstreamerPluginDirs);
    // The same for this process and machine.
    static std::optional<QString> mediaBackendProblem();
    static QStringList gstreamerPluginDirs();

    int playerCount() const { return static_cast<int>(players_.size()); }

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;

private:
    struct Player {
        QMediaPlayer* media = nullptr;
        QAudioOutput* output = nullptr;
        QTimer* loadTimer = nullptr;
        std::optional<runtime::MethodResult> loading;
        bool playAfterLoad = false;
        bool completed = false;
        QElapsedTimer lastPositionEvent;
    };

    Player* makePlayer(const QString& id, const runtime::MethodResult& result);
    void setSource(const QString& id, const QVariant& arguments, bool play,
                   const runtime::MethodResult& result);
    void finishLoad(const QString& id, const QString& errorCode = {},
                    const QString& errorMessage = {});
    void disposePlayer(const QString& id);
    // False (and the "unavailable" answer sent) when there is no device to play on.
    static bool hasAudioOutput(const runtime::MethodResult& result);
    void sendEvent(const QString& id, QVariantMap event);

    QHash<QString, Player*> players_;
    bool backendChecked_ = false;
    std::optional<QString> backendProblem_;
    std::shared_ptr<runtime::EventSink> sink_;
    runtime::EventChannel events_;
};

}  // namespace korvanta::plugins
