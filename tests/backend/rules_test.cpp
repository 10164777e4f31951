// The database's rules against a careless or abusive user, through the gateway: vote toggling,
// chat guards fooled by look-alike or invisible characters, staff names taken by users, photo
// links that are not https, and stored links that lead to a local or internal address.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>

#include "tests/backend/backend_client.h"
#include "tests/backend/backend_test.h"

using korvanta::testing::HttpResult;
using korvanta::testing::Session;

namespace {

const QString kRoomMoscow = QStringLiteral("c1000000-0000-4000-8000-000000000004");

QString unique() { return QString::number(QRandomGenerator::global()->generate(), 16); }

class RulesTest : public korvanta::testing::BackendTest {
protected:
    HttpResult createPost(const Session& s, const QJsonArray& photoUrls) {
        return client_->post(QStringLiteral("/rest/v1/posts?select=id"),
                             QJsonObject{{QStringLiteral("user_id"), s.userId},
                                         {QStringLiteral("latitude"), 55.75},
                                         {QStringLiteral("longitude"), 37.61},
                                         {QStringLiteral("fuel_type"), QStringLiteral("petrol_95")},
                                         {QStringLiteral("fuel_status"), QStringLiteral("available")},
                                         {QStringLiteral("photo_urls"), photoUrls}},
                             s.accessToken, {{"Prefer", "return=representation"}});
    }
    // The application's vote: an upsert on (user_id, post_id).
    HttpResult vote(const Session& s, const QString& postId, const QString& type) {
        return client_->post(QStringLiteral("/rest/v1/votes?on_conflict=user_id,post_id"),
                             QJsonObject{{QStringLiteral("user_id"), s.userId},
                                         {QStringLiteral("post_id"), postId},
                                         {QStringLiteral("vote_type"), type}},
                             s.accessToken, {{"Prefer", "resolution=merge-duplicates,return=minimal"}});
    }
    static QString message(const HttpResult& r) { return r.object().value(QLatin1String("message")).toString(); }
};

// Switching a vote back and forth tells the author once, and only so many switches go through.
TEST_F(RulesTest, VoteTogglesNotifyOnceAndAreRateLimited) {
    const Session author = signIn(QStringLiteral("rules-vote-author"));
    const Session voter = signIn(QStringLiteral("rules-vote-voter"));
    const HttpResult post = createPost(author, {});
    ASSERT_EQ(post.status, 201) << post.body.constData();
    const QString postId = post.array().first().toObject().value(QLatin1String("id")).toString();

    // Twenty changes a minute go through (ten of them back to "helpful")...
    for (int i = 0; i < 20; ++i) {
        const HttpResult r = vote(voter, postId, i % 2 == 0 ? QStringLiteral("helpful") : QStringLiteral("not_helpful"));
        EXPECT_TRUE(r.status == 200 || r.status == 201) << "change " << i << ": " << r.status << ' ' << r.body.constData();
    }
    // ...the next is refused, while sending the stored vote again changes nothing and passes.
    for (int i = 0; i < 3; ++i) {
        const HttpResult change = vote(voter, postId, QStringLiteral("helpful"));
        EXPECT_EQ(change.status, 400) << change.body.constData();
        EXPECT_EQ(message(change), QStringLiteral("rate_limit")) << change.body.constData();
        const HttpResult same = vote(voter, postId, QStringLiteral("not_helpful"));
        EXPECT_TRUE(same.status == 200 || same.status == 201) << same.status << ' ' << same.body.constData();
    }

    const HttpResult notes = client_->get(QStringLiteral("/rest/v1/notifications?select=data&type=eq.post_helpful"), author.accessToken);
    ASSERT_EQ(notes.status, 200) << notes.body.constData();
    int forPost = 0;
    for (const QJsonValue& n : notes.array()) {
        if (n.toObject().value(QLatin1String("data")).toObject().value(QLatin1String("post_id")).toString() == postId) ++forPost;
    }
    EXPECT_EQ(forPost, 1) << "notifications for ten switches back to helpful";
    // The counters follow the stored vote.
    const HttpResult counts = client_->get(QStringLiteral("/rest/v1/posts?select=helpful_count,not_helpful_count&id=eq.") + postId);
    ASSERT_EQ(counts.array().size(), 1);
    EXPECT_EQ(counts.array().first().toObject().value(QLatin1String("helpful_count")).toInt(), 0);
    EXPECT_EQ(counts.array().first().toObject().value(QLatin1String("not_helpful_count")).toInt(), 1);
}

// The chat guards read the text as it looks: full-width letters and invisible characters hide
// neither a link nor a repeat.
TEST_F(RulesTest, ChatGuardsSeeThroughLookAlikeAndInvisibleCharacters) {
    const Session s = signIn(QStringLiteral("rules-chat"));
    const QString tag = unique();
    const QString original = QStringLiteral("Очередь на АЗС 15 минут ") + tag;
    struct Case {
        const char* name;
        QString content;
        QString refusal;  // empty: stored
    };
    const QList<Case> cases = {
        {"full-width link", QStringLiteral("ｈｔｔｐｓ：／／ｅｘａｍｐｌｅ．ｃｏｍ ") + tag, QStringLiteral("links_not_allowed")},
        {"zero-width space inside www", QStringLiteral("ww\u200Bw.example.com ") + tag, QStringLiteral("links_not_allowed")},
        {"word joiner inside t.me", QStringLiteral("t\u2060.me/channel ") + tag, QStringLiteral("links_not_allowed")},
        {"soft hyphen inside a domain", QStringLiteral("заходи на exam\u00ADple.ru ") + tag, QStringLiteral("links_not_allowed")},
        {"only invisible characters", QStringLiteral("\u200B\u200D\uFEFF"), QStringLiteral("invalid_content_length")},
        {"Cyrillic look-alikes in a domain", QStringLiteral("заходи на ѕсаm.ru ") + tag, QStringLiteral("links_not_allowed")},
        {"an ideographic full stop", QStringLiteral("заходи на scam。ru ") + tag, QStringLiteral("links_not_allowed")},
        {"a half-width ideographic full stop", QStringLiteral("смотри scam｡ru ") + tag, QStringLiteral("links_not_allowed")},
        {"a Russian sentence after a full stop", QStringLiteral("Очередь большая.Сотрудник сказал ждать ") + tag, {}},
        {"a plain message", original, {}},
        {"the same in capitals with a zero-width space and double spaces",
         QStringLiteral("ОЧЕРЕДЬ НА\u200B АЗС  15 МИНУТ ") + tag.toUpper(), QStringLiteral("duplicate")},
        {"the same with full-width digits", QStringLiteral("Очередь на АЗС １５ минут ") + tag, QStringLiteral("duplicate")},
        {"emoji joined by a zero-width joiner", QStringLiteral("Семья в машине 👨\u200D👩\u200D👧 ") + tag, {}},
    };
    for (const Case& c : cases) {
        const HttpResult r = client_->post(QStringLiteral("/rest/v1/rpc/bot_send_message_guarded"),
                                           QJsonObject{{QStringLiteral("p_room_id"), kRoomMoscow}, {QStringLiteral("p_content"), c.content}},
                                           s.accessToken);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(r.status, 200) << c.name << ": " << r.body.constData();
            // Stored as sent: the joiners of an emoji stay.
            EXPECT_EQ(r.object().value(QLatin1String("content")).toString(), c.content.trimmed()) << c.name;
        } else {
            EXPECT_EQ(r.status, 400) << c.name << ": " << r.body.constData();
            EXPECT_EQ(message(r), c.refusal) << c.name << ": " << r.body.constData();
        }
    }
}

