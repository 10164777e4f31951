// The rules of the profile, fuel-hero and settings pages as tables: presence and last seen,
// short ids and name fallbacks, the menu, the public profile's and the editor's error texts and
// field rules, the avatar file checks, the share links, and the preview's time texts.
#include "features/fuel_hero/presentation/state/fuel_hero_screen_state.h"
#include "features/profile/presentation/state/edit_profile_screen_state.h"
#include "features/profile/presentation/state/profile_screen_state.h"
#include "features/profile/presentation/state/user_profile_screen_state.h"
#include "features/settings/presentation/state/settings_screen_state.h"
#include "features/settings/presentation/state/sound_preview.h"
#include "platform/state/provider_container.h"
#include "shared/repositories/user_repository.h"
#include "tests/app/features/profile/profile_test_support.h"
#include "tests/support/encoded_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace korvanta::testing {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// The tests call the page-state rules as static functions with fixed inputs; only the
// public-profile case builds a state object, over an empty provider container.
class ProfileLogicTest : public ::testing::Test {
protected:
    // Expected texts come from env.t(key, args), so each case compares against the loaded
    // translation for a key, with placeholders such as time filled in.
    PagesEnvironment env;
};

// The cases put the online cutoff between 5:59 ago (online) and 6:00 ago (offline). At 6:00 the
// last-seen text shows the local time: 12:00 minus 6 minutes on 14 March gives "14 мар., 11:54".
// The UTC row checks that a time in another time spec is compared as the same instant.
TEST_F(ProfileLogicTest, PresenceAndLastSeen) {
    // A fixed local time keeps the formatted last-seen text stable.
    const DateTime now = DateTime::local(2026, 3, 14, 12, 0, 0);
    struct Case {
        std::optional<DateTime> lastActive;
        bool online;
        QString text;
    };
    const QList<Case> cases{
        {std::nullopt, false, env.t("profile.last_seen_never")},
        {now - minutes(5) - seconds(30), true, env.t("profile.online_now")},
        {now - minutes(5) - seconds(59), true, env.t("profile.online_now")},
        {now - minutes(6), false, env.t("profile.last_seen", {{"time", "14 мар., 11:54"}})},
        {now + minutes(30), true, env.t("profile.online_now")},  // a time in the future counts as online
        {now.toUtc() - minutes(1), true, env.t("profile.online_now")},
    };
    // Both calls get the same lastActive and now, so each row also checks that the flag and the
    // text agree.
    for (const Case& c : cases) {
        EXPECT_EQ(ProfileScreenState::isOnline(c.lastActive, now), c.online);
        EXPECT_EQ(ProfileScreenState::formatLastSeen(c.lastActive, now), c.text);
    }
}

TEST_F(ProfileLogicTest, HeaderValuesAndShortId) {
    // shortId keeps the text before the first hyphen, so "3f2a9c1e-…" gives "3f2a9c1e". An id with
    // no hyphen is returned whole.
    EXPECT_EQ(ProfileScreenState::shortId("3f2a9c1e-77aa-4b1c-9d0e-1234"), "3f2a9c1e");
    EXPECT_EQ(ProfileScreenState::shortId("plainid"), "plainid");
    EXPECT_EQ(ProfileScreenState::formatRating(4), "4.0");
    EXPECT_EQ(ProfileScreenState::formatRating(0), "0.0");
    // One decimal, rounded: 4.26 becomes "4.3", and whole numbers still show ".0".
    EXPECT_EQ(ProfileScreenState::formatRating(4.26), "4.3");

    const DateTime now = DateTime::now();
    // With no user the header falls back to the translated driver name, shows no short id, and has
    // rank "novice".
    ProfileHeader none = ProfileScreenState::header(std::nullopt, now);
    EXPECT_EQ(none.name, env.t("profile.driver_fallback"));
    EXPECT_FALSE(none.shortId.has_value());
    EXPECT_EQ(none.rank, "novice");

    AppUser user;
    user.id = "u1-x";
    // Empty strings rather than nullopt, to show that a present but empty value is treated
    // differently for the two fields.
    user.username = QString();
    user.displayName = QString();  // an empty name stays empty
    user.role = UserRole::business;
    user.fuelHeroBadge = FuelHeroBadge::expert;
    const ProfileHeader h = ProfileScreenState::header(user, now);
    EXPECT_EQ(h.name, QString());
    EXPECT_FALSE(h.username.has_value()) << "an empty user name shows no @ line";
    // "u1-x" is cut at the hyphen, giving "u1".
    EXPECT_EQ(h.shortId, std::optional<QString>("u1"));
    EXPECT_TRUE(h.business);
    EXPECT_EQ(h.rank, "expert");
}

