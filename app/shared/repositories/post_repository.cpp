/*
 * Serves the fuel-report feed from the backend. Feed rows are read with an embedded author and
 * station, and foldFeedRow flattens both into plain keys before FuelPost reads them.
 * subscribeToNewPosts joins a realtime channel and hands back a ChannelSubscription. Destroying
 * that subscription launches the channel's leave in the repository's own TaskScope, which is held
 * only weakly by the subscription. Every request method logs and rethrows its failure, and those
 * that write as the user first require a signed-in user id.
 */
#include "shared/repositories/post_repository.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/supabase_client.h"
#include "shared/models/json_fields.h"
#include "shared/repositories/record_report.h"
#include "shared/repositories/reply_rows.h"

#include <QJsonArray>
#include <QJsonValue>

#include <exception>

namespace korvanta {

using platform::supabase::OrderedJsonObject;
using platform::supabase::PostgresChangeEvent;
using platform::supabase::RealtimeChannel;
using platform::supabase::SupabaseClient;

namespace {

// A station value worth copying: text that is not blank.
std::optional<QString> stationText(const QJsonObject& station, const QString& key) {
    // A non-text value, or text that is only spaces, is none. Otherwise the text comes back
    // trimmed, so " North " becomes "North".
    const QJsonValue value = station.value(key);
    if (!value.isString() || value.toString().trimmed().isEmpty()) {
        return std::nullopt;
    }
    return value.toString().trimmed();
}

bool absentOrNull(const QJsonObject& row, const QString& key) {
    const QJsonValue value = row.value(key);
    // An explicit JSON null counts the same as a missing key, so the station may fill it in.
    return value.isUndefined() || value.isNull();
}

// Leaves the channel when destroyed; the leave runs in the repository's scope, so it finishes
// even though the subscription is gone.
class ChannelSubscription : public PostSubscription {
public:
    // Both pointers are QPointers, so either reads as null once its object is destroyed, and the
    // scope expires with the repository.
    ChannelSubscription(QPointer<SupabaseClient> client, QPointer<RealtimeChannel> channel,
                        std::weak_ptr<platform::async::TaskScope> scope)
        : client_(std::move(client)), channel_(std::move(channel)), scope_(std::move(scope)) {}
    ~ChannelSubscription() override {
        // If the repository, the client or the channel is already gone, no leave is launched.
        const auto scope = scope_.lock();
        if (client_ && channel_ && scope) {
            scope->launch(leave(client_, channel_));
        }
    }

    // A channel already destroyed reports nothing: the callback is dropped.
    void watchLink(LiveLinkCallback onLink) override {
        if (channel_) {
            watchLiveLink(channel_.data(), std::move(onLink));
        }
    }

private:
    // The pointers are checked again because the leave runs in the scope after the subscription is
    // gone.
    static Task<void> leave(QPointer<SupabaseClient> client, QPointer<RealtimeChannel> channel) {
        if (client && channel) {
            co_await client->removeChannel(channel.data());
        }
    }

