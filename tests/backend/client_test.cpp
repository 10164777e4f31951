// The local backend driven through the application's own backend client (SupabaseClient): sign-in
// by the code from the development outbox, row rules on reads and writes, the private columns of
// profiles, every procedure the application calls with its reply shape, realtime chat inserts,
// avatar storage and the refusal of expired access tokens and used refresh tokens. Needs a running
// backend (KORVANTA_BACKEND_ENV names its settings); skipped without one.
#include "tests/support/backend_required.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "backend/gateway/jwt.h"
#include "platform/async/wait_for.h"
#include "platform/supabase/secret_store.h"
#include "platform/supabase/supabase_client.h"
#include "tests/backend/backend_client.h"

namespace korvanta::platform::supabase {
namespace {

using platform::async::waitFor;
using testing::BackendClient;
using testing::BackendEnv;

// Fixed ids the tests expect the backend to hold already: two chat rooms, a post, a message and a
// user whose row and folder stand for someone else's.
const QString kMoscowRoom = QStringLiteral("c1000000-0000-4000-8000-000000000003");
const QString kPetersburgRoom = QStringLiteral("c1000000-0000-4000-8000-000000000004");
const QString kSeedPost = QStringLiteral("b1000000-0000-4000-8000-000000000001");
const QString kSeedMessage = QStringLiteral("e1000000-0000-4000-8000-000000000003");
const QString kSeedDriver = QStringLiteral("a1000000-0000-4000-8000-000000000002");
// The longest a realtime event may take to arrive before a test gives up on it. Far above any
// normal delivery: the tests check that events arrive (and which), not how fast.
constexpr int kDeliveryCeilingMs = 30000;

// Profile columns that only their owner may read. Any other reader must get null for each, and any
// filter or order by them is refused with "is private".
const QStringList kPrivateColumns = {
    QStringLiteral("email"),
    QStringLiteral("phone"),
    QStringLiteral("fcm_token"),
    QStringLiteral("trusted_contacts"),
    QStringLiteral("location_permission_granted"),
    QStringLiteral("camera_permission_granted"),
    QStringLiteral("contacts_permission_granted"),
};

// Runs a task that must fail; answers the failure's text (empty, with a test failure, when it
// succeeded).
template <typename T>
QString failureText(Task<T> task) {
    // waitFor raises the task's failure as an exception, and its what() text carries the error
    // text or code that callers search.
    try {
        waitFor(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    // Reached only when the task succeeded; the test is marked failed but goes on.
    ADD_FAILURE() << "the call succeeded but should have been refused";
    return {};
}

// Each test signs in fresh users with unique addresses, so tests can share one backend without
// touching each other's rows.
class ClientBackendTest : public ::testing::Test {
protected:
    struct Person {
        std::unique_ptr<SupabaseClient> client;
        QString id;
        QString email;
    };

    void SetUp() override {
        env_ = BackendEnv::load();
        if (!env_) KORVANTA_SKIP_WITHOUT_BACKEND("KORVANTA_BACKEND_ENV is not set: no local backend to test against");
        // signIn reads codes from the outbox, so the test skips when the env file names no outbox
        // folder.
        if (env_->outboxDir.isEmpty()) KORVANTA_SKIP_WITHOUT_BACKEND("the backend's env file names no OUTBOX_DIR");
    }

    // A client with its own in-memory session store; `store` lets a test plant a session.
    std::unique_ptr<SupabaseClient> makeClient(const std::function<void(SupabaseOptions&)>& tweak = {},
                                               std::shared_ptr<MemorySecretStore> store = {}) {
        SupabaseOptions options;
        // All clients share the fixture's network manager. With autoRefreshToken off, a session
        // changes only when a test refreshes it itself.
        options.networkManager = &manager_;
        // A store passed in lets a test plant a stored session before start(); otherwise each
        // client gets its own empty store.
        options.secretStore = store ? store : std::make_shared<MemorySecretStore>();
        options.autoRefreshToken = false;
        // The tweak runs after the defaults are set, so it can override any of them.
        if (tweak) tweak(options);
        return std::make_unique<SupabaseClient>(env_->url, QString::fromUtf8(env_->anonKey), options);
    }

    // Signs a new address in: the code is requested through the client and read from the outbox.
    Person signIn(const QString& prefix) {
        Person p;
        p.client = makeClient();
        waitFor(p.client->start());
        // The address is lowercased before use, and this lowercased text is what the tests later
        // compare stored emails against.
        p.email = BackendClient::uniqueEmail(prefix).toLower();
        waitFor(p.client->auth().signInWithEmailOtp(p.email));
        // A separate BackendClient reads the code from the outbox file; the client under test only
        // sends the request and the verify.
        const QString code = BackendClient(*env_).codeFromOutbox(p.email);
        // Failures here are non-fatal: a failed sign-in returns a Person with an empty id, and
        // each test asserts the id itself before going on.
        EXPECT_EQ(code.size(), 8) << "no code in the outbox for " << qPrintable(p.email);
        const AuthResponse r = waitFor(p.client->auth().verifyEmailOtp(p.email, code));
        EXPECT_TRUE(r.session.has_value());
        // Empty when the client has no current user after verifying.
        p.id = p.client->auth().currentUser() ? p.client->auth().currentUser()->id : QString();
        EXPECT_FALSE(p.id.isEmpty());
        return p;
    }

    // A started client with no session, used for reads and calls made anonymously.
    std::unique_ptr<SupabaseClient> anonymous() {
        auto c = makeClient();
        waitFor(c->start());
        return c;
    }

    // Reads one users row by id with the given columns, as a single object.
    QJsonObject ownRow(SupabaseClient& c, const QString& id, const QString& columns = QStringLiteral("*")) {
        return waitFor(c.from(QStringLiteral("users")).select(columns).eq(QStringLiteral("id"), id).single().execute())
            .object();
    }

    // A post by `author` in Moscow (at `stationId` unless empty), read back with `select`;
    // answers its id.
    QString insertPost(const Person& author, const QString& stationId, const QString& fuelType,
                       const QString& fuelStatus, const QString& select) {
        OrderedJsonObject row{{QStringLiteral("user_id"), author.id}};
        // station_id is left out of the row when empty, rather than being sent as an empty string.
        if (!stationId.isEmpty()) row.insert(QStringLiteral("station_id"), stationId);
        // The coordinates are fixed in central Moscow for every post the tests insert.
        row.insert(QStringLiteral("latitude"), 55.75);
        row.insert(QStringLiteral("longitude"), 37.61);
        row.insert(QStringLiteral("fuel_type"), fuelType);
        row.insert(QStringLiteral("fuel_status"), fuelStatus);
        // The new row is read back with the caller's select, so a test can also check which embeds
        // an insert answers.
        return waitFor(author.client->from(QStringLiteral("posts")).insert(row).select(select).single().execute())
            .object()
            .value(QLatin1String("id"))
            .toString();
    }

    std::optional<BackendEnv> env_;
    QNetworkAccessManager manager_;
};

TEST_F(ClientBackendTest, ReadsAndWritesFollowTheRowRules) {
    Person a = signIn(QStringLiteral("client-rules-a"));
    Person b = signIn(QStringLiteral("client-rules-b"));
    ASSERT_FALSE(a.id.isEmpty());
    ASSERT_FALSE(b.id.isEmpty());

    // Own row: updated and answered as one object, as the profile editor asks for it.
    const QJsonObject updated = waitFor(a.client->from(QStringLiteral("users"))
                                            .update(OrderedJsonObject{{QStringLiteral("display_name"), QStringLiteral("Водитель А")}})
                                            .eq(QStringLiteral("id"), a.id)
                                            .select()
                                            .single()
                                            .execute())
                                    .object();
    // The update answers the changed row as one object, with the new name.
    EXPECT_EQ(updated.value(QLatin1String("display_name")).toString(), QStringLiteral("Водитель А"));

    // Another user's row: nothing matches, the answer is empty, the row is unchanged.
    const QJsonArray hijack = waitFor(a.client->from(QStringLiteral("users"))
                                          .update(OrderedJsonObject{{QStringLiteral("display_name"), QStringLiteral("hijacked")}})
                                          .eq(QStringLiteral("id"), b.id)
                                          .select()
                                          .execute())
                                  .rows();
    // An update that matches no row answers an empty list rather than an error. B's own client
    // then reads B's row to show that the name did not change.
    EXPECT_TRUE(hijack.isEmpty());
    EXPECT_NE(ownRow(*b.client, b.id).value(QLatin1String("display_name")).toString(), QStringLiteral("hijacked"));
    EXPECT_TRUE(waitFor(a.client->from(QStringLiteral("posts")).remove().eq(QStringLiteral("id"), kSeedPost).select().execute())
                    .rows()
                    .isEmpty())
        << "deleting someone else's post must match nothing";

    // A column only the backend sets, and a row for someone else: refused with 42501.
    EXPECT_TRUE(failureText(a.client->from(QStringLiteral("users"))
                                .update(OrderedJsonObject{{QStringLiteral("role"), QStringLiteral("admin")}})
                                .eq(QStringLiteral("id"), a.id)
                                .execute())
                    .contains(QStringLiteral("42501")));
    // One row for B, tried by A and then anonymously; A's own insert below reuses it with only
    // user_id changed.
    const OrderedJsonObject forB{{QStringLiteral("user_id"), b.id},
                                 {QStringLiteral("type"), QStringLiteral("system")},
                                 {QStringLiteral("title"), QStringLiteral("t")},
                                 {QStringLiteral("body"), QStringLiteral("b")}};
    const QString refused = failureText(a.client->from(QStringLiteral("notifications")).insert(forB).execute());
    EXPECT_TRUE(refused.contains(QStringLiteral("42501"))) << qPrintable(refused);
    // An anonymous client must be refused the same insert.
    auto anon = anonymous();
    EXPECT_TRUE(failureText(anon->from(QStringLiteral("notifications")).insert(forB).execute()).contains(QStringLiteral("42501")));

    // Own notification: inserted and read back by its owner only.
    OrderedJsonObject forA = forB;
    forA.insert(QStringLiteral("user_id"), a.id);
    const QJsonObject note = waitFor(a.client->from(QStringLiteral("notifications")).insert(forA).select().single().execute()).object();
    EXPECT_EQ(note.value(QLatin1String("user_id")).toString(), a.id);
    const PostgrestResponse mine = waitFor(
        a.client->from(QStringLiteral("notifications")).select(QStringLiteral("id")).eq(QStringLiteral("user_id"), a.id).count().execute());
    // count() asks for the total alongside the rows. The test expects exactly 1, because A is a
    // fresh user and this is the only notification the test gives it.
    EXPECT_EQ(mine.count.value_or(-1), 1);
    // B filters by the very id of A's notification and still gets no row.
    EXPECT_TRUE(waitFor(b.client->from(QStringLiteral("notifications")).select().eq(QStringLiteral("id"), note.value(QLatin1String("id"))).execute())
                    .rows()
                    .isEmpty());

    // Public tables read with the application's embeds, anonymously too.
    const QJsonArray posts = waitFor(anon->from(QStringLiteral("posts"))
                                         .select(QStringLiteral("*, users!inner(display_name, avatar_url, fuel_hero_badge), stations(name, city)"))
                                         .eq(QStringLiteral("country_code"), QStringLiteral("RU"))
                                         .order(QStringLiteral("created_at"))
                                         .range(0, 4)
                                         .execute())
                                 .rows();
    // Asserted so that at(0) below is valid.
    ASSERT_FALSE(posts.isEmpty());
    // The users!inner embed arrives as one nested object per post, not as a list.
    EXPECT_TRUE(posts.at(0).toObject().value(QLatin1String("users")).isObject());
}

TEST_F(ClientBackendTest, PrivateProfileColumnsReachOnlyTheirOwner) {
    Person a = signIn(QStringLiteral("client-private-a"));
    Person b = signIn(QStringLiteral("client-private-b"));
    ASSERT_FALSE(a.id.isEmpty());
    ASSERT_FALSE(b.id.isEmpty());
    auto anon = anonymous();

    // A's private values: contacts through the procedure, token and flags through the row.
    const QJsonValue saved = waitFor(a.client->rpc(
        QStringLiteral("rpc_save_trusted_contacts"),
        {{QStringLiteral("p_contacts"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")},
                                                               {QStringLiteral("name"), QStringLiteral("Мама")},
                                                               {QStringLiteral("phone"), QStringLiteral("+79990001122")}}}}}));
    // The procedure answers the saved row, whose trusted_contacts holds the single contact sent.
    EXPECT_EQ(saved.toObject().value(QLatin1String("trusted_contacts")).toArray().size(), 1);
    // Sets A's push token and two permission flags directly on its own row.
    waitFor(a.client->from(QStringLiteral("users"))
                .update(OrderedJsonObject{{QStringLiteral("fcm_token"), QStringLiteral("push-token-of-a")},
                                          {QStringLiteral("location_permission_granted"), true},
                                          {QStringLiteral("camera_permission_granted"), false}})
                .eq(QStringLiteral("id"), a.id)
                .execute());

    // The owner reads everything: the whole row, and the permission columns by name.
    const QJsonObject own = ownRow(*a.client, a.id);
    // Whole-row read by the owner: the private columns come back with A's values.
    EXPECT_EQ(own.value(QLatin1String("email")).toString(), a.email);
    EXPECT_EQ(own.value(QLatin1String("fcm_token")).toString(), QStringLiteral("push-token-of-a"));
    EXPECT_EQ(own.value(QLatin1String("trusted_contacts")).toArray().at(0).toObject().value(QLatin1String("phone")).toString(),
              QStringLiteral("+79990001122"));
    const QJsonObject flags = ownRow(*a.client, a.id,
                                     QStringLiteral("location_permission_granted, camera_permission_granted, "
                                                    "contacts_permission_granted, trusted_contacts"));
    // Compared as JSON values, so a null flag fails here instead of passing as false.
    EXPECT_EQ(flags.value(QLatin1String("location_permission_granted")), QJsonValue(true));
    EXPECT_EQ(flags.value(QLatin1String("camera_permission_granted")), QJsonValue(false));
    EXPECT_TRUE(flags.value(QLatin1String("trusted_contacts")).isArray());

    // A post and a comment by A, to be read through embeds by others.
    const QString postId = insertPost(a, {}, QStringLiteral("petrol_95"), QStringLiteral("available"),
                                      QStringLiteral("id, users(email)"));
    // The post carries no station; its id is the row the posts reads filter on.
    ASSERT_FALSE(postId.isEmpty());

    // Each read names a table, a select, and how to find A's profile object in the answer. The
    // loop below runs every read as B, anonymously, and as A.
    struct Read {
        const char* name;
        QString table;
        QString select;
        // Walks from the answer's row to the object holding A's profile columns.
        std::function<QJsonObject(const QJsonObject&)> profile;
        // The profile lambda walks from the answered row to the object holding A's columns.
        bool byStation = false;  // the row is the station of A's second post, else A's row / first post
    };
    const auto self = [](const QJsonObject& o) { return o; };
    // Set below, once A's second post exists; the nested lambda captures it by reference, so it
    // sees that later value when the reads run.
    QString nestedPost;
    // The reads cover a star, named private columns, an aliased embed with private columns, an
    // embedded star, and an embed nested inside another embed.
    const QList<Read> reads = {
        {"star", QStringLiteral("users"), QStringLiteral("*"), self},
        {"named columns", QStringLiteral("users"), kPrivateColumns.join(u',') + QStringLiteral(",id,display_name"), self},
        {"aliased embed", QStringLiteral("posts"),
         QStringLiteral("id,author:users!posts_user_id_fkey(display_name,avatar_url,%1)").arg(kPrivateColumns.join(u',')),
         [](const QJsonObject& o) { return o.value(QLatin1String("author")).toObject(); }},
        {"embed star", QStringLiteral("posts"), QStringLiteral("*,users(*)"),
         [](const QJsonObject& o) { return o.value(QLatin1String("users")).toObject(); }},
        {"embed of an embed", QStringLiteral("stations"), QStringLiteral("id,posts(id,users!inner(*))"),
         [&nestedPost](const QJsonObject& o) {
             // Searches the station's posts for A's second post and answers its embedded author;
             // when the post is missing it answers an empty object, which the assert below
             // reports.
             for (const QJsonValue& p : o.value(QLatin1String("posts")).toArray()) {
                 if (p.toObject().value(QLatin1String("id")).toString() == nestedPost) {
                     return p.toObject().value(QLatin1String("users")).toObject();
                 }
             }
             return QJsonObject();
         },
         true},
    };
    // The "embed of an embed" case needs a station with A's post: attach it to a seeded station.
    const QString stationId = waitFor(anon->from(QStringLiteral("stations")).select(QStringLiteral("id")).limit(1).execute())
                                  .rows()
                                  .at(0)
                                  .toObject()
                                  .value(QLatin1String("id"))
                                  .toString();
    // A's second post, at the first station the anonymous client lists; the nested read looks for
    // its id among that station's posts.
    nestedPost = insertPost(a, stationId, QStringLiteral("diesel"), QStringLiteral("queue"), QStringLiteral("id"));
    for (const Read& r : reads) {
        auto pick = [&](SupabaseClient& c) {
            // The row filtered by id is the station for the nested read, A's row for users reads,
            // and A's first post for the other posts reads.
            const QString value = r.byStation ? stationId : r.table == QLatin1String("users") ? a.id : postId;
            return r.profile(waitFor(c.from(r.table).select(r.select).eq(QStringLiteral("id"), value).single().execute()).object());
        };
        // Both B and the anonymous client must still see A's profile, but with no private value in
        // it.
        for (SupabaseClient* other : {b.client.get(), anon.get()}) {
            const QJsonObject profile = pick(*other);
            ASSERT_FALSE(profile.isEmpty()) << r.name << ": A's profile is missing from the answer";
            for (const QString& column : kPrivateColumns) {
                // A column missing from the answer was not selected; one that is present must be
                // null.
                if (!profile.contains(column)) continue;  // not selected by this read
                EXPECT_TRUE(profile.value(column).isNull())
                    << r.name << ": " << qPrintable(column) << " of another user reached "
                    << (other == anon.get() ? "an anonymous caller" : "another user") << ": "
                    << QJsonDocument(profile).toJson(QJsonDocument::Compact).constData();
            }
            // Reads that select display_name, or any star, must still give the public name, so the
            // masking hides only the private columns.
            if (r.select.contains(QLatin1String("display_name")) || r.select.contains(u'*')) {
                EXPECT_FALSE(profile.value(QLatin1String("display_name")).toString().isEmpty()) << r.name;
            }
        }
        // The owner runs the same select and gets their own email back.
        const QJsonObject asOwner = pick(*a.client);
        EXPECT_EQ(asOwner.value(QLatin1String("email")).toString(), a.email) << r.name << " read by the owner";
    }

    // The rows a write answers are masked too: B comments on A's post and reads A's profile back.
    const QJsonObject comment = waitFor(b.client->from(QStringLiteral("comments"))
                                            .insert(OrderedJsonObject{{QStringLiteral("post_id"), postId},
                                                                      {QStringLiteral("user_id"), b.id},
                                                                      {QStringLiteral("content"), QStringLiteral("Спасибо!")}})
                                            .select(QStringLiteral("id, posts(users(email, fcm_token, display_name)), users(email)"))
                                            .single()
                                            .execute())
                                    .object();
    // A's profile embedded through the commented post, as B's insert answers it.
    const QJsonObject author = comment.value(QLatin1String("posts")).toObject().value(QLatin1String("users")).toObject();
    EXPECT_TRUE(author.value(QLatin1String("email")).isNull());
    EXPECT_TRUE(author.value(QLatin1String("fcm_token")).isNull());
    EXPECT_FALSE(author.value(QLatin1String("display_name")).toString().isEmpty());
    // B's own email comes through in the same answer, so the masking depends on whose row is
    // embedded, not on the query.
    EXPECT_EQ(comment.value(QLatin1String("users")).toObject().value(QLatin1String("email")).toString(), b.email)
        << "the commenter reads their own address";

    // A list of profiles holds no address at all for an anonymous caller.
    const QJsonArray everyone = waitFor(anon->from(QStringLiteral("users")).select(QStringLiteral("id,email,phone,trusted_contacts")).limit(200).execute()).rows();
    ASSERT_FALSE(everyone.isEmpty());
    // Every one of up to 200 profiles must have a null email and null contacts.
    for (const QJsonValue& v : everyone) {
        EXPECT_TRUE(v.toObject().value(QLatin1String("email")).isNull()) << QJsonDocument(v.toObject()).toJson().constData();
        EXPECT_TRUE(v.toObject().value(QLatin1String("trusted_contacts")).isNull());
    }

    // Filtering or ordering by a private column would tell its values: refused, except on the
    // caller's own row.
    struct Probe {
        // Each probe pairs a query with the client that runs it.
        const char* name;
        SupabaseClient* client;
        PostgrestQuery query;
    };
    // Starts a users query that selects only id, so a refusal comes from the probe's filter or
    // order, never from its select list.
    const auto users = [](SupabaseClient* c) { return c->from(QStringLiteral("users")).select(QStringLiteral("id")); };
    // Each probe uses a private column in an eq, an ilike, a not-null test, an or group, an order,
    // a counted filter or an embedded filter. One probe pins A's id and still filters by email; it
    // is refused because that row is not the caller's.
    const QList<Probe> refusedProbes = {
        {"eq by another user", b.client.get(), users(b.client.get()).eq(QStringLiteral("email"), a.email)},
        {"eq anonymously", anon.get(), users(anon.get()).eq(QStringLiteral("email"), a.email)},
        {"ilike", anon.get(), users(anon.get()).ilike(QStringLiteral("email"), QStringLiteral("%@example.com"))},
        {"not null", b.client.get(), users(b.client.get()).notIsNull(QStringLiteral("fcm_token"))},
        {"or group", b.client.get(),
         users(b.client.get()).orFilter({{QStringLiteral("phone"), QStringLiteral("eq"), QStringLiteral("+7999")},
                                         {QStringLiteral("display_name"), QStringLiteral("eq"), QStringLiteral("x")}})},
        {"order", anon.get(), users(anon.get()).order(QStringLiteral("email"))},
        {"count", b.client.get(), users(b.client.get()).eq(QStringLiteral("location_permission_granted"), true).count()},
        {"someone else's row pinned", b.client.get(), users(b.client.get()).eq(QStringLiteral("id"), a.id).eq(QStringLiteral("email"), a.email)},
        {"embedded", anon.get(),
         anon->from(QStringLiteral("posts")).select(QStringLiteral("id,users!inner(id)")).eq(QStringLiteral("users.email"), a.email)},
    };
    // Each probe must fail, with a text containing "is private".
    for (const Probe& p : refusedProbes) {
        const QString text = failureText(p.query.execute());
        EXPECT_TRUE(text.contains(QStringLiteral("is private"))) << p.name << ": " << qPrintable(text);
    }
    // The same pinned filter on the caller's own row is allowed and answers exactly that row.
    const QJsonArray pinned = waitFor(a.client->from(QStringLiteral("users"))
                                          .select(QStringLiteral("id,email"))
                                          .eq(QStringLiteral("id"), a.id)
                                          .eq(QStringLiteral("email"), a.email)
                                          .execute())
                                  .rows();
    ASSERT_EQ(pinned.size(), 1);
    EXPECT_EQ(pinned.at(0).toObject().value(QLatin1String("email")).toString(), a.email);

    // The application's own profile queries still answer.
    const PostgrestResponse total = waitFor(anon->from(QStringLiteral("users"))
                                                .select(QStringLiteral("id"))
                                                .neq(QStringLiteral("is_system_demo"), true)
                                                .count()
                                                .execute());
    // neq and count on a public column are not refused, and the seed holds at least one such user.
    EXPECT_GT(total.count.value_or(0), 0);
    // A filter and an order on the public hero_points column answer rows normally.
    const QJsonArray leaders = waitFor(anon->from(QStringLiteral("users"))
                                           .select(QStringLiteral("id,display_name,fuel_hero_badge,hero_points"))
                                           .notIsNull(QStringLiteral("hero_points"))
                                           .order(QStringLiteral("hero_points"))
                                           .limit(10)
                                           .execute())
                                   .rows();
    EXPECT_FALSE(leaders.isEmpty());
}

// One procedure call of the application and the reply it must answer.
struct ProcedureCase {
    // An Object reply is checked as one item; an Array reply is checked element by element.
    enum class Shape { Object, Array };
    // Lets the case list below use brace lists, leaving nonEmpty and check out.
    ProcedureCase(QString n, std::function<OrderedJsonObject()> p, Shape s, QStringList k, bool ne = false,
                  std::function<void(const QJsonValue&)> c = {})
        : name(std::move(n)), params(std::move(p)), shape(s), keys(std::move(k)), nonEmpty(ne), check(std::move(c)) {}
    QString name;
    std::function<OrderedJsonObject()> params;  // evaluated when the case runs
    Shape shape;
    QStringList keys;  // of the object, or of every element of the list
    // Used only for Array replies: an empty list is then a failure.
    bool nonEmpty = false;
    // Extra assertions on the whole reply, run after the key checks.
    std::function<void(const QJsonValue&)> check;
};

TEST_F(ClientBackendTest, EveryProcedureTheApplicationCallsAnswersItsReplyShape) {
    Person u = signIn(QStringLiteral("client-rpc"));
    Person v = signIn(QStringLiteral("client-rpc-other"));
    ASSERT_FALSE(u.id.isEmpty());
    ASSERT_FALSE(v.id.isEmpty());

    // The first board row supplies a station and a fuel that later cases use, so the board must
    // not be empty.
    const QJsonArray board = waitFor(u.client->rpc(QStringLiteral("rpc_public_board_prices"), {{QStringLiteral("p_limit"), 3}})).toArray();
    ASSERT_FALSE(board.isEmpty());
    const QString station = board.at(0).toObject().value(QLatin1String("station_id")).toString();
    const QString fuel = board.at(0).toObject().value(QLatin1String("fuel_type")).toString();
    // The time in the text tells this run's message apart from others in the shared room.
    const QString text = QStringLiteral("Проверка процедур %1").arg(QDateTime::currentMSecsSinceEpoch());
    // Set by the send case's check and read by the delete case's params, so send must stay before
    // delete in the list.
    QString sentMessage;

    // The row shape that both the room-messages case and the send case must answer.
    const QStringList messageKeys = {
        QStringLiteral("id"), QStringLiteral("room_id"), QStringLiteral("user_id"), QStringLiteral("content"),
        QStringLiteral("reply_to_id"), QStringLiteral("image_url"), QStringLiteral("is_system_message"),
        QStringLiteral("created_at"), QStringLiteral("user_display_name"), QStringLiteral("user_avatar_url"),
        QStringLiteral("user_role"), QStringLiteral("user_is_verified"), QStringLiteral("user_fuel_hero_badge")};
    const QStringList reportKeys = {QStringLiteral("ok"), QStringLiteral("error"), QStringLiteral("report_id")};
    // ok must be the JSON true and error must be null.
    const auto okTrue = [](const QJsonValue& r) {
        EXPECT_EQ(r.toObject().value(QLatin1String("ok")), QJsonValue(true));
        EXPECT_TRUE(r.toObject().value(QLatin1String("error")).isNull());
    };
    // Wraps a fixed parameter object in a lambda, so fixed and late-built parameters share one
    // type.
    const auto fixed = [](OrderedJsonObject o) { return [o] { return o; }; };
    using S = ProcedureCase::Shape;

    // Run in list order by user u. Later cases depend on earlier ones: delete uses the id that
    // send stored, and the ban targets v.
    const QList<ProcedureCase> cases = {
        {QStringLiteral("rpc_save_trusted_contacts"),
         fixed({{QStringLiteral("p_contacts"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                                                                      {QStringLiteral("name"), QStringLiteral("Брат")},
                                                                      {QStringLiteral("phone"), QStringLiteral("+79990000001")},
                                                                      {QStringLiteral("note"), QStringLiteral("звонить вечером")}}}}}),
         S::Object, {QStringLiteral("trusted_contacts")}, false,
         [](const QJsonValue& r) {
             // The contact's extra note field is kept as sent.
             const QJsonObject c = r.toObject().value(QLatin1String("trusted_contacts")).toArray().at(0).toObject();
             EXPECT_EQ(c.value(QLatin1String("note")).toString(), QStringLiteral("звонить вечером"));
         }},
        {QStringLiteral("bot_get_stations_in_bbox"),
         fixed({{QStringLiteral("p_min_lat"), 55.5}, {QStringLiteral("p_min_lng"), 37.3}, {QStringLiteral("p_max_lat"), 56.0},
                {QStringLiteral("p_max_lng"), 37.9}, {QStringLiteral("p_country_code"), QStringLiteral("RU")}, {QStringLiteral("p_limit"), 5}}),
         S::Array, {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("brand"), QStringLiteral("latitude"), QStringLiteral("longitude")}, true,
         // The seed has more than five stations in central Moscow: the limit decides the count.
         [](const QJsonValue& r) { EXPECT_EQ(r.toArray().size(), 5); }},
        {QStringLiteral("bot_load_country_pack"),
         fixed({{QStringLiteral("p_country_code"), QStringLiteral("RU")}, {QStringLiteral("p_country_name_en"), QStringLiteral("Russia")},
                {QStringLiteral("p_country_flag"), QStringLiteral("🇷🇺")}}),
         S::Object,
         {QStringLiteral("ok"), QStringLiteral("country_code"), QStringLiteral("country_name_en"), QStringLiteral("country_flag"),
          QStringLiteral("stations_count"), QStringLiteral("room_id")}},
        {QStringLiteral("get_nearby_stations"),
         fixed({{QStringLiteral("user_lat"), 55.7558}, {QStringLiteral("user_lng"), 37.6173}, {QStringLiteral("radius_km"), 20},
                {QStringLiteral("limit_count"), 5}}),
         S::Array, {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("distance_meters")}, true,
         [](const QJsonValue& r) {
             // Starts below any distance, so the first one passes; each next distance must be no
             // smaller than the one before.
             double last = -1;
             for (const QJsonValue& s : r.toArray()) {
                 const double d = s.toObject().value(QLatin1String("distance_meters")).toDouble();
                 EXPECT_GE(d, last) << "nearest first";
                 last = d;
             }
         }},
        {QStringLiteral("bot_report_station"),
         [&] {
             // Built when the case runs, so it uses the station taken from the board.
             return OrderedJsonObject{{QStringLiteral("p_reporter_id"), u.id}, {QStringLiteral("p_station_id"), station},
                                      {QStringLiteral("p_reason"), QStringLiteral("wrong_location")},
                                      {QStringLiteral("p_details"), QStringLiteral("Станция закрыта")}};
         },
         S::Object, reportKeys, false, okTrue},
        {QStringLiteral("rpc_public_board_prices"), fixed({{QStringLiteral("p_limit"), 4}}), S::Array,
         {QStringLiteral("station_id"), QStringLiteral("station_name"), QStringLiteral("brand"), QStringLiteral("city"),
          QStringLiteral("country_code"), QStringLiteral("fuel_type"), QStringLiteral("price"), QStringLiteral("currency"),
          QStringLiteral("published_at")},
         true,
         [](const QJsonValue& r) { EXPECT_TRUE(r.toArray().at(0).toObject().value(QLatin1String("price")).isDouble()); }},
        {QStringLiteral("bot_report_post"),
         [&] {
             // A report of the seeded post by u.
             return OrderedJsonObject{{QStringLiteral("p_reporter_id"), u.id}, {QStringLiteral("p_post_id"), kSeedPost},
                                      {QStringLiteral("p_reason"), QStringLiteral("spam")}};
         },
         S::Object, reportKeys, false, okTrue},
        {QStringLiteral("confirm_station_status"), [&] { return OrderedJsonObject{{QStringLiteral("p_station_id"), station}}; },
         S::Object,
         {QStringLiteral("station_id"), QStringLiteral("confirmation_count"), QStringLiteral("status_confidence"),
          QStringLiteral("latest_status"), QStringLiteral("last_confirmed_at"), QStringLiteral("already_confirmed")}},
        {QStringLiteral("bot_get_chat_rooms_meta"), fixed({}), S::Array,
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("room_type"), QStringLiteral("last_message_preview"),
          QStringLiteral("unread_count")},
         true,
         [](const QJsonValue& r) {
             // The first room listed must be the global one.
             EXPECT_EQ(r.toArray().at(0).toObject().value(QLatin1String("room_type")).toString(), QStringLiteral("global"));
         }},
        {QStringLiteral("bot_get_room_messages"),
         fixed({{QStringLiteral("p_room_id"), kMoscowRoom}, {QStringLiteral("p_limit"), 5}, {QStringLiteral("p_offset"), 0}}), S::Array,
         // The seed's Moscow room holds four messages, and the tests only add more.
         messageKeys, true, [](const QJsonValue& r) {
             EXPECT_GE(r.toArray().size(), 4);
             EXPECT_LE(r.toArray().size(), 5);
         }},
        {QStringLiteral("bot_send_message_guarded"),
         fixed({{QStringLiteral("p_room_id"), kMoscowRoom}, {QStringLiteral("p_content"), text}}), S::Object, messageKeys, false,
         [&](const QJsonValue& r) {
             // Records the new message's id for the delete case that follows.
             sentMessage = r.toObject().value(QLatin1String("id")).toString();
             EXPECT_EQ(r.toObject().value(QLatin1String("content")).toString(), text);
             EXPECT_EQ(r.toObject().value(QLatin1String("user_id")).toString(), u.id);
         }},
        {QStringLiteral("bot_mark_room_read"), fixed({{QStringLiteral("p_room_id"), kMoscowRoom}}), S::Object,
         {QStringLiteral("ok"), QStringLiteral("room_id"), QStringLiteral("last_read_at"), QStringLiteral("unread_count")}},
        {QStringLiteral("bot_delete_message"), [&] { return OrderedJsonObject{{QStringLiteral("p_message_id"), sentMessage}}; },
         S::Object, {QStringLiteral("ok"), QStringLiteral("id")}, false,
         [&](const QJsonValue& r) { EXPECT_EQ(r.toObject().value(QLatin1String("id")).toString(), sentMessage); }},
        {QStringLiteral("bot_ban_user"),
         [&] {
             // u bans v for 1d; the reply's scope must read "personal".
             return OrderedJsonObject{{QStringLiteral("p_user_id"), v.id}, {QStringLiteral("p_banned_by"), u.id},
                                      {QStringLiteral("p_reason"), QStringLiteral("spam")}, {QStringLiteral("p_duration"), QStringLiteral("1d")}};
         },
         S::Object,
         {QStringLiteral("ok"), QStringLiteral("scope"), QStringLiteral("user_id"), QStringLiteral("room_id"), QStringLiteral("expires_at")},
         false,
         [](const QJsonValue& r) { EXPECT_EQ(r.toObject().value(QLatin1String("scope")).toString(), QStringLiteral("personal")); }},
        {QStringLiteral("bot_report_message"),
         [&] {
             // A report of the seeded message by u.
             return OrderedJsonObject{{QStringLiteral("p_reporter_id"), u.id}, {QStringLiteral("p_message_id"), kSeedMessage},
                                      {QStringLiteral("p_reason"), QStringLiteral("hate_speech")}};
         },
         S::Object, reportKeys, false, okTrue},
        {QStringLiteral("bot_open_direct_room"), [&] { return OrderedJsonObject{{QStringLiteral("p_other_user_id"), kSeedDriver}}; },
         S::Object,
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("room_type"), QStringLiteral("other_user_id"), QStringLiteral("created")},
         false,
         [](const QJsonValue& r) {
             // Opening a room with the seeded driver answers a direct room named after that user.
             EXPECT_EQ(r.toObject().value(QLatin1String("room_type")).toString(), QStringLiteral("direct"));
             EXPECT_FALSE(r.toObject().value(QLatin1String("name")).toString().isEmpty()) << "the other user's display name";
         }},
        {QStringLiteral("rpc_nearby_parts_stores"),
         fixed({{QStringLiteral("p_lat"), 55.7558}, {QStringLiteral("p_lng"), 37.6173}, {QStringLiteral("p_radius_km"), 25},
                {QStringLiteral("p_same_day_only"), false}}),
         S::Array,
         {QStringLiteral("id"), QStringLiteral("chain_code"), QStringLiteral("name"), QStringLiteral("latitude"), QStringLiteral("longitude"),
          QStringLiteral("address"), QStringLiteral("city"), QStringLiteral("delivery_same_day"), QStringLiteral("rating"),
          QStringLiteral("phone"), QStringLiteral("website"), QStringLiteral("hours_text"), QStringLiteral("metadata"),
          QStringLiteral("distance_meters")},
         true},
        {QStringLiteral("rpc_nearby_roadside_poi"),
         fixed({{QStringLiteral("p_lat"), 55.7558}, {QStringLiteral("p_lng"), 37.6173}, {QStringLiteral("p_radius_km"), 15}}), S::Array,
         {QStringLiteral("id"), QStringLiteral("poi_type"), QStringLiteral("name"), QStringLiteral("latitude"), QStringLiteral("longitude"),
          QStringLiteral("address"), QStringLiteral("hours_text"), QStringLiteral("phone"), QStringLiteral("website"),
          QStringLiteral("description"), QStringLiteral("highway"), QStringLiteral("metadata"), QStringLiteral("distance_meters")},
         true},
        {QStringLiteral("rpc_price_for_you"),
         [&] { return OrderedJsonObject{{QStringLiteral("p_station_id"), station}, {QStringLiteral("p_fuel_type"), fuel}}; }, S::Object,
         {QStringLiteral("error"), QStringLiteral("station_id"), QStringLiteral("fuel_type"), QStringLiteral("base_price"),
          QStringLiteral("discount_percent"), QStringLiteral("cashback_percent"), QStringLiteral("final_price"), QStringLiteral("savings"),
          QStringLiteral("program_code"), QStringLiteral("currency")},
         false,
         [](const QJsonValue& r) {
             // u is signed in, so a price is computed with no error.
             EXPECT_TRUE(r.toObject().value(QLatin1String("error")).isNull());
             EXPECT_TRUE(r.toObject().value(QLatin1String("final_price")).isDouble());
         }},
    };
    // A failed call is recorded and skipped, so later cases still run; a reply of the wrong shape
    // ends the test through its ASSERT.
    for (const ProcedureCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QJsonValue reply;
        try {
            // params() is evaluated here, so lambdas see the values that earlier cases stored.
            reply = waitFor(u.client->rpc(c.name, c.params()));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the call failed: " << e.what();
            continue;
        }
        QJsonArray items;
        // An object reply is put into a one-item array, so the key loop below serves both shapes.
        if (c.shape == S::Object) {
            ASSERT_TRUE(reply.isObject()) << QJsonDocument::fromVariant(reply.toVariant()).toJson().constData();
            items.append(reply);
        } else {
            ASSERT_TRUE(reply.isArray());
            items = reply.toArray();
            if (c.nonEmpty) {
                EXPECT_FALSE(items.isEmpty());
            }
        }
        for (const QJsonValue& item : items) {
            for (const QString& key : c.keys) {
                // Every listed key must be present in every item, even when its value is null.
                EXPECT_TRUE(item.toObject().contains(key)) << "no \"" << qPrintable(key) << "\" in "
                                                           << QJsonDocument(item.toObject()).toJson(QJsonDocument::Compact).constData();
            }
        }
        // The extra check receives the reply as it came, not the items array.
        if (c.check) c.check(reply);
    }