// Row 0 links to the user's public profile. The space in the id "u 1" is encoded as %20 in the
// path, while the name's space becomes "+" in the query. Row 9 shows the passed city, or the
// translated Russia text when none is passed. An administrator gets a twelfth row after the
// settings row.
TEST_F(ProfileLogicTest, MenuHasElevenRowsAndTwelveForAdministrators) {
    AppUser user;
    user.id = "u 1";
    user.displayName = QStringLiteral("Анна Ли");
    auto entries = ProfileScreenState::menuEntries(user, std::nullopt);
    ASSERT_EQ(entries.size(), 11);
    EXPECT_EQ(entries[0].location, std::optional<QString>("/users/u%201?name=%D0%90%D0%BD%D0%BD%D0%B0+%D0%9B%D0%B8"));
    EXPECT_EQ(entries[9].kind, ProfileMenuIconKind::mapCountry);
    EXPECT_EQ(entries[9].subtitle, env.t("profile.country_ru"));
    EXPECT_EQ(entries[10].location, std::optional<QString>("/settings"));
    // Without a user the first row has no location, so it opens nothing.
    EXPECT_FALSE(ProfileScreenState::menuEntries(std::nullopt, std::nullopt)[0].location.has_value());
    AppUser unnamed = user;
    unnamed.displayName = QString();  // an empty name stays empty, and still goes along
    EXPECT_EQ(ProfileScreenState::menuEntries(unnamed, std::nullopt)[0].location, std::optional<QString>("/users/u%201?name="));
    EXPECT_EQ(ProfileScreenState::menuEntries(user, QStringLiteral("Казань"))[9].subtitle, "Казань");
    user.isAdmin = true;
    entries = ProfileScreenState::menuEntries(user, std::nullopt);
    ASSERT_EQ(entries.size(), 12);
    EXPECT_EQ(entries.last().location, std::optional<QString>("/admin/moderation"));
    // The text form is "ProfileMenuIconKind." followed by the kind's name, and assets live under
    // ":/assets/icons/".
    EXPECT_EQ(profileMenuIconKindText(ProfileMenuIconKind::mapCountry), "ProfileMenuIconKind.mapCountry");
    EXPECT_EQ(profileMenuIconAsset(ProfileMenuIconKind::obd), ":/assets/icons/profile_obd.svg");
    // Each listed kind must have its resource file and must render a non-null 24×24 pixmap in the
    // given colour.
    for (const auto kind : {ProfileMenuIconKind::loyalty, ProfileMenuIconKind::road, ProfileMenuIconKind::parts,
                            ProfileMenuIconKind::obd, ProfileMenuIconKind::vehicle}) {
        EXPECT_TRUE(QFile::exists(profileMenuIconAsset(kind))) << profileMenuIconKindName(kind).toStdString();
        EXPECT_FALSE(profileMenuIcon(kind, Qt::white).pixmap(24, 24).toImage().isNull());
    }
}

