// SoundPreview: the alert-sound preview of the settings page: the catalogue of the four
// sounds, one player, start / pause / resume / seek, a progress estimate that stays smooth
// between the player's rare position reports (anchored to a monotonic clock, refreshed every
// 220 ms while playing), and a fallback that plays a copy of the sound from a file in the
// user's private cache folder when the player cannot play the application asset directly.
// Each start takes a new generation number; a start overtaken by a newer one ends silently.
// Everything lives as long as the page's state.
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include "features/settings/presentation/state/sound_preview_player.h"
#include "platform/async/task_scope.h"

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

struct NotificationSoundOption {
    QString id;
    QString label;
    QString assetPath;  // under assets/, e.g. "sounds/velmora/Midnight_Monkey.mp3"
};

class SoundPreview : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickerMs = 220;
    static constexpr int kPrimePasses = 12;
    static constexpr int kPrimeWaitMs = 90;

    static const QList<NotificationSoundOption>& options();
    static const NotificationSoundOption* option(const QString& id);
    static QString defaultSoundId() { return QStringLiteral("velmora_ghost_dance"); }

    // `player` is taken over; `cacheFolder` is where device copies go (empty: the user's cache
    // folder). The clock answers milliseconds of a monotonic clock (default: since creation).
    SoundPreview(std::unique_ptr<SoundPreviewPlayer> player, QString cacheFolder = {}, QObject* parent = nullptr);
    ~SoundPreview() override;

    // What the sheet shows.
    std::optional<QString> soundId() const { return soundId_; }
    qint64 shownDuration() const { return shownDuration_; }
    qint64 shownPosition() const { return shownPosition_; }
    bool shownPlaying() const { return shownPlaying_; }
    // The logic's own facts.
    qint64 duration() const { return duration_; }
    qint64 position() const { return position_; }
    bool isPlaying() const { return playing_; }
    bool isTicking() const { return ticker_.isActive(); }
    quint64 generation() const { return generation_; }
    SoundPreviewPlayer* player() const { return player_.get(); }

    std::function<qint64()> clock;

    // Play, pause, resume or restart the preview of a sound.
    void play(const QString& id);
    // Seek to a fraction (0..1) of the length; nothing before the length is known.
    void seek(double fraction);
    Task<void> playSound(QString id);
    Task<void> seekTo(double fraction);
    // One progress update from the player and the clock.
    Task<void> refreshProgress();

    // The device copy of an asset (written once, then reused), in a folder only the user can
    // read (mode 0700).
    QString prepareDeviceFile(const QString& assetPath);
    QString cacheFolder() const { return cacheFolder_; }

    // "mm:ss": 75 000 ms -> "01:15", 3 600 000 ms -> "60:00".
    static QString formatTime(qint64 milliseconds);
    // Total minus position, never below 0; 0 when the total is not above 0.
    static qint64 remaining(qint64 total, qint64 position);

signals:
    // Any of the shown values changed.
    void changed();
    // A preview could not be played (the page shows "common.error").
    void failed();

private:
    Task<void> primeTiming();
    Task<void> startFrom(QString source);
    QByteArray assetBytes(const QString& assetKey);
    void startTicker();
    void stopTicker();
    void publish();
    qint64 now() const { return clock(); }

    std::unique_ptr<SoundPreviewPlayer> player_;
    QString cacheFolder_;
    QElapsedTimer sinceCreation_;
    quint64 generation_ = 0;
    std::optional<QString> soundId_;
    qint64 shownDuration_ = 0;
    qint64 shownPosition_ = 0;
    bool shownPlaying_ = false;
    qint64 duration_ = 0;
    qint64 position_ = 0;
    bool playing_ = false;
    std::optional<qint64> anchorTime_;
    qint64 anchorPosition_ = 0;
    QHash<QString, QByteArray> assetBytes_;
    QHash<QString, QString> deviceFiles_;
    QTimer ticker_;
    TaskScope tickScope_;
    TaskScope seekScope_;
    TaskScope playScope_;  // the scopes last: destroyed first
};

}  // namespace korvanta
