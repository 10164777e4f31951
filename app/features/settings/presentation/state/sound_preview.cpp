/*
 * Drives the alert-sound preview through one SoundPreviewPlayer. play() and seek() only launch
 * coroutines in their own task scopes. The player's four signals overwrite the shown and logical
 * values directly, and while playing a ticker launches refreshProgress, which estimates the
 * position from an anchor (a clock time and the position at that time). playSound picks pause,
 * resume or a fresh start. A fresh start bumps generation_ and tries the bundled resource first,
 * then a cached device copy, and rechecks the generation after each await. Asset bytes and
 * device-file paths are cached per key for the object's lifetime.
 */
#include "features/settings/presentation/state/sound_preview.h"

#include "platform/async/sleep.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace korvanta {

// Built once on first call; because the list is a function-local static, pointers returned by
// option() stay valid for the rest of the program.
const QList<NotificationSoundOption>& SoundPreview::options() {
    static const QList<NotificationSoundOption> catalogue{
        {QStringLiteral("velmora_ghost_dance"), QStringLiteral("Tobrin Ghost Dance"),
         QStringLiteral("sounds/velmora/Tobrin_Ghost_Dance.mp3")},
        {QStringLiteral("velmora_glowloop"), QStringLiteral("Tobrin Glowloop"), QStringLiteral("sounds/velmora/Tobrin_Glowloop.mp3")},
        {QStringLiteral("velmora_midnight_monkey"), QStringLiteral("Midnight Monkey"),
         QStringLiteral("sounds/velmora/Midnight_Monkey.mp3")},
        {QStringLiteral("velmora_midnight_monkey_mischief"), QStringLiteral("Midnight Monkey Mischief"),
         QStringLiteral("sounds/velmora/Midnight_Monkey_Mischief.mp3")},
    };
    return catalogue;
}

