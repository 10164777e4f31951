// The feed tab and the post form through real widgets and events (offscreen): the list states,
// filters, the card's actions and menu, the report dialog's single send, the comments sheet, the
// block confirmation, and the post form tapped three times while the position is slow.
#include "feed_test_support.h"

#include "core/theme/motion.h"
#include "features/feed/presentation/screens/create_post_screen.h"
#include "features/feed/presentation/screens/feed_screen.h"
#include "features/feed/presentation/widgets/feed_overlay.h"
#include "features/feed/presentation/widgets/fuel_post_card.h"
#include "shared/widgets/readable_width.h"
#include "tests/support/window_geometry.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using testing::makePost;
using testing::waitUntil;

// Each test gets a fresh fixture with two posts: "mine", written by the signed-in user "me", and
// "theirs", by "other". The second post's author name and description hold markup so the tests can
// check it is shown as plain text.
class FeedScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reduced motion is switched on for every test and switched back off in TearDown, after
        // the screen is gone.
        Motion::setReduced(true);
        fixture.posts->posts = {makePost("mine", "me"), makePost("theirs", "other")};
        // The author name of "theirs" is a markup string. The card() helper below looks it up by
        // this exact text.
        fixture.posts->posts[1].userDisplayName = QStringLiteral("<b>Оля</b>");
        fixture.posts->posts[1].description = QStringLiteral("<i>нет</i> очереди");
        // Signing in as "me" makes "mine" the user's own post. That decides which menu entries
        // each card offers.
        fixture.setUser(testing::user("me"));
    }
    void TearDown() override {
        // The screen is destroyed here, while reduced motion is still on and before the fixture's
        // container goes away.
        screen.reset();
        Motion::setReduced(false);
    }

    // Builds a FeedScreen over the fixture's container at a phone-like size. It waits until the
    // first load has left the skeleton view, so callers start on the list, empty or error view.
    FeedScreen* show() {
        screen = std::make_unique<FeedScreen>(*fixture.container);
        screen->resize(420, 860);
        screen->show();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(waitUntil([this] { return screen->view() != FeedScreen::View::skeleton; }));
        return screen.get();
    }
    // Finds a card by its shown author name, not by post id. "mine" matches "Driver" and any other
    // id matches the markup name of "theirs". It returns null when no such card is on screen, for
    // example while the list is rebuilt.
    FuelPostCard* card(const QString& postId) {
        for (FuelPostCard* c : screen->cards()) {
            if (c->data().authorName == (postId == "mine" ? "Driver" : "<b>Оля</b>")) return c;
        }
        return nullptr;
    }
    // The notice lives in the top-level window, not in the screen. A hidden notice reads as empty,
    // so waiting for non-empty text means waiting for the notice to appear.
    QString noticeText() {
        auto* label = screen->window()->findChild<QLabel*>("feedNoticeText");
        return label && label->isVisible() ? label->text() : QString();
    }
    // Null when no overlay is open. Callers treat null or isClosing() as closed.
    OverlayLayer* overlay() { return screen->window()->findChild<OverlayLayer*>(); }
    template <class W>
    W* inQuestion(const QString& name) {
        // Only the first open confirmation dialog in the screen is searched.
        const QList<ConfirmDialog*> open = ConfirmDialog::openIn(screen.get());
        return open.isEmpty() ? nullptr : open.first()->findChild<W*>(name);
    }
    template <class W>
    W* inOverlay(const QString& name) {
        OverlayLayer* layer = overlay();
        return layer ? layer->findChild<W*>(name) : nullptr;
    }

    testing::FeedFixture fixture;
    std::unique_ptr<FeedScreen> screen;
};

