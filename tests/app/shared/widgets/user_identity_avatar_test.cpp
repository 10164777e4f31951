// UserIdentityAvatar: ring and corner badge by badge text and business flags, the initial,
// and the photo: fetched through the picture loader (given, or the container's), shown when it
// decodes, and the letter tile whenever it does not (errors, bad bytes, oversized, local links).
#include "core/service_providers.h"
#include "core/widget_container.h"
#include "platform/state/provider_container.h"
#include "shared/models/app_user.h"
#include "shared/widgets/user_identity_avatar.h"
#include "tests/support/encoded_image.h"
#include "tests/support/fake_network.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

// A reply with canned status and bytes, finishing on the next turn of the loop.
class FakeReply : public QNetworkReply {
public:
    // Answers a request with a fixed status and body. Errors are set in the constructor for
    // statuses of 400 and up. On the next turn of the loop it announces the metadata and progress,
    // makes the body readable, and finishes. The checks on finished_ between signals stop it
    // emitting again if a slot aborted it in the meantime.
    FakeReply(const QNetworkRequest& request, int status, QByteArray body, qint64 claimedTotal,
              QObject* parent)
        : QNetworkReply(parent), body_(std::move(body)) {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        if (status >= 400) setError(QNetworkReply::ContentNotFoundError, QStringLiteral("not found"));
        // The timer is tied to the reply, so it does not fire once the reply has been deleted.
        QTimer::singleShot(0, this, [this, claimedTotal] {
            if (finished_) return;
            emit metaDataChanged();
            // A positive claimedTotal announces a total larger than the bytes sent. The oversized
            // case claims 64 MiB over a small PNG that would otherwise load, so the announced
            // total is all that sets it apart from a good answer.
            emit downloadProgress(body_.size(), claimedTotal > 0 ? claimedTotal : body_.size());
            if (finished_) return;
            emit readyRead();
            finished_ = true;
            setFinished(true);
            emit finished();
        });
    }

    // Acts only once. It drops the body, so later reads report the end of the stream, then emits
    // errorOccurred and finished with the cancelled error.
    void abort() override {
        if (finished_) return;
        finished_ = true;
        setError(QNetworkReply::OperationCanceledError, QStringLiteral("aborted"));
        body_.clear();
        setFinished(true);
        emit errorOccurred(QNetworkReply::OperationCanceledError);
        emit finished();
    }
    // The unread part of the body plus whatever QIODevice has buffered itself.
    qint64 bytesAvailable() const override { return body_.size() - offset_ + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = qMin(maxSize, qint64(body_.size()) - offset_);
        // With nothing left to copy, it returns 0 while the reply is open and -1 once it has
        // finished, which tells readers the stream has ended.
        if (n <= 0) return finished_ ? -1 : 0;
        memcpy(data, body_.constData() + offset_, size_t(n));
        offset_ += n;
        return n;
    }

private:
    QByteArray body_;
    qint64 offset_ = 0;
    bool finished_ = false;
};

// Each request gets a FakeReply built from the status, body and claimed total as they stand when
// the request is made. Tests therefore set them before the avatar is shown, and requests counts
// how many calls reached the network.
class FakeNetwork : public QNetworkAccessManager {
public:
    int status = 200;
    QByteArray body;
    qint64 claimedTotal = 0;
    int requests = 0;

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override {
        ++requests;
        return new FakeReply(request, status, body, claimedTotal, this);
    }
};

// A solid picture of one colour, 64 by 48 unless a size is given, encoded as PNG.
QByteArray pngOf(QColor color, QSize size = {64, 48}) {
    return korvanta::testing::encodedImage(size, color, "PNG", QImage::Format_ARGB32);
}

// The colour just inside the picture circle, above the centre (off the initial's glyph).
QColor innerColor(UserIdentityAvatar& avatar) {
    const QImage image = avatar.grab().toImage();
    const QRectF box = avatar.avatarRect();
    return image.pixelColor(int(box.center().x()), int(box.top() + 7));
}

