// The profile editor, the public profile and the profile tab through real widgets and events
// (offscreen): the editor's save and avatar, the public profile's write button, the signed-in
// driver, and a trickling backend.
#include "tests/app/features/profile/profile_pages_fixture.h"

namespace korvanta::testing {
namespace {

// ---- profile editor, public profile, profile tab ---------------------------------------------------

TEST_F(ProfilePagesTest, EditorLoadsSavesAndMapsTheDuplicateUserName) {
    AppUser me;
    me.id = "user-1";
    me.displayName = QStringLiteral("Алексей");
    me.username = QStringLiteral("alex");
    me.bio = QStringLiteral("Езжу по М-4");
    users->current = me;
    show("/profile/edit", "/start");
    auto* editor = page<EditProfileScreen>();
    ASSERT_NE(editor, nullptr);
    // The stored user is read asynchronously, so the fields are checked only after loading ends.
    EXPECT_TRUE(waitUntil([&] { return !editor->state().loading; }));
    EXPECT_EQ(editor->displayNameField()->text(), "Алексей");
    // The counter is the bio's length over the 200 limit; the 11-character stored bio gives
    // "11/200".
    EXPECT_EQ(editor->bioCounter()->text(), QString("%1/200").arg(QString("Езжу по М-4").size()));
    // Bio limit.
    editor->bioField()->setPlainText(QString(250, 'a'));
    EXPECT_EQ(editor->bioField()->toPlainText().size(), 200);
    EXPECT_EQ(editor->bioCounter()->text(), "200/200");
    // A taken user name: the notice, the form stays.
    users->updateFailure = QStringLiteral("duplicate key value violates unique constraint \"users_username_key\"");
    editor->usernameField()->clear();
    QTest::keyClicks(editor->usernameField(), "@taken");
    // Holding the update keeps the editor in its saving state, so the second click below meets a
    // disabled button.
    users->updateGate.close();
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "one save at a time";
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // Once released, the held update fails; the count of one shows that the second click filed
    // nothing.
    users->updateGate.open();
    EXPECT_TRUE(waitUntil([&] { return !editor->state().saving; }));
    EXPECT_EQ(users->updates.size(), 1);
    // The typed "@taken" reaches the repository as "taken", without the leading at sign.
    EXPECT_EQ(users->updates[0].username, std::optional<QString>("taken"));
    EXPECT_EQ(notice(), env.t("profile.username_taken"));
    // A failed save keeps the editor open with its form, rather than returning to the page below.
    EXPECT_EQ(location(), "/profile/edit");
    // Saved: back to the page below.
    users->updateFailure.reset();
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // The editor was shown over "/start", so a successful save pops back to it.
    EXPECT_TRUE(waitUntil([&] { return location() == "/start"; }));
}

// The editor over a signed-in driver whose stored bio (written elsewhere) is longer than the
// field's limit.
class EditorLongBioTest : public ProfilePagesTest {
protected:
    // EXPECT rather than ASSERT is used here because gtest's fatal assertions only work in
    // functions returning void; the caller asserts on the returned pointer.
    EditProfileScreen* openWithBio(const QString& bio) {
        AppUser me;
        me.id = "user-1";
        me.displayName = QStringLiteral("Алексей");
        me.bio = bio;
        users->current = me;
        show("/profile/edit", "/start");
        auto* editor = page<EditProfileScreen>();
        EXPECT_NE(editor, nullptr);
        // The short-circuit skips waiting when the page is missing, so a null editor is never
        // dereferenced.
        EXPECT_TRUE(editor && waitUntil([&] { return !editor->state().loading; }));
        return editor;
    }
};

TEST_F(EditorLongBioTest, TheStoredBioIsShownWholeAndNotSentUnlessEdited) {
    // 180 + 3 + 300 = 483 characters, well past the 200 limit, yet the field must hold it uncut.
    const QString longBio = QString(180, QChar(u'д')) + QStringLiteral(" — ") + QString(300, QChar(u'м'));
    EditProfileScreen* editor = openWithBio(longBio);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->bioField()->toPlainText(), longBio);
    // Only the name changes: the bio is not sent, so the stored one stays whole.
    editor->displayNameField()->clear();
    QTest::keyClicks(editor->displayNameField(), "Lyosha");
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return users->updates.size() == 1; }));
    EXPECT_EQ(users->updates[0].displayName, std::optional<QString>("Lyosha"));
    // An untouched bio is sent as nullopt, so the 483-character stored value is not overwritten
    // with a truncated one.
    EXPECT_EQ(users->updates[0].bio, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return location() == "/start"; }));
}