    // Refusals keep the texts the application looks for: raised ones arrive in the exception's
    // text, answered ones under "error".
    auto anon = anonymous();
    struct Refusal {
        SupabaseClient* client;
        QString name;
        OrderedJsonObject params;
        QString word;
    };
    // Each entry names a client, a procedure, arguments and the word its error text must hold.
    // They cover an anonymous confirm, a room id the backend refuses, a report in another user's
    // name, a direct room with oneself, contacts that are not a list, and a null latitude.
    const QList<Refusal> raised = {
        {anon.get(), QStringLiteral("confirm_station_status"), {{QStringLiteral("p_station_id"), station}}, QStringLiteral("auth_required")},
        {u.client.get(), QStringLiteral("bot_send_message_guarded"),
         {{QStringLiteral("p_room_id"), QStringLiteral("c1000000-0000-4000-8000-0000000000ff")}, {QStringLiteral("p_content"), text}},
         QStringLiteral("room_not_found")},
        {u.client.get(), QStringLiteral("bot_report_station"),
         {{QStringLiteral("p_reporter_id"), v.id}, {QStringLiteral("p_station_id"), station}, {QStringLiteral("p_reason"), QStringLiteral("spam")}},
         QStringLiteral("forbidden")},
        {u.client.get(), QStringLiteral("bot_open_direct_room"), {{QStringLiteral("p_other_user_id"), u.id}}, QStringLiteral("invalid_target_user")},
        {u.client.get(), QStringLiteral("rpc_save_trusted_contacts"), {{QStringLiteral("p_contacts"), QStringLiteral("x")}},
         QStringLiteral("invalid_contacts")},
        {u.client.get(), QStringLiteral("get_nearby_stations"), {{QStringLiteral("user_lat"), QJsonValue()}, {QStringLiteral("user_lng"), 37.6}},
         QStringLiteral("invalid_position")},
    };
    // Each call must fail, with the expected word in its text.
    for (const Refusal& r : raised) {
        const QString message = failureText(r.client->rpc(r.name, r.params));
        EXPECT_TRUE(message.contains(r.word)) << qPrintable(r.name) << ": " << qPrintable(message);
    }
    // A second report of the same station by u, which the case list already reported once: it is
    // answered, not raised, with error already_reported.
    const QJsonValue again = waitFor(u.client->rpc(
        QStringLiteral("bot_report_station"),
        {{QStringLiteral("p_reporter_id"), u.id}, {QStringLiteral("p_station_id"), station}, {QStringLiteral("p_reason"), QStringLiteral("spam")}}));
    EXPECT_EQ(again.toObject().value(QLatin1String("error")).toString(), QStringLiteral("already_reported"));
    // Answered rather than raised for an anonymous caller, with error auth_required.
    const QJsonValue anonPrice = waitFor(anon->rpc(QStringLiteral("rpc_price_for_you"), {{QStringLiteral("p_station_id"), station}}));
    EXPECT_EQ(anonPrice.toObject().value(QLatin1String("error")).toString(), QStringLiteral("auth_required"));
}

