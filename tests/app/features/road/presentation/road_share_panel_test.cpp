// The location-sharing card's logic: loading the trusted contacts (with a retry after a
// failure), sending to one contact by text message or through sharing, and adding a contact
// from the picker (refused access, a broken contact file, cancel, no phone, a failed save).
#include "core/channels/contact_picker.h"
#include "core/channels/platform_exception.h"
#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/state/road_share_location_panel_state.h"
#include "tests/app/features/road/presentation/road_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::RoadTestBench;

// Each test gets a fresh bench and panel state, and every notice and every share-fallback message
// the state emits lands in a list the test can count. Members initialise in declaration order, so
// the bench must stay above the state that is built from its container.
class SharePanelTest : public ::testing::Test {
protected:
    // Connecting here, before any test body runs, means no signal is missed. The fallback's second
    // argument is ignored because only the message text is checked.
    SharePanelTest() : state(bench.container) {
        QObject::connect(&state, &RoadShareLocationPanelState::notice, [this](const QString& t) { notices << t; });
        QObject::connect(&state, &RoadShareLocationPanelState::shareFallbackRequested,
                         [this](const QString& text, const QString&) { fallbacks << text; });
    }
    // Starts a load and pumps the bench until the loading flag drops. A failing ASSERT here only
    // returns from the helper, so the calling test goes on.
    void loadAndSettle() {
        state.load();
        ASSERT_TRUE(bench.until([&] { return !state.loading; }));
    }
    void importAndSettle() {
        state.importContact();
        ASSERT_TRUE(bench.until([&] { return !state.importing; }));
    }

    // Declared first, so it is destroyed last and the texts stay in place while the bench and the
    // state are torn down.
    testing::ScopedRussianTexts texts;
    RoadTestBench bench;
    RoadShareLocationPanelState state;
    QStringList notices;
    QStringList fallbacks;
};

TEST_F(SharePanelTest, LoadsContactsAndRetriesAfterAFailure) {
    // The first load fails, so the error holds the failure text. The second load, with the failure
    // off and one stored contact, must clear that error and show the contact. The count of two
    // loads proves the retry reached the store again.
    bench.permissions->failLoad = true;
    loadAndSettle();
    ASSERT_TRUE(state.loadError.has_value()) << "a failed load shows an error, not an endless spinner";
    EXPECT_TRUE(state.loadError->contains("network unreachable"));

    bench.permissions->failLoad = false;
    bench.permissions->stored = {{"1", "Мама", "+7 916 111", std::nullopt}};
    loadAndSettle();
    EXPECT_FALSE(state.loadError.has_value());
    EXPECT_EQ(state.contacts.size(), 1);
    EXPECT_EQ(bench.permissions->loads, 2);
}

TEST_F(SharePanelTest, SendingToAContactPrefersTextMessagesThenSharingThenTheWindowSheet) {
    const TrustedContact contact{"1", "Мама", " +7 (916) 111-22-33 ", QString("Еду на дачу")};
    struct Case {
        bool smsHandler;
        bool shareSheet;
        int opened, shared, fallbacks;
    };
    // Each row is {SMS handler present, share sheet available, expected opened, shared,
    // fallbacks}. A handler opens the SMS link, and without one the text is shared. With neither,
    // a share is still attempted and the fallback signal follows.
    const QList<Case> cases{{true, false, 1, 0, 0}, {false, true, 0, 1, 0}, {false, false, 0, 1, 1}};
    for (const Case& c : cases) {
        bench.platform->opened.clear();
        bench.platform->shared.clear();
        fallbacks.clear();
        bench.platform->canOpenAnswer = c.smsHandler;
        bench.platform->shareAvailable = c.shareSheet;
        state.shareWithContact(contact);
        // The first wait ends on whichever channel was used. The second wait never succeeds and
        // just runs the bench to its limit, giving a late fallback time to arrive.
        ASSERT_TRUE(bench.until([&] { return !bench.platform->opened.isEmpty() || !bench.platform->shared.isEmpty(); }));
        bench.until([] { return false; });  // let the fallback arrive, if any
        EXPECT_EQ(bench.platform->opened.size(), c.opened);
        EXPECT_EQ(bench.platform->shared.size(), c.shared);
        EXPECT_EQ(fallbacks.size(), c.fallbacks);
        // Every row asks about the SMS link first, with the phone reduced to a plus and digits: "
        // +7 (916) 111-22-33 " becomes +79161112233.
        EXPECT_TRUE(bench.platform->asked.last().startsWith("sms:+79161112233?body="));
    }
    // Only the last row fell back. The contact's note adds a fourth line, and the map point is
    // written longitude first.
    ASSERT_EQ(fallbacks.size(), 1);
    EXPECT_EQ(fallbacks.first().split('\n').size(), 4) << "the contact's note goes into the message";
    EXPECT_TRUE(fallbacks.first().contains("pt=37.6173,55.7558"));
}