// Polls the state for up to 5000 ms, since loading finishes only after event loop turns.
bool waitForState(UserIdentityAvatar& avatar, UserIdentityAvatar::PhotoState state) {
    return QTest::qWaitFor([&] { return avatar.photoState() == state; }, 5000);
}

}  // namespace

// The badge text is matched without regard to case. Unknown or empty text falls back to the novice
// colours. A business account gets gold with a dark glyph whatever its badge. Being verified
// changes the glyph only for a business: a verified legend still shows the trophy.
TEST(UserIdentityAvatarTest, RingAndCornerBadgeByBadgeAndFlags) {
    struct Case {
        const char* badge;
        bool business;
        bool verified;
        QRgb ring;
        Glyph glyph;
        bool darkGlyph;
    };
    const Case cases[] = {
        {"legend", false, false, 0xFFFFD700, Glyph::trophy, false},
        {"LEGEND", false, false, 0xFFFFD700, Glyph::trophy, false},
        {"LeGeNd", false, true, 0xFFFFD700, Glyph::trophy, false},
        {"expert", false, false, 0xFFFF6200, Glyph::flame, false},
        {"Contributor", false, false, 0xFF03A9F4, Glyph::bolt, false},
        {"novice", false, false, 0xFF8BC34A, Glyph::flame, false},
        {"something else", false, false, 0xFF8BC34A, Glyph::flame, false},
        {"", false, false, 0xFF8BC34A, Glyph::flame, false},
        // Businesses: gold whatever the badge, a ribbon or, when verified, the tick.
        {"novice", true, false, 0xFFFFD700, Glyph::premium, true},
        {"contributor", true, true, 0xFFFFD700, Glyph::verified, true},
    };
    for (const Case& c : cases) {
        UserIdentityAvatar avatar(std::nullopt, QStringLiteral("Anna"), QString::fromUtf8(c.badge), c.business,
                                  c.verified, 56);
        EXPECT_EQ(avatar.ringColor().rgba(), c.ring) << c.badge;
        // The corner badge is filled in the same colour as the ring.
        EXPECT_EQ(avatar.cornerBadgeColor().rgba(), c.ring) << c.badge;
        EXPECT_EQ(avatar.cornerGlyph(), c.glyph) << c.badge;
        if (c.darkGlyph) {
            EXPECT_EQ(avatar.cornerGlyphColor().rgb(), QColor(Qt::black).rgb());
            // The dark glyph is black at about 87% opacity rather than solid.
            EXPECT_NEAR(avatar.cornerGlyphColor().alphaF(), 0.87, 0.005);
        } else {
            EXPECT_EQ(avatar.cornerGlyphColor(), QColor(Qt::white));
        }
    }
}

TEST(UserIdentityAvatarTest, RingIsDrawnInItsColour) {
    UserIdentityAvatar avatar(std::nullopt, QStringLiteral("Lev"), QStringLiteral("Legend"), false, false, 90);
    avatar.show();
    const QImage image = avatar.grab().toImage();
    const QRectF box = avatar.avatarRect();
    // One pixel below the top of the box, at its centre, falls on the ring. The loose channel
    // bounds accept a gold tone whose edge may be blended with the background.
    const QColor ring = image.pixelColor(int(box.center().x()), int(box.top() + 1));
    EXPECT_GT(ring.red(), 200);
    EXPECT_GT(ring.green(), 170);
    EXPECT_LT(ring.blue(), 90);
}

