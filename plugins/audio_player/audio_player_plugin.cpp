// Plug-in on the channel "korvanta/audio_player".
#include "plugins/audio_player/audio_player_plugin.h"

#include "plugins/common/plugin_replies.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QRegularExpression>
#include <QTimer>
#include <QtDebug>

#include <cmath>
#include <utility>

namespace korvanta::plugins {

namespace {

const QString kInvalidSourceCode = QStringLiteral("invalid-source");
const QString kLoadFailedCode = QStringLiteral("load-failed");
const QString kInterruptedCode = QStringLiteral("interrupted");
const QString kNoSourceCode = QStringLiteral("no-source");
const QString kTooManyPlayersCode = QStringLiteral("too-many-players");
constexpr int kMaxPathLength = 4096;

// The anchors make the whole id match, so an id of 65 characters or one holding a dot is refused.
// The expression is compiled once.
bool isPlayerId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

// Only Double, LongLong and Int variants count, so "0.5" as text or a bool is refused even though
// it converts. NaN and infinities are refused as well.
bool isNumber(const QVariant& value) {
    const int type = value.typeId();
    return (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int) &&
           std::isfinite(value.toDouble());
}

QString stateName(QMediaPlayer::PlaybackState state) {
    // StoppedState breaks out of the switch, and any value outside the three cases also yields
    // "stopped".
    switch (state) {
    case QMediaPlayer::PlayingState:
        return QStringLiteral("playing");
    case QMediaPlayer::PausedState:
        return QStringLiteral("paused");
    case QMediaPlayer::StoppedState:
        break;
    }
    return QStringLiteral("stopped");
}

}  // namespace

void AudioPlayerPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new AudioPlayerPlugin(registrar->messenger()));
}

AudioPlayerPlugin::AudioPlayerPlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(runtime::channels::kAudioPlayer), parent),
      events_(messenger, QString::fromLatin1(runtime::channels::kAudioPlayerEvents)) {
    // Events go out on a second channel. The handler keeps the listener's sink in sink_, and
    // sendEvent drops events while there is none.
    events_.setStreamHandler(runtime::StreamHandler::keepingSink(&sink_));
}

AudioPlayerPlugin::~AudioPlayerPlugin() {
    closeEventStream(events_, sink_);
    // The ids are copied first because disposePlayer removes entries from players_. Each player
    // still loading has its pending result answered "interrupted".
    const QStringList ids = players_.keys();
    for (const QString& id : ids) {
        disposePlayer(id);
    }
}

std::optional<QUrl> AudioPlayerPlugin::sourceUrl(const QString& path, QString* why) {
    const auto refuse = [why](const QString& reason) -> std::optional<QUrl> {
        if (why != nullptr) {
            *why = reason;
        }
        return std::nullopt;
    };
    // A path is accepted in two forms: a resource under kSoundsResourcePrefix, which becomes a
    // qrc: URL, or an absolute, existing, readable file no larger than kMaxFileSize. Each refusal
    // puts its reason into why when why is non-null.
    if (path.isEmpty() || path.size() > kMaxPathLength) {
        return refuse(QStringLiteral("the path is empty or too long"));
    }
    // A cleaned path equal to the given one has no "." or ".." steps to climb out with.
    if (QDir::cleanPath(path) != path) {
        return refuse(QStringLiteral("the path is not in its plain form"));
    }
    if (path.startsWith(QLatin1Char(':'))) {
        if (!path.startsWith(QLatin1String(kSoundsResourcePrefix))) {
            return refuse(QStringLiteral("only the application's sounds may be played"));
        }
        if (!QFileInfo(path).isFile()) {
            return refuse(QStringLiteral("no such sound"));
        }
        return QUrl(QStringLiteral("qrc") + path);
    }
    if (!QDir::isAbsolutePath(path)) {
        return refuse(QStringLiteral("a file path must be absolute"));
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return refuse(QStringLiteral("no such file"));
    }
    if (!info.isReadable()) {
        return refuse(QStringLiteral("the file cannot be read"));
    }
    if (info.size() > kMaxFileSize) {
        return refuse(QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileSize));
    }
    return QUrl::fromLocalFile(path);
}