// The names staff go by, however they are spelled, are refused for users' own profiles.
TEST_F(RulesTest, StaffNamesAreReservedForStaff) {
    const Session s = signIn(QStringLiteral("rules-name"));
    const QString tag = unique();
    struct Case {
        const char* name;
        QString column;
        QString value;
        bool accepted;
    };
    const QList<Case> cases = {
        {"administrator in Russian", QStringLiteral("display_name"), QStringLiteral("Администратор"), false},
        {"the service's name", QStringLiteral("display_name"), QStringLiteral("Korvanta"), false},
        {"Latin and Cyrillic letters mixed", QStringLiteral("display_name"), QStringLiteral("Аdmіn"), false},
        {"Greek capitals among Latin ones", QStringLiteral("display_name"), QStringLiteral("ΑDΜΙΝ"), false},
        {"a Cyrillic pe for an n", QStringLiteral("display_name"), QStringLiteral("Admiп"), false},
        {"Greek and Cyrillic capitals", QStringLiteral("display_name"), QStringLiteral("ЅUΡΡОRТ"), false},
        {"full-width letters", QStringLiteral("display_name"), QStringLiteral("ａｄｍｉｎ"), false},
        {"spaced out", QStringLiteral("display_name"), QStringLiteral("K o r v a n t a"), false},
        {"a digit for a letter", QStringLiteral("display_name"), QStringLiteral("Supp0rt"), false},
        {"zero-width space inside", QStringLiteral("display_name"), QStringLiteral("Моде\u200Bратор"), false},
        {"support in Russian", QStringLiteral("display_name"), QStringLiteral("Техподдержка"), false},
        {"a user name", QStringLiteral("username"), QStringLiteral("korvanta_help"), false},
        {"an ordinary name", QStringLiteral("display_name"), QStringLiteral("Иван Петров"), true},
        {"an ordinary user name", QStringLiteral("username"), QStringLiteral("ivan_") + tag, true},
    };
    for (const Case& c : cases) {
        const HttpResult r = client_->request("PATCH", QStringLiteral("/rest/v1/users?id=eq.") + s.userId,
                                              QJsonDocument(QJsonObject{{c.column, c.value}}).toJson(QJsonDocument::Compact),
                                              s.accessToken);
        if (c.accepted) {
            EXPECT_TRUE(r.status == 200 || r.status == 204) << c.name << ": " << r.status << ' ' << r.body.constData();
        } else {
            EXPECT_EQ(r.status, 400) << c.name << ": " << r.body.constData();
            EXPECT_EQ(message(r), QStringLiteral("reserved_name")) << c.name << ": " << r.body.constData();
        }
    }
    const HttpResult me = client_->get(QStringLiteral("/rest/v1/users?select=display_name,username&id=eq.") + s.userId, s.accessToken);
    ASSERT_EQ(me.array().size(), 1);
    EXPECT_EQ(me.array().first().toObject().value(QLatin1String("display_name")).toString(), QStringLiteral("Иван Петров"));
    EXPECT_EQ(me.array().first().toObject().value(QLatin1String("username")).toString(), QStringLiteral("ivan_") + tag);
}