TEST_F(FeedScreensTest, ListShowsPlainTextAndOwnPostsOfferDeleteOthersBlock) {
    show();
    ASSERT_EQ(screen->view(), FeedScreen::View::list);
    // Two cards for the two fixture posts.
    ASSERT_EQ(screen->cards().size(), 2);
    FuelPostCard* theirs = card("theirs");
    ASSERT_NE(theirs, nullptr);
    auto* name = theirs->findChild<QLabel*>("postAuthorName");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), "<b>Оля</b>");
    EXPECT_EQ(theirs->descriptionLabel()->textFormat(), Qt::PlainText);
    // The avatar shows the first character of the raw name, here "<", with no markup stripped.
    EXPECT_EQ(theirs->avatarLabel()->text(), "<");
    EXPECT_EQ(theirs->menuValues(), (QStringList{"share", "report", "block_user"}));
    EXPECT_EQ(card("mine")->menuValues(), (QStringList{"share", "report", "delete"}));

    // Signed out, every post offers block.
    fixture.setUser(std::nullopt);
    // The screen is rebuilt after signing out, so the menus are built again for the new user.
    screen.reset();
    show();
    for (FuelPostCard* c : screen->cards()) EXPECT_EQ(c->menuValues(), (QStringList{"share", "report", "block_user"}));
}

TEST_F(FeedScreensTest, VoteDeleteAndTheirFailures) {
    show();
    QTest::mouseClick(card("theirs")->findChild<QPushButton*>("postHelpful"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !fixture.posts->votes.isEmpty(); }));
    // The fake records a vote as "postId:voteType".
    EXPECT_EQ(fixture.posts->votes[0], "theirs:helpful");
    card("mine")->chooseMenuValue("delete");
    ASSERT_TRUE(waitUntil([this] { return !fixture.posts->deleted.isEmpty(); }));
    EXPECT_EQ(fixture.posts->deleted[0], "mine");

    // From here on vote, addPostComment and createPost throw this message after recording the
    // call. A message containing RATE_LIMIT is expected to map to the rate-limit notice.
    fixture.posts->failure = QStringLiteral("RATE_LIMIT reached");
    // The delete above may rebuild the list, so the test waits until the "theirs" card is back
    // before clicking it.
    ASSERT_TRUE(waitUntil([this] { return card("theirs") != nullptr; }));
    QTest::mouseClick(card("theirs")->findChild<QPushButton*>("postNotHelpful"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !noticeText().isEmpty(); }));
    EXPECT_EQ(noticeText(), fixture.t("feed.rate_limit_error"));
}

TEST_F(FeedScreensTest, FiltersHintAndTheStationPicker) {
    show();
    // With the location service off, the second filter shows the settings notice. The choice stays
    // on the first filter.
    fixture.location.serviceEnabled = false;
    QTest::mouseClick(screen->filterButtons()[1], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !noticeText().isEmpty(); }));
    EXPECT_EQ(noticeText(), fixture.t("map.enable_location_in_settings"));
    EXPECT_TRUE(screen->filterButtons()[0]->property("chosen").toBool());

    // The number of feed reads so far. Opening the station picker must cause at least one more
    // read.
    const int reads = int(fixture.posts->feedCountries.size());
    QTest::mouseClick(screen->filterButtons()[3], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return overlay() != nullptr; }));
    EXPECT_TRUE(waitUntil([this] { return screen->hintLabel()->fullText() == fixture.t("feed.station_picker_hint"); }));
    EXPECT_TRUE(waitUntil([&] { return fixture.posts->feedCountries.size() > reads; }));

    FuelStation station(QStringLiteral("s1"), QStringLiteral("Лукойл 7"), 55, 37, DateTime::nowUtc());
    // The fake station repository answers this exact query with the single station.
    fixture.stations->results.insert("лук", {station});
    // Typed text (QTest types Latin keys only).
    inOverlay<QLineEdit>("stationSearch")->setText("лук");
    ASSERT_TRUE(waitUntil([this] { return inOverlay<QPushButton>("stationRow") != nullptr; }));
    QTest::mouseClick(inOverlay<QPushButton>("stationRow"), Qt::LeftButton);
    // Choosing a row closes the picker. It counts as closed when the overlay is gone or still
    // animating out.
    ASSERT_TRUE(waitUntil([this] { return overlay() == nullptr || overlay()->isClosing(); }));
    // The hint line shows the chosen station's name after a fuel-pump prefix.
    EXPECT_TRUE(waitUntil([this] { return screen->hintLabel()->fullText() == "⛽ Лукойл 7"; }));
    // Only posts of that station: none here.
    EXPECT_TRUE(waitUntil([this] { return screen->view() == FeedScreen::View::empty; }));
}