std::optional<QString> AudioPlayerPlugin::mediaBackendProblem(
    const QString& backend, const QStringList& gstreamerPluginDirs) {
    // ffmpeg is accepted without checks. An unset backend is treated as GStreamer, and any other
    // name is a problem.
    if (backend == QLatin1String("ffmpeg")) {
        return std::nullopt;
    }
    if (!backend.isEmpty() && backend != QLatin1String("gstreamer")) {
        return QStringLiteral("unknown multimedia backend ") + backend;
    }
    const auto installed = [&gstreamerPluginDirs](const char* file) {
        for (const QString& dir : gstreamerPluginDirs) {
            if (QFileInfo(QDir(dir).filePath(QString::fromLatin1(file))).isFile()) {
                return true;
            }
        }
        return false;
    };
    // Both libraries must be found, though each may sit in a different folder of the list.
    if (!installed("libgstplayback.so") || !installed("libgstaudioconvert.so")) {
        return QStringLiteral("GStreamer's base plug-ins are not installed");
    }
    return std::nullopt;
}

QStringList AudioPlayerPlugin::gstreamerPluginDirs() {
    QStringList dirs;
    for (const char* variable : {"GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH",
                                 "GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH"}) {
        // The search order is the environment variables (split on ':' with empties skipped), then
        // the standard and multiarch folders under /usr/lib and /usr/local/lib, then /usr/lib64.
        // Duplicates stay in the list, since only the files' existence is tested.
        dirs += qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    }
    for (const QString& lib : {QStringLiteral("/usr/lib"), QStringLiteral("/usr/local/lib")}) {
        dirs.append(lib + QStringLiteral("/gstreamer-1.0"));
        // Multiarch folders, /usr/lib/x86_64-linux-gnu/gstreamer-1.0 and the like.
        const QStringList arches = QDir(lib).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& arch : arches) {
            if (arch.contains(QLatin1String("-linux-"))) {
                dirs.append(lib + QLatin1Char('/') + arch + QStringLiteral("/gstreamer-1.0"));
            }
        }
    }
    dirs.append(QStringLiteral("/usr/lib64/gstreamer-1.0"));
    return dirs;
}

std::optional<QString> AudioPlayerPlugin::mediaBackendProblem() {
    return mediaBackendProblem(qEnvironmentVariable("QT_MEDIA_BACKEND"), gstreamerPluginDirs());
}