// Linear search by id; for an unknown id the caller gets nullptr.
const NotificationSoundOption* SoundPreview::option(const QString& id) {
    for (const NotificationSoundOption& entry : options()) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

SoundPreview::SoundPreview(std::unique_ptr<SoundPreviewPlayer> player, QString cacheFolder, QObject* parent)
    : QObject(parent), player_(std::move(player)), cacheFolder_(std::move(cacheFolder)) {
    sinceCreation_.start();
    // The default clock is QElapsedTimer milliseconds since construction, so it is monotonic;
    // now() calls whatever is assigned to clock, so a replacement clock drives every anchor.
    clock = [this] { return sinceCreation_.elapsed(); };
    if (cacheFolder_.isEmpty()) {
        cacheFolder_ = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/sound_previews");
    }
    ticker_.setInterval(kTickerMs);
    // Each timeout launches one refresh in tickScope_; the timer runs only between startTicker and
    // stopTicker.
    connect(&ticker_, &QTimer::timeout, this, [this] { tickScope_.launch(refreshProgress()); });
    // The player's own reports.
    connect(player_.get(), &SoundPreviewPlayer::durationChanged, this, [this](qint64 milliseconds) {
        shownDuration_ = milliseconds;
        duration_ = milliseconds;
        emit changed();
    });
    connect(player_.get(), &SoundPreviewPlayer::positionChanged, this, [this](qint64 milliseconds) {
        // A real report re-anchors the estimate, so the next refresh extrapolates from this
        // position.
        anchorTime_ = now();
        anchorPosition_ = milliseconds;
        shownPosition_ = milliseconds;
        position_ = milliseconds;
        emit changed();
    });
    connect(player_.get(), &SoundPreviewPlayer::completed, this, [this] {
        // Clearing soundId_ makes the next play() of the same sound take the fresh-start branch,
        // not resume; the position is set to the length so the bar shows full.
        soundId_.reset();
        shownPlaying_ = false;
        shownPosition_ = duration_;
        playing_ = false;
        position_ = duration_;
        stopTicker();
        emit changed();
    });
    connect(player_.get(), &SoundPreviewPlayer::playingChanged, this, [this](bool playing) {
        // The anchor moves only on start, so the estimate continues from the last known position
        // rather than from zero.
        if (playing) {
            anchorTime_ = now();
            anchorPosition_ = position_;
        }
        shownPlaying_ = playing;
        playing_ = playing;
        if (playing) {
            startTicker();
        } else {
            stopTicker();
        }
        emit changed();
    });
}

SoundPreview::~SoundPreview() {
    ticker_.stop();
}

QString SoundPreview::formatTime(qint64 milliseconds) {
    // Truncates to whole seconds and never folds minutes into hours: 59 999 ms -> 59 s -> "00:59";
    // -5 ms clamps to "00:00".
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

qint64 SoundPreview::remaining(qint64 total, qint64 position) {
    if (total <= 0) {
        return 0;
    }
    // With total 10 000 and position 12 000 this gives 0, not -2000.
    return std::max<qint64>(total - position, 0);
}

void SoundPreview::startTicker() {
    // QTimer::start on a running timer restarts its interval, so the guard keeps repeated starts
    // from postponing the next tick.
    if (!ticker_.isActive()) {
        ticker_.start();
    }
}

void SoundPreview::stopTicker() {
    ticker_.stop();
}

void SoundPreview::play(const QString& id) {
    playScope_.launch(playSound(id));
}

void SoundPreview::seek(double fraction) {
    seekScope_.launch(seekTo(fraction));
}

Task<void> SoundPreview::playSound(QString id) {
    // Pause.
    if (soundId_ == id && playing_) {
        try {
            co_await player_->pause();
        } catch (...) {
            AppLogger::warning(QString::fromUtf8("Sound preview pause failed"), std::current_exception());
        }
        shownPlaying_ = false;
        playing_ = false;
        stopTicker();
        anchorTime_.reset();
        emit changed();
        co_return;
    }
    // Resume.
    if (soundId_ == id && duration_ > 0) {
        anchorTime_ = now();
        anchorPosition_ = position_;
        try {
            co_await player_->resume();
        } catch (...) {
            AppLogger::warning(QString::fromUtf8("Sound preview resume failed"), std::current_exception());
            co_return;
        }
        shownPlaying_ = true;
        startTicker();
        playing_ = true;
        emit changed();
        co_return;
    }
    // Start from the beginning.
    const quint64 generation = ++generation_;
    soundId_ = id;
    shownDuration_ = 0;
    shownPosition_ = 0;
    shownPlaying_ = false;
    playing_ = false;
    duration_ = 0;
    position_ = 0;
    emit changed();
    const NotificationSoundOption* entry = option(id);
    // For an unknown id, soundId_ stays set and everything else stays zero; nothing plays.
    if (!entry) {
        co_return;
    }
    const QString assetPath = entry->assetPath;
    try {
        // A stop failure is ignored, as is any stop before the first source.
        co_await player_->stop();
    } catch (...) {
        // Nothing to stop yet (the first preview has no source).
    }
    // A newer playSound has incremented generation_ during the await; this run returns and leaves
    // the state to that one.
    if (generation != generation_) {
        co_return;
    }
    bool started = false;
    try {
        co_await startFrom(QString::fromUtf8(":/assets/") + assetPath);
        started = true;
    } catch (...) {
        AppLogger::warning(QString::fromUtf8("Sound preview asset not playable, trying a device copy"),
                           std::current_exception());
    }
    // The device-copy fallback runs only while this start is still the newest one.
    if (!started && generation == generation_) {
        try {
            co_await startFrom(prepareDeviceFile(assetPath));
            started = true;
        } catch (...) {
            AppLogger::warning(QString::fromUtf8("Sound preview failed"), std::current_exception());
        }
    }
    if (generation != generation_) {
        co_return;
    }
    // Clearing soundId_ after a failure makes the next press try a fresh start again.
    if (!started) {
        soundId_.reset();
        emit changed();
        emit failed();
        co_return;
    }
    shownPlaying_ = true;
    playing_ = true;
    emit changed();
}

Task<void> SoundPreview::startFrom(QString source) {
    // If setSource or resume throws, the anchor and ticker are left untouched and playSound tries
    // the next source.
    co_await player_->setSource(source);
    co_await player_->resume();
    anchorTime_ = now();
    anchorPosition_ = 0;
    startTicker();
    co_await primeTiming();
}

Task<void> SoundPreview::primeTiming() {
    // Up to 12 refreshes, each followed by a 90 ms sleep (about 1080 ms of waiting at most); it
    // stops as soon as a length is known.
    for (int pass = 0; pass < kPrimePasses; ++pass) {
        co_await refreshProgress();
        if (duration_ > 0) {
            break;
        }
        co_await platform::async::sleepFor(std::chrono::milliseconds(kPrimeWaitMs));
    }
}

Task<void> SoundPreview::refreshProgress() {
    std::optional<qint64> reportedDuration;
    std::optional<qint64> reported;
    // If duration() succeeds but position() throws, the new length is kept and the position falls
    // back to position_.
    try {
        reportedDuration = co_await player_->duration();
        reported = co_await player_->position();
    } catch (...) {
        // A player that cannot answer now keeps the last known values.
    }
    const qint64 total = reportedDuration.value_or(duration_);
    qint64 shown = reported.value_or(position_);
    if ((shownPlaying_ || playing_) && total > 0) {
        const qint64 elapsed = anchorTime_ ? now() - *anchorTime_ : 0;
        const qint64 estimate = anchorPosition_ + elapsed;
        // Example: anchorPosition_ 2000 set 300 ms ago gives estimate 2300; a report of 2100 that
        // is not past position_ 2200 shows 2300, and a report of 2500 shows max(2500, 2300) =
        // 2500.
        if (!reported || *reported <= position_) {
            shown = estimate;
        } else {
            shown = std::max(*reported, estimate);
        }
        // Keeps the bar from moving back: with position_ 5000, estimate 4800 and elapsed 100, the
        // shown value becomes 5100, then is capped at the length.
        if (shown < position_ && position_ < total) {
            shown = position_ + elapsed;
        }
        shown = std::min(shown, total);
    }
    shownDuration_ = total;
    shownPosition_ = shown;
    // Re-anchors only on forward movement, so the next estimate continues from what was just
    // shown.
    if (shown > position_) {
        anchorTime_ = now();
        anchorPosition_ = shown;
    }
    // No signal when the logical length and position are unchanged, which avoids redraws on idle
    // ticks.
    if (total == duration_ && shown == position_) {
        co_return;
    }
    duration_ = total;
    position_ = shown;
    emit changed();
}

Task<void> SoundPreview::seekTo(double fraction) {
    if (duration_ <= 0) {
        co_return;
    }
    // Example: length 30 000 and fraction 0.25 give 7500; a fraction of 1.7 clamps to 30 000.
    const qint64 target = qRound64(double(duration_) * std::clamp(fraction, 0.0, 1.0));
    try {
        co_await player_->seek(target);
    } catch (...) {
        AppLogger::warning(QString::fromUtf8("Sound preview seek failed"), std::current_exception());
        co_return;
    }
    anchorTime_ = now();
    anchorPosition_ = target;
    // Reads the player right after the seek, so the shown position jumps at once.
    co_await refreshProgress();
}

QByteArray SoundPreview::assetBytes(const QString& assetKey) {
    if (const auto found = assetBytes_.constFind(assetKey); found != assetBytes_.constEnd()) {
        return *found;
    }
    QFile file(QStringLiteral(":/") + assetKey);
    // A missing resource throws and nothing is cached, so a later call tries again.
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(QStringLiteral("Sound asset missing: ") + assetKey);
    }
    const QByteArray bytes = file.readAll();
    assetBytes_.insert(assetKey, bytes);
    return bytes;
}

QString SoundPreview::prepareDeviceFile(const QString& assetPath) {
    if (const auto found = deviceFiles_.constFind(assetPath); found != deviceFiles_.constEnd()) {
        return *found;
    }
    const QByteArray bytes = assetBytes(QStringLiteral("assets/") + assetPath);
    QDir folder(cacheFolder_);
    // Creates the folder, with any missing parents, only when it does not exist yet.
    if (!folder.exists() && !QDir().mkpath(cacheFolder_)) {
        throw Exception(QStringLiteral("No folder for sound previews: ") + cacheFolder_);
    }
    // Only the user reads the copies.
    QFile::setPermissions(cacheFolder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Slashes become underscores: "sounds/velmora/Midnight_Monkey.mp3" ->
    // "sounds_velmora_Midnight_Monkey.mp3".
    const QString path = folder.filePath(QString(assetPath).replace(QLatin1Char('/'), QLatin1Char('_')));
    // An existing file at the path is reused as it is, without comparing its contents.
    if (!QFileInfo::exists(path)) {
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
        // no partial file at the path.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            throw Exception(QStringLiteral("Sound preview copy not written: ") + path);
        }
    }
    deviceFiles_.insert(assetPath, path);
    return path;
}

void SoundPreview::publish() { emit changed(); }

}  // namespace korvanta