// Long texts keep to their lines and end in an ellipsis: the post's description in three lines,
// the hint line and the picker's current station in one.
TEST_F(FeedScreensTest, LongTextsEndInAnEllipsisOnTheirLastLine) {
    // Ten repeats of a long sentence, far more than three lines at this width.
    fixture.posts->posts[1].description =
        QStringLiteral("Очередь из бензовозов стоит до самого поворота на трассу, ждём долго. ").repeated(10).trimmed();
    const QString longName = QStringLiteral("Автозаправочная станция на объездной дороге у моста, ").repeated(4).trimmed();
    // A station is chosen before the screen is built, so the hint and the picker start with this
    // long name.
    fixture.container->set(feedSelectedStationProvider, std::optional<FeedStationChoice>(FeedStationChoice{"s1", longName}));
    show();
    ElidedLinesLabel* description = card("theirs")->descriptionLabel();
    ASSERT_NE(description, nullptr);
    // Two line breaks mean exactly three lines. The wait covers the re-layout after the first
    // show.
    ASSERT_TRUE(waitUntil([&] { return description->text().count(QLatin1Char('\n')) == 2; })) << description->text().toStdString();
    EXPECT_TRUE(description->text().endsWith(QChar(0x2026)));
    // The label is exactly three line spacings tall. A partly visible fourth line would make it
    // taller.
    EXPECT_EQ(description->height(), description->fontMetrics().lineSpacing() * 3) << "three whole lines, none sliced";

    QTest::mouseClick(screen->filterButtons()[3], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return overlay() != nullptr; }));
    ElidedLinesLabel* hint = screen->hintLabel();
    // The hint's full text keeps the whole name. Only the shown text is cut.
    ASSERT_TRUE(waitUntil([&] { return hint->fullText() == QStringLiteral("⛽ ") + longName; }));
    ASSERT_TRUE(waitUntil([&] { return hint->isElided(); }));
    EXPECT_FALSE(hint->text().contains(QLatin1Char('\n')));
    EXPECT_EQ(hint->height(), hint->fontMetrics().lineSpacing());
    auto* current = inOverlay<ElidedLinesLabel>("stationPickerCurrentText");
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(waitUntil([&] { return current->isElided(); })) << current->text().toStdString();
    EXPECT_FALSE(current->text().contains(QLatin1Char('\n')));
    EXPECT_TRUE(current->fullText().endsWith(longName));
}

TEST_F(FeedScreensTest, ReportDialogSendsOnceAndOffersTheSupportMail) {
    show();
    // The gate holds the report request open, so the second click below lands while the first send
    // is still running.
    fixture.posts->reportGate.close();
    QStringList opened;
    // Replaces the screen's URL opener, so the support-mail link is captured instead of opened.
    screen->state().openUrl = [&opened](QString url) -> Task<bool> {
        opened << url;
        co_return true;
    };
    card("theirs")->chooseMenuValue("report");
    ASSERT_TRUE(waitUntil([this] { return inOverlay<QPushButton>("reportDialogSend") != nullptr; }));
    auto* reason = inOverlay<QComboBox>("reportReason");
    // The reason picker starts on "misleading".
    EXPECT_EQ(reason->currentData().toString(), "misleading");
    inOverlay<QPlainTextEdit>("reportDetails")->insertPlainText("  ложь  ");
    QPushButton* send = inOverlay<QPushButton>("reportDialogSend");
    QTest::mouseClick(send, Qt::LeftButton);
    // The fake records each report before waiting on the gate. A second send would therefore show
    // up as a second entry even while the gate is closed.
    QTest::mouseClick(send, Qt::LeftButton);
    fixture.posts->reportGate.open();
    ASSERT_TRUE(waitUntil([this] { return !noticeText().isEmpty(); }));
    // Exactly one report, with the details trimmed of the surrounding spaces.
    EXPECT_EQ(fixture.posts->reports, QStringList{"theirs:misleading:ложь"});
    EXPECT_EQ(noticeText(), fixture.t("feed.report_sent"));
    auto* action = screen->window()->findChild<QPushButton*>("feedNoticeAction");
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(action, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // The mail link's query names the post in the subject and carries the details,
    // percent-encoded, in the body.
    EXPECT_TRUE(opened[0].endsWith("?subject=Feed%20report%20theirs&body=%D0%BB%D0%BE%D0%B6%D1%8C")) << opened[0].toStdString();

    // Already reported: the dialog stays open with the mapped notice.
    fixture.posts->reportFailure = QStringLiteral("already_reported");
    card("theirs")->chooseMenuValue("report");
    ASSERT_TRUE(waitUntil([this] { return inOverlay<QPushButton>("reportDialogSend") != nullptr; }));
    QTest::mouseClick(inOverlay<QPushButton>("reportDialogSend"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return noticeText() == fixture.t("feed.report_already_sent"); }));
    // The overlay stays open after the mapped notice, so the dialog was not dismissed.
    EXPECT_NE(overlay(), nullptr);
}

