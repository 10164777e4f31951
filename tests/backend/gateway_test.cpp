// End-to-end tests of the local backend's gateway: sign-in through the outbox, row rules,
// procedures, realtime delivery, storage and refusal of malformed requests. They need a running
// backend (scripts/test.sh starts one) and are skipped when KORVANTA_BACKEND_ENV is unset.
#include "tests/support/backend_required.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "backend/gateway/jwt.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/backend_test.h"

using korvanta::gateway::Jwt;
using korvanta::testing::BackendClient;
using korvanta::testing::HttpResult;
using korvanta::testing::RealtimeProbe;
using korvanta::testing::Session;

namespace {

const QString kRoomMoscow = QStringLiteral("c1000000-0000-4000-8000-000000000004");
// The longest a realtime event may take to arrive before a test gives up on it. Far above any
// normal delivery: the tests check that events arrive (and to whom), not how fast.
constexpr int kDeliveryCeilingMs = 30000;

// Fixture for every test below: it reuses client_, env_ and signIn() from BackendTest and adds one
// lookup that several tests share.
class GatewayTest : public korvanta::testing::BackendTest {
protected:
    // Reads the first non-direct room by name. A non-200 answer is recorded by EXPECT_EQ but the
    // method still returns; an empty or failed answer makes at(0) undefined, so the result is an
    // empty string, which callers must check (the realtime test asserts it is non-empty).
    QString firstRoomId(const QByteArray& token) {
        const HttpResult rooms = client_->get(QStringLiteral("/rest/v1/chat_rooms?select=id&room_type=neq.direct&order=name.asc&limit=2"), token);
        EXPECT_EQ(rooms.status, 200) << rooms.body.constData();
        return rooms.array().at(0).toObject().value(QLatin1String("id")).toString();
    }
};

// Walks the whole e-mail sign-in: request a code, get rate-limited, read the code from the outbox,
// fail with a wrong code, succeed with the right one, fail on reuse, then read the new user and
// its profile row with the issued token.
TEST_F(GatewayTest, SignsInWithTheCodeFromTheOutbox) {
    // The later "s***@" check expects the address made here to begin with the lowercased prefix,
    // since the mask keeps only the first character.
    const QString email = BackendClient::uniqueEmail(QStringLiteral("Signin"));
    const HttpResult sent = client_->post(QStringLiteral("/functions/v1/send-email-otp"),
                                          QJsonObject{{QStringLiteral("email"), email},
                                                      {QStringLiteral("preferred_locale"), QStringLiteral("ru")}});
    ASSERT_EQ(sent.status, 200) << sent.body.constData();
    const QJsonObject data = sent.object().value(QLatin1String("data")).toObject();
    EXPECT_TRUE(sent.object().value(QLatin1String("ok")).toBool());
    // The backend answers with the address lowercased, so every later lookup by address uses
    // email.toLower().
    EXPECT_EQ(data.value(QLatin1String("email")).toString(), email.toLower());
    EXPECT_EQ(data.value(QLatin1String("verification_type")).toString(), QStringLiteral("email"));
    EXPECT_TRUE(data.value(QLatin1String("masked_email")).toString().startsWith(QStringLiteral("s***@")));

    // A second request for the same address within the minute is refused.
    const HttpResult again = client_->post(QStringLiteral("/functions/v1/send-email-otp"),
                                           QJsonObject{{QStringLiteral("email"), email}});
    // Sent right after the first request, so it falls inside the per-address window; it carries no
    // locale, and the refusal must not depend on one.
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(again.object().value(QLatin1String("error_code")).toString(), QStringLiteral("otp_rate_limit"));
    // toBool(true) defaults to true, so a reply that drops "ok" fails here; only an explicit false
    // passes.
    EXPECT_FALSE(again.object().value(QLatin1String("ok")).toBool(true));

    // The outbox is read with the lowercased address, matching the form the backend stored; the
    // code must be exactly eight characters.
    const QString code = client_->codeFromOutbox(email.toLower());
    ASSERT_EQ(code.size(), 8);
    // Picks a code that surely differs from the real one: if the real code is "00000000" the wrong
    // one is "11111111", otherwise it is "00000000".
    const QString wrong = code == QStringLiteral("00000000") ? QStringLiteral("11111111") : QStringLiteral("00000000");
    // Sends the API-version header as well; a wrong code gets the same 403 and "otp_expired" code
    // as an expired one, so the check does not tell the two apart.
    const HttpResult bad = client_->post(QStringLiteral("/auth/v1/verify"),
                                         QJsonObject{{QStringLiteral("email"), email},
                                                     {QStringLiteral("token"), wrong},
                                                     {QStringLiteral("type"), QStringLiteral("email")}},
                                         {}, {{"x-supabase-api-version", "2024-01-01"}});
    EXPECT_EQ(bad.status, 403);
    EXPECT_EQ(bad.object().value(QLatin1String("code")).toString(), QStringLiteral("otp_expired"));

    // The correct code, sent before any reuse; this must come after the wrong attempt so that
    // attempt does not consume the code.
    const HttpResult ok = client_->post(QStringLiteral("/auth/v1/verify"),
                                        QJsonObject{{QStringLiteral("email"), email},
                                                    {QStringLiteral("token"), code},
                                                    {QStringLiteral("type"), QStringLiteral("email")}});
    ASSERT_EQ(ok.status, 200) << ok.body.constData();
    const QJsonObject session = ok.object();
    const QByteArray access = session.value(QLatin1String("access_token")).toString().toUtf8();
    // A compact JWT is three dot-separated parts, so exactly two dots.
    EXPECT_EQ(access.count('.'), 2);
    EXPECT_FALSE(session.value(QLatin1String("refresh_token")).toString().isEmpty());
    EXPECT_EQ(session.value(QLatin1String("token_type")).toString(), QStringLiteral("bearer"));
    // Verifies the token locally with the shared secret at the current time, proving the backend
    // signed it with the same key the tests hold.
    const auto claims = Jwt::verify(access, env_->jwtSecret, QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(claims.ok());
    EXPECT_EQ(claims.claims.value(QLatin1String("role")).toString(), QStringLiteral("authenticated"));

    // The code is single-use, and the user (and its profile row) now exist.
    const HttpResult reused = client_->post(QStringLiteral("/auth/v1/verify"),
                                            QJsonObject{{QStringLiteral("email"), email},
                                                        {QStringLiteral("token"), code},
                                                        {QStringLiteral("type"), QStringLiteral("email")}});
    // A second verify with the code that just succeeded must fail the same way a wrong code does.
    EXPECT_EQ(reused.status, 403);
    const HttpResult user = client_->get(QStringLiteral("/auth/v1/user"), access);
    ASSERT_EQ(user.status, 200);
    EXPECT_EQ(user.object().value(QLatin1String("email")).toString(), email.toLower());
    const QString uid = user.object().value(QLatin1String("id")).toString();
    // The object media type asks for a single row rather than an array, which is why
    // profile.object() can be read directly; a missing profile row would not give 200 with this
    // header.
    const HttpResult profile = client_->request("GET", QStringLiteral("/rest/v1/users?select=id&id=eq.") + uid, {}, access,
                                                {{"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(profile.status, 200) << profile.body.constData();
    EXPECT_EQ(profile.object().value(QLatin1String("id")).toString(), uid);
}

// Rotation rules: each refresh token works once, reusing an old one revokes the newer one issued
// from it, an unknown token has its own error code, and a local sign-out kills both the refresh
// and the access token.
TEST_F(GatewayTest, RefreshTokensAreSingleUseAndReuseEndsTheSession) {
    const Session s = signIn(QStringLiteral("refresh"));
    // Both the rotated and the reused tokens go through this one call, so every case differs only
    // in the token sent.
    auto refresh = [this](const QByteArray& token) {
        return client_->post(QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                             QJsonObject{{QStringLiteral("refresh_token"), QString::fromUtf8(token)}});
    };
    const HttpResult first = refresh(s.refreshToken);
    ASSERT_EQ(first.status, 200) << first.body.constData();
    const QByteArray next = first.object().value(QLatin1String("refresh_token")).toString().toUtf8();
    // A successful refresh must hand back a different refresh token.
    EXPECT_NE(next, s.refreshToken);

    // Reusing the first token after it was exchanged; this must come after the first refresh for
    // the "already used" code to apply.
    const HttpResult reused = refresh(s.refreshToken);
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.object().value(QLatin1String("error_code")).toString(), QStringLiteral("refresh_token_already_used"));
    // The reuse revoked the family: the token issued in between no longer works either.
    EXPECT_EQ(refresh(next).status, 400);
    // A token the backend never issued is told apart from a used one by its error code.
    EXPECT_EQ(refresh("never-issued").object().value(QLatin1String("error_code")).toString(),
              QStringLiteral("refresh_token_not_found"));

    // Sign-out (local) ends a fresh session's refresh token too.
    const Session t = signIn(QStringLiteral("logout"));
    // Signs out with the fresh session's own access token; 204 means no body.
    EXPECT_EQ(client_->request("POST", QStringLiteral("/auth/v1/logout?scope=local"), {}, t.accessToken).status, 204);
    // After sign-out the refresh token is refused like a revoked one, and the access token is no
    // longer accepted by /auth/v1/user even though it has not expired.
    EXPECT_EQ(refresh(t.refreshToken).status, 400);
    EXPECT_EQ(client_->get(QStringLiteral("/auth/v1/user"), t.accessToken).status, 403);
}

// Builds tokens by hand to check that the gateway refuses them: one signed with the right secret
// but expired, one unexpired but signed with another secret, and one claiming service_role under
// another secret.
TEST_F(GatewayTest, RefusesExpiredAndForgedTokens) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Claims for a seeded user id; exp is a double because QJsonObject stores numbers as doubles.
    const QJsonObject claims{{QStringLiteral("sub"), QStringLiteral("a1000000-0000-4000-8000-000000000002")},
                             {QStringLiteral("role"), QStringLiteral("authenticated")},
                             {QStringLiteral("aud"), QStringLiteral("authenticated")},
                             {QStringLiteral("exp"), double(now - 60)}};
    // Signed with the real secret, so only the expiry (60 seconds in the past) can cause the
    // refusal.
    const QByteArray expired = Jwt::sign(claims, env_->jwtSecret);
    const HttpResult rest = client_->get(QStringLiteral("/rest/v1/stations?select=id&limit=1"), expired);
    EXPECT_EQ(rest.status, 401);
    // The REST side reports an expired token as PGRST303, while the auth side answers 403 for the
    // same token.
    EXPECT_EQ(rest.object().value(QLatin1String("code")).toString(), QStringLiteral("PGRST303"));
    EXPECT_EQ(client_->get(QStringLiteral("/auth/v1/user"), expired).status, 403);

    QJsonObject live = claims;
    live.insert(QStringLiteral("exp"), double(now + 600));
    // Expiry ten minutes ahead, so only the wrong signature can cause the refusal; this gives
    // PGRST301, distinct from the expired case.
    const QByteArray forged = Jwt::sign(live, "some-other-secret-that-is-long-enough-0000");
    const HttpResult forgedRest = client_->get(QStringLiteral("/rest/v1/stations?select=id&limit=1"), forged);
    EXPECT_EQ(forgedRest.status, 401);
    EXPECT_EQ(forgedRest.object().value(QLatin1String("code")).toString(), QStringLiteral("PGRST301"));

    // A token with role service_role signed by someone else must not bypass anything either.
    QJsonObject service{{QStringLiteral("role"), QStringLiteral("service_role")}, {QStringLiteral("exp"), double(now + 600)}};
    // No sub or aud, only a role and expiry; the wrong signature must still end in 401 before the
    // role is considered.
    EXPECT_EQ(client_->get(QStringLiteral("/rest/v1/notifications?select=id"), Jwt::sign(service, "x-other-secret-x-other-secret-x-0")).status, 401);
}

// Row rules on users and notifications, seen from two fresh users and from an anonymous caller.
TEST_F(GatewayTest, RowRulesDecideReadsAndWrites) {
    const Session a = signIn(QStringLiteral("rules-a"));
    const Session b = signIn(QStringLiteral("rules-b"));

    // Own row: updated and answered.
    const HttpResult own = client_->request("PATCH", QStringLiteral("/rest/v1/users?id=eq.%1&select=id,display_name").arg(a.userId),
                                            R"({"display_name":"Тестовый водитель"})", a.accessToken,
                                            {{"Prefer", "return=representation"}});
    ASSERT_EQ(own.status, 200) << own.body.constData();
    ASSERT_EQ(own.array().size(), 1);
    EXPECT_EQ(own.array()[0].toObject().value(QLatin1String("display_name")).toString(), QStringLiteral("Тестовый водитель"));

    // Another user's row: nothing matches, nothing changes.
    const HttpResult other = client_->request("PATCH", QStringLiteral("/rest/v1/users?id=eq.%1").arg(b.userId),
                                              R"({"display_name":"hijacked"})", a.accessToken,
                                              {{"Prefer", "return=representation"}});
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.array().size(), 0);
    // Read back as b, so the check sees b's row as b is allowed to see it.
    const HttpResult bRow = client_->get(QStringLiteral("/rest/v1/users?select=display_name&id=eq.%1").arg(b.userId), b.accessToken);
    EXPECT_NE(bRow.array().at(0).toObject().value(QLatin1String("display_name")).toString(), QStringLiteral("hijacked"));

    // Inserting a row for someone else is refused with 42501 (403 signed in, 401 anonymous).
    const QJsonObject note{{QStringLiteral("user_id"), b.userId},
                           {QStringLiteral("title"), QStringLiteral("t")},
                           {QStringLiteral("body"), QStringLiteral("b")},
                           {QStringLiteral("type"), QStringLiteral("system")}};
    // Unlike the update above, an insert that breaks a row rule is an error; the status depends on
    // whether the caller is signed in.
    const HttpResult forbidden = client_->post(QStringLiteral("/rest/v1/notifications"), note, a.accessToken);
    EXPECT_EQ(forbidden.status, 403);
    EXPECT_EQ(forbidden.object().value(QLatin1String("code")).toString(), QStringLiteral("42501"));
    // No token passed, so the same body is tried as an anonymous caller and must get 401.
    EXPECT_EQ(client_->post(QStringLiteral("/rest/v1/notifications"), note).status, 401);

    // Own notification: inserted, visible to its owner only.
    QJsonObject mine = note;
    mine.insert(QStringLiteral("user_id"), a.userId);
    // select=id,user_id limits the returned columns, and the object media type makes the 201
    // answer a single object instead of a one-element array.
    const HttpResult inserted = client_->post(QStringLiteral("/rest/v1/notifications?select=id,user_id"), mine, a.accessToken,
                                              {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(inserted.status, 201) << inserted.body.constData();
    EXPECT_EQ(inserted.object().value(QLatin1String("user_id")).toString(), a.userId);
    // HEAD with count=exact returns no rows, only the total in Content-Range; "/1" (for example
    // "0-0/1") holds because a was just signed in and this is its only notification.
    const HttpResult count = client_->request("HEAD", QStringLiteral("/rest/v1/notifications?select=id&user_id=eq.%1").arg(a.userId), {},
                                              a.accessToken, {{"Prefer", "count=exact"}});
    EXPECT_EQ(count.status, 200);
    EXPECT_TRUE(count.header("Content-Range").endsWith("/1")) << count.header("Content-Range").constData();
    // The same query as b returns nothing: a's notification is visible to its owner only.
    EXPECT_EQ(client_->get(QStringLiteral("/rest/v1/notifications?select=id&user_id=eq.%1").arg(a.userId), b.accessToken).array().size(), 0);
}

// Read features on anonymous calls: embedded related rows, exact counts with partial content, a
// Range header, the single-object media type, and combined logic filters.
TEST_F(GatewayTest, ReadsWithEmbedsCountsRangesAndSingleObjects) {
    // users!inner embeds each post's author and keeps only posts that have one; stations is
    // embedded without !inner, so it is only checked to be present as a key.
    const HttpResult posts = client_->request(
        "GET",
        QStringLiteral("/rest/v1/posts?select=*,users!inner(display_name,avatar_url,fuel_hero_badge),stations(name,brand,city,country_code)"
                       "&country_code=eq.RU&order=created_at.desc.nullslast&limit=3"),
        {}, {}, {{"Prefer", "count=exact"}});
    // The seed holds more than three Russian posts, so three of them are a partial answer.
    ASSERT_EQ(posts.status, 206) << posts.body.constData();
    ASSERT_EQ(posts.array().size(), 3);
    const QJsonObject first = posts.array()[0].toObject();
    EXPECT_TRUE(first.value(QLatin1String("users")).isObject());
    EXPECT_TRUE(first.contains(QLatin1String("stations")));
    // Content-Range has the form "first-last/total"; for three rows from the start it begins
    // "0-2/".
    EXPECT_TRUE(posts.header("Content-Range").startsWith("0-2/")) << posts.header("Content-Range").constData();
    // mid(4) drops the four characters "0-2/" checked above, leaving the total: for "0-2/17" it
    // reads 17, which must exceed the three rows returned.
    EXPECT_GT(posts.header("Content-Range").mid(4).toInt(), 3) << posts.header("Content-Range").constData();

    // An inclusive items range 2-4 is three rows starting at the third, and the partial answer is
    // 206.
    const HttpResult range = client_->request("GET", QStringLiteral("/rest/v1/stations?select=id&order=id.asc"), {}, {},
                                              {{"Range-Unit", "items"}, {"Range", "2-4"}, {"Prefer", "count=exact"}});
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.array().size(), 3);
    EXPECT_TRUE(range.header("Content-Range").startsWith("2-4/"));

    // The single-object media type with two matching rows must be refused with 406 and PGRST116
    // rather than returning the first one.
    const HttpResult many = client_->request("GET", QStringLiteral("/rest/v1/stations?select=id&limit=2"), {}, {},
                                             {{"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(many.status, 406);
    EXPECT_EQ(many.object().value(QLatin1String("code")).toString(), QStringLiteral("PGRST116"));

    // The or= tree and the in. list are two filters combined with AND; each row that comes back
    // must be global or country. An empty answer passes the loop trivially, so only the 200 above
    // is proved then.
    const HttpResult filtered = client_->get(
        QStringLiteral("/rest/v1/chat_rooms?select=id,room_type&or=(room_type.eq.global,room_type.eq.country)&room_type=in.(\"global\",\"country\")"));
    ASSERT_EQ(filtered.status, 200) << filtered.body.constData();
    for (const QJsonValue& v : filtered.array()) {
        const QString t = v.toObject().value(QLatin1String("room_type")).toString();
        EXPECT_TRUE(t == QStringLiteral("global") || t == QStringLiteral("country")) << qPrintable(t);
    }
}

// Calls several procedures and edge functions and checks the shape of each reply, then the errors
// for a procedure that refuses and one that does not exist.
TEST_F(GatewayTest, ProceduresAnswerTheirReplyShapes) {
    const Session s = signIn(QStringLiteral("rpc"));
    const HttpResult meta = client_->post(QStringLiteral("/rest/v1/rpc/bot_get_chat_rooms_meta"), QJsonObject(), s.accessToken);
    ASSERT_EQ(meta.status, 200) << meta.body.constData();
    EXPECT_TRUE(meta.json().isArray());

    // Anonymous call; p_limit caps the rows, so up to two may come back.
    const HttpResult prices = client_->post(QStringLiteral("/rest/v1/rpc/rpc_public_board_prices"),
                                            QJsonObject{{QStringLiteral("p_limit"), 2}});
    ASSERT_EQ(prices.status, 200) << prices.body.constData();
    EXPECT_LE(prices.array().size(), 2);

    const QString room = firstRoomId(s.accessToken);
    const HttpResult messages = client_->post(QStringLiteral("/rest/v1/rpc/bot_get_room_messages"),
                                              QJsonObject{{QStringLiteral("p_room_id"), room},
                                                          {QStringLiteral("p_limit"), 5},
                                                          {QStringLiteral("p_offset"), 0}},
                                              s.accessToken);
    ASSERT_EQ(messages.status, 200) << messages.body.constData();
    EXPECT_TRUE(messages.json().isArray());

    // The saved contacts come back inside an object under trusted_contacts, one element per
    // contact sent.
    const HttpResult contacts = client_->post(
        QStringLiteral("/rest/v1/rpc/rpc_save_trusted_contacts"),
        QJsonObject{{QStringLiteral("p_contacts"),
                     QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")},
                                            {QStringLiteral("name"), QStringLiteral("Мама")},
                                            {QStringLiteral("phone"), QStringLiteral("+79990000000")}}}}},
        s.accessToken);
    ASSERT_EQ(contacts.status, 200) << contacts.body.constData();
    EXPECT_EQ(contacts.object().value(QLatin1String("trusted_contacts")).toArray().size(), 1);

    // A refusal raised by a procedure keeps its text; a missing procedure is PGRST202.
    const HttpResult noRoom = client_->post(QStringLiteral("/rest/v1/rpc/bot_get_room_messages"),
                                            QJsonObject{{QStringLiteral("p_room_id"), QStringLiteral("not-a-room")}}, s.accessToken);
    EXPECT_EQ(noRoom.status, 400);
    EXPECT_TRUE(noRoom.object().value(QLatin1String("message")).toString().contains(QStringLiteral("room_not_found")));
    // An unknown procedure name gives 404 with PGRST202 and a message containing "could not find",
    // compared in lowercase.
    const HttpResult missing = client_->post(QStringLiteral("/rest/v1/rpc/no_such_procedure"), QJsonObject{{QStringLiteral("p_x"), 1}});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.object().value(QLatin1String("code")).toString(), QStringLiteral("PGRST202"));
    EXPECT_TRUE(missing.object().value(QLatin1String("message")).toString().toLower().contains(QStringLiteral("could not find")));

    // loyalty-sync succeeds for the caller's own id and answers 403 for a seeded user who is not
    // the caller.
    const HttpResult sync = client_->post(QStringLiteral("/functions/v1/loyalty-sync"),
                                          QJsonObject{{QStringLiteral("user_id"), s.userId}}, s.accessToken);
    EXPECT_EQ(sync.status, 200) << sync.body.constData();
    EXPECT_TRUE(sync.object().value(QLatin1String("ok")).toBool());
    EXPECT_EQ(client_->post(QStringLiteral("/functions/v1/loyalty-sync"),
                            QJsonObject{{QStringLiteral("user_id"), QStringLiteral("a1000000-0000-4000-8000-000000000002")}},
                            s.accessToken)
                  .status,
              403);
}

// Checks realtime delivery of chat_messages inserts: a subscriber of the room hears the insert, a
// subscriber of another room does not, and in a direct room only a member hears it. Absence is
// proved with barrier messages rather than timeouts.
TEST_F(GatewayTest, RealtimeDeliversInsertsOnlyToSubscribersWhoMaySeeThem) {
    const Session author = signIn(QStringLiteral("rt-author"));
    const Session friendUser = signIn(QStringLiteral("rt-friend"));
    const Session stranger = signIn(QStringLiteral("rt-stranger"));
    const QString room = firstRoomId(author.accessToken);
    // A second non-direct room, chosen by excluding the first room's id; with fewer than two such
    // rooms this is empty and the test stops at the assert below.
    const QString otherRoom = [&] {
        const HttpResult rooms = client_->get(QStringLiteral("/rest/v1/chat_rooms?select=id&room_type=neq.direct&id=neq.%1&limit=1").arg(room));
        return rooms.array().at(0).toObject().value(QLatin1String("id")).toString();
    }();
    ASSERT_FALSE(room.isEmpty());
    ASSERT_FALSE(otherRoom.isEmpty());

    // Joins topic realtime:chat:<room> with a postgres_changes INSERT subscription filtered to
    // that room, sending the token in the payload and ref as both ref and join ref, then waits up
    // to 3000 ms for the phx_reply with that ref. Only the reply's arrival is returned; its status
    // is left to the caller.
    auto join = [](RealtimeProbe& probe, const QString& roomId, const QByteArray& token, const QString& ref) {
        probe.push(QStringLiteral("realtime:chat:") + roomId, QStringLiteral("phx_join"),
                   QJsonObject{{QStringLiteral("config"),
                                QJsonObject{{QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
                                            {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
                                            {QStringLiteral("postgres_changes"),
                                             QJsonArray{QJsonObject{{QStringLiteral("event"), QStringLiteral("INSERT")},
                                                                    {QStringLiteral("schema"), QStringLiteral("public")},
                                                                    {QStringLiteral("table"), QStringLiteral("chat_messages")},
                                                                    {QStringLiteral("filter"), QStringLiteral("room_id=eq.") + roomId}}}},
                                            {QStringLiteral("private"), false}}},
                               {QStringLiteral("access_token"), QString::fromUtf8(token)}},
                   ref, ref);
        return probe.waitFor([ref](const QJsonObject& f) {
            return f.value(QLatin1String("event")).toString() == QLatin1String("phx_reply") &&
                   f.value(QLatin1String("ref")).toString() == ref;
        }, 3000);
    };

    RealtimeProbe listener(*env_);
    RealtimeProbe elsewhere(*env_);
    ASSERT_TRUE(listener.connected());
    ASSERT_TRUE(elsewhere.connected());
    // The friend listens while the author writes, so delivery is checked for a user other than the
    // writer.
    const auto joined = join(listener, room, friendUser.accessToken, QStringLiteral("1"));
    ASSERT_TRUE(joined.has_value());
    const QJsonObject response = joined->value(QLatin1String("payload")).toObject();
    EXPECT_EQ(response.value(QLatin1String("status")).toString(), QStringLiteral("ok"));
    // The join reply lists one id per requested change subscription; exactly one was requested.
    const QJsonArray ids = response.value(QLatin1String("response")).toObject().value(QLatin1String("postgres_changes")).toArray();
    ASSERT_EQ(ids.size(), 1);
    // Kept to check that the delivered event names this same subscription.
    const double subscriptionId = ids[0].toObject().value(QLatin1String("id")).toDouble();
    // Waits for the "Subscribed to PostgreSQL" system frame so no message is sent before the
    // subscription is live; an insert sent earlier could be missed.
    EXPECT_TRUE(listener.waitFor([](const QJsonObject& f) {
        return f.value(QLatin1String("event")).toString() == QLatin1String("system") &&
               f.value(QLatin1String("payload")).toObject().value(QLatin1String("message")).toString() ==
                   QLatin1String("Subscribed to PostgreSQL");
    }, 3000).has_value());
    // A separate socket, so ref "1" can be reused; this probe hears only otherRoom.
    ASSERT_TRUE(join(elsewhere, otherRoom, friendUser.accessToken, QStringLiteral("1")).has_value());

    // Heartbeat answered with the same ref.
    listener.push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, QStringLiteral("2"));
    EXPECT_TRUE(listener.waitFor([](const QJsonObject& f) {
        return f.value(QLatin1String("topic")).toString() == QLatin1String("phoenix") && f.value(QLatin1String("ref")).toString() == QLatin1String("2");
    }, 3000).has_value());

    // Delivery is waited for with a generous ceiling: how fast it comes is for the benchmarks.
    const auto contentOf = [](const QJsonObject& f) {
        return f.value(QLatin1String("payload")).toObject().value(QLatin1String("data")).toObject()
            .value(QLatin1String("record")).toObject().value(QLatin1String("content")).toString();
    };
    const auto isChange = [](const QJsonObject& f) {
        return f.value(QLatin1String("event")).toString() == QLatin1String("postgres_changes");
    };
    // Builds a predicate for waitFor that matches the change event carrying exactly this content.
    const auto changeWith = [contentOf](const QString& content) {
        return [contentOf, content](const QJsonObject& f) {
            return f.value(QLatin1String("event")).toString() == QLatin1String("postgres_changes") && contentOf(f) == content;
        };
    };
    // Collects the content of every change frame the probe has received so far, for the absence
    // checks after a barrier.
    const auto contentsHeard = [&](const RealtimeProbe& probe) {
        QStringList contents;
        for (const QJsonObject& f : probe.frames()) {
            if (isChange(f)) contents << contentOf(f);
        }
        return contents;
    };
    // Sends through the guarded procedure; a failure is recorded by EXPECT_EQ and also returned as
    // false so callers can stop with ASSERT_TRUE.
    const auto send = [this](const QString& roomId, const QString& content, const QByteArray& token) {
        const HttpResult sent = client_->post(QStringLiteral("/rest/v1/rpc/bot_send_message_guarded"),
                                              QJsonObject{{QStringLiteral("p_room_id"), roomId}, {QStringLiteral("p_content"), content}},
                                              token);
        EXPECT_EQ(sent.status, 200) << sent.body.constData();
        return sent.status == 200;
    };
    // The millisecond stamp makes each message unique, so frames from other tests or runs in the
    // same rooms cannot match.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());

    const QString text = QStringLiteral("Проверка связи %1").arg(stamp);
    ASSERT_TRUE(send(room, text, author.accessToken));
    const auto event = listener.waitFor(changeWith(text), kDeliveryCeilingMs);
    ASSERT_TRUE(event.has_value()) << "the insert event never arrived";
    const QJsonObject payload = event->value(QLatin1String("payload")).toObject();
    // The event's ids must include the subscription id from the join reply.
    EXPECT_EQ(payload.value(QLatin1String("ids")).toArray().at(0).toDouble(), subscriptionId);
    const QJsonObject data = payload.value(QLatin1String("data")).toObject();
    EXPECT_EQ(data.value(QLatin1String("type")).toString(), QStringLiteral("INSERT"));
    EXPECT_EQ(data.value(QLatin1String("table")).toString(), QStringLiteral("chat_messages"));
    EXPECT_EQ(data.value(QLatin1String("record")).toObject().value(QLatin1String("content")).toString(), text);
    EXPECT_FALSE(data.value(QLatin1String("columns")).toArray().isEmpty());
    // Absence, proved with a barrier: events reach a subscriber in order, so once a later message
    // to its own room has arrived, a leaked earlier one would already be there.
    const QString otherBarrier = QStringLiteral("Барьер %1").arg(stamp);
    // The barrier is sent by the stranger to the other room; once elsewhere hears it, any leaked
    // copy of the earlier text would already be among its frames.
    ASSERT_TRUE(send(otherRoom, otherBarrier, stranger.accessToken));
    ASSERT_TRUE(elsewhere.waitFor(changeWith(otherBarrier), kDeliveryCeilingMs).has_value()) << "the barrier never arrived";
    // Other tests may talk in that room meanwhile; only this test's message matters.
    EXPECT_FALSE(contentsHeard(elsewhere).contains(text)) << "a subscriber of another room got the event";

    // A direct room: its member hears a message, an outsider subscribed to the same room does not.
    const HttpResult direct = client_->post(QStringLiteral("/rest/v1/rpc/bot_open_direct_room"),
                                            QJsonObject{{QStringLiteral("p_other_user_id"), friendUser.userId}}, author.accessToken);
    ASSERT_EQ(direct.status, 200) << direct.body.constData();
    const QString directRoom = direct.object().value(QLatin1String("id")).toString();
    ASSERT_FALSE(directRoom.isEmpty()) << direct.body.constData();
    EXPECT_EQ(direct.object().value(QLatin1String("room_type")).toString(), QStringLiteral("direct"));
    RealtimeProbe member(*env_);
    RealtimeProbe outsider(*env_);
    ASSERT_TRUE(join(member, directRoom, friendUser.accessToken, QStringLiteral("1")).has_value());
    // The stranger is not a member, yet the join is still made; only that some reply arrives is
    // checked, and the assertion below is about events, not the join.
    ASSERT_TRUE(join(outsider, directRoom, stranger.accessToken, QStringLiteral("1")).has_value());
    // The outsider also listens to a public room on the same socket: the barrier's way in.
    ASSERT_TRUE(join(outsider, otherRoom, stranger.accessToken, QStringLiteral("2")).has_value());
    const QString whisper = QStringLiteral("только для двоих %1").arg(stamp);
    ASSERT_TRUE(send(directRoom, whisper, author.accessToken));
    EXPECT_TRUE(member.waitFor(changeWith(whisper), kDeliveryCeilingMs).has_value()) << "the member never heard the message";
    const QString directBarrier = QStringLiteral("Барьер после шёпота %1").arg(stamp);
    // The friend sends the barrier into the public room; the outsider hears it through its second
    // subscription on the same socket, which orders it after any leaked whisper.
    ASSERT_TRUE(send(otherRoom, directBarrier, friendUser.accessToken));
    ASSERT_TRUE(outsider.waitFor(changeWith(directBarrier), kDeliveryCeilingMs).has_value()) << "the barrier never arrived";
    EXPECT_FALSE(contentsHeard(outsider).contains(whisper)) << "a non-member saw a direct message";

    // Leaving answers the push and closes the channel.
    listener.push(QStringLiteral("realtime:chat:") + room, QStringLiteral("phx_leave"), {}, QStringLiteral("3"), QStringLiteral("1"));
    EXPECT_TRUE(listener.waitFor([](const QJsonObject& f) { return f.value(QLatin1String("event")).toString() == QLatin1String("phx_close"); }, 3000).has_value());
}

// Uploads an avatar as multipart form data into the user's own folder, then checks upsert,
// duplicate refusal, the public download with its headers, and refusal of a foreign folder, an
// escaping path and a missing object.
TEST_F(GatewayTest, AvatarUploadIsServedAtItsPublicAddress) {
    const Session s = signIn(QStringLiteral("avatar"));
    const QByteArray boundary = "korvantaBoundary7MA4YWxkTrZu0gW";
    // The eight-byte PNG signature followed by 300 filler bytes; the length is given explicitly so
    // the signature bytes are taken as they are.
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'x');
    QByteArray body;
    // The cacheControl field "3600" is what later comes back as Cache-Control: max-age=3600.
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n";
    // The file part has an empty field name and filename; its Content-Type sets the stored
    // object's type, later served as image/png.
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"\"\r\nContent-Type: image/png\r\n\r\n";
    body += picture + "\r\n--" + boundary + "--\r\n";
    const QString path = QStringLiteral("/storage/v1/object/avatars/%1/avatar.png").arg(s.userId);
    // x-upsert: true lets the same request overwrite the object, which the second upload relies
    // on.
    const QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "multipart/form-data; boundary=" + boundary}, {"x-upsert", "true"}};
    const HttpResult up = client_->request("POST", path, body, s.accessToken, headers);
    ASSERT_EQ(up.status, 200) << up.body.constData();
    // The returned Key is the bucket name followed by the object path.
    EXPECT_EQ(up.object().value(QLatin1String("Key")).toString(), QStringLiteral("avatars/%1/avatar.png").arg(s.userId));

    // Upsert replaces; without upsert the existing object is a duplicate.
    EXPECT_EQ(client_->request("POST", path, body, s.accessToken, headers).status, 200);
    // Raw PNG body with no x-upsert header onto an existing object: refused with HTTP 400 and the
    // conflict carried as the string "409" in statusCode.
    const HttpResult dup = client_->request("POST", path, picture, s.accessToken, {{"Content-Type", "image/png"}});
    EXPECT_EQ(dup.status, 400);
    EXPECT_EQ(dup.object().value(QLatin1String("statusCode")).toString(), QStringLiteral("409"));

    // The last argument false sends the request without the API key, and no token is given: the
    // public address must serve the object to anyone.
    const HttpResult pub = client_->request("GET", QStringLiteral("/storage/v1/object/public/avatars/%1/avatar.png").arg(s.userId), {}, {}, {}, false);
    ASSERT_EQ(pub.status, 200);
    // The bytes served must equal the file part exactly, with no multipart framing left in.
    EXPECT_EQ(pub.body, picture);
    EXPECT_EQ(pub.header("Content-Type"), QByteArray("image/png"));
    EXPECT_EQ(pub.header("Cache-Control"), QByteArray("max-age=3600"));

    // Another user's folder, and a path that tries to climb out, are refused.
    const HttpResult foreign = client_->request("POST", QStringLiteral("/storage/v1/object/avatars/a1000000-0000-4000-8000-000000000002/avatar.png"),
                                                picture, s.accessToken, {{"Content-Type", "image/png"}, {"x-upsert", "true"}});
    EXPECT_EQ(foreign.status, 400);
    EXPECT_EQ(foreign.object().value(QLatin1String("statusCode")).toString(), QStringLiteral("403"));
    // Encoded slashes form "../../escape.png" after the user's folder; the path must be refused.
    const HttpResult climb = client_->request("POST", QStringLiteral("/storage/v1/object/avatars/%1/..%2F..%2Fescape.png").arg(s.userId),
                                              picture, s.accessToken, {{"Content-Type", "image/png"}});
    EXPECT_EQ(climb.status, 400);
    // A missing public object is answered with 400, not 404.
    EXPECT_EQ(client_->request("GET", QStringLiteral("/storage/v1/object/public/avatars/nobody/none.png"), {}, {}, {}, false).status, 400);
}

// Private profile columns: anonymous reads return them as nulls, and neither a REST filter nor a
// realtime filter may use them to test a value.
TEST_F(GatewayTest, PrivateProfileColumnsStayPrivateOnTheWire) {
    const Session a = signIn(QStringLiteral("wire-private"));
    // Anonymous list of profiles: the private columns are there, all null.
    const HttpResult list = client_->get(QStringLiteral("/rest/v1/users?select=id,email,phone,fcm_token,trusted_contacts,"
                                                        "location_permission_granted&limit=50"));
    ASSERT_EQ(list.status, 200) << list.body.constData();
    ASSERT_FALSE(list.array().isEmpty());
    for (const QJsonValue& v : list.array()) {
        for (const char* column : {"email", "phone", "fcm_token", "trusted_contacts", "location_permission_granted"}) {
            // Each private column must be present as a key and null, so the row shape is the same
            // as for an owner.
            EXPECT_TRUE(v.toObject().contains(QLatin1String(column)));
            EXPECT_TRUE(v.toObject().value(QLatin1String(column)).isNull()) << column << ": " << list.body.left(300).constData();
        }
    }
    // A filter on a private column would reveal who holds an address: 400, code 42501.
    const HttpResult probe = client_->get(QStringLiteral("/rest/v1/users?select=id&email=eq.") + a.email.toLower());
    EXPECT_EQ(probe.status, 400);
    EXPECT_EQ(probe.object().value(QLatin1String("code")).toString(), QStringLiteral("42501"));
    EXPECT_TRUE(probe.object().value(QLatin1String("message")).toString().contains(QStringLiteral("is private")));

    // Nor may a realtime subscription filter by one.
    RealtimeProbe socket(*env_);
    ASSERT_TRUE(socket.connected());
    // Subscription to every event on users filtered by email; the refusal arrives as a system
    // frame with status "error" rather than as the join reply.
    socket.push(QStringLiteral("realtime:profiles"), QStringLiteral("phx_join"),
                QJsonObject{{QStringLiteral("config"),
                             QJsonObject{{QStringLiteral("postgres_changes"),
                                          QJsonArray{QJsonObject{{QStringLiteral("event"), QStringLiteral("*")},
                                                                 {QStringLiteral("schema"), QStringLiteral("public")},
                                                                 {QStringLiteral("table"), QStringLiteral("users")},
                                                                 {QStringLiteral("filter"), QStringLiteral("email=eq.") + a.email.toLower()}}}}}},
                            {QStringLiteral("access_token"), QString::fromUtf8(a.accessToken)}},
                QStringLiteral("1"), QStringLiteral("1"));
    const auto refused = socket.waitFor([](const QJsonObject& f) {
        return f.value(QLatin1String("event")).toString() == QLatin1String("system") &&
               f.value(QLatin1String("payload")).toObject().value(QLatin1String("status")).toString() == QLatin1String("error");
    }, 3000);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->value(QLatin1String("payload")).toObject().value(QLatin1String("message")).toString().contains(QStringLiteral("is private")));
}

