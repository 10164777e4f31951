// FakeUserRepository: the user repository without a backend, for page, routing and provider
// tests. It answers the users, the signed-in profile and the platform counts it is given, keeps
// the profile updates and avatar uploads it is asked for, counts the last-activity records, and
// fails when told to. A test that wants to see work while it runs closes a gate (the counts',
// the profile update's) and opens it when done.
#pragma once

#include "platform/core/exception.h"
#include "shared/models/app_user.h"
#include "shared/repositories/user_repository.h"
#include "tests/support/task_gate.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

namespace korvanta::testing {

class FakeUserRepository : public UserRepository {
public:
    Task<std::optional<AppUser>> getUserById(QString userId) override {
        requestedIds.append(userId);
        if (failure) throw Exception(*failure);
        co_return users.contains(userId) ? std::optional<AppUser>(users.value(userId)) : std::nullopt;
    }
    Task<std::optional<AppUser>> getCurrentUserProfile() override { co_return current; }
    Task<AppUser> updateProfile(ProfileUpdate update) override {
        updates.append(update);
        co_await updateGate.wait();
        if (updateFailure) throw PostgrestException(*updateFailure, QStringLiteral("23505"), QString(), QString());
        co_return current.value_or(AppUser{});
    }
    Task<QString> uploadAvatar(QString userId, QByteArray bytes, QString extension) override {
        uploads.append({userId, extension});
        uploadedBytes = bytes;
        co_return QStringLiteral("https://cdn.example/avatars/") + userId + QStringLiteral("/avatar.") + extension;
    }
    Task<void> updateLastActive() override {
        ++lastActiveCalls;
        co_return;
    }
    Task<PlatformStats> getPlatformStats() override {
        ++statsCalls;
        co_await statsGate.wait();
        if (failStats) throw Exception(QStringLiteral("offline"));
        co_return stats;
    }

    QHash<QString, AppUser> users;
    std::optional<AppUser> current;
    PlatformStats stats{12840, 317};
    std::optional<QString> failure;        // of getUserById
    std::optional<QString> updateFailure;  // a refused update, as the backend's constraint message
    bool failStats = false;
    // Open unless a test holds the work back.
    test::TaskGate statsGate{true};
    test::TaskGate updateGate{true};

    QStringList requestedIds;
    QList<ProfileUpdate> updates;
    QList<std::pair<QString, QString>> uploads;  // user id, extension
    QByteArray uploadedBytes;
    int statsCalls = 0;
    int lastActiveCalls = 0;
};

}  // namespace korvanta::testing