TEST(UserIdentityAvatarTest, Initials) {
    const std::pair<const char*, const char*> cases[] = {
        {"anna", "A"}, {"  лев  ", "Л"}, {"ёжик", "Ё"}, {"   ", "?"}, {"", "?"}, {"1st", "1"},
    };
    for (const auto& [name, initial] : cases) {
        // Surrounding spaces are trimmed, Cyrillic is upper-cased (ё becomes Ё), a blank name
        // gives "?" and a leading digit is kept.
        EXPECT_EQ(UserIdentityAvatar::initialOf(QString::fromUtf8(name)), QString::fromUtf8(initial)) << name;
    }
    // A character outside the basic plane is kept whole.
    EXPECT_EQ(UserIdentityAvatar::initialOf(QString::fromUtf8("𝓐bc")), QString::fromUtf8("𝓐"));
    UserIdentityAvatar blank(std::nullopt, QStringLiteral("    "), QStringLiteral("novice"), false, false, 28);
    EXPECT_EQ(blank.initial(), QStringLiteral("?"));
    // The hint is the diameter plus kGlowMargin on every side: 28 + 2 × kGlowMargin in each
    // direction.
    EXPECT_EQ(blank.sizeHint(), QSize(28 + 2 * UserIdentityAvatar::kGlowMargin, 28 + 2 * UserIdentityAvatar::kGlowMargin));
}

TEST(UserIdentityAvatarTest, FromAProfile) {
    AppUser user;
    user.id = QStringLiteral("u1");
    user.displayName = QStringLiteral("Olga");
    user.fuelHeroBadge = FuelHeroBadge::contributor;
    user.role = UserRole::business;
    user.isVerified = true;
    std::unique_ptr<UserIdentityAvatar> avatar(UserIdentityAvatar::forUser(user, 56));
    EXPECT_EQ(avatar->initial(), QStringLiteral("O"));
    EXPECT_EQ(avatar->cornerGlyph(), Glyph::verified);
    user.role = UserRole::user;
    // With no display name, the username gives the initial. With the role back to user, the
    // contributor badge shows the bolt.
    user.displayName.reset();
    user.username = QStringLiteral("petr");
    avatar.reset(UserIdentityAvatar::forUser(user, 56));
    EXPECT_EQ(avatar->initial(), QStringLiteral("P"));
    EXPECT_EQ(avatar->cornerGlyph(), Glyph::bolt);
}

TEST(UserIdentityAvatarTest, PhotoLoadsThroughTheGivenLoader) {
    FakeNetwork network;
    network.body = pngOf(QColor(0, 200, 0));
    UserIdentityAvatar avatar(QStringLiteral("https://cdn.example/a.png"), QStringLiteral("Ivan"),
                              QStringLiteral("novice"), false, false, 90);
    const auto loader = std::make_shared<AvatarImageLoader>(&network);
    avatar.setImageLoader(loader);
    // Nothing is requested before the avatar is shown.
    EXPECT_EQ(avatar.photoState(), UserIdentityAvatar::PhotoState::none);
    avatar.show();
    EXPECT_EQ(avatar.photoState(), UserIdentityAvatar::PhotoState::loading);
    // The letter tile shows while the picture is on its way.
    EXPECT_EQ(innerColor(avatar).rgb(), QColor::fromRgb(0x242424).rgb());
    ASSERT_TRUE(waitForState(avatar, UserIdentityAvatar::PhotoState::loaded));
    EXPECT_TRUE(avatar.isShowingPhoto());
    const QColor inner = innerColor(avatar);
    EXPECT_GT(inner.green(), 180);
    EXPECT_LT(inner.red(), 30);
    EXPECT_EQ(network.requests, 1);

    // A second avatar of the same picture and size takes it from memory.
    UserIdentityAvatar again(QStringLiteral("https://cdn.example/a.png"), QStringLiteral("Ivan"),
                             QStringLiteral("novice"), false, false, 90);
    again.setImageLoader(loader);
    again.show();
    // The second avatar uses the same loader, picture and size, so it is loaded as soon as it is
    // shown, with no new request.
    EXPECT_EQ(again.photoState(), UserIdentityAvatar::PhotoState::loaded);
    EXPECT_EQ(network.requests, 1);
}