// With one contact loaded, picking a contact with two phones must append one entry with the first
// phone and a fresh 36-character id. The whole two-item list is saved once, and success emits one
// notice.
TEST_F(SharePanelTest, ImportAddsTheFirstPhoneAndSavesTheWholeList) {
    bench.permissions->stored = {{"1", "Мама", "+7 916 111", std::nullopt}};
    loadAndSettle();
    bench.platform->pick = [] { return std::optional<QString>("picked-1"); };
    bench.platform->picked = PickedContact{"picked-1", "Сергей Иванов", {"+7 903 444-55-66", "+7 495 000"}};
    importAndSettle();
    ASSERT_EQ(bench.permissions->saves.size(), 1);
    const QList<TrustedContact> saved = bench.permissions->saves.first();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1].name, "Сергей Иванов");
    EXPECT_EQ(saved[1].phone, "+7 903 444-55-66");
    EXPECT_EQ(saved[1].id.size(), 36);
    EXPECT_EQ(state.contacts.size(), 2);
    EXPECT_EQ(notices.size(), 1);
}

// Each row starts from its own bench and panel, so one arrangement never leaks into the next. A
// refusal or a broken card gives one notice, while a cancel or a contact without a phone ends
// quietly. No row ever saves.
TEST_F(SharePanelTest, ImportEndsQuietlyOrWithANotice) {
    struct Case {
        const char* name;
        std::function<void(RoadTestBench&)> arrange;
        int notices;
    };
    const QList<Case> cases{
        {"picker refused", [](RoadTestBench& b) { b.platform->contactsAccess = false; }, 1},
        {"system refused but picker allowed",
         [](RoadTestBench& b) {
             // The system permission is refused while the picker would still answer. The row
             // expects a notice even though the pick itself returns nothing.
             b.permissions->granted = false;
             b.platform->pick = [] { return std::optional<QString>(); };
         },
         1},
        {"cancelled", [](RoadTestBench& b) { b.platform->pick = [] { return std::optional<QString>(); }; }, 0},
        {"no phone",
         [](RoadTestBench& b) {
             b.platform->pick = [] { return std::optional<QString>("x"); };
             b.platform->picked = PickedContact{"x", "Без номера", {}};
         },
         0},
        {"broken file",
         [](RoadTestBench& b) {
             // The picker throws with the bad-card code, and the notice must carry the exception's
             // message.
             b.platform->pick = []() -> std::optional<QString> {
                 throw PlatformException(ContactPicker::kBadVCardCode, "The file holds no complete contact card");
             };
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadTestBench bench;
        RoadShareLocationPanelState panel(bench.container);
        QStringList shown;
        QObject::connect(&panel, &RoadShareLocationPanelState::notice, [&](const QString& t) { shown << t; });
        c.arrange(bench);
        panel.importContact();
        ASSERT_TRUE(bench.until([&] { return !panel.importing; }));
        EXPECT_EQ(shown.size(), c.notices);
        EXPECT_TRUE(bench.permissions->saves.isEmpty());
        if (QString(c.name) == "broken file") {
            EXPECT_TRUE(shown.first().contains("no complete contact card"));
        }
    }
}

// The save fails, so the shown list stays at the one loaded contact and a single notice reports
// the failure.
TEST_F(SharePanelTest, AFailedSaveKeepsTheListAndSaysSo) {
    bench.permissions->stored = {{"1", "Мама", "+7 916 111", std::nullopt}};
    loadAndSettle();
    bench.permissions->failSave = true;
    bench.platform->pick = [] { return std::optional<QString>("p"); };
    bench.platform->picked = PickedContact{"p", "Сергей", {"+7 903"}};
    importAndSettle();
    EXPECT_EQ(state.contacts.size(), 1);
    EXPECT_EQ(notices.size(), 1);
}

// The second call arrives while the first is still importing, and it must neither start another
// pick nor emit a notice. The cancelled pick ends the first import quietly.
TEST_F(SharePanelTest, ASecondImportWhileOneRunsIsIgnored) {
    bench.platform->pick = [] { return std::optional<QString>(); };
    state.importContact();
    state.importContact();
    ASSERT_TRUE(bench.until([&] { return !state.importing; }));
    EXPECT_TRUE(notices.isEmpty());
}

}  // namespace
}  // namespace korvanta