TEST_F(ClientBackendTest, RealtimeInsertReachesOnlyTheSubscribersOfItsRoom) {
    Person author = signIn(QStringLiteral("client-rt-author"));
    Person listener = signIn(QStringLiteral("client-rt-listener"));
    Person elsewhere = signIn(QStringLiteral("client-rt-elsewhere"));
    ASSERT_FALSE(author.id.isEmpty());

    // Subscribes to chat_messages inserts filtered to one room, appending each change to *changes.
    // It waits up to 5 s for the Subscribed status and answers whether it came.
    auto subscribe = [](SupabaseClient& c, const QString& room, QList<QJsonObject>* changes) {
        bool subscribed = false;
        c.channel(QStringLiteral("chat:") + room)
            ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("chat_messages"),
                                PostgresChangeFilter{QStringLiteral("room_id"), room},
                                [changes](const QJsonObject& change) { changes->append(change); })
            .subscribe([&subscribed](RealtimeSubscribeStatus status, const QString&) {
                if (status == RealtimeSubscribeStatus::Subscribed) subscribed = true;
            });
        return QTest::qWaitFor([&subscribed] { return subscribed; }, 5000);
    };
    QList<QJsonObject> heard;
    QList<QJsonObject> heardElsewhere;
    // The listener hears only the Petersburg room, and the other user hears only Moscow.
    ASSERT_TRUE(subscribe(*listener.client, kPetersburgRoom, &heard));
    ASSERT_TRUE(subscribe(*elsewhere.client, kMoscowRoom, &heardElsewhere));

    // Delivery is waited for with a generous ceiling: how fast it comes is for the benchmarks.
    const QString text = QStringLiteral("Кто на Невском? %1").arg(QDateTime::currentMSecsSinceEpoch());
    // The author posts to Petersburg; only the listener should hear it.
    const QJsonValue sent = waitFor(author.client->rpc(QStringLiteral("bot_send_message_guarded"),
                                                       {{QStringLiteral("p_room_id"), kPetersburgRoom}, {QStringLiteral("p_content"), text}}));
    // Matches a change by the unique text, so other traffic in the room is ignored.
    const auto isOurs = [&text](const QJsonObject& c) {
        return c.value(QLatin1String("new")).toObject().value(QLatin1String("content")).toString() == text;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::any_of(heard.begin(), heard.end(), isOurs); }, kDeliveryCeilingMs))
        << "the insert never arrived";
    // Safe to dereference: the wait above succeeded only once such a change had been heard.
    const QJsonObject change = *std::find_if(heard.begin(), heard.end(), isOurs);
    EXPECT_EQ(change.value(QLatin1String("eventType")).toString(), QStringLiteral("INSERT"));
    EXPECT_EQ(change.value(QLatin1String("table")).toString(), QStringLiteral("chat_messages"));
    const QJsonObject row = change.value(QLatin1String("new")).toObject();
    // The delivered row carries the same id that the send procedure answered.
    EXPECT_EQ(row.value(QLatin1String("id")).toString(), sent.toObject().value(QLatin1String("id")).toString());
    EXPECT_EQ(row.value(QLatin1String("content")).toString(), text);
    EXPECT_EQ(row.value(QLatin1String("room_id")).toString(), kPetersburgRoom);
    // The delivered row includes the author's display fields, not just the message table's own
    // columns.
    EXPECT_FALSE(row.value(QLatin1String("user_display_name")).toString().isEmpty()) << "the author's display fields travel with the row";

    // Absence, proved with barriers: events reach a subscriber in order, so once a later message
    // to each subscriber's own room has arrived, an earlier leak would already be there.
    const QString moscowBarrier = QStringLiteral("Барьер Москва %1").arg(QDateTime::currentMSecsSinceEpoch());
    const QString petersburgBarrier = QStringLiteral("Барьер Петербург %1").arg(QDateTime::currentMSecsSinceEpoch());
    // Each barrier is sent to the room the other subscriber hears, by that subscriber itself.
    waitFor(elsewhere.client->rpc(QStringLiteral("bot_send_message_guarded"),
                                  {{QStringLiteral("p_room_id"), kMoscowRoom}, {QStringLiteral("p_content"), moscowBarrier}}));
    waitFor(listener.client->rpc(QStringLiteral("bot_send_message_guarded"),
                                 {{QStringLiteral("p_room_id"), kPetersburgRoom}, {QStringLiteral("p_content"), petersburgBarrier}}));
    const auto contentOf = [](const QJsonObject& c) {
        return c.value(QLatin1String("new")).toObject().value(QLatin1String("content")).toString();
    };
    const auto heardOf = [&contentOf](const QList<QJsonObject>& changes, const QString& content) {
        return std::any_of(changes.begin(), changes.end(), [&](const QJsonObject& c) { return contentOf(c) == content; });
    };
    // Both barriers must arrive before absence is judged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heardOf(heardElsewhere, moscowBarrier) && heardOf(heard, petersburgBarrier); },
                                kDeliveryCeilingMs))
        << "a barrier message never arrived";
    // Other tests may talk in these rooms meanwhile; only this test's messages matter.
    QStringList elsewhereHeard;
    for (const QJsonObject& c : heardElsewhere) elsewhereHeard << contentOf(c);
    EXPECT_TRUE(elsewhereHeard.contains(moscowBarrier));
    EXPECT_FALSE(elsewhereHeard.contains(text)) << "a subscriber of another room got the message";
    QStringList listenerHeard;
    for (const QJsonObject& c : heard) listenerHeard << contentOf(c);
    // Exactly once: a duplicate delivery fails as well.
    EXPECT_EQ(listenerHeard.count(text), 1) << "the message arrived more than once";
    // The message must come before the listener's own later barrier.
    EXPECT_LT(listenerHeard.indexOf(text), listenerHeard.indexOf(petersburgBarrier)) << "events out of order";
    EXPECT_FALSE(listenerHeard.contains(moscowBarrier)) << "a subscriber got a message of another room";
}

