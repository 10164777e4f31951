// PostRepository: the community feed's access to the backend's fuel reports. It reads the
// newest reports with their authors and stations, opens the realtime stream of new reports,
// records votes, reads and adds comments, deletes and reports posts, publishes a new report and
// asks the backend to count one more confirmation of a station's status. It keeps no cache:
// every call goes to the backend.
#pragma once


#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/models/fuel_post.h"
#include "shared/repositories/backend_repository.h"
#include "shared/repositories/live_link.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

namespace platform::supabase {
class RealtimeChannel;
}  // namespace platform::supabase

// A live subscription to new posts; destroying it leaves the realtime channel.
class PostSubscription {
public:
    virtual ~PostSubscription() = default;
    // Reports the channel's joins and losses (see live_link.h) while the subscription lives.
    virtual void watchLink(LiveLinkCallback onLink) { (void)onLink; }
};

// The arguments of createPost (all named in the call).
struct NewPost {
    std::optional<QString> stationId;
    std::optional<QString> stationName;
    std::optional<QString> countryCode;
    std::optional<QString> city;
    double latitude = 0.0;
    double longitude = 0.0;
    QString fuelType;
    QString fuelStatus;
    qint64 waitTimeMinutes = 0;
    std::optional<QString> description;
    std::optional<qint64> fuelLimitLiters;
};

class PostRepository : public BackendRepository {
public:
    static constexpr int kFeedLimit = 70;
    static constexpr int kCommentsLimit = 100;
    static constexpr char kFeedColumns[] =
        "*, users!inner(display_name, avatar_url, fuel_hero_badge), stations(name, brand, city, country_code)";
    static constexpr char kCommentColumns[] =
        "id, post_id, user_id, content, created_at, users(display_name, fuel_hero_badge)";

    using NewRowCallback = std::function<void(const QJsonObject& row)>;

    // `session` may have no client (the backend was never initialised): every call then fails with
    // "Supabase is not initialized".
    explicit PostRepository(BackendSession session);
    virtual ~PostRepository();

    // The newest 70 posts (of one country when a code is given, compared exactly as given),
    // each with its author and station folded into the row.
    virtual Task<QList<FuelPost>> getFeedPosts(std::optional<QString> countryCode);
    // Listens to inserts into "posts" on the channel "public:posts"; every new row goes to the
    // callback. The channel is joined at once and left when the subscription is destroyed.
    virtual std::unique_ptr<PostSubscription> subscribeToNewPosts(NewRowCallback callback);
    // One vote per user and post: a second vote replaces the first.
    virtual Task<void> vote(QString postId, QString voteType);
    // The newest 100 comments, each a map as the backend returns it.
    virtual Task<QList<QJsonObject>> getPostComments(QString postId);
    virtual Task<void> addPostComment(QString content, QString postId);
    virtual Task<void> deletePost(QString postId);
    virtual Task<void> reportPost(QString postId, QString reason, std::optional<QString> details);
    // Publishes a report as the signed-in user and answers the stored row.
    virtual Task<FuelPost> createPost(NewPost post);
    // Counts one more confirmation of the station's status; answers the backend's reply.
    // Fails with a FormatException when the reply is not an object.
    virtual Task<QJsonObject> confirmStationStatus(QString stationId);

    // One feed row with its embedded author ("users") and station ("stations") folded into
    // the row's own keys.
    static QJsonObject foldFeedRow(const QJsonObject& row);

protected:
    // For test doubles that answer every call themselves.
    PostRepository() = default;

private:
    QString signedInUserId() const;

    // Leaving channels outlives the subscription that asked for it.
    std::shared_ptr<platform::async::TaskScope> leaves_ = std::make_shared<platform::async::TaskScope>();
};

// The one repository of the run (kept), over the container's backend client.
extern const Provider<std::shared_ptr<PostRepository>> postRepositoryProvider;

}  // namespace korvanta
