// The fuel-hero page through real widgets and events (offscreen): its sections, the proof form,
// a small window, the share sheet and a dashboard failure.
#include "tests/app/features/profile/profile_pages_fixture.h"

namespace korvanta::testing {
namespace {

// ---- fuel hero ----------------------------------------------------------------------------------------

TEST_F(ProfilePagesTest, FuelHeroSectionsAndProofForm) {
    // Three materials, of which two are expected to show as material rows.
    hero->materials = {{"flyer_a5", "Flyer", "", "https://x/f.pdf"},
                       {"poster_a4", "Poster", "A4", "https://x/p.PNG"},
                       {"social_post", "Pack", "Templates", "https://x"}};
    // The second entry has an unknown type and status; its line shows the raw type with the
    // pending-status text.
    hero->history = {{"video_short", "approved", 5}, {"odd", "weird", 0}};
    // Two leaderboard entries give two rows and one separator between them.
    hero->leaderboard = {{"Анна", 120}, {"User", 80}};
    show("/fuel-hero");
    auto* screen = page<FuelHeroScreen>();
    ASSERT_NE(screen, nullptr);
    QStringList opened;
    // Replaces the opener so that links are recorded instead of opened; each call reports success.
    screen->state().linkOpener = [&opened](QString url) -> Task<bool> {
        opened.append(url);
        co_return true;
    };
    EXPECT_TRUE(waitUntil([&] { return screen->findChild<QLabel*>("dashboardPoints") != nullptr; }));
    EXPECT_EQ(screen->findChild<QLabel*>("dashboardTarget")->text(), env.t("fuel_hero.next_target", {{"target", "25"}}));
    // The progress bar value comes from the fixture's dashboard data, read after the points label
    // appears.
    EXPECT_EQ(screen->findChild<QProgressBar*>("dashboardProgress")->value(), 480);
    EXPECT_EQ(screen->findChild<QWidget*>("dashboardWeekly")->findChild<QLabel*>("tileValue")->text(), "4/3");
    EXPECT_TRUE(waitUntil([&] { return screen->findChildren<TapRow*>("materialRow").size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return screen->findChildren<QWidget*>("leaderboardRow").size() == 2; }));
    EXPECT_EQ(screen->findChildren<QFrame*>("leaderboardSeparator").size(), 1);
    const QList<QLabel*> history = screen->findChildren<QLabel*>("historyText");
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[1]->text(), "odd · " + env.t("fuel_hero.status_pending"));