TEST_F(ClientBackendTest, AvatarUploadIsServedAtItsPublicAddress) {
    Person p = signIn(QStringLiteral("client-avatar"));
    ASSERT_FALSE(p.id.isEmpty());
    // The eight-byte PNG signature followed by 512 filler bytes, enough to be stored as a picture.
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(512, '\x42');
    FileOptions options;
    // upsert lets the second upload below replace the first at the same key.
    options.upsert = true;
    const StorageBucket avatars = p.client->storage().from(QStringLiteral("avatars"));
    const QString key = waitFor(avatars.upload(p.id + QStringLiteral("/avatar.png"), picture, options));
    // The upload answers the bucket-prefixed key of the stored object.
    EXPECT_EQ(key, QStringLiteral("avatars/%1/avatar.png").arg(p.id));
    // A second upload with upsert replaces the picture.
    const QByteArray newer = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(700, '\x43');
    waitFor(avatars.upload(p.id + QStringLiteral("/avatar.png"), newer, options));

    // The public address is built by the client; it is fetched with a plain request carrying no
    // headers.
    const QString url = avatars.getPublicUrl(p.id + QStringLiteral("/avatar.png"));
    QNetworkRequest request{QUrl(url)};  // no key, no token: the address is public
    QNetworkReply* reply = manager_.get(request);
    // Waits up to 10 s for the fetch to finish.
    ASSERT_TRUE(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << qPrintable(url);
    // The served bytes must be the second upload's, proving it replaced the first.
    EXPECT_EQ(reply->readAll(), newer);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
    reply->deleteLater();

    // The profile points at it, and everyone reads the link.
    waitFor(p.client->from(QStringLiteral("users")).update(OrderedJsonObject{{QStringLiteral("avatar_url"), url}}).eq(QStringLiteral("id"), p.id).execute());
    auto anon = anonymous();
    // An anonymous client reads the new avatar_url from the profile.
    EXPECT_EQ(ownRow(*anon, p.id, QStringLiteral("avatar_url")).value(QLatin1String("avatar_url")).toString(), url);

    // Another user's folder is refused.
    const QString foreign = failureText(avatars.upload(kSeedDriver + QStringLiteral("/avatar.png"), picture, options));
    // Uploading into the seeded driver's folder fails with a text containing 403.
    EXPECT_TRUE(foreign.contains(QStringLiteral("403"))) << qPrintable(foreign);
}

TEST_F(ClientBackendTest, ExpiredAccessTokenIsRefused) {
    Person p = signIn(QStringLiteral("client-expired"));
    ASSERT_FALSE(p.id.isEmpty());
    // Seconds since the epoch, the unit of the token's iat and exp claims.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The session as the auth service issued it, but with an access token that expired a minute
    // ago. The client is told to trust expiry times an hour late, so it sends the token instead
    // of refreshing it first: the server alone has to refuse it.
    QJsonObject stored = p.client->auth().currentSession()->toJson();
    // Signed with the backend's own secret, so only the expiry can be refused: issued 3660 s ago,
    // expired 60 s ago.
    const QByteArray expired = gateway::Jwt::sign(QJsonObject{{QStringLiteral("sub"), p.id},
                                                             {QStringLiteral("role"), QStringLiteral("authenticated")},
                                                             {QStringLiteral("aud"), QStringLiteral("authenticated")},
                                                             {QStringLiteral("email"), p.email},
                                                             {QStringLiteral("iat"), double(now - 3660)},
                                                             {QStringLiteral("exp"), double(now - 60)}},
                                                 env_->jwtSecret);
    stored.insert(QStringLiteral("access_token"), QString::fromUtf8(expired));
    // expires_at agrees with the token's exp, both 60 s in the past.
    stored.insert(QStringLiteral("expires_at"), double(now - 60));
    auto store = std::make_shared<MemorySecretStore>();
    auto late = makeClient([](SupabaseOptions& o) { o.expiryMargin = std::chrono::hours(-1); }, store);
    // The session is planted before start(), which loads it from the store.
    waitFor(store->write(late->storageKey(), QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    waitFor(late->start());
    ASSERT_TRUE(late->auth().currentSession().has_value());
    // start() kept the expired token instead of replacing it.
    ASSERT_EQ(late->auth().currentSession()->accessToken, QString::fromUtf8(expired));

    // A table read is refused with PGRST303 and the text "JWT expired".
    const QString read = failureText(late->from(QStringLiteral("users")).select(QStringLiteral("id")).eq(QStringLiteral("id"), p.id).execute());
    EXPECT_TRUE(read.contains(QStringLiteral("PGRST303")) && read.contains(QStringLiteral("JWT expired"))) << qPrintable(read);
    // A procedure call is refused with the same expiry text.
    const QString call = failureText(late->rpc(QStringLiteral("bot_get_chat_rooms_meta")));
    EXPECT_TRUE(call.contains(QStringLiteral("JWT expired"))) << qPrintable(call);
    // The user lookup fails too, with some error text.
    EXPECT_FALSE(failureText(late->auth().getUser()).isEmpty());

    // The same session with its live token still works.
    EXPECT_EQ(ownRow(*p.client, p.id, QStringLiteral("id")).value(QLatin1String("id")).toString(), p.id);
}

TEST_F(ClientBackendTest, UsedRefreshTokenIsRefusedAndEndsTheSession) {
    Person p = signIn(QStringLiteral("client-refresh"));
    ASSERT_FALSE(p.id.isEmpty());
    // A copy of the session taken before the refresh, which still holds the refresh token that the
    // refresh will use up.
    const QJsonObject before = p.client->auth().currentSession()->toJson();
    // Refreshing rotates the refresh token.
    const Session renewed = waitFor(p.client->auth().refreshSession());
    EXPECT_NE(renewed.refreshToken, before.value(QLatin1String("refresh_token")).toString());
    // The renewed session can still read the user's own row.
    EXPECT_EQ(ownRow(*p.client, p.id, QStringLiteral("id")).value(QLatin1String("id")).toString(), p.id);

    // A copy of the old session (a stolen or stale one) presents the used refresh token.
    auto store = std::make_shared<MemorySecretStore>();
    auto copy = makeClient({}, store);
    // The old session is planted into a new client's store before its start().
    waitFor(store->write(copy->storageKey(), QJsonDocument(before).toJson(QJsonDocument::Compact)));
    waitFor(copy->start());
    ASSERT_TRUE(copy->auth().currentSession().has_value());
    // Presenting the used refresh token fails with refresh_token_already_used.
    const QString reused = failureText(copy->auth().refreshSession());
    EXPECT_TRUE(reused.contains(QStringLiteral("refresh_token_already_used"))) << qPrintable(reused);
    EXPECT_FALSE(copy->auth().currentSession().has_value()) << "a refused refresh signs the copy out";

    // The reuse ended the whole session: the rightful holder's newer token is refused as well.
    EXPECT_FALSE(failureText(p.client->auth().refreshSession()).isEmpty());
    EXPECT_FALSE(p.client->auth().currentSession().has_value());
}

}  // namespace
}  // namespace korvanta::platform::supabase