TEST_F(EditorLongBioTest, AnEditedLongBioMayShrinkButNotGrowAndIsSentAsLeft) {
    // 260 characters start 60 over the limit.
    const QString longBio = QString(260, QChar(u'д'));
    EditProfileScreen* editor = openWithBio(longBio);
    ASSERT_NE(editor, nullptr);
    QPlainTextEdit* bio = editor->bioField();
    bio->setFocus();
    bio->moveCursor(QTextCursor::End);
    QTest::keyClick(bio, Qt::Key_Backspace);
    // Deleting is allowed while over the limit: 260 becomes 259.
    EXPECT_EQ(bio->toPlainText(), longBio.left(259));
    QTest::keyClicks(bio, "xy");
    // At 259 characters, which is still above 200, any insertion is refused, so the text cannot
    // grow back.
    EXPECT_EQ(bio->toPlainText(), longBio.left(259)) << "typing stops at the limit";
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return users->updates.size() == 1; }));
    // The edited bio is sent as the field holds it, 259 characters, without cutting it to 200.
    EXPECT_EQ(users->updates[0].bio, std::optional<QString>(longBio.left(259)));
}

TEST_F(ProfilePagesTest, EditorAvatarNeedsASignedInUserAndReportsRejectedFiles) {
    // No current user is set, so the editor works signed out.
    show("/profile/edit", "/start");
    auto* editor = page<EditProfileScreen>();
    ASSERT_NE(editor, nullptr);
    // Cancelled: nothing happens.
    QTest::mouseClick(editor->cameraButton(), Qt::LeftButton);
    // With nothing picked and no rejection, the picker returns an empty optional, which counts as
    // a cancel: no upload and no notice.
    EXPECT_TRUE(waitUntil([&] { return picker->picks == 1 && !editor->state().uploading; }));
    EXPECT_TRUE(users->uploads.isEmpty());
    EXPECT_TRUE(notice().isEmpty());
    // A rejected file: its reason alone.
    picker->rejection = env.t("profile.avatar_not_image");
    QTest::mouseClick(editor->cameraButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return notice() == env.t("profile.avatar_not_image"); }));
    // Signed out: the general error with the reason.
    picker->rejection.reset();
    // A picked file gets past the picker, but uploading without a signed-in user fails, and the
    // notice contains that exception's text.
    picker->picked = PickedImage{"/home/a/Photo.PNG", QByteArray("png-bytes")};
    QTest::mouseClick(editor->cameraButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return notice().contains("User not authenticated"); }));
    EXPECT_TRUE(users->uploads.isEmpty());
}

TEST_F(ProfilePagesTest, PublicProfileWritesOrExplainsWhyNot) {
    AppUser anna;
    anna.id = "u2";
    anna.role = UserRole::business;
    anna.isSystemDemo = true;
    // A bio of spaces only counts as empty, so no bio widget is built.
    anna.bio = QStringLiteral("   ");
    users->users.insert("u2", anna);
    // The stored user has no display name; the label is filled from the route's name parameter.
    show("/users/u2?name=%D0%90%D0%BD%D0%BD%D0%B0", "/start");
    auto* profile = page<UserProfileScreen>();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(waitUntil([&] { return profile->findChild<QLabel*>("userProfileName") != nullptr; }));
    EXPECT_EQ(profile->findChild<QLabel*>("userProfileName")->text(), "Анна");
    EXPECT_NE(profile->findChild<QWidget*>("userProfileBusinessTag"), nullptr);
    EXPECT_NE(profile->findChild<QWidget*>("userProfileSystemTag"), nullptr);
    EXPECT_EQ(profile->findChild<QWidget*>("userProfileBio"), nullptr);
    ASSERT_TRUE(profile->writeButton()->isEnabled());
    EXPECT_EQ(profile->writeButton()->text(), env.t("chat.write_to_user"));
    // A refusal naming invalid_target_user.
    rooms->directRoom = DirectRoomOpenResult{QStringLiteral("room-9"), QStringLiteral("Анна К.")};
    // The refusal is in mixed case, yet it maps to the invalid-target notice, so the match ignores
    // case.
    rooms->directFailure = QStringLiteral("Invalid_Target_User");
    QTest::mouseClick(profile->writeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return notice() == env.t("chat.error_invalid_target_user"); }));
    // Opened: the room with its name.
    rooms->directFailure.reset();
    QTest::mouseClick(profile->writeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return location().startsWith("/chat/room-9"); }));
    // Both clicks, the refused one and the successful one, asked the opener for a room with u2.
    EXPECT_EQ(rooms->opened, (QStringList{"u2", "u2"}));
    // The room's own name from the opener, not the profile's name, is carried in the query, with
    // its space encoded as "+".
    EXPECT_EQ(location(), "/chat/room-9?name=%D0%90%D0%BD%D0%BD%D0%B0+%D0%9A.");
    // The same profile again: the kept value, no new read.
    router->go("/users/u2");
    QTest::qWait(20);
    EXPECT_EQ(users->requestedIds, QStringList{"u2"});
}