// One malformed request: method, path, body, extra headers and token, sent by the loop below as
// they are.
struct BadRequest {
    const char* name;
    QByteArray method;
    QString path;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray token;  // empty: the anon key
    // false sends the request without the API key; it is the last field so most cases can leave it
    // out.
    bool withApiKey = true;
};

// Sends each malformed request and expects a JSON client error for all of them (status 400 to 499,
// never 500), then proves the server still answers normal reads.
TEST_F(GatewayTest, MalformedRequestsGetJsonErrorsAndTheServerKeepsServing) {
    // Paths are already percent-encoded where a quote, space or semicolon must reach the server
    // inside a name or value.
    const QList<BadRequest> cases = {
        {"unknown table", "GET", QStringLiteral("/rest/v1/no_such_table?select=*"), {}, {}, {}},
        {"quote in table name", "GET", QStringLiteral("/rest/v1/users%22;DROP%20TABLE%20users;--"), {}, {}, {}},
        {"unknown column in select", "GET", QStringLiteral("/rest/v1/users?select=id,password"), {}, {}, {}},
        {"quote in column name", "GET", QStringLiteral("/rest/v1/users?select=id%22,(select%201)--"), {}, {}, {}},
        {"unknown filter column", "GET", QStringLiteral("/rest/v1/users?nope=eq.1"), {}, {}, {}},
        {"injection in uuid value", "GET", QStringLiteral("/rest/v1/users?id=eq.1%27%20OR%20%271%27=%271"), {}, {}, {}},
        {"semicolon in uuid value", "GET", QStringLiteral("/rest/v1/users?id=eq.x;DELETE%20FROM%20users"), {}, {}, {}},
        {"injection in order", "GET", QStringLiteral("/rest/v1/users?order=id;DROP%20TABLE%20users"), {}, {}, {}},
        {"filter without operator", "GET", QStringLiteral("/rest/v1/users?id=5"), {}, {}, {}},
        {"unknown operator", "GET", QStringLiteral("/rest/v1/users?id=sideways.5"), {}, {}, {}},
        {"broken logic tree", "GET", QStringLiteral("/rest/v1/users?or=(id.eq.1,display_name.eq.x"), {}, {}, {}},
        {"broken in list", "GET", QStringLiteral("/rest/v1/users?id=in.(1,2"), {}, {}, {}},
        {"broken select", "GET", QStringLiteral("/rest/v1/users?select=id,((("), {}, {}, {}},
        {"unknown embed", "GET", QStringLiteral("/rest/v1/users?select=*,no_such(*)"), {}, {}, {}},
        {"negative limit", "GET", QStringLiteral("/rest/v1/users?limit=-1"), {}, {}, {}},
        {"bad order modifier", "GET", QStringLiteral("/rest/v1/users?order=id.sideways"), {}, {}, {}},
        {"invalid json", "POST", QStringLiteral("/rest/v1/notifications"), "{\"title\": ", {}, {}},
        {"unknown insert column", "POST", QStringLiteral("/rest/v1/notifications"), R"({"no_such":1})", {}, {}},
        {"update without filter", "PATCH", QStringLiteral("/rest/v1/users"), R"({"bio":"x"})", {}, {}},
        {"delete without filter", "DELETE", QStringLiteral("/rest/v1/posts"), {}, {}, {}},
        {"oversize body", "POST", QStringLiteral("/rest/v1/notifications"), QByteArray(2 * 1024 * 1024, ' '), {}, {}},
        {"invalid jwt", "GET", QStringLiteral("/rest/v1/users?select=id"), {}, {}, "abc.def.ghi"},
        {"jwt with alg none", "GET", QStringLiteral("/rest/v1/users?select=id"), {}, {},
         "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0.eyJyb2xlIjoic2VydmljZV9yb2xlIiwiZXhwIjo0MTAyNDQ0ODAwfQ."},
        {"missing api key", "GET", QStringLiteral("/rest/v1/users?select=id"), {}, {}, {}, false},
        {"wrong schema", "GET", QStringLiteral("/rest/v1/users?select=id"), {}, {{"Accept-Profile", "auth"}}, {}},
        {"invalid json to function", "POST", QStringLiteral("/functions/v1/send-email-otp"), "not json", {}, {}},
        {"invalid email", "POST", QStringLiteral("/functions/v1/send-email-otp"), R"({"email":"x'; DROP TABLE auth.users;--"})", {}, {}},
        {"invalid json to auth", "POST", QStringLiteral("/auth/v1/verify"), "{", {}, {}},
        {"unknown function", "POST", QStringLiteral("/functions/v1/../rest/v1/users"), "{}", {}, {}},
    };
    for (const BadRequest& c : cases) {
        // EXPECT rather than ASSERT, so one bad case does not hide the rest; each message names
        // the case.
        const HttpResult r = client_->request(c.method, c.path, c.body, c.token, c.headers, c.withApiKey);
        EXPECT_GE(r.status, 400) << c.name << ": " << r.status << ' ' << r.body.left(300).constData();
        // A 5xx would mean the request reached a step that failed instead of being refused.
        EXPECT_LT(r.status, 500) << c.name << ": " << r.body.left(300).constData();
        // The body must be non-empty and parse as JSON, so clients can always read an error
        // object.
        EXPECT_TRUE(r.isJson() && !r.body.isEmpty()) << c.name << ": not JSON: " << r.body.left(300).constData();
    }
    // A quote and a semicolon in a text value are just a value: no rows, no harm.
    const HttpResult text = client_->get(QStringLiteral("/rest/v1/users?select=id&display_name=eq.x%27;%20DROP%20TABLE%20users;--"));
    EXPECT_EQ(text.status, 200);
    EXPECT_EQ(text.array().size(), 0);

    // After all the bad requests the health check and a normal read must still succeed, the read
    // returning exactly one row under limit=1.
    EXPECT_EQ(client_->get(QStringLiteral("/health")).status, 200);
    const HttpResult still = client_->get(QStringLiteral("/rest/v1/users?select=id&limit=1"));
    EXPECT_EQ(still.status, 200);
    EXPECT_EQ(still.array().size(), 1);
}

}  // namespace