TEST(UserIdentityAvatarTest, FailuresFallBackToTheInitial) {
    struct Case {
        const char* name;
        const char* url;
        int status;
        QByteArray body;
        qint64 claimed;
        // Whether the link reaches the network at all; the file link and the text without a scheme
        // are refused before any request is made.
        bool requested;
    };
    const Case cases[] = {
        {"not found", "https://cdn.example/missing.png", 404, QByteArray("nope"), 0, true},
        {"not a picture", "https://cdn.example/text.png", 200, QByteArray("<html>hello</html>"), 0, true},
        {"empty body", "https://cdn.example/empty.png", 200, QByteArray(), 0, true},
        {"oversized", "https://cdn.example/huge.png", 200, pngOf(Qt::red), 64LL * 1024 * 1024, true},
        {"local file", "file:///etc/hostname", 200, pngOf(Qt::red), 0, false},
        {"no scheme", "just some text", 200, pngOf(Qt::red), 0, false},
    };
    for (const Case& c : cases) {
        FakeNetwork network;
        network.status = c.status;
        network.body = c.body;
        network.claimedTotal = c.claimed;
        UserIdentityAvatar avatar(QString::fromUtf8(c.url), QStringLiteral("Zoya"), QStringLiteral("expert"), false,
                                  false, 90);
        avatar.setImageLoader(std::make_shared<AvatarImageLoader>(&network));
        avatar.show();
        // Each failure ends in the failed state, including the ones refused without a request.
        ASSERT_TRUE(waitForState(avatar, UserIdentityAvatar::PhotoState::failed)) << c.name;
        EXPECT_EQ(network.requests, c.requested ? 1 : 0) << c.name;
        EXPECT_FALSE(avatar.isShowingPhoto()) << c.name;
        // After a failure the sample point shows the letter tile again, the same as while loading.
        EXPECT_EQ(innerColor(avatar).rgb(), QColor::fromRgb(0x242424).rgb()) << c.name;
    }
}

TEST(UserIdentityAvatarTest, BlankLinkOrNoLoaderShowsTheInitial) {
    UserIdentityAvatar blank(QStringLiteral("   "), QStringLiteral("Mira"), QStringLiteral("novice"), false, false, 56);
    blank.show();
    // A link of only spaces counts as no link: the state stays none even after show.
    EXPECT_EQ(blank.photoState(), UserIdentityAvatar::PhotoState::none);

    // Without any loader (none given, no container around it) nothing is fetched until one is given.
    UserIdentityAvatar waiting(QStringLiteral("https://cdn.example/b.png"), QStringLiteral("Mira"),
                               QStringLiteral("novice"), false, false, 56);
    waiting.show();
    // With no loader given and no container in its tree, the shown avatar stays in none.
    EXPECT_EQ(waiting.photoState(), UserIdentityAvatar::PhotoState::none);
    FakeNetwork network;
    network.body = pngOf(Qt::blue);
    // Giving a loader after show starts the fetch without a second show.
    waiting.setImageLoader(std::make_shared<AvatarImageLoader>(&network));
    ASSERT_TRUE(waitForState(waiting, UserIdentityAvatar::PhotoState::loaded));
}

TEST(UserIdentityAvatarTest, FindsTheLoaderOfTheContainerItsTreeWasBuiltWith) {
    FakeNetwork network;
    network.body = pngOf(QColor(0, 200, 0));
    platform::state::ProviderContainer container(
        std::vector<platform::state::Override>{networkManagerProvider.overrideWithValue(&network)});
    QWidget page;
    // The network manager reaches the avatar only through the container attached to its parent
    // page, with no loader set on the avatar.
    attachProviderContainer(&page, &container);
    auto* avatar = new UserIdentityAvatar(QStringLiteral("https://cdn.example/tree.png"), QStringLiteral("Ivan"),
                                          QStringLiteral("novice"), false, false, 90, &page);
    page.show();
    ASSERT_TRUE(waitForState(*avatar, UserIdentityAvatar::PhotoState::loaded));
    EXPECT_EQ(network.requests, 1);
    // The container's one loader kept the picture: another avatar in the tree asks no more.
    auto* second = new UserIdentityAvatar(QStringLiteral("https://cdn.example/tree.png"), QStringLiteral("Ivan"),
                                          QStringLiteral("novice"), false, false, 90, &page);
    second->show();
    EXPECT_EQ(second->photoState(), UserIdentityAvatar::PhotoState::loaded);
    // The second avatar is loaded at once and the count stays at 1, so both avatars share one
    // loader from the container.
    EXPECT_EQ(network.requests, 1);
}