TEST_F(ProfilePagesTest, ProfileTabShowsTheSignedInDriver) {
    // Unlike the other tests, this one reads the profile through a backend fixture with a stored
    // session.
    BackendFixture backend;
    QJsonObject row = userRow("a1b2c3-d4", "Алексей");
    row.insert("username", "alex_msk");
    row.insert("is_admin", true);
    row.insert("role", "business");
    row.insert("rating", 4);
    row.insert("posts_count", 0);
    row.insert("helpful_count", 3);
    // A last activity 330 seconds ago is still shown as online now.
    row.insert("last_active_at", DateTime::nowUtc().addSeconds(-330).toIso8601());
    backend.rows.insert("a1b2c3-d4", row);
    backend.storeSession("a1b2c3-d4");
    backend.start();
    show("/profile");
    auto* profile = page<ProfileScreen>();
    ASSERT_NE(profile, nullptr);
    // Twelve menu rows only appear once the profile has loaded, so this wait marks the end of
    // loading.
    EXPECT_TRUE(waitUntil([&] { return profile->menuRows().size() == 12; }));
    EXPECT_EQ(profile->findChild<QLabel*>("profileName")->text(), "Алексей");
    EXPECT_EQ(profile->findChild<QLabel*>("profileUsername")->text(), "@alex_msk");
    EXPECT_EQ(profile->findChild<QLabel*>("profileLastSeen")->text(), env.t("profile.online_now"));
    // The button shows the id only up to its first hyphen, but the click below copies all of
    // "a1b2c3-d4".
    EXPECT_EQ(profile->findChild<QPushButton*>("profileIdButton")->text(), "ID: a1b2c3");
    EXPECT_NE(profile->findChild<QWidget*>("profileBusinessTag"), nullptr);
    // A helpful count of 3 is non-zero, so the empty-stats hint is left out.
    EXPECT_EQ(profile->findChild<QWidget*>("profileStatsEmpty"), nullptr) << "helpful 3: no hint";
    QStringList values;
    for (QLabel* value : profile->findChildren<QLabel*>("statValue")) {
        values.append(value->text());
    }
    // The stats read posts, helpful and rating in that order; the integer rating 4 is shown with
    // one decimal as "4.0".
    EXPECT_EQ(values, (QStringList{"0", "3", "4.0"}));
    EXPECT_EQ(profile->menuRows()[9]->subtitleText(), env.t("profile.country_ru"));
    auto* edit = profile->findChild<QPushButton*>("profileEditButton");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), env.t("profile.edit_profile"));
    EXPECT_FALSE(edit->icon().isNull()) << "the pencil";
    // The id is copied whole.
    QTest::mouseClick(profile->findChild<QPushButton*>("profileIdButton"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "a1b2c3-d4");
    EXPECT_EQ(notice(), "ID " + env.t("chat.copied"));
    // The badges row leads to the six badges.
    QTest::mouseClick(profile->menuRows()[2], Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return location() == "/badges"; }));
    ASSERT_NE(page<BadgesScreen>(), nullptr);
    const QList<QLabel*> badges = page<BadgesScreen>()->findChildren<QLabel*>("badgeTitle");
    ASSERT_EQ(badges.size(), 6);
    EXPECT_EQ(badges.first()->text(), env.t("badges.fuel_hero_novice_title"));
    EXPECT_EQ(badges.last()->text(), env.t("badges.community_verified_title"));
    // Popping returns to the profile tab; the short wait lets the navigation settle before the
    // page is looked up again.
    router->pop();
    QTest::qWait(20);
    // The last row leads administrators to moderation; the posts row to their own profile.
    ASSERT_NE(page<ProfileScreen>(), nullptr);
    QTest::mouseClick(page<ProfileScreen>()->menuRows()[0], Qt::LeftButton);
    // The driver's own profile opens as a public profile, with a name parameter added to the
    // route.
    EXPECT_TRUE(waitUntil([&] { return location().startsWith("/users/a1b2c3-d4?name="); }));
}

// A backend that sends a byte now and then (each one restarting the transfer timeout) cannot
// keep the page loading: the request's deadline ends it and the page offers "Повторить".
TEST_F(ProfilePagesTest, ATricklingBackendEndsInTheRetryWithinTheDeadline) {
    BackendFixture backend;
    backend.rows.insert("a1b2c3-d4", userRow("a1b2c3-d4", "Алексей"));
    backend.storeSession("a1b2c3-d4");
    // Each trickled byte restarts the transfer timeout, so only this 300 ms overall deadline can
    // end the read.
    backend.requestDeadline = std::chrono::milliseconds(300);
    backend.userReadTrickleMs = 200;  // about a minute for the row
    backend.start();
    show("/profile");
    auto* profile = page<ProfileScreen>();
    ASSERT_NE(profile, nullptr);
    QPushButton* retry = nullptr;
    // The assignment inside the condition keeps the found button for the checks and the click
    // below.
    ASSERT_TRUE(waitUntil([&] { return (retry = profile->findChild<QPushButton*>("profileRetry")) != nullptr; }));
    EXPECT_EQ(retry->text(), "Повторить");
    // Without the trickle the retried read answers at once, so the name appears in place of the
    // retry.
    backend.userReadTrickleMs = 0;
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] {
        auto* name = profile->findChild<QLabel*>("profileName");
        return name && name->text() == "Алексей";
    }));
}

}  // namespace
}  // namespace korvanta::testing