TEST_F(FeedScreensTest, CommentsSheetNeedsTwoCharactersAndRefreshes) {
    show();
    // A comment with a blank author name and markup content. It must render as literal text.
    fixture.posts->comments = {QJsonObject{{"id", "c1"}, {"content", "<b>x</b>"},
                                           {"users", QJsonObject{{"display_name", "  "}}}}};
    QTest::mouseClick(card("theirs")->findChild<QPushButton*>("postComments"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return inOverlay<QLabel>("commentContent") != nullptr; }));
    EXPECT_EQ(inOverlay<QLabel>("commentContent")->text(), "<b>x</b>");
    EXPECT_EQ(inOverlay<QLabel>("commentContent")->textFormat(), Qt::PlainText);

    auto* input = inOverlay<QLineEdit>("commentInput");
    // " a " trims to one character, below the two-character minimum, so tapping send must not call
    // the repository.
    QTest::keyClicks(input, " a ");
    QTest::mouseClick(inOverlay<QPushButton>("commentSend"), Qt::LeftButton);
    // A short pause gives any wrongly started send time to be recorded.
    QTest::qWait(30);
    EXPECT_TRUE(fixture.posts->addedComments.isEmpty());

    input->clear();
    // " ок " trims to two characters, enough to send. Return submits just as the send button does.
    input->setText(" ок ");
    QTest::keyClick(input, Qt::Key_Return);
    // Two reads: one when the sheet opened and one refresh after the comment was added.
    ASSERT_TRUE(waitUntil([this] { return fixture.posts->commentReads.size() == 2; }));
    EXPECT_EQ(fixture.posts->addedComments, QStringList{"theirs:ок"});
    EXPECT_TRUE(waitUntil([this] { return inOverlay<QLineEdit>("commentInput")->text().isEmpty(); }));
    EXPECT_EQ(inOverlay<QLabel>("commentsCount")->text(), "0");
}

TEST_F(FeedScreensTest, BlockingAsksFirstThenHidesTheAuthor) {
    show();
    card("theirs")->chooseMenuValue("block_user");
    ASSERT_TRUE(waitUntil([this] { return inQuestion<QPushButton>("confirmCancel") != nullptr; }));
    QTest::mouseClick(inQuestion<QPushButton>("confirmCancel"), Qt::LeftButton);
    // Time for any wrongly started block to run. Cancelling must record no report.
    QTest::qWait(30);
    EXPECT_TRUE(fixture.posts->reports.isEmpty());

    card("theirs")->chooseMenuValue("block_user");
    ASSERT_TRUE(waitUntil([this] { return inQuestion<QPushButton>("confirmAccept") != nullptr; }));
    QTest::mouseClick(inQuestion<QPushButton>("confirmAccept"), Qt::LeftButton);
    // Blocking removes the author's card, which leaves only "mine".
    ASSERT_TRUE(waitUntil([this] { return screen->cards().size() == 1; }));
    EXPECT_EQ(noticeText(), fixture.t("common.user_blocked"));
}