// A post's photo links are https links and nothing else.
TEST_F(RulesTest, PostPhotoLinksMustBeHttps) {
    const Session s = signIn(QStringLiteral("rules-photo"));
    struct Case {
        const char* name;
        QJsonArray urls;
        bool accepted;
    };
    const QList<Case> cases = {
        {"plain http", {QStringLiteral("http://cdn.example.com/a.jpg")}, false},
        {"a script link", {QStringLiteral("javascript:alert(1)")}, false},
        {"a file link", {QStringLiteral("file:///etc/passwd")}, false},
        {"https without a host", {QStringLiteral("https://")}, false},
        {"one bad link among good ones",
         {QStringLiteral("https://cdn.example.com/a.jpg"), QStringLiteral("ftp://cdn.example.com/b.jpg")}, false},
        {"no photos", {}, true},
        {"https links", {QStringLiteral("https://cdn.example.com/a.jpg"), QStringLiteral("HTTPS://cdn.example.com/b.jpg?x=1")}, true},
    };
    for (const Case& c : cases) {
        const HttpResult r = createPost(s, c.urls);
        if (c.accepted) {
            EXPECT_EQ(r.status, 201) << c.name << ": " << r.body.constData();
        } else {
            EXPECT_EQ(r.status, 400) << c.name << ": " << r.body.constData();
            EXPECT_EQ(r.object().value(QLatin1String("code")).toString(), QStringLiteral("23514")) << c.name;
        }
    }
}

