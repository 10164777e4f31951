// Test support for the feed: fake post, station and chat repositories that record their calls
// and answer what the test sets (optionally after a delay), a fake location plug-in on a test
// messenger, the application's Russian texts, and a container wired with all of them.
#pragma once

#include "features/feed/presentation/providers/feed_providers.h"
#include "platform/async/wait_for.h"
#include "platform/core/exception.h"
#include "platform/i18n/translation_loader.h"
#include "platform/i18n/translator.h"
#include "platform/supabase/network_exception.h"
#include "platform/state/provider_container.h"
#include "runtime/binary_messenger.h"
#include "shared/providers/current_user_provider.h"
#include "shared/providers/user_location_provider.h"
#include "shared/repositories/chat_repository.h"
#include "shared/repositories/post_repository.h"
#include "shared/repositories/station_repository.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_channel.h"
#include "tests/support/fake_chat_repository.h"
#include "tests/support/fake_station_repository.h"
#include "tests/support/task_gate.h"
#include "tests/support/translation_loaders.h"

#include <QFile>
#include <QSet>
#include <QJsonDocument>
#include <QTest>

#include <chrono>
#include <memory>

namespace korvanta::testing {

// A minimal valid post near the default coordinates, with petrol 95 available and created now.
// Tests fill in the other fields themselves.
inline FuelPost makePost(const QString& id, const QString& userId = QStringLiteral("author"),
                         double latitude = 55.75, double longitude = 37.62) {
    FuelPost post;
    post.id = id;
    post.userId = userId;
    post.latitude = latitude;
    post.longitude = longitude;
    post.fuelType = QStringLiteral("petrol_95");
    post.fuelStatus = QStringLiteral("available");
    post.createdAt = DateTime::nowUtc();
    return post;
}

// Records every call in the public lists below before it answers or fails. Tests can therefore
// count calls even when a request is held or throws.
class FakePostRepository : public PostRepository {
public:
    Task<QList<FuelPost>> getFeedPosts(std::optional<QString> countryCode) override {
        // The read is counted before the gate, so a read held at a closed gate already shows in
        // feedCountries.
        feedCountries.append(countryCode);
        co_await feedGate.wait();
        // Both failure flags are checked only after the gate opens. failFeed wins when both are
        // set: a generic error rather than a network one.
        if (failFeed) throw Exception(QStringLiteral("offline"));
        if (backendDown) throw platform::supabase::NetworkException(QStringLiteral("Connection refused"), QStringLiteral("rest"));
        co_return posts;
    }
    // Only the latest callback is kept, in newRow. Tests call it to fake a new row arriving.
    std::unique_ptr<PostSubscription> subscribeToNewPosts(NewRowCallback callback) override {
        ++subscriptions;
        newRow = std::move(callback);
        // The handle keeps a raw pointer to the repository, so the repository must outlive every
        // subscription it hands out.
        struct Handle : PostSubscription {
            explicit Handle(FakePostRepository* r) : repository(r) {}
            ~Handle() override {
                ++repository->unsubscriptions;
                // Dropping the subscription clears the link callback. A test that still holds
                // `link` then finds it empty.
                repository->link = nullptr;
            }
            void watchLink(LiveLinkCallback onLink) override { repository->link = std::move(onLink); }
            FakePostRepository* repository;
        };
        return std::make_unique<Handle>(this);
    }
    Task<void> vote(QString postId, QString voteType) override {
        votes.append(postId + QLatin1Char(':') + voteType);
        // The vote is recorded even when it then fails.
        if (!failure.isEmpty()) throw Exception(failure);
        co_return;
    }
    Task<QList<QJsonObject>> getPostComments(QString postId) override {
        commentReads.append(postId);
        co_return comments;
    }
    Task<void> addPostComment(QString content, QString postId) override {
        addedComments.append(postId + QLatin1Char(':') + content);
        if (!failure.isEmpty()) throw Exception(failure);
        // A successful add prepends the comment with no user, so the next read returns it first.
        comments.prepend(QJsonObject{{"id", "c-new"}, {"content", content}, {"users", QJsonValue::Null}});
        co_return;
    }
    Task<void> deletePost(QString postId) override {
        deleted.append(postId);
        co_return;
    }
    Task<void> reportPost(QString postId, QString reason, std::optional<QString> details) override {
        reports.append(postId + QLatin1Char(':') + reason + QLatin1Char(':') + details.value_or(QStringLiteral("<none>")));
        co_await reportGate.wait();
        if (!reportFailure.isEmpty()) throw Exception(reportFailure);
    }
    Task<FuelPost> createPost(NewPost post) override {
        // Recorded before the failure check. A created post's id is "created-" plus the number of
        // calls so far, for example "created-1" for the first.
        created.append(post);
        if (!failure.isEmpty()) throw Exception(failure);
        co_return makePost(QStringLiteral("created-%1").arg(created.size()));
    }
    Task<QJsonObject> confirmStationStatus(QString) override { co_return QJsonObject(); }

