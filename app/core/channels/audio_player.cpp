// The audio-player client.
#include "core/channels/audio_player.h"

#include "core/utils/name_table.h"
#include "runtime/method_channel.h"

#include <QUuid>

#include <utility>

namespace korvanta {

namespace {

// One table for both directions: stateName() turns states into the names sent by the plug-in, and
// onEvent() turns those names back into states.
constexpr NamedValue<AudioPlayerState> kStates[] = {
    {AudioPlayerState::stopped, "stopped"},
    {AudioPlayerState::playing, "playing"},
    {AudioPlayerState::paused, "paused"},
    {AudioPlayerState::completed, "completed"},
};

}  // namespace

AudioPlayer::AudioPlayer(runtime::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent),
      channel_(kChannelName, messenger),
      playerId_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    // The stream is a child of this object and gets no listen arguments; onEvent() keeps only the
    // events carrying this player's id.
    events_ = new PlatformEventStream(channel_.messenger(), QString::fromLatin1(kEventsChannelName),
                                      {}, this);
    events_->setQueueEnabled(false);
    connect(events_, &PlatformEventStream::eventReceived, this, &AudioPlayer::onEvent);
}

AudioPlayer::~AudioPlayer() {
    // Fire and forget: nobody waits for the host to release the player.
    runtime::MethodChannel(channel_.messenger(), QString::fromLatin1(kChannelName))
        .invokeMethod(QStringLiteral("dispose"), arguments());
}

QString AudioPlayer::stateName(AudioPlayerState state) {
    // A value missing from the table yields "stopped".
    return nameIn(kStates, state, "stopped");
}

// Example: "sounds/a.mp3" gets "assets/" prepended and then ":/", giving ":/assets/sounds/a.mp3";
// a path already starting with ":/" is returned unchanged.
QString AudioPlayer::assetPath(const QString& asset) {
    QString path = asset;
    if (path.startsWith(QLatin1String(":/"))) {
        return path;
    }
    if (!path.startsWith(QLatin1String("assets/"))) {
        path.prepend(QLatin1String("assets/"));
    }
    return QStringLiteral(":/") + path;
}

QVariantMap AudioPlayer::arguments(QVariantMap extra) const {
    // Every call carries playerId so the host knows which player is addressed; insert() overwrites
    // any playerId already in `extra`.
    extra.insert(QStringLiteral("playerId"), playerId_);
    return extra;
}

std::optional<std::chrono::milliseconds> AudioPlayer::millisecondsReply(const QVariant& value,
                                                                        const QString& what) {
    // A missing or null value means the length or position is unknown, not an error.
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    // Only Int and LongLong are accepted; a double such as 1500.0 fails with the bad-reply code.
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int) {
        throw PlatformException(QString::fromLatin1(PlatformClient::kBadReplyCode),
                                QStringLiteral("Unexpected reply: %1 is not a whole number").arg(what));
    }
    const qint64 ms = value.toLongLong();
    // Negative values such as -1 are also read as unknown.
    if (ms < 0) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(ms);
}

namespace {

// Awaits the call only so that its failure reaches the caller; the reply value is dropped.
Task<void> discardResult(Task<QVariant> call) {
    co_await std::move(call);
}

}  // namespace

Task<void> AudioPlayer::command(QString method, QVariantMap extra) {
    // Built now: the task needs nothing of this object once it runs.
    return discardResult(channel_.call(std::move(method), arguments(std::move(extra))));
}

Task<std::optional<std::chrono::milliseconds>> AudioPlayer::setSource(QString path) {
    Task<QVariant> request =
        channel_.call(QStringLiteral("setSource"), arguments({{QStringLiteral("path"), path}}));
    // A reply that is not a map gives no length instead of failing; a map's durationMs goes
    // through the same checks as the getDuration reply.
    const QVariant reply = co_await std::move(request);
    if (reply.typeId() != QMetaType::QVariantMap) {
        co_return std::nullopt;
    }
    co_return millisecondsReply(reply.toMap().value(QStringLiteral("durationMs")),
                                QStringLiteral("durationMs"));
}

Task<void> AudioPlayer::play(QString path) {
    // Sent as one "play" command carrying the path; the reply is discarded.
    return command(QStringLiteral("play"), {{QStringLiteral("path"), path}});
}

Task<void> AudioPlayer::resume() {
    return command(QStringLiteral("resume"));
}

Task<void> AudioPlayer::pause() {
    return command(QStringLiteral("pause"));
}

Task<void> AudioPlayer::stop() {
    return command(QStringLiteral("stop"));
}

Task<void> AudioPlayer::seek(std::chrono::milliseconds position) {
    // The position travels as whole milliseconds in a 64-bit integer.
    return command(QStringLiteral("seek"),
                   {{QStringLiteral("positionMs"), static_cast<qint64>(position.count())}});
}

Task<void> AudioPlayer::setVolume(double volume) {
    // The volume is passed on as given; no clamping to 0..1 happens here.
    return command(QStringLiteral("setVolume"), {{QStringLiteral("volume"), volume}});
}

Task<std::optional<std::chrono::milliseconds>> AudioPlayer::duration() {
    const QVariant reply = co_await channel_.call(QStringLiteral("getDuration"), arguments());
    co_return millisecondsReply(reply, QStringLiteral("getDuration"));
}

Task<std::optional<std::chrono::milliseconds>> AudioPlayer::position() {
    const QVariant reply = co_await channel_.call(QStringLiteral("getPosition"), arguments());
    co_return millisecondsReply(reply, QStringLiteral("getPosition"));
}

void AudioPlayer::onEvent(const QVariant& event) {
    // Events that are not maps, and events for other player ids, are ignored, so several players
    // can share the event channel.
    if (event.typeId() != QMetaType::QVariantMap) {
        return;
    }
    const QVariantMap map = event.toMap();
    if (map.value(QStringLiteral("playerId")).toString() != playerId_) {
        return;
    }
    const QString kind = map.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("state")) {
        // A state name not in the table is dropped, and state_ and listeners stay untouched.
        if (const auto state = valueNamed(kStates, map.value(QStringLiteral("state")).toString())) {
            state_ = *state;
            emit stateChanged(*state);
        }
    } else if (kind == QLatin1String("duration")) {
        const QVariant ms = map.value(QStringLiteral("durationMs"));
        // Unlike replies, event values must be LongLong exactly: an Int or a negative value emits
        // nothing.
        if (ms.typeId() == QMetaType::LongLong && ms.toLongLong() >= 0) {
            emit durationChanged(ms.toLongLong());
        }
    } else if (kind == QLatin1String("position")) {
        const QVariant ms = map.value(QStringLiteral("positionMs"));
        if (ms.typeId() == QMetaType::LongLong && ms.toLongLong() >= 0) {
            emit positionChanged(ms.toLongLong());
        }
    } else if (kind == QLatin1String("completed")) {
        emit completed();
    } else if (kind == QLatin1String("error")) {
        // A missing code or message arrives as an empty string.
        emit errorOccurred(map.value(QStringLiteral("code")).toString(),
                           map.value(QStringLiteral("message")).toString());
    }
}

}  // namespace korvanta