AudioPlayerPlugin::Player* AudioPlayerPlugin::makePlayer(const QString& id,
                                                         const runtime::MethodResult& result) {
    // An existing player is returned without touching result. On every nullptr return an error has
    // already been sent on result, so callers only return.
    if (Player* existing = players_.value(id)) {
        return existing;
    }
    if (players_.size() >= kMaxPlayers) {
        result.error(kTooManyPlayersCode,
                     QStringLiteral("At most %1 players may exist at once").arg(kMaxPlayers));
        return nullptr;
    }
    // The backend is probed on the first player that needs creating. The outcome is kept in
    // backendProblem_ for the plugin's lifetime, and the warning is logged once.
    if (!backendChecked_) {
        backendChecked_ = true;
        backendProblem_ = mediaBackendProblem();
        if (backendProblem_) {
            qWarning().noquote() << "Audio player: no playback here:" << *backendProblem_;
        }
    }
    if (backendProblem_) {
        result.error(QString::fromLatin1(kUnavailableCode),
                     unavailableMessage(QString::fromLatin1(kDisplayName)) +
                         QStringLiteral(" (") + *backendProblem_ + QLatin1Char(')'));
        return nullptr;
    }
    auto* player = new Player;
    // The QMediaPlayer is a child of the plugin, and the output and timer are children of the
    // media player, so deleting media removes all three. players_ owns the Player record itself.
    player->media = new QMediaPlayer(this);
    player->output = new QAudioOutput(player->media);
    player->media->setAudioOutput(player->output);
    player->loadTimer = new QTimer(player->media);
    player->loadTimer->setSingleShot(true);
    players_.insert(id, player);

    QMediaPlayer* media = player->media;
    // Each handler captures the id, not the Player, and looks the player up again. Once
    // disposePlayer has taken the entry, late signals are ignored. The media player is each
    // connection's context, so the connections end with it.
    connect(player->loadTimer, &QTimer::timeout, media, [this, id] {
        finishLoad(id, kLoadFailedCode,
                   QStringLiteral("The sound did not become ready within %1 ms").arg(kLoadTimeoutMs));
    });
    connect(media, &QMediaPlayer::mediaStatusChanged, media,
            [this, id](QMediaPlayer::MediaStatus status) {
                Player* p = players_.value(id);
                if (p == nullptr) {
                    return;
                }
                // Loaded, buffered and buffering statuses all count as ready. finishLoad does
                // nothing when no setSource or play is waiting.
                if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                    status == QMediaPlayer::BufferingMedia) {
                    finishLoad(id);
                } else if (status == QMediaPlayer::InvalidMedia) {
                    finishLoad(id, kLoadFailedCode,
                               QStringLiteral("The sound cannot be played: ") +
                                   p->media->errorString());
                } else if (status == QMediaPlayer::EndOfMedia) {
                    // completed marks that the end was reported, so the playbackStateChanged
                    // handler suppresses the Stopped state that would otherwise follow.
                    p->completed = true;
                    sendEvent(id, {{QStringLiteral("event"), QStringLiteral("completed")}});
                    sendEvent(id, {{QStringLiteral("event"), QStringLiteral("state")},
                                   {QStringLiteral("state"), QStringLiteral("completed")}});
                }
            });
    connect(media, &QMediaPlayer::playbackStateChanged, media,
            [this, id](QMediaPlayer::PlaybackState state) {
                Player* p = players_.value(id);
                if (p == nullptr) {
                    return;
                }
                if (state == QMediaPlayer::PlayingState) {
                    // A new start clears the flag, so a later stop is reported as "stopped" again.
                    p->completed = false;
                } else if (state == QMediaPlayer::StoppedState && p->completed) {
                    return;  // "completed" has been reported instead
                }
                sendEvent(id, {{QStringLiteral("event"), QStringLiteral("state")},
                               {QStringLiteral("state"), stateName(state)}});
            });
    connect(media, &QMediaPlayer::durationChanged, media, [this, id](qint64 ms) {
        // A zero or negative duration means not yet known, and no event is sent for it.
        if (ms > 0) {
            sendEvent(id, {{QStringLiteral("event"), QStringLiteral("duration")},
                           {QStringLiteral("durationMs"), ms}});
        }
    });
    connect(media, &QMediaPlayer::positionChanged, media, [this, id](qint64 ms) {
        Player* p = players_.value(id);
        if (p == nullptr) {
            return;
        }
        // The backend may report every few milliseconds; the application needs far fewer.
        if (ms != 0 && p->lastPositionEvent.isValid() &&
            p->lastPositionEvent.elapsed() < kPositionIntervalMs) {
            return;
        }
        p->lastPositionEvent.start();
        sendEvent(id, {{QStringLiteral("event"), QStringLiteral("position")},
                       {QStringLiteral("positionMs"), qMax<qint64>(ms, 0)}});
    });
    connect(media, &QMediaPlayer::errorOccurred, media,
            [this, id](QMediaPlayer::Error error, const QString& text) {
                if (error == QMediaPlayer::NoError) {
                    return;
                }
                // A waiting load fails with load-failed; the error event is sent in any case, also
                // during playback.
                finishLoad(id, kLoadFailedCode, QStringLiteral("The sound cannot be played: ") + text);
                sendEvent(id, {{QStringLiteral("event"), QStringLiteral("error")},
                               {QStringLiteral("code"), QStringLiteral("playback-failed")},
                               {QStringLiteral("message"), text}});
            });
    return player;
}