// Without a display name, the name given to the constructor is shown, or chat.user_fallback when
// none is given. A bio of only whitespace yields no value, and any other bio is kept untrimmed.
TEST_F(ProfileLogicTest, PublicProfileValuesAndWriteErrors) {
    ProviderContainer container;
    UserProfileScreenState named(container, "u1", QStringLiteral("Анна"));
    UserProfileScreenState unnamed(container, "u1", std::nullopt);
    AppUser user;
    user.id = "u1";
    user.bio = QStringLiteral("  \n\t ");
    EXPECT_EQ(named.values(user).name, "Анна");
    EXPECT_EQ(unnamed.values(user).name, env.t("chat.user_fallback"));
    EXPECT_FALSE(named.values(user).bio.has_value()) << "a blank bio shows no box";
    user.bio = QStringLiteral("  Дальнобойщик");
    EXPECT_EQ(named.values(user).bio, std::optional<QString>("  Дальнобойщик"));
    user.displayName = QStringLiteral("Анна К.");
    EXPECT_EQ(unnamed.values(user).name, "Анна К.");
    // With no user at all, rank falls back to "novice" and the post count to 0.
    const PublicProfileValues none = named.values(std::nullopt);
    EXPECT_EQ(none.rank, "novice");
    EXPECT_EQ(none.posts, 0);

    // A message containing INVALID_TARGET_USER gets its own text. Any other message becomes the
    // send-failed text, ": ", and the raw message.
    EXPECT_EQ(UserProfileScreenState::writeErrorText("PostgrestException: INVALID_TARGET_USER"),
              env.t("chat.error_invalid_target_user"));
    EXPECT_EQ(UserProfileScreenState::writeErrorText("Exception: offline"), env.t("chat.send_failed") + ": Exception: offline");
}

// updateFor trims the name and bio and removes every "@" from the user name, so " @dr@iver " gives
// "driver". A blank user name gives nullopt, but a lone "@" gives an empty string. No case sets
// avatarUrl.
TEST_F(ProfileLogicTest, EditorFieldRulesAndErrors) {
    struct Case {
        QString name, username, bio;
        QString expectedName;
        std::optional<QString> expectedUsername;
        QString expectedBio;
    };
    const QList<Case> cases{
        {"  Анна ", "@driver", " о себе ", "Анна", "driver", "о себе"},
        {"", "   ", "", "", std::nullopt, ""},
        {"x", "@", "y", "x", QString(), "y"},
        {"x", " @dr@iver ", "y", "x", "driver", "y"},
    };
    for (const Case& c : cases) {
        const ProfileUpdate update = EditProfileScreenState::updateFor(c.name, c.username, c.bio);
        EXPECT_EQ(update.displayName, std::optional<QString>(c.expectedName));
        EXPECT_EQ(update.username, c.expectedUsername) << c.username.toStdString();
        EXPECT_EQ(update.bio, std::optional<QString>(c.expectedBio));
        EXPECT_FALSE(update.avatarUrl.has_value());
    }
    // A bio passed as nullopt stays nullopt in the update.
    EXPECT_FALSE(EditProfileScreenState::updateFor("x", "", std::nullopt).bio.has_value())
        << "a bio left out leaves the stored one";

    // The bio field's limit applies to what is typed, not to a longer stored text.
    struct BioEdit {
        int before;
        int after;
        int kept;
    };
    // Every row keeps at most the larger of 200 and the previous length. 10→250 keeps 200, 300→301
    // keeps 300, and 300→299 keeps 299.
    for (const BioEdit& e : std::initializer_list<BioEdit>{{10, 11, 11},
                                                          {199, 200, 200},
                                                          {200, 201, 200},
                                                          {10, 250, 200},   // a long paste is cut
                                                          {300, 299, 299},  // a long stored bio shortens
                                                          {300, 301, 300},  // but takes nothing more
                                                          {300, 150, 150}}) {
        // Filled strings, because only the lengths matter to these rows.
        const QString before(e.before, QLatin1Char('a'));
        const QString after(e.after, QLatin1Char('b'));
        EXPECT_EQ(EditProfileScreenState::bioAfterEdit(before, after).size(), e.kept) << e.before << " -> " << e.after;
    }

    const QString taken = env.t("profile.username_taken");
    // A duplicate key on the user-name constraint gives profile.username_taken. The match ignores
    // case, since "Duplicate key on Username" also hits. A duplicate on another key falls through
    // to common.error, ": ", and the raw message.
    EXPECT_EQ(EditProfileScreenState::saveErrorText(
                  "PostgrestException(duplicate key value violates unique constraint \"USERS_USERNAME_KEY\")"),
              taken);
    EXPECT_EQ(EditProfileScreenState::saveErrorText("Duplicate key on Username"), taken);
    EXPECT_EQ(EditProfileScreenState::saveErrorText("duplicate key value violates \"users_email_key\""),
              env.t("common.error") + ": duplicate key value violates \"users_email_key\"");

    struct Ext {
        QString path;
        QString extension;
    };
    // The extension is lower-cased and taken only from the file name. It falls back to "jpg" when
    // there is no extension, when the dot sits in a directory part ("a.b/../evil", "x.we/bp"),
    // when the name ends in a dot, or when the extension is too long ("toolong").
    for (const Ext& e : {Ext{"/home/a/Photo.PNG", "png"}, Ext{"/tmp/x.jpeg", "jpeg"}, Ext{"/tmp/noext", "jpg"},
                         Ext{"/tmp/a.b/../evil", "jpg"}, Ext{"/tmp/x.toolong", "jpg"}, Ext{"/tmp/x.we/bp", "jpg"},
                         Ext{"/tmp/x.", "jpg"}, Ext{"/tmp/x.webp", "webp"}}) {
        EXPECT_EQ(EditProfileScreenState::avatarExtension(e.path), e.extension) << e.path.toStdString();
    }
}