    QPointer<SupabaseClient> client_;
    QPointer<RealtimeChannel> channel_;
    std::weak_ptr<platform::async::TaskScope> scope_;
};

}  // namespace

PostRepository::PostRepository(BackendSession session) : BackendRepository(session) {}

PostRepository::~PostRepository() = default;

QString PostRepository::signedInUserId() const { return session().required().requireUserId(); }

QJsonObject PostRepository::foldFeedRow(const QJsonObject& row) {
    QJsonObject copy = row;

    // take() removes "users" whether or not it is an object. A missing or null author leaves no
    // user_ keys at all.
    const QJsonValue author = copy.take(QStringLiteral("users"));
    if (author.isObject()) {
        const QJsonObject user = author.toObject();
        // A key the author object lacks becomes an explicit null, so each of the three user_ keys
        // is always present once there is an author.
        const auto valueOf = [&user](const char* key) {
            const QJsonValue value = user.value(QLatin1String(key));
            return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
        };
        // Example: {"users":{"display_name":"Ann"}} becomes
        // {"user_display_name":"Ann","user_avatar_url":null,"user_fuel_hero_badge":null}.
        copy.insert(QStringLiteral("user_display_name"), valueOf("display_name"));
        copy.insert(QStringLiteral("user_avatar_url"), valueOf("avatar_url"));
        copy.insert(QStringLiteral("user_fuel_hero_badge"), valueOf("fuel_hero_badge"));
    }

    // "stations" is also removed in every case. Only a station object can fill the post's own
    // empty fields.
    const QJsonValue stationValue = copy.take(QStringLiteral("stations"));
    if (stationValue.isObject()) {
        const QJsonObject station = stationValue.toObject();
        // A post's own value, even an empty text, is never replaced.
        if (absentOrNull(copy, QStringLiteral("station_name"))) {
            if (const auto name = stationText(station, QStringLiteral("name"))) {
                copy.insert(QStringLiteral("station_name"), *name);
            }
        }
        if (absentOrNull(copy, QStringLiteral("city"))) {
            if (const auto city = stationText(station, QStringLiteral("city"))) {
                copy.insert(QStringLiteral("city"), *city);
            }
        }
        // The station's code is uppercased, so "ru" becomes "RU". A code the post already holds is
        // kept exactly as stored.
        if (absentOrNull(copy, QStringLiteral("country_code"))) {
            if (const auto code = stationText(station, QStringLiteral("country_code"))) {
                copy.insert(QStringLiteral("country_code"), code->toUpper());
            }
        }
    }
    return copy;
}

Task<QList<FuelPost>> PostRepository::getFeedPosts(std::optional<QString> countryCode) {
    try {
        // kFeedColumns embeds the author with !inner, so posts are selected together with their
        // users row.
        auto query = session().client().from(QStringLiteral("posts")).select(QString::fromLatin1(kFeedColumns));
        // The code is matched exactly: it is neither trimmed nor uppercased here.
        if (countryCode) {
            query = query.eq(QStringLiteral("country_code"), *countryCode);
        }
        const QJsonArray rows =
            (co_await query.order(QStringLiteral("created_at")).range(0, kFeedLimit - 1).execute()).rows();
        // Each row is folded before FuelPost reads it. The first row that is not an object fails
        // the whole feed.
        co_return readRows(rows, QStringLiteral("A post row is not an object"),
                           [](const QJsonObject& row) { return FuelPost::fromJson(foldFeedRow(row)); });
    } catch (...) {
        AppLogger::error(QStringLiteral("getFeedPosts failed"), std::current_exception());
        throw;
    }
}

std::unique_ptr<PostSubscription> PostRepository::subscribeToNewPosts(NewRowCallback callback) {
    SupabaseClient& backend = session().client();
    // The channel is created through the client, and the subscription below later removes it
    // through the same client.
    RealtimeChannel* channel = backend.channel(QStringLiteral("public:posts"));
    channel
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("posts"),
                            std::nullopt,
                            [callback = std::move(callback)](const QJsonObject& change) {
                                // A null callback is allowed: changes are then received and
                                // dropped.
                                if (callback) {
                                    // The inserted row is under "new". When it is missing,
                                    // toObject() hands the callback an empty object.
                                    callback(change.value(QStringLiteral("new")).toObject());
                                }
                            })
        .subscribe();
    // leaves_ converts to the weak_ptr the subscription keeps, so the subscription never keeps the
    // repository's scope alive.
    return std::make_unique<ChannelSubscription>(&backend, channel, leaves_);
}

Task<void> PostRepository::vote(QString postId, QString voteType) {
    try {
        const QString userId = signedInUserId();
        OrderedJsonObject row{{QStringLiteral("user_id"), userId},
                              {QStringLiteral("post_id"), postId},
                              {QStringLiteral("vote_type"), voteType}};
        // The conflict target "user_id,post_id" turns a second vote by the same user on the same
        // post into an update of vote_type.
        co_await session().client().from(QStringLiteral("votes")).upsert(row, QStringLiteral("user_id,post_id")).execute();
        AppLogger::info(QStringLiteral("Voted ") + voteType + QStringLiteral(" on post ") + postId);
    } catch (...) {
        AppLogger::error(QStringLiteral("vote failed"), std::current_exception());
        throw;
    }
}

Task<QList<QJsonObject>> PostRepository::getPostComments(QString postId) {
    try {
        const QJsonArray rows = (co_await session().client()
                                     .from(QStringLiteral("comments"))
                                     .select(QString::fromLatin1(kCommentColumns))
                                     .eq(QStringLiteral("post_id"), postId)
                                     .order(QStringLiteral("created_at"))
                                     .limit(kCommentsLimit)
                                     .execute())
                                    .rows();
        co_return objectRows(rows, QStringLiteral("A comment row is not an object"));
    } catch (...) {
        AppLogger::error(QStringLiteral("getPostComments failed"), std::current_exception());
        throw;
    }
}