void AudioPlayerPlugin::handleMethodCall(const runtime::MethodCall& call,
                                         const runtime::MethodResult& result) {
    static const QStringList kMethods = {
        QStringLiteral("setSource"), QStringLiteral("play"),      QStringLiteral("resume"),
        QStringLiteral("pause"),     QStringLiteral("stop"),      QStringLiteral("seek"),
        QStringLiteral("setVolume"), QStringLiteral("getDuration"), QStringLiteral("getPosition"),
        QStringLiteral("dispose")};
    const QString& method = call.method;
    // An unknown method is answered before any argument is checked. Every known method requires a
    // valid playerId.
    if (!kMethods.contains(method)) {
        result.notImplemented();
        return;
    }
    const auto id = stringArgument(call.arguments, QStringLiteral("playerId"));
    if (!id || !isPlayerId(*id)) {
        replyBadArguments(result, QStringLiteral("\"playerId\" must be 1 to 64 letters, digits, "
                                                 "'-' or '_'"));
        return;
    }
    if (method == QLatin1String("dispose")) {
        // Disposing succeeds even for an id with no player.
        disposePlayer(*id);
        result.success(true);
        return;
    }
    Player* player = players_.value(*id);
    if (method == QLatin1String("setSource") || method == QLatin1String("play")) {
        setSource(*id, call.arguments, method == QLatin1String("play"), result);
        return;
    }
    if (method == QLatin1String("getDuration")) {
        // Both getters answer null when nothing is known: no player, a duration that is not
        // positive, or no source for the position.
        const qint64 ms = player ? player->media->duration() : 0;
        result.success(ms > 0 ? QVariant(ms) : QVariant());
        return;
    }
    if (method == QLatin1String("getPosition")) {
        const bool known = player && !player->media->source().isEmpty();
        result.success(known ? QVariant(qMax<qint64>(player->media->position(), 0)) : QVariant());
        return;
    }
    if (method == QLatin1String("setVolume")) {
        const QVariant volume = call.arguments.toMap().value(QStringLiteral("volume"));
        if (!isNumber(volume) || volume.toDouble() < 0 || volume.toDouble() > 1) {
            replyBadArguments(result, QStringLiteral("\"volume\" must be a number from 0 to 1"));
            return;
        }
        // The volume may be set before any source, so a missing player is created here.
        if (player == nullptr) {
            player = makePlayer(*id, result);
            if (player == nullptr) {
                return;
            }
        }
        player->output->setVolume(static_cast<float>(volume.toDouble()));
        result.success(true);
        return;
    }
    // The remaining methods (seek, resume, pause, stop) need a player with a source and answer
    // no-source otherwise.
    if (player == nullptr || player->media->source().isEmpty()) {
        result.error(kNoSourceCode, QStringLiteral("The player has no source"));
        return;
    }
    if (method == QLatin1String("seek")) {
        const QVariant position = call.arguments.toMap().value(QStringLiteral("positionMs"));
        if (!isNumber(position) || position.toDouble() < 0 || position.toDouble() > 1e12) {
            replyBadArguments(result, QStringLiteral("\"positionMs\" must be a number of "
                                                     "milliseconds from 0"));
            return;
        }
        // The cast drops the fraction, so a positionMs of 1500.9 seeks to 1500.
        player->media->setPosition(static_cast<qint64>(position.toDouble()));
    } else if (method == QLatin1String("resume")) {
        // Only resume checks for an output device here; play gets the same check in finishLoad
        // once the sound is ready.
        if (!hasAudioOutput(result)) {
            return;
        }
        player->media->play();
    } else if (method == QLatin1String("pause")) {
        player->media->pause();
    } else {
        // After the earlier returns and the method filter, only "stop" reaches this branch.
        player->media->stop();
    }
    result.success(true);
}