TEST_F(FeedScreensTest, ErrorAndEmptyViewsFetchAgain) {
    // A plain Exception from the read leads to the error view with the generic error text.
    fixture.posts->failFeed = true;
    show();
    ASSERT_EQ(screen->view(), FeedScreen::View::error);
    EXPECT_EQ(screen->errorLabel()->text(), fixture.t("common.error"));
    fixture.posts->failFeed = false;
    // The retry then succeeds with no posts, which leads to the empty view.
    fixture.posts->posts.clear();
    QTest::mouseClick(screen->findChild<QPushButton*>("feedErrorRetry"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return screen->view() == FeedScreen::View::empty; }));
    const qsizetype reads = fixture.posts->feedCountries.size();
    screen->refreshFromPull();
    // A pull from the empty view makes exactly one more feed read.
    EXPECT_TRUE(waitUntil([&] { return fixture.posts->feedCountries.size() == reads + 1; }));
}

TEST_F(FeedScreensTest, RealtimeRefreshKeepsTheListOnScreen) {
    // Fourteen posts in all, enough that the last card lies far below the top.
    for (int i = 0; i < 12; ++i) fixture.posts->posts.append(makePost(QStringLiteral("old-%1").arg(i), "other"));
    show();
    // Every card is built, so last() is the card at the far end of the list.
    screen->buildAllCards();
    // The driver has just used a card far down the list, then scrolled back to the top.
    screen->cards().last()->findChild<QPushButton*>("postComments")->setFocus();
    screen->listArea()->verticalScrollBar()->setValue(0);
    // The refresh started by the new-row event is held at the gate. This checks the view while it
    // runs.
    fixture.posts->feedGate.close();
    fixture.posts->posts.prepend(makePost("new", "x"));
    // Triggers the new-row callback the screen registered through subscribeToNewPosts.
    fixture.posts->newRow(QJsonObject{{"id", "new"}});
    // One read is waiting at the gate, so the refresh has started.
    ASSERT_TRUE(waitUntil([this] { return fixture.posts->feedGate.waiting() == 1; }));
    EXPECT_EQ(screen->view(), FeedScreen::View::list) << "no skeleton while the refresh runs";
    fixture.posts->feedGate.open();
    // 15 cards: the 2 fixture posts, the 12 old ones and the new one.
    ASSERT_TRUE(waitUntil([this] { return screen->cards().size() == 15; }));
    QTest::qWait(30);
    // The focused far card must not pull the scroll position away from the top when the list is
    // rebuilt.
    EXPECT_EQ(screen->listArea()->verticalScrollBar()->value(), 0) << "the list stays where the driver was";
}

TEST_F(FeedScreensTest, BackendDownThenUpKeepsThePostsAndRecoversByItself) {
    show();
    ASSERT_EQ(screen->view(), FeedScreen::View::list);
    ASSERT_EQ(screen->cards().size(), 2);
    EXPECT_FALSE(screen->showsStatus());
    // The link callback is set when the screen's subscription calls watchLink.
    ASSERT_TRUE(fixture.posts->link) << "the feed watches its channel's link";

    // The backend stops: the channel loses its link and a refresh gets no answer.
    fixture.posts->backendDown = true;
    // A lost link shows the offline status line even before any read fails.
    fixture.posts->link(LiveLinkEvent::lost);
    ASSERT_TRUE(waitUntil([this] { return screen->showsStatus(); }));
    EXPECT_EQ(screen->statusLabel()->text(), fixture.t("common.offline_retry"));
    const qsizetype readsBefore = fixture.posts->feedCountries.size();
    screen->refreshFromPull();
    // The pull still reaches the repository and fails with the network error. The extra wait lets
    // its result land.
    ASSERT_TRUE(waitUntil([&] { return fixture.posts->feedCountries.size() == readsBefore + 1; }));
    QTest::qWait(20);
    EXPECT_EQ(screen->view(), FeedScreen::View::list) << "a refresh while down keeps the posts";
    EXPECT_EQ(screen->cards().size(), 2);
    EXPECT_TRUE(screen->showsStatus());
    EXPECT_EQ(screen->statusLabel()->text(), fixture.t("common.offline_retry"));

    // The backend is back with a new post: the channel joins again and the feed fetches by itself.
    fixture.posts->backendDown = false;
    fixture.posts->posts.prepend(makePost("while-down", "other"));
    const qsizetype readsDown = fixture.posts->feedCountries.size();
    // A join after a loss fetches once by itself. The prepended post brings the count to 3.
    fixture.posts->link(LiveLinkEvent::joined);
    ASSERT_TRUE(waitUntil([this] { return screen->cards().size() == 3; }));
    EXPECT_EQ(fixture.posts->feedCountries.size(), readsDown + 1);
    EXPECT_FALSE(screen->showsStatus());

    // A join without a loss before it (the first join) fetches nothing more.
    fixture.posts->link(LiveLinkEvent::joined);
    QTest::qWait(20);
    EXPECT_EQ(fixture.posts->feedCountries.size(), readsDown + 1);
}