    QList<FuelPost> posts;
    bool failFeed = false;
    // Reads get no answer at all, as while the backend is stopped.
    bool backendDown = false;
    // The feed channel's link events (what the realtime client reports on a drop and a rejoin).
    LiveLinkCallback link;
    // Feed reads and reports wait here; open, so they answer at once unless a test holds them.
    test::TaskGate feedGate{true};
    test::TaskGate reportGate{true};
    QString failure;
    QString reportFailure;
    // One entry per feed read, holding the country asked for, or none.
    QList<std::optional<QString>> feedCountries;
    int subscriptions = 0;
    int unsubscriptions = 0;
    NewRowCallback newRow;
    QStringList votes, commentReads, addedComments, deleted, reports;
    QList<QJsonObject> comments;
    QList<NewPost> created;
};

// Builds a chat room with only the given id, type, country code and name set.
inline ChatRoom room(const QString& id, const QString& type, std::optional<QString> code = std::nullopt,
                     const QString& name = QStringLiteral("Room")) {
    ChatRoom r;
    r.id = id;
    r.name = name;
    r.roomType = type;
    r.countryCode = std::move(code);
    return r;
}

// The location plug-in: service switch, permission answers and a position answer the test sets.
class FakeLocation {
public:
    // The messenger member is declared first, so it already exists when the channel and
    // DeviceLocation are given its address.
    FakeLocation() : channel(&messenger, DeviceLocation::kChannelName),
                     location(std::make_shared<const DeviceLocation>(&messenger)) {
        // Answers each method from the fields below. Methods it does not know get an empty
        // success.
        channel.answer = [this](const runtime::MethodCall& call, const runtime::MethodResult& result) {
            const QString m = call.method;
            if (m == QLatin1String("isLocationServiceEnabled")) return result.success(serviceEnabled);
            if (m == QLatin1String("checkPermission")) return result.success(permission);
            if (m == QLatin1String("requestPermission")) return result.success(requested);
            if (m == QLatin1String("getLastKnownPosition")) return result.success(lastKnown);
            if (m == QLatin1String("getCurrentPosition")) {
                ++currentCalls;
                // An empty `current` answers with a timeout error, as when no fix is found.
                if (current.isNull()) return result.error(QStringLiteral("timeout"), QStringLiteral("no fix"), {});
                if (currentDelayMs > 0) {
                    const QVariant answer = current;
                    // The result is copied into the timer, and the handler returns without
                    // answering. The caller gets the position after currentDelayMs, while the
                    // event loop runs.
                    runtime::MethodResult pending = result;
                    QTimer::singleShot(currentDelayMs, [pending, answer] { pending.success(answer); });
                    return;
                }
                return result.success(current);
            }
            result.success(QVariant());
        };
    }
    // Counts the recorded channel calls of one method name.
    int calls(const QString& method) const {
        int n = 0;
        for (const auto& call : channel.calls) n += call.method == method ? 1 : 0;
        return n;
    }