    // A link of spaces: only the notice.
    QTest::keyClicks(screen->urlField(), "   ");
    QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
    EXPECT_EQ(notice(), env.t("fuel_hero.proof_url_required"));
    EXPECT_TRUE(hero->proofs.isEmpty());
    // A valid one: the trimmed link twice, the trimmed note, then cleared and reloaded.
    screen->proofTypeBox()->setCurrentIndex(2);
    emit screen->proofTypeBox()->activated(2);
    screen->urlField()->clear();
    QTest::keyClicks(screen->urlField(), "  https://t.me/c/1  ");
    screen->noteField()->setPlainText("  спасибо ");
    const int historyReads = hero->historyReads;
    // A closed gate holds the submit, so the button's loading text and disabled state can be
    // checked before the reply arrives.
    hero->submitGate.close();
    QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
    EXPECT_EQ(screen->submitButton()->text(), env.t("common.loading"));
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    hero->submitGate.open();
    EXPECT_TRUE(waitUntil([&] { return notice() == env.t("fuel_hero.proof_submitted"); }));
    ASSERT_EQ(hero->proofs.size(), 1);
    // The recorded proof is the type, then the trimmed link twice, then the trimmed note.
    EXPECT_EQ(hero->proofs[0], (QStringList{"video_short", "https://t.me/c/1", "https://t.me/c/1", "спасибо"}));
    EXPECT_TRUE(screen->urlField()->text().isEmpty());
    // A successful submit reloads the history.
    EXPECT_TRUE(waitUntil([&] { return hero->historyReads > historyReads; }));
    // Pull-to-refresh reloads all but the leaderboard.
    const int leaderboardReads = hero->leaderboardReads;
    const int materialReads = hero->materialReads;
    // Pull-to-refresh reloads the materials; after a short real wait, the leaderboard read count
    // is unchanged.
    screen->pullToRefresh()->trigger();
    EXPECT_TRUE(waitUntil([&] { return hero->materialReads > materialReads; }));
    QTest::qWait(20);
    EXPECT_EQ(hero->leaderboardReads, leaderboardReads);
    // Telegram's share link; a material link that is not a web address is not opened.
    QTest::mouseClick(screen->findChild<TapRow*>("template0"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // The first template opens a share link with the site address percent-encoded and no spaces
    // anywhere in it.
    EXPECT_TRUE(opened[0].startsWith("https://t.me/share/url?url=https%3A%2F%2Fkorvanta.app&text=")) << opened[0].toStdString();
    EXPECT_FALSE(opened[0].contains(' '));
    // Neither a non-web address nor a blank link is opened, so only the one share link is
    // recorded.
    screen->state().openMaterialUrl("file:///etc/passwd");
    screen->state().openMaterialUrl("   ");
    QTest::qWait(20);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ProfilePagesTest, FuelHeroOnASmallWindowWrapsChipsCutsTemplatesAndKeepsTheFormInPlace) {
    show("/fuel-hero");
    // A phone-sized window, used to test wrapping and cut text.
    navigator->resize(360, 640);
    auto* screen = page<FuelHeroScreen>();
    ASSERT_NE(screen, nullptr);
    auto* scroll = screen->findChild<QScrollArea*>("fuelHeroScroll");
    ASSERT_NE(scroll, nullptr);
    QTest::qWait(30);

    // Reward chips: a row that wraps, every chip whole inside the page.
    auto* rewards = screen->findChild<QWidget*>("fuelHeroRewards");
    ASSERT_NE(rewards, nullptr);
    const QList<QWidget*> chips = rewards->findChildren<QWidget*>("rewardChip");
    ASSERT_EQ(chips.size(), 4);
    // Every chip's right edge stays within the width of the rewards row.
    for (QWidget* chip : chips) EXPECT_LE(chip->geometry().right(), rewards->width()) << chip->width();
    EXPECT_GT(chips.last()->y(), chips.first()->y()) << "the chips wrap onto a second row";

    // Templates: at most three lines, the last cut with an ellipsis; the whole text is shared.
    for (int i = 0; i < 10; ++i) {
        auto* row = screen->findChild<TapRow*>(QStringLiteral("template%1").arg(i));
        ASSERT_NE(row, nullptr);
        const QLabel* subtitle = row->findChild<QLabel*>("rowSubtitle");
        EXPECT_LE(subtitle->text().count('\n'), 2) << i;
        EXPECT_EQ(row->subtitleText(), FuelHeroScreenState::socialTemplates()[i].text);
        QString shown = subtitle->text();
        shown.replace('\n', ' ');
        if (shown.simplified() != row->subtitleText().simplified()) {
            EXPECT_TRUE(subtitle->text().endsWith(QChar(0x2026))) << i << subtitle->text().toStdString();
        }
    }

    // A submit from the keyboard leaves the page where it was.
    QPushButton* submit = screen->submitButton();
    // Scrolls the submit button into view first, so the test can check that a keyboard submit does
    // not move the page.
    scroll->ensureWidgetVisible(submit);
    QTest::qWait(10);
    QTest::keyClicks(screen->urlField(), "https://t.me/c/2");
    submit->setFocus();
    const int before = scroll->verticalScrollBar()->value();
    hero->submitGate.close();
    // Space on the focused button submits; the gate keeps the page in its loading state while the
    // scroll position is checked.
    QTest::keyClick(submit, Qt::Key_Space);
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
    hero->submitGate.open();
    EXPECT_TRUE(waitUntil([&] { return notice() == env.t("fuel_hero.proof_submitted"); }));
    QTest::qWait(20);
    // The scroll position is checked again after the reply and the notice, and the button keeps
    // focus.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
    EXPECT_TRUE(submit->hasFocus());
}

TEST_F(ProfilePagesTest, FuelHeroShareSheetWrapsALongLinkAndConfirmsTheCopy) {
    show("/fuel-hero");
    navigator->resize(360, 640);
    auto* screen = page<FuelHeroScreen>();
    ASSERT_NE(screen, nullptr);
    // The link part has 96 characters with no spaces, so it can only fit by wrapping.
    const QString text = QStringLiteral("Смотри: https://korvanta.app/s/") + QStringLiteral("a1b2c3d4").repeated(12);
    emit screen->state().shareRequested(text);
    auto* body = screen->window()->findChild<QTextEdit*>("shareText");
    ASSERT_NE(body, nullptr);
    QTest::qWait(20);
    EXPECT_EQ(body->toPlainText(), text);
    // No horizontal scrolling is possible, and the text fits the viewport, with 1 px allowed for
    // rounding.
    EXPECT_EQ(body->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(body->document()->idealWidth(), body->viewport()->width() + 1);
    EXPECT_GT(body->height(), body->fontMetrics().lineSpacing() * 2) << "the link wraps onto more lines";
    // The right edge of the text box, mapped into its window, lies inside that window.
    EXPECT_LE(body->mapTo(body->window(), QPoint(body->width(), 0)).x(), body->window()->width());

    // Copy puts the exact text on the clipboard and shows the copied notice.
    QTest::mouseClick(screen->window()->findChild<QPushButton*>("shareCopy"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    EXPECT_EQ(notice(), env.t("fuel_hero.share_copied"));
    // Once the sheet has gone, the notice is on top.
    EXPECT_TRUE(waitUntil([&] { return screen->window()->findChild<QWidget*>("shareSheet") == nullptr; }));
    const QList<QLabel*> notices = navigator->window()->findChildren<QLabel*>("authNotice");
    ASSERT_FALSE(notices.isEmpty());
    QLabel* shown = notices.last();
    EXPECT_TRUE(shown->isVisible());
    QWidget* top = shown->window()->childAt(shown->geometry().center());
    EXPECT_TRUE(top == shown || shown->isAncestorOf(top)) << (top ? top->objectName().toStdString() : "none");
}

TEST_F(ProfilePagesTest, FuelHeroDashboardFailureShowsRetry) {
    // The first dashboard load fails, so the page shows a retry button. The failure is then turned
    // off, and a retry click loads the dashboard.
    hero->dashboardFails = true;
    show("/fuel-hero");
    auto* screen = page<FuelHeroScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(waitUntil([&] { return screen->findChild<QPushButton*>("networkRetry") != nullptr; }));
    hero->dashboardFails = false;
    QTest::mouseClick(screen->findChild<QPushButton*>("networkRetry"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return screen->findChild<QLabel*>("dashboardPoints") != nullptr; }));
}

}  // namespace
}  // namespace korvanta::testing