Task<void> PostRepository::addPostComment(QString content, QString postId) {
    try {
        const QString userId = signedInUserId();
        // The content is trimmed before it is sent. Text that is only spaces is still sent, as an
        // empty comment.
        OrderedJsonObject row{{QStringLiteral("post_id"), postId},
                              {QStringLiteral("user_id"), userId},
                              {QStringLiteral("content"), content.trimmed()}};
        co_await session().client().from(QStringLiteral("comments")).insert(row).execute();
        AppLogger::info(QStringLiteral("Comment created for post ") + postId);
    } catch (...) {
        AppLogger::error(QStringLiteral("addPostComment failed"), std::current_exception());
        throw;
    }
}

Task<void> PostRepository::deletePost(QString postId) {
    try {
        // Neither a signed-in user nor a matching row is checked here. Any rule about who may
        // delete is left to the backend.
        co_await session().client().from(QStringLiteral("posts")).remove().eq(QStringLiteral("id"), postId).execute();
        AppLogger::info(QStringLiteral("Post deleted: ") + postId);
    } catch (...) {
        AppLogger::error(QStringLiteral("deletePost failed"), std::current_exception());
        throw;
    }
}

Task<void> PostRepository::reportPost(QString postId, QString reason, std::optional<QString> details) {
    try {
        // The reporter id is filled in by sendRecordReport, which requires a signed-in user.
        co_await sendRecordReport(session(), QStringLiteral("bot_report_post"), QStringLiteral("p_post_id"), postId,
                                  reason, details);
        AppLogger::info(QStringLiteral("Post reported: ") + postId);
    } catch (...) {
        AppLogger::error(QStringLiteral("reportPost failed"), std::current_exception());
        throw;
    }
}

Task<FuelPost> PostRepository::createPost(NewPost post) {
    try {
        const QString userId = signedInUserId();
        // Optional texts are sent as JSON null when they are unset. A new report always starts
        // with no photos and tanker_arrived false.
        OrderedJsonObject row{{QStringLiteral("user_id"), userId},
                              {QStringLiteral("station_id"), jsonOrNull(post.stationId)},
                              {QStringLiteral("station_name"), jsonOrNull(post.stationName)},
                              {QStringLiteral("country_code"), jsonOrNull(post.countryCode)},
                              {QStringLiteral("city"), jsonOrNull(post.city)},
                              {QStringLiteral("latitude"), post.latitude},
                              {QStringLiteral("longitude"), post.longitude},
                              {QStringLiteral("fuel_type"), post.fuelType},
                              {QStringLiteral("fuel_status"), post.fuelStatus},
                              {QStringLiteral("wait_time_minutes"), post.waitTimeMinutes},
                              {QStringLiteral("description"), jsonOrNull(post.description)},
                              {QStringLiteral("photo_urls"), QJsonArray()},
                              {QStringLiteral("tanker_arrived"), false}};
        // fuel_limit_liters is left out of the row entirely when unset, rather than sent as null.
        if (post.fuelLimitLiters) {
            row.insert(QStringLiteral("fuel_limit_liters"), *post.fuelLimitLiters);
        }
        const QJsonObject stored =
            (co_await session().client().from(QStringLiteral("posts")).insert(row).select().single().execute()).object();
        // jsonText turns the stored id into text for the log line.
        AppLogger::info(QStringLiteral("Post created: ") + jsonText(stored.value(QStringLiteral("id"))));
        co_return FuelPost::fromJson(stored);
    } catch (...) {
        AppLogger::error(QStringLiteral("createPost failed"), std::current_exception());
        throw;
    }
}

Task<QJsonObject> PostRepository::confirmStationStatus(QString stationId) {
    try {
        OrderedJsonObject params{{QStringLiteral("p_station_id"), stationId}};
        const QJsonValue reply =
            co_await session().client().rpc(QStringLiteral("confirm_station_status"), std::move(params));
        // Any other reply, including an array or null, fails with the FormatException, which the
        // catch logs and rethrows.
        if (!reply.isObject()) {
            throw FormatException(QStringLiteral("The reply of confirm_station_status is not an object"));
        }
        co_return reply.toObject();
    } catch (...) {
        AppLogger::error(QStringLiteral("confirmStationStatus failed"), std::current_exception());
        throw;
    }
}

const Provider<std::shared_ptr<PostRepository>> postRepositoryProvider([](Ref& ref) {
    // The session goes in as it is. A session without a client makes each call fail rather than
    // the provider.
    return std::make_shared<PostRepository>(ref.watch(backendSessionProvider));
});

}  // namespace korvanta