TEST_F(ProfileLogicTest, AvatarFilesAreCheckedAndScaled) {
    // A big picture is scaled to fit 1024 x 1024 in its own format.
    const QByteArray png = encodedImage({3000, 1500}, Qt::darkCyan, "PNG");
    // 3000×1500 is scaled by 1024/3000 to keep its aspect ratio, giving 1024×512.
    const QByteArray scaled = AvatarImagePicker::prepare("/tmp/big.png", png, ImagePickOptions{});
    QImage result;
    ASSERT_TRUE(result.loadFromData(scaled));
    EXPECT_EQ(result.size(), QSize(1024, 512));
    QBuffer check;
    check.setData(scaled);
    check.open(QIODevice::ReadOnly);
    // QImageReader detects the format from the bytes, so this proves the output was re-encoded as
    // PNG.
    EXPECT_EQ(QImageReader(&check).format(), "png");
    // A small one is handed back unchanged.
    const QByteArray jpeg = encodedImage({200, 100}, Qt::red, "JPG");
    EXPECT_EQ(AvatarImagePicker::prepare("/tmp/s.jpg", jpeg, ImagePickOptions{}), jpeg);
    // Not a picture, or too large: a clear reason.
    try {
        AvatarImagePicker::prepare("/tmp/notes.png", "just some text", ImagePickOptions{});
        FAIL() << "accepted text";
    } catch (const AvatarFileRejected& e) {
        EXPECT_EQ(e.message(), env.t("profile.avatar_not_image"));
    }
    try {
        // The bytes are plain 'x' characters, not an image, yet the message is too_large, so the
        // size check runs before any decoding.
        AvatarImagePicker::prepare("/tmp/huge.png", QByteArray(AvatarImagePicker::kMaxFileBytes + 1, 'x'), ImagePickOptions{});
        FAIL() << "accepted a huge file";
    } catch (const AvatarFileRejected& e) {
        EXPECT_EQ(e.message(), env.t("profile.avatar_too_large"));
    }
}

