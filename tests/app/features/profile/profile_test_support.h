// Shared pieces of the profile page tests: the application's Russian texts, a box store in a
// temporary folder with the "settings" box open, the dark theme, and test doubles at the I/O
// edge (repositories, the direct-room opener, the picture picker, the notification
// permission and the sound player).
#pragma once

#include "features/auth/data/auth_repository.h"
#include "features/profile/data/avatar_image_picker.h"
#include "features/settings/data/notification_permission.h"
#include "features/settings/presentation/state/sound_preview_player.h"
#include "platform/async/wait_for.h"
#include "shared/repositories/chat_repository.h"
#include "shared/repositories/fuel_hero_repository.h"
#include "shared/repositories/user_repository.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_auth_repository.h"
#include "tests/support/fake_chat_repository.h"
#include "tests/support/fake_user_repository.h"
#include "tests/support/task_gate.h"
#include "tests/support/temp_boxes.h"
#include "tests/support/ui_environment.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace korvanta::testing {

// Texts, theme and a box store (with the "settings" box open) for one test.
class PagesEnvironment : public UiEnvironment {
public:
    PagesEnvironment() : UiEnvironment(QStringLiteral(KORVANTA_PROFILE_TRANSLATIONS)) {
        EXPECT_TRUE(boxes.dir.isValid());
        boxes.open(QStringLiteral("settings"));
    }

    TempBoxes boxes;
};

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = test::kEventWaitMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// ---- doubles -----------------------------------------------------------------------------------

class FakeFuelHeroRepository : public FuelHeroRepository {
public:
    Task<FuelHeroDashboard> getDashboard() override {
        if (dashboardFails) {
            throw Exception(QStringLiteral("User not authenticated"));
        }
        co_return dashboard;
    }
    Task<void> submitProof(QString type, std::optional<QString> file, std::optional<QString> external,
                           std::optional<QString> note) override {
        proofs.append({type, file.value_or("<null>"), external.value_or("<null>"), note.value_or("<null>")});
        co_await submitGate.wait();
        if (submitFails) {
            throw Exception(QStringLiteral("down"));
        }
    }
    Task<QList<FuelHeroProof>> getProofHistory() override {
        ++historyReads;
        co_return history;
    }
    Task<QList<FuelHeroMaterial>> getMaterials(QString) override {
        ++materialReads;
        co_return materials;
    }
    Task<QList<FuelHeroLeaderboardEntry>> getPublicLeaderboard() override {
        ++leaderboardReads;
        co_return leaderboard;
    }

    FuelHeroDashboard dashboard{12, 3, 4};
    bool dashboardFails = false;
    bool submitFails = false;
    // A proof waits here; open, so it answers at once unless a test holds it.
    test::TaskGate submitGate{true};
    QList<QStringList> proofs;
    QList<FuelHeroProof> history;
    QList<FuelHeroMaterial> materials{{"social_post", "Pack", "Templates", "https://korvanta.app/fuel-hero?lang=ru"}};
    QList<FuelHeroLeaderboardEntry> leaderboard;
    int historyReads = 0;
    int materialReads = 0;
    int leaderboardReads = 0;
};

class FakeImagePicker : public AvatarImagePicker {
public:
    Task<std::optional<PickedImage>> pickImage(ImagePickOptions) override {
        ++picks;
        if (rejection) {
            throw AvatarFileRejected(*rejection);
        }
        co_return picked;
    }
    std::optional<PickedImage> picked;
    std::optional<QString> rejection;
    int picks = 0;
};

class FakeNotificationPermission : public NotificationPermission {
public:
    Task<bool> request() override {
        ++requests;
        if (fails) {
            throw Exception(QStringLiteral("not-configured"));
        }
        co_return granted;
    }
    bool granted = true;
    bool fails = false;
    int requests = 0;
};

// A player the test drives: it records the calls, answers length and position as set, and
// emits the events the test asks for. Sources listed in `unplayable` fail to load.
class FakePreviewPlayer : public SoundPreviewPlayer {
public:
    struct Log {
        QStringList calls;
        QStringList unplayable;
        std::optional<qint64> duration;
        std::optional<qint64> position;
        bool stopFails = false;  // like a player without a source yet
        // Loading a source and stopping wait here; open unless a test holds them.
        test::TaskGate gate{true};
    };
    explicit FakePreviewPlayer(std::shared_ptr<Log> log) : log_(std::move(log)) {}

    Task<void> setSource(QString path) override {
        log_->calls.append(QStringLiteral("setSource ") + path);
        co_await log_->gate.wait();
        for (const QString& bad : log_->unplayable) {
            if (path.contains(bad)) {
                throw Exception(QStringLiteral("load-failed"));
            }
        }
    }
    Task<void> resume() override {
        log_->calls.append(QStringLiteral("resume"));
        co_return;
    }
    Task<void> pause() override {
        log_->calls.append(QStringLiteral("pause"));
        co_return;
    }
    Task<void> stop() override {
        log_->calls.append(QStringLiteral("stop"));
        co_await log_->gate.wait();
        if (log_->stopFails) {
            log_->stopFails = false;
            throw Exception(QStringLiteral("no-source"));
        }
    }
    Task<void> seek(qint64 milliseconds) override {
        log_->calls.append(QStringLiteral("seek %1").arg(milliseconds));
        log_->position = milliseconds;
        co_return;
    }
    Task<std::optional<qint64>> duration() override { co_return log_->duration; }
    Task<std::optional<qint64>> position() override { co_return log_->position; }

private:
    std::shared_ptr<Log> log_;
};

}  // namespace korvanta::testing