// The links a user stores (profile picture, a proof's file and page) are https links to a public
// host name, or objects of this backend's own storage exactly as the application builds them:
// nothing that leads a browser or a server to a local port, an internal address or another path.
TEST_F(RulesTest, StoredLinksArePublicHttpsOrThisBackendsStorage) {
    const Session s = signIn(QStringLiteral("rules-links"));
    const QUrl backend(env_->url);
    const QString own = env_->url + QStringLiteral("/storage/v1/object/public/");
    const QString otherPort = QStringLiteral("http://%1:%2/storage/v1/object/public/").arg(backend.host()).arg(backend.port() + 1);
    const QString picture = QStringLiteral("avatars/") + s.userId + QStringLiteral("/avatar.png");
    struct Case {
        const char* name;
        QString url;
        bool accepted;
    };
    const QList<Case> cases = {
        {"an https link", QStringLiteral("https://cdn.example.com/a.png"), true},
        {"an https link with a port, a query and a fragment, in capitals", QStringLiteral("HTTPS://Cdn.Example.COM:8443/a/b.png?x=1#top"), true},
        {"an international name as sent", QStringLiteral("https://xn--80ak6aa92e.xn--p1ai/a.png"), true},
        {"the lowest port", QStringLiteral("https://cdn.example.com:1/a.png"), true},
        {"the highest port", QStringLiteral("https://cdn.example.com:65535/a.png"), true},
        {"port 0", QStringLiteral("https://cdn.example.com:0/a.png"), false},
        {"port 0 written long", QStringLiteral("https://cdn.example.com:00000/a.png"), false},
        {"a port with leading zeros", QStringLiteral("https://cdn.example.com:00080/a.png"), false},
        {"a port one past the highest", QStringLiteral("https://cdn.example.com:65536/a.png"), false},
        {"the largest five-digit port", QStringLiteral("https://cdn.example.com:99999/"), false},
        {"a port past any integer", QStringLiteral("https://cdn.example.com:99999999999/a.png"), false},
        {"an empty port", QStringLiteral("https://cdn.example.com:/a.png"), false},
        {"this backend's storage, as the application builds it", own + picture, true},
        {"this backend's storage, an escaped name", own + QStringLiteral("avatars/%1/%D0%B0.png").arg(s.userId), true},
        {"this backend's storage under another port", otherPort + picture, false},
        {"this backend's storage by another name", QStringLiteral("http://localhost:%1/storage/v1/object/public/").arg(backend.port()) + picture, false},
        {"this backend's storage over https", QString(own).replace(QStringLiteral("http://"), QStringLiteral("https://")) + picture, false},
        {"this backend, outside its storage", env_->url + QStringLiteral("/rest/v1/users"), false},
        {"this backend's storage prefix alone", own, false},
        {"a dot segment out of the storage", own + QStringLiteral("avatars/../../../../rest/v1/users"), false},
        {"an escaped dot segment", own + QStringLiteral("avatars/%2e%2e/%2E%2e/rest/v1/users"), false},
        {"a half-escaped dot segment", own + QStringLiteral("avatars/.%2e/x.png"), false},
        {"an escaped slash", own + QStringLiteral("avatars%2f..%2fx.png"), false},
        {"a query on the storage", own + picture + QStringLiteral("?download=1"), false},
        {"a dot segment in an https link", QStringLiteral("https://cdn.example.com/a/../b.png"), false},
        {"an escaped dot segment in an https link", QStringLiteral("https://cdn.example.com/a/%2E%2E/b.png"), false},
        {"plain http elsewhere", QStringLiteral("http://cdn.example.com/a.png"), false},
        {"a user part", QStringLiteral("https://x@cdn.example.com/a.png"), false},
        {"a user and password", QStringLiteral("https://user:secret@cdn.example.com/"), false},
        {"a backslash before a user part", QStringLiteral("https://cdn.example.com\\@169.254.169.254/"), false},
        {"the cloud metadata address", QStringLiteral("https://169.254.169.254/latest/meta-data/"), false},
        {"a loopback address", QStringLiteral("https://127.0.0.1:8080/a.png"), false},
        {"a hex address", QStringLiteral("https://0x7f000001/"), false},
        {"a decimal address", QStringLiteral("https://2130706433/"), false},
        {"an octal address", QStringLiteral("https://0177.0.0.1/"), false},
        {"dotted hex", QStringLiteral("https://0x7f.0.0.1/"), false},
        {"an IPv6 address", QStringLiteral("https://[::1]/a.png"), false},
        {"localhost", QStringLiteral("https://localhost:8080/a.png"), false},
        {"a name under localhost", QStringLiteral("https://app.localhost/a.png"), false},
        {"a local network name", QStringLiteral("https://printer.local/a.png"), false},
        {"a name without a dot", QStringLiteral("https://intranet/a.png"), false},
        {"full-width digits and dots", QStringLiteral("https://１２７。０。０。１/a.png"), false},
        {"https without a host", QStringLiteral("https:///a.png"), false},
        {"a space", QStringLiteral("https://cdn.example.com/a b.png"), false},
        {"a script link", QStringLiteral("javascript:alert(1)"), false},
        {"a data link", QStringLiteral("data:image/png;base64,iVBORw0KGgo="), false},
        {"a file link", QStringLiteral("file:///etc/passwd"), false},
    };
    const auto refusedAsLink = [](const HttpResult& r) {
        return r.status == 400 && r.object().value(QLatin1String("code")).toString() == QStringLiteral("23514");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult avatar = client_->request(
            "PATCH", QStringLiteral("/rest/v1/users?id=eq.") + s.userId,
            QJsonDocument(QJsonObject{{QStringLiteral("avatar_url"), c.url}}).toJson(QJsonDocument::Compact), s.accessToken);
        for (const char* column : {"file_url", "external_url"}) {
            const HttpResult proof = client_->post(QStringLiteral("/rest/v1/fuel_hero_proofs"),
                                                   QJsonObject{{QStringLiteral("user_id"), s.userId},
                                                               {QStringLiteral("proof_type"), QStringLiteral("other")},
                                                               {QString::fromLatin1(column), c.url},
                                                               {QStringLiteral("status"), QStringLiteral("pending")}},
                                                   s.accessToken);
            if (c.accepted) {
                EXPECT_EQ(proof.status, 201) << column << ' ' << c.url.toStdString() << ": " << proof.body.constData();
            } else {
                EXPECT_TRUE(refusedAsLink(proof)) << column << ' ' << c.url.toStdString() << ": " << proof.status << ' '
                                                  << proof.body.constData();
            }
        }
        if (c.accepted) {
            EXPECT_TRUE(avatar.status == 200 || avatar.status == 204) << c.url.toStdString() << ": " << avatar.body.constData();
        } else {
            EXPECT_TRUE(refusedAsLink(avatar)) << c.url.toStdString() << ": " << avatar.status << ' ' << avatar.body.constData();
        }
    }
    // The last picture accepted stays; the refused links after it changed nothing.
    const HttpResult me = client_->get(QStringLiteral("/rest/v1/users?select=avatar_url&id=eq.") + s.userId, s.accessToken);
    ASSERT_EQ(me.array().size(), 1);
    EXPECT_EQ(me.array().first().toObject().value(QLatin1String("avatar_url")).toString(),
              own + QStringLiteral("avatars/%1/%D0%B0.png").arg(s.userId));
}

}  // namespace
