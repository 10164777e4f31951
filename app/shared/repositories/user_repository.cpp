/*
 * Implements the user repository's backend calls. Each method builds a query on the session's
 * client, awaits it, and turns the reply into an AppUser, a public address or a count. Every Task
 * method except updateLastActive logs its failure and rethrows it, so callers still see the error;
 * updateLastActive only logs a warning. Counts come from rowCount, which fetches the matching
 * rows. The providers at the end build one repository over the required backend session and
 * compute the welcome page's counts from it.
 */
#include "shared/repositories/user_repository.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonObject>

#include <algorithm>
#include <exception>

namespace korvanta {

using platform::supabase::FileOptions;
using platform::supabase::OrderedJsonObject;
using platform::supabase::PostgrestQuery;

namespace {

// How many rows a query answers.
Task<qint64> rowCount(PostgrestQuery query) {
    // The count is the size of the fetched row list, not a server-side count, so the reply grows
    // with the table; the query's select decides which columns come back.
    co_return (co_await query.execute()).rows().size();
}

}  // namespace

UserRepository::UserRepository(BackendSession session) : BackendRepository(session) {}

UserRepository::~UserRepository() = default;

QString UserRepository::lastActiveText(const DateTime& moment) {
    // Converting to UTC first keeps every written value and the online bound in one zone, so the
    // gte text comparison in getPlatformStats compares like with like.
    return moment.toUtc().toIso8601();
}

Task<std::optional<AppUser>> UserRepository::getUserById(QString userId) {
    try {
        const auto row = (co_await session().client()
                              .from(QStringLiteral("users"))
                              .select()
                              .eq(QStringLiteral("id"), userId)
                              .maybeSingle()
                              .execute())
                             .maybeObject();
        // maybeSingle lets a missing row come back empty instead of failing, so an unknown id
        // answers nothing and skips the message count.
        if (!row) {
            co_return std::nullopt;
        }
        const AppUser user = AppUser::fromJson(*row);
        // Only messages that are not hidden count, and selecting just "id" keeps each counted row
        // small.
        const qint64 messages = co_await rowCount(session().client()
                                                      .from(QStringLiteral("chat_messages"))
                                                      .select(QStringLiteral("id"))
                                                      .eq(QStringLiteral("user_id"), userId)
                                                      .eq(QStringLiteral("is_hidden"), false));
        // The stored count can only be raised here: postsCount 3 with 5 visible messages answers
        // 5, while 7 with 5 stays 7.
        if (messages > user.postsCount) {
            co_return user.copyWith(std::nullopt, messages);
        }
        co_return user;
    } catch (...) {
        AppLogger::error(QString::fromUtf8("getUserById failed"), std::current_exception());
        throw;
    }
}

Task<std::optional<AppUser>> UserRepository::getCurrentUserProfile() {
    try {
        // When nobody is signed in, the answer is empty and no request is sent.
        const std::optional<QString> id = session().userId();
        if (!id) {
            co_return std::nullopt;
        }
        const auto row = (co_await session().client()
                              .from(QStringLiteral("users"))
                              .select()
                              .eq(QStringLiteral("id"), *id)
                              .maybeSingle()
                              .execute())
                             .maybeObject();
        if (!row) {
            co_return std::nullopt;
        }
        co_return AppUser::fromJson(*row);
    } catch (...) {
        AppLogger::error(QString::fromUtf8("getCurrentUserProfile failed"), std::current_exception());
        throw;
    }
}

Task<AppUser> UserRepository::updateProfile(ProfileUpdate update) {
    try {
        // This runs before anything is built, so a signed-out caller fails without any request.
        const QString id = session().requireUserId();
        OrderedJsonObject values;
        if (update.displayName) values.insert(QStringLiteral("display_name"), *update.displayName);
        if (update.username) values.insert(QStringLiteral("username"), *update.username);
        if (update.bio) values.insert(QStringLiteral("bio"), *update.bio);
        if (update.avatarUrl) values.insert(QStringLiteral("avatar_url"), *update.avatarUrl);
        // With no field to change, nothing is written and last_active_at is left alone; the stored
        // row is read instead, and a missing row is an error because this method must answer a
        // user.
        if (values.isEmpty()) {
            const std::optional<AppUser> stored = co_await getCurrentUserProfile();
            if (!stored) {
                throw Exception(QStringLiteral("User profile not found"));
            }
            co_return *stored;
        }
        // The timestamp is added only when some profile field changes, so a real edit also counts
        // as activity.
        values.insert(QStringLiteral("last_active_at"), lastActiveText());
        // single() expects exactly one updated row; the row the server returns, not the given
        // values, becomes the answer.
        const QJsonObject row = (co_await session().client()
                                     .from(QStringLiteral("users"))
                                     .update(values)
                                     .eq(QStringLiteral("id"), id)
                                     .select()
                                     .single()
                                     .execute())
                                    .object();
        AppLogger::info(QStringLiteral("Profile updated for ") + id);
        co_return AppUser::fromJson(row);
    } catch (...) {
        AppLogger::error(QString::fromUtf8("updateProfile failed"), std::current_exception());
        throw;
    }
}

Task<QString> UserRepository::uploadAvatar(QString userId, QByteArray bytes, QString extension) {
    try {
        // The path depends only on the id and the extension, so a new picture with the same
        // extension replaces the old object (upsert), while a different extension leaves the old
        // one stored.
        const QString path = userId + QStringLiteral("/avatar.") + extension;
        const auto bucket = session().client().storage().from(QStringLiteral("avatars"));
        FileOptions options;
        options.upsert = true;
        options.cacheControl = QStringLiteral("3600");
        co_await bucket.upload(path, std::move(bytes), options);
        const QString url = bucket.getPublicUrl(path);
        AppLogger::info(QStringLiteral("Avatar uploaded: ") + url);
        co_return url;
    } catch (...) {
        AppLogger::error(QString::fromUtf8("uploadAvatar failed"), std::current_exception());
        throw;
    }
}

Task<void> UserRepository::updateLastActive() {
    try {
        const std::optional<QString> id = session().userId();
        if (!id) {
            co_return;
        }
        OrderedJsonObject values;
        values.insert(QStringLiteral("last_active_at"), lastActiveText());
        co_await session().client().from(QStringLiteral("users")).update(values).eq(QStringLiteral("id"), *id).execute();
    } catch (...) {
        // The failure is only a warning, so routine activity updates never interrupt the caller.
        AppLogger::warning(QString::fromUtf8("Update last active error: ") + errorText(std::current_exception()));
    }
}

Task<PlatformStats> UserRepository::getPlatformStats() {
    try {
        const qint64 total = co_await rowCount(session().client()
                                                   .from(QStringLiteral("users"))
                                                   .select(QStringLiteral("id"))
                                                   .neq(QStringLiteral("is_system_demo"), true));
        // The bound is now minus 300 seconds: at 12:10:00 UTC it is 12:05:00 UTC, and rows active
        // at or after it count as online.
        const QString bound = lastActiveText(DateTime::nowUtc().addSeconds(-kOnlineWindowSeconds));
        const qint64 online = co_await rowCount(session().client()
                                                    .from(QStringLiteral("users"))
                                                    .select(QStringLiteral("id"))
                                                    .neq(QStringLiteral("is_system_demo"), true)
                                                    .gte(QStringLiteral("last_active_at"), bound));
        co_return PlatformStats{total, online};
    } catch (...) {
        AppLogger::error(QString::fromUtf8("getPlatformStats failed"), std::current_exception());
        throw;
    }
}

// ---- providers -----------------------------------------------------------------------------

const Provider<std::shared_ptr<UserRepository>> userRepositoryProvider([](Ref& ref) {
    // The repository is built once over the required session; reading this provider fails when the
    // backend has no client.
    return std::make_shared<UserRepository>(ref.watch(backendSessionProvider).required());
});

// Runs getPlatformStats on the watched repository; a failure thrown there, already logged, becomes
// this provider's error state.
const FutureProvider<PlatformStats> platformStatsProvider(
    [](Ref& ref) { return readFrom(ref.watch(userRepositoryProvider), &UserRepository::getPlatformStats); });

}  // namespace korvanta