TEST_F(FeedScreensTest, AFeedOpenedWhileTheBackendIsDownSaysSoAndLoadsWhenItAnswers) {
    // The first load fails with a network error, so the error view shows the offline text rather
    // than the generic error.
    fixture.posts->backendDown = true;
    show();
    ASSERT_EQ(screen->view(), FeedScreen::View::error);
    EXPECT_EQ(screen->errorLabel()->text(), fixture.t("common.offline_retry"));
    fixture.posts->backendDown = false;
    ASSERT_TRUE(fixture.posts->link);
    // Even the first join fetches when the load before it failed.
    fixture.posts->link(LiveLinkEvent::joined);  // the first join after the failed load
    ASSERT_TRUE(waitUntil([this] { return screen->view() == FeedScreen::View::list; }));
    EXPECT_EQ(screen->cards().size(), 2);
}

TEST_F(FeedScreensTest, ARefreshThatFailsForAnotherReasonKeepsThePostsAndSaysWhy) {
    show();
    // A generic failure on refresh, not a network error, keeps the list and shows the reason in
    // the status line.
    fixture.posts->failFeed = true;
    screen->refreshFromPull();
    ASSERT_TRUE(waitUntil([this] { return screen->showsStatus(); }));
    EXPECT_EQ(screen->view(), FeedScreen::View::list);
    EXPECT_EQ(screen->statusLabel()->text(),
              fixture.t("feed.refresh_failed").replace(QStringLiteral("{reason}"), fixture.t("common.error")));
}

TEST_F(FeedScreensTest, ALongAuthorNameKeepsEveryCardInsideTheWindow) {
    // Sixty wide letters with no spaces, so the name cannot wrap.
    const QString longName = QString(60, QChar(u'Ж'));
    fixture.posts->posts[1].userDisplayName = longName;
    // A badge, a verified mark, a city, a country and a wait time all compete with the name for
    // the header row.
    fixture.posts->posts[1].userFuelHeroBadge = QStringLiteral("contributor");
    fixture.posts->posts[1].isVerified = true;
    fixture.posts->posts[1].city = QStringLiteral("Санкт-Петербург");
    fixture.posts->posts[1].countryCode = QStringLiteral("RU");
    fixture.posts->posts[1].waitTimeMinutes = 25;
    // Built by hand rather than with show(), to use the smaller 360 by 640 window.
    screen = std::make_unique<FeedScreen>(*fixture.container);
    screen->resize(360, 640);
    screen->show();
    ASSERT_TRUE(waitUntil([this] { return screen->view() == FeedScreen::View::list; }));
    // Settles pending layout events before positions are measured.
    QApplication::processEvents();
    const QRect viewport = screen->listArea()->viewport()->rect();
    for (FuelPostCard* card : screen->cards()) {
        const QRect box(card->mapTo(screen->listArea()->viewport(), QPoint(0, 0)), card->size());
        EXPECT_LE(box.right(), viewport.right()) << card->data().authorName.toStdString();
        // Parts a card may lack are skipped. Every part that exists must lie wholly inside its
        // card.
        for (const char* part : {"postMenu", "postBadge", "postStatusChip", "postFuelChip", "postWaitChip", "postCountry"}) {
            auto* widget = card->findChild<QWidget*>(QString::fromLatin1(part));
            if (!widget) continue;
            const QRect inCard(widget->mapTo(card, QPoint(0, 0)), widget->size());
            EXPECT_TRUE(card->rect().contains(inCard)) << part;
        }
    }
    auto* name = screen->findChild<QLabel*>("postAuthorName");
    bool elided = false;
    for (QLabel* label : screen->findChildren<QLabel*>("postAuthorName")) {
        // Only the label whose tooltip holds the full name is checked. Its shown text must end in
        // an ellipsis.
        if (label->toolTip() == longName) elided = label->text().endsWith(QChar(0x2026));
    }
    EXPECT_NE(name, nullptr);
    EXPECT_TRUE(elided) << "the long name is cut with an ellipsis";
}