TEST(UserIdentityAvatarTest, DestroyedWhileLoadingIsSafe) {
    // The test answers each request itself, so every stage is reached on purpose.
    korvanta::testing::FakeNetwork network;
    const auto loader = std::make_shared<AvatarImageLoader>(&network);
    const QByteArray photo = pngOf(Qt::yellow, {800, 800});
    const auto makeAvatar = [&loader](const QString& url) {
        auto* avatar = new UserIdentityAvatar(url, QStringLiteral("A"), QStringLiteral("novice"), false, false, 56);
        avatar->setImageLoader(loader);
        avatar->show();
        return avatar;
    };
    // Waits for any decode on the global pool to end, then delivers the events it posted. Anything
    // the abandoned work might still do has then happened before the checks run.
    const auto settle = [] {
        QThreadPool::globalInstance()->waitForDone();  // any decode still running ends
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };

    // The request pending: the transfer is abandoned with the avatar.
    const QString pendingUrl = QStringLiteral("https://cdn.example/pending.png");
    UserIdentityAvatar* avatar = makeAvatar(pendingUrl);
    ASSERT_TRUE(QTest::qWaitFor([&] { return network.pending().size() == 1; }, 10000)) << "no request went out";
    EXPECT_EQ(avatar->photoState(), UserIdentityAvatar::PhotoState::loading);
    delete avatar;
    settle();
    // Deleting the avatar while its request is pending aborts exactly that one URL.
    EXPECT_EQ(network.aborted, QList<QUrl>{QUrl(pendingUrl)}) << "the transfer outlived the avatar";

    // Answered, and its picture decoding on a worker thread: the picture reaches no one.
    const QString decodingUrl = QStringLiteral("https://cdn.example/decoding.png");
    avatar = makeAvatar(decodingUrl);
    ASSERT_TRUE(QTest::qWaitFor([&] { return network.pending().size() == 1; }, 10000));
    network.pending().first()->respond(photo);
    // Delivering the posted events takes in the answer and starts the decode, while the avatar
    // still reports loading.
    QCoreApplication::sendPostedEvents();  // the answer is taken in; the decode starts
    EXPECT_EQ(avatar->photoState(), UserIdentityAvatar::PhotoState::loading) << "the decode was not under way";
    delete avatar;
    settle();
    // Had the late picture reached anything, the loader would keep it by now.
    EXPECT_FALSE(loader->cached(decodingUrl, 48).has_value()) << "the abandoned decode still filled the cache";
    const qsizetype requestsBefore = network.requests.size();
    avatar = makeAvatar(decodingUrl);
    // A new avatar for the same URL makes a fresh request, which confirms the first picture was
    // not kept.
    EXPECT_TRUE(QTest::qWaitFor([&] { return network.requests.size() == requestsBefore + 1; }, 10000))
        << "the picture was not asked for again";
    delete avatar;
    settle();

    // Loaded, then destroyed: nothing left behind either.
    avatar = makeAvatar(QStringLiteral("https://cdn.example/done.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return network.pending().size() == 1; }, 10000));
    network.pending().first()->respond(photo);
    ASSERT_TRUE(waitForState(*avatar, UserIdentityAvatar::PhotoState::loaded));
    delete avatar;
    settle();
    // Deleting an avatar whose picture is loaded leaves no request pending.
    EXPECT_TRUE(network.pending().isEmpty());
}