TEST_F(ProfileLogicTest, FuelHeroTextsAndLinks) {
    // Index 4 of the ten templates is the TikTok entry.
    EXPECT_EQ(FuelHeroScreenState::socialTemplates().size(), 10);
    EXPECT_EQ(FuelHeroScreenState::socialTemplates()[4].network, "tiktok");
    EXPECT_EQ(FuelHeroScreenState::networkLabel("generic"), env.t("common.share"));
    // An unknown proof type is shown as its raw key. An unknown status gets the pending label and
    // the colour 0xFFFFC107.
    EXPECT_EQ(FuelHeroScreenState::proofTypeLabel("odd_type"), "odd_type");
    EXPECT_EQ(FuelHeroScreenState::proofTypeLabel("video_short"), env.t("fuel_hero.proof_type_video_short"));
    EXPECT_EQ(FuelHeroScreenState::statusLabel("weird"), env.t("fuel_hero.status_pending"));
    EXPECT_EQ(FuelHeroScreenState::statusColor("weird"), QColor(0xFFFFC107));
    EXPECT_EQ(FuelHeroScreenState::statusColor("approved"), QColor(0xFF4CAF50));
    struct Image {
        QString url;
        bool image;
    };
    // The URL counts as an image only when it ends in an image extension, in any case. A query
    // after ".png" makes it false, and so does an empty URL.
    for (const Image& c : {Image{"https://x/a.PNG", true}, Image{"https://x/a.png?v=2", false}, Image{"https://x/a.webp", true},
                           Image{"https://x/a.pdf", false}, Image{"", false}}) {
        EXPECT_EQ(FuelHeroScreenState::isImageUrl(c.url), c.image) << c.url.toStdString();
    }
    // Both query values are percent-encoded: ":" and "/" in the url, spaces as %20 rather than
    // "+", and Cyrillic as UTF-8 bytes, while "!", "(" and ")" stay as they are.
    EXPECT_EQ(FuelHeroScreenState::telegramShareLink("https://t.me/share/url", "https://korvanta.app", "Бак полный! (да)"),
              "https://t.me/share/url?url=https%3A%2F%2Fkorvanta.app&text=%D0%91%D0%B0%D0%BA%20%D0%BF%D0%BE%D0%BB%D0%BD%D1%8B%D0%B9!%20(%D0%B4%D0%B0)");
    // "#" becomes %23, so the caption is not cut off as a fragment.
    EXPECT_EQ(FuelHeroScreenState::tiktokUploadLink("https://www.tiktok.com/upload", "a b#c"),
              "https://www.tiktok.com/upload?caption=a%20b%23c");
}

TEST_F(ProfileLogicTest, PreviewTimesAndRadiusLabel) {
    struct Time {
        qint64 ms;
        QString text;
    };
    // The time is mm:ss with milliseconds dropped: 75 999 ms gives "01:15". Minutes do not wrap at
    // 60, so 3 600 000 ms gives "60:00". A negative value shows "00:00".
    for (const Time& c : {Time{0, "00:00"}, Time{75'000, "01:15"}, Time{75'999, "01:15"}, Time{3'600'000, "60:00"},
                          Time{-5, "00:00"}}) {
        EXPECT_EQ(SoundPreview::formatTime(c.ms), c.text) << c.ms;
    }
    struct Remaining {
        qint64 total, position, left;
    };
    // The result is total minus position, never below 0: 10 000 − 2 500 = 7 500. A total of zero
    // or less always gives 0.
    for (const Remaining& c : {Remaining{0, 10, 0}, Remaining{-1, 0, 0}, Remaining{75'000, 0, 75'000},
                               Remaining{75'000, 80'000, 0}, Remaining{10'000, 2'500, 7'500}}) {
        EXPECT_EQ(SoundPreview::remaining(c.total, c.position), c.left);
    }
    EXPECT_EQ(SettingsScreenState::radiusLabel(1), "1 km");
    EXPECT_EQ(SettingsScreenState::radiusLabel(50), "50 km");
    // The radius is rounded to whole kilometres, so 4.5 shows "5 km".
    EXPECT_EQ(SettingsScreenState::radiusLabel(4.5), "5 km");
    // An unknown distance mode is labelled as automatic.
    EXPECT_EQ(SettingsScreenState::distanceModeLabel("weird"), env.t("settings.distance_mode_auto"));
    EXPECT_EQ(SettingsScreenState::distanceModeLabel("miles"), env.t("settings.distance_mode_miles"));
    EXPECT_EQ(SoundPreview::options().size(), 4);
    // Each of the four sound options must have its file under ":/assets/".
    for (const NotificationSoundOption& option : SoundPreview::options()) {
        EXPECT_TRUE(QFile::exists(":/assets/" + option.assetPath)) << option.assetPath.toStdString();
    }
}

}  // namespace
}  // namespace korvanta::testing