// The filter bar, the chat card and the cards fit the smallest window and share one centred
// reading column on a wide one.
TEST_F(FeedScreensTest, TheFilterBarAndTheCardsFitASmallWindowAndShareAColumnOnAWideOne) {
    using testing::boxIn;
    // The width policy is installed locally, as the root view would install it, so the list is
    // limited to the reading column.
    ReadableWidth readable;  // what the root view installs for the list
    show();
    ASSERT_EQ(screen->view(), FeedScreen::View::list);
    auto* bar = screen->findChild<QWidget*>("feedFilterBar");
    auto* chatCard = screen->findChild<QWidget*>("feedChatCard");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(chatCard, nullptr);
    testing::atSmallAndWideWindow(screen.get(), [&](QSize) {
        for (QWidget* part : {bar, chatCard}) {
            EXPECT_TRUE(testing::insideWidth(part, screen.get()));
            EXPECT_TRUE(testing::centredIn(part, screen.get()));
            // At no window size does either part grow wider than the reading width.
            EXPECT_LE(part->width(), ReadableWidth::kReadableWidth);
        }
        for (QPushButton* segment : bar->findChildren<QPushButton*>()) {
            EXPECT_TRUE(bar->rect().contains(boxIn(segment, bar))) << segment->text().toStdString();
            // Each filter segment is wide enough for its whole label.
            EXPECT_GE(segment->width(), segment->fontMetrics().horizontalAdvance(segment->text()))
                << segment->text().toStdString();
        }
        ASSERT_FALSE(screen->cards().isEmpty());
        const QRect card = boxIn(screen->cards().first(), screen.get());
        // The first card's left edge is within 8 pixels of the bar's, and its width within 16.
        EXPECT_LE(std::abs(card.left() - boxIn(bar, screen.get()).left()), 8) << "the cards line up with the bar";
        EXPECT_LE(std::abs(card.width() - bar->width()), 16);
    });
    // After the loop the window is wide, so the bar fills the reading column less 32 pixels.
    EXPECT_EQ(bar->width(), ReadableWidth::kReadableWidth - 32) << "on the wide window";
}