void AudioPlayerPlugin::setSource(const QString& id, const QVariant& arguments, bool play,
                                  const runtime::MethodResult& result) {
    // The path is checked before any player is made, so a refused source never creates one.
    const auto path = stringArgument(arguments, QStringLiteral("path"));
    if (!path) {
        replyBadArguments(result, QStringLiteral("\"path\" must be a text"));
        return;
    }
    QString why;
    const std::optional<QUrl> url = sourceUrl(*path, &why);
    if (!url) {
        result.error(kInvalidSourceCode, QStringLiteral("Refused sound source: ") + why);
        return;
    }
    Player* player = players_.value(id);
    if (player == nullptr) {
        player = makePlayer(id, result);
        if (player == nullptr) {
            return;
        }
        // Availability is checked only for a player created here. A failing one is disposed at
        // once and does not count toward kMaxPlayers.
        if (!player->media->isAvailable()) {
            disposePlayer(id);
            replyUnavailable(result, QString::fromLatin1(kDisplayName));
            return;
        }
    }
    if (player->loading) {
        // The earlier result is taken out of loading before it is answered. Only the newest
        // setSource or play waits for the load.
        const runtime::MethodResult earlier = *player->loading;
        player->loading.reset();
        earlier.error(kInterruptedCode, QStringLiteral("Another source was set before this one "
                                                       "was ready"));
    }
    player->loading = result;
    player->playAfterLoad = play;
    player->completed = false;
    const QMediaPlayer::MediaStatus status = player->media->mediaStatus();
    if (player->media->source() == *url &&
        (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
         status == QMediaPlayer::EndOfMedia)) {
        // The same sound again (the player keeps its source): ready from the start.
        player->media->setPosition(0);
        // Same source and already loaded or ended: the call is answered at once without setting
        // the source again.
        finishLoad(id);
        return;
    }
    // The timer bounds the wait at kLoadTimeoutMs. When it fires after the load has finished,
    // finishLoad finds nothing waiting and does nothing.
    player->loadTimer->start(kLoadTimeoutMs);
    player->media->setSource(*url);
}

void AudioPlayerPlugin::finishLoad(const QString& id, const QString& errorCode,
                                   const QString& errorMessage) {
    Player* player = players_.value(id);
    if (player == nullptr || !player->loading) {
        return;
    }
    // The result is taken out and the timer stopped before replying, so each waiting call is
    // answered exactly once, whichever of the status, error or timeout paths comes first.
    const runtime::MethodResult result = *player->loading;
    player->loading.reset();
    player->loadTimer->stop();
    if (!errorCode.isEmpty()) {
        player->playAfterLoad = false;
        result.error(errorCode, errorMessage);
        return;
    }
    if (player->playAfterLoad) {
        player->playAfterLoad = false;
        // Without an output device, hasAudioOutput has already sent the error, so no success
        // follows.
        if (hasAudioOutput(result)) {
            player->media->play();
            result.success(true);
        }
        return;
    }
    const qint64 duration = player->media->duration();
    // setSource answers the duration, or null while it is still 0 or unknown.
    result.success(QVariantMap{
        {QStringLiteral("durationMs"), duration > 0 ? QVariant(duration) : QVariant()}});
}

bool AudioPlayerPlugin::hasAudioOutput(const runtime::MethodResult& result) {
    // An error is sent on result here when there is no output, so a caller seeing false only
    // returns.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        result.error(QString::fromLatin1(kUnavailableCode),
                     unavailableMessage(QString::fromLatin1(kDisplayName)) +
                         QStringLiteral(" (no audio output device)"));
        return false;
    }
    return true;
}

void AudioPlayerPlugin::disposePlayer(const QString& id) {
    // take removes the entry first, so handlers looking up this id ignore anything emitted during
    // teardown. Disconnecting before stop keeps stop from producing a state event.
    Player* player = players_.take(id);
    if (player == nullptr) {
        return;
    }
    if (player->loading) {
        player->loading->error(kInterruptedCode, QStringLiteral("The player was released"));
    }
    player->loadTimer->stop();
    player->media->disconnect();
    player->media->stop();
    // Later: this may run inside one of the player's own signals.
    player->media->deleteLater();
    // Only the Player record is deleted at once; the output and timer go with media.
    delete player;
}

void AudioPlayerPlugin::sendEvent(const QString& id, QVariantMap event) {
    if (!sink_) {
        return;
    }
    // The playerId key is set last, so it replaces any playerId already in the event.
    event.insert(QStringLiteral("playerId"), id);
    sink_->success(event);
}

}  // namespace korvanta::plugins