    runtime::LocalMessenger messenger;
    FakeChannel channel;
    std::shared_ptr<const DeviceLocation> location;
    bool serviceEnabled = true;
    QString permission = QStringLiteral("whileInUse");
    QString requested = QStringLiteral("whileInUse");
    QVariant lastKnown;
    QVariant current;
    int currentDelayMs = 0;
    int currentCalls = 0;
};

inline QVariantMap position(double latitude, double longitude) {
    // The map shape the location channel returns for a position, with an accuracy of 5.
    return {{"latitude", latitude}, {"longitude", longitude}, {"accuracy", 5.0}};
}

// A signed-in user's row as the current-user provider would hold it.
inline AppUser user(const QString& id, std::optional<QString> country = QStringLiteral("RU"), bool complete = true) {
    AppUser u;
    u.id = id;
    u.countryCode = std::move(country);
    if (complete) {
        u.displayName = QStringLiteral("Водитель");
        u.avatarUrl = QStringLiteral("https://example.com/a.png");
        u.bio = QStringLiteral("Езжу много");
    }
    return u;
}

// A current-user notifier whose value the test sets.
class FixedUserNotifier : public CurrentUserNotifier {
public:
    using CurrentUserNotifier::CurrentUserNotifier;
    // Exposes setState so the fixture can push any user state into the provider.
    void set(CurrentUserState state) { setState(std::move(state)); }
};

class FeedFixture {
public:
    // Loads the feed's translations from source files without saving a locale and makes this
    // translator the current one. The container is built only after that, so its providers start
    // with texts loaded.
    FeedFixture() {
        platform::i18n::TranslatorConfig config;
        config.saveLocale = false;
        translator = std::make_unique<platform::i18n::Translator>(config, std::make_shared<SourceTranslationsLoader>(QStringLiteral(KORVANTA_FEED_TRANSLATIONS)));
        translator->initialize();
        platform::i18n::Translator::setCurrent(translator.get());
        build();
    }
    ~FeedFixture() {
        // The container goes first, while the translator is still current. The current translator
        // is cleared only before the translator itself is destroyed.
        container.reset();
        platform::i18n::Translator::setCurrent(nullptr);
    }

    // A new container over the same fakes; `signedInUser` is what currentUserProvider holds.
    void build(std::optional<AppUser> signedInUser = std::nullopt, bool userLoading = false) {
        container.reset();
        currentUser = std::move(signedInUser);
        std::vector<platform::state::Override> overrides{
            postRepositoryProvider.overrideWithValue(std::static_pointer_cast<PostRepository>(posts)),
            stationRepositoryProvider.overrideWithValue(std::static_pointer_cast<StationRepository>(stations)),
            chatRepositoryProvider.overrideWithValue(std::static_pointer_cast<ChatRepository>(chat)),
            deviceLocationProvider.overrideWithValue(location.location),
            currentUserProvider.overrideWith([](Ref& ref) -> std::unique_ptr<CurrentUserNotifier> {
                return std::make_unique<FixedUserNotifier>(ref);
            }),
        };
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        // The user is set only after the container exists, because setUser reads the notifier from
        // it.
        setUser(currentUser, userLoading);
    }
    void setUser(std::optional<AppUser> value, bool loading = false) {
        currentUser = value;
        // Pushes either the loading state or the given user, or none for signed out. Screens
        // watching the provider see the change.
        static_cast<FixedUserNotifier&>(container->read(currentUserProvider.notifier()))
            .set(loading ? CurrentUserState::loading() : CurrentUserState::data(std::move(value)));
    }

    QString t(const QString& key, const platform::i18n::TranslationArgs& args = {}) const {
        return translator->tr(key, args);
    }

    std::unique_ptr<platform::i18n::Translator> translator;
    std::shared_ptr<FakePostRepository> posts = std::make_shared<FakePostRepository>();
    std::shared_ptr<FakeStationRepository> stations = std::make_shared<FakeStationRepository>();
    std::shared_ptr<FakeChatRepository> chat = std::make_shared<FakeChatRepository>();
    FakeLocation location;
    std::optional<AppUser> currentUser;
    std::unique_ptr<ProviderContainer> container;
};

// Runs the event loop until the condition holds or the timeout passes, and returns whether it
// held.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = test::kEventWaitMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace korvanta::testing