TEST_F(FeedScreensTest, PhotoPreviewOpensOnlyWithAPhotoAndZooms) {
    // An address that cannot be loaded. Only "theirs" has a photo.
    fixture.posts->posts[1].photoUrls = {QStringLiteral("not a web address")};
    show();
    // Without a photo there is no photo view and no preview opens.
    EXPECT_FALSE(card("mine")->showImagePreview());
    EXPECT_EQ(card("mine")->photoView(), nullptr);
    FuelPostCard* withPhoto = card("theirs");
    ASSERT_NE(withPhoto->photoView(), nullptr);
    ASSERT_TRUE(withPhoto->showImagePreview());
    auto* preview = overlay()->findChild<RemotePhotoView*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->state(), RemotePhotoView::State::Failed);  // a broken-image icon, nothing reported
    // One notch of wheel travel (120 units of angle delta) on the preview.
    QWheelEvent wheel(QPointF(50, 50), preview->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(preview, &wheel);
    // One notch zooms from 1 to 1.25.
    EXPECT_DOUBLE_EQ(preview->zoom(), 1.25);
    QTest::mouseClick(overlay()->findChild<QToolButton*>("photoPreviewClose"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([this] { return overlay() == nullptr || overlay()->isClosing(); }));
}

// ---- post form -----------------------------------------------------------------------------

TEST_F(FeedScreensTest, PostFormTappedThreeTimesWithASlowPositionPublishesOnce) {
    // The position arrives 150 ms after it is asked for, so all three taps land before any
    // position is known.
    fixture.location.current = testing::position(55.7558, 37.6173);
    fixture.location.currentDelayMs = 150;
    // The nearby station's name has spaces around it and a lower-case country code. The post must
    // carry the name trimmed and the code upper-cased.
    fixture.stations->nearby = {QJsonObject{{"id", "st-1"}, {"name", " АЗС 1 "}, {"country_code", "ru"}, {"city", "Москва"}}};
    // No position yet when the driver taps: the start-up attempt is still running.
    CreatePostScreen form(*fixture.container);
    form.resize(420, 860);
    form.show();
    QTest::mouseClick(form.statusOptions()[1], Qt::LeftButton);
    // Choosing the second status option selects it with a 2-pixel border and deselects the first.
    EXPECT_TRUE(form.statusOptions()[1]->isSelected());
    EXPECT_EQ(form.statusOptions()[1]->borderWidth(), 2);
    EXPECT_FALSE(form.statusOptions()[0]->isSelected());
    QTest::mouseClick(form.limitChips()[2], Qt::LeftButton);
    for (int i = 0; i < 3; ++i) QTest::mouseClick(form.submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !fixture.posts->created.isEmpty(); }));
    // The wait is longer than the position delay, so any extra submission from the later taps
    // would have been recorded by now.
    QTest::qWait(300);
    ASSERT_EQ(fixture.posts->created.size(), 1);
    const NewPost& post = fixture.posts->created[0];
    EXPECT_EQ(post.fuelStatus, "queue");
    EXPECT_EQ(post.fuelLimitLiters, 20);
    EXPECT_EQ(post.waitTimeMinutes, 15);
    EXPECT_EQ(post.stationId, QStringLiteral("st-1"));
    EXPECT_EQ(post.stationName, QStringLiteral("АЗС 1"));
    EXPECT_EQ(post.countryCode, QStringLiteral("RU"));
    // The coordinates are shown with five decimals, for example 55.7558 as "55.75580".
    EXPECT_EQ(form.coordinatesLabel()->text(), "55.75580, 37.61730");
}

TEST_F(FeedScreensTest, PostFormAsksForAProfileAndForAPosition) {
    // A user without name, avatar or bio (complete = false). Submitting asks through a
    // confirmation dialog and sends nothing.
    fixture.setUser(testing::user("me", QStringLiteral("RU"), false));
    CreatePostScreen form(*fixture.container);
    form.resize(420, 860);
    form.show();
    QTest::mouseClick(form.submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !ConfirmDialog::openIn(&form).isEmpty(); }));
    EXPECT_TRUE(fixture.posts->created.isEmpty());

    // Complete profile, no position at all: the notice, nothing sent, the form still usable.
    fixture.setUser(testing::user("me"));
    // An empty position makes the fake's getCurrentPosition answer with a timeout error.
    fixture.location.current = QVariant();
    CreatePostScreen second(*fixture.container);
    second.resize(420, 860);
    second.show();
    QTest::mouseClick(second.submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        auto* label = second.window()->findChild<QLabel*>("feedNoticeText");
        return label && label->text() == fixture.t("post.location_required_submit");
    }));
    EXPECT_TRUE(fixture.posts->created.isEmpty());
    // The copy button stays disabled without a position. Submit stays enabled, so the driver can
    // try again.
    EXPECT_FALSE(second.copyButton()->isEnabled());
    EXPECT_TRUE(second.submitButton()->isEnabled());
}

}  // namespace
}  // namespace korvanta
