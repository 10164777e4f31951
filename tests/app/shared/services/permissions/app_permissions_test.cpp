// AppPermissionsService over fake handlers of the location plug-in, the URL launcher and the
// host's permissions channel on a LocalMessenger; AppPermissionsRepository and the contact
// record against recorded backend replies.
#include "shared/repositories/app_permissions_repository.h"
#include "shared/services/app_permissions_service.h"

#include "platform/async/wait_for.h"
#include "runtime/standard_codec.h"
#include "tests/support/fake_channel.h"
#include "tests/platform/supabase/supabase_test_support.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace korvanta {
namespace {

using platform::async::waitFor;
using platform::supabase::testing::CannedResponse;
using platform::supabase::testing::RepositoryTest;
using testing::FakeChannel;

// Prefix of the system settings link. Each test appends privacyPaneName(kind) to get the pane the
// launcher should open.
const QString kPane = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_");

// ---- the service over fake channels ---------------------------------------------------------

class PermissionsServiceTest : public ::testing::Test {
protected:
    // The three fakes and the service share one messenger. The service gets no repository, and
    // these tests never reach one.
    PermissionsServiceTest()
        : host(&messenger, AppPermissionsService::kChannelName),
          location(&messenger, DeviceLocation::kChannelName),
          launcher(&messenger, UrlLauncher::kChannelName),
          service(nullptr, &messenger) {
        // By default the launcher answers true to every launch.
        launcher.reply = true;
    }

    // Scripted host answers: method -> reply; a method not listed is not implemented.
    void hostAnswers(QVariantMap replies) {
        // The map is captured by copy, so the answer keeps working after the argument is gone.
        // Methods not in the map get notImplemented, as they would from a host that lacks them.
        host.answer = [replies](const runtime::MethodCall& call, const runtime::MethodResult& result) {
            if (replies.contains(call.method)) {
                result.success(replies.value(call.method));
            } else {
                result.notImplemented();
            }
        };
    }
    void locationAnswers(QString check, QString request = {}) {
        // requestPermission gets the request answer, and every other method gets the check answer.
        location.answer = [check, request](const runtime::MethodCall& call, const runtime::MethodResult& result) {
            result.success(call.method == QLatin1String("requestPermission") ? request : check);
        };
    }
    QStringList methods(const FakeChannel& channel) const { return channel.calledMethods(); }
    // Collects the url argument of every launcher call and expects each call to be launch.
    QStringList openedPanes() const {
        QStringList urls;
        for (const auto& call : launcher.calls) {
            EXPECT_EQ(call.method, "launch");
            urls << call.arguments.toMap().value("url").toString();
        }
        return urls;
    }

    // Members are built in declaration order, so the messenger exists before the channels and the
    // service take its address in the constructor's initializers.
    runtime::LocalMessenger messenger;
    FakeChannel host;
    FakeChannel location;
    FakeChannel launcher;
    AppPermissionsService service;
};

TEST_F(PermissionsServiceTest, KindsAndPanes) {
    const QList<std::tuple<AppPermissionKind, QString, QString>> kinds{
        {AppPermissionKind::location, "AppPermissionKind.location", "LocationServices"},
        {AppPermissionKind::camera, "AppPermissionKind.camera", "Camera"},
        {AppPermissionKind::contacts, "AppPermissionKind.contacts", "Contacts"},
        {AppPermissionKind::microphone, "AppPermissionKind.microphone", "Microphone"},
        {AppPermissionKind::bluetooth, "AppPermissionKind.bluetooth", "Bluetooth"},
    };
    // Each kind has a fixed display text and a settings-pane name, and this loop pins both.
    for (const auto& [kind, text, pane] : kinds) {
        EXPECT_EQ(appPermissionKindText(kind), text);
        EXPECT_EQ(privacyPaneName(kind), pane);
    }
}

TEST_F(PermissionsServiceTest, CameraAndBluetoothOpenTheirPaneAndAnswerYesEveryTime) {
    // Two rounds show that the answer is yes and the pane opens each time, so nothing is
    // remembered between calls.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(waitFor(service.ensureGranted(AppPermissionKind::camera)));
        EXPECT_TRUE(waitFor(service.ensureGranted(AppPermissionKind::bluetooth)));
    }
    EXPECT_EQ(openedPanes(), (QStringList{kPane + "Camera", kPane + "Bluetooth", kPane + "Camera", kPane + "Bluetooth"}));
    // Neither kind asks the host or the location channel.
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(location.calls.isEmpty());
}

TEST_F(PermissionsServiceTest, ContactsAndMicrophoneThroughTheHost) {
    struct Case {
        AppPermissionKind kind;
        QVariantMap replies;  // what the host answers
        bool expected;
        QStringList calls;
        bool pane;
    };
    // Each case gives the host's replies, the expected answer, the host methods called in order,
    // and whether the pane opens. Only a denied check, a check the host does not implement, or an
    // unanswered request leads to the pane. Any other check answer leads to the request, where
    // only true answers yes.
    const QList<Case> cases{
        {AppPermissionKind::contacts, {{"checkContacts", "granted"}}, true, {"checkContacts"}, false},
        {AppPermissionKind::contacts, {{"checkContacts", "denied"}}, false, {"checkContacts"}, true},
        {AppPermissionKind::contacts, {{"checkContacts", "notDetermined"}, {"requestContacts", true}}, true,
         {"checkContacts", "requestContacts"}, false},
        // A refusal at the prompt answers no without a pane.
        {AppPermissionKind::contacts, {{"checkContacts", "notDetermined"}, {"requestContacts", false}}, false,
         {"checkContacts", "requestContacts"}, false},
        // An answer of nothing, or of another type, is no.
        {AppPermissionKind::contacts, {{"checkContacts", "restricted"}, {"requestContacts", QVariant()}}, false,
         {"checkContacts", "requestContacts"}, false},
        {AppPermissionKind::microphone, {{"checkMicrophone", 7}, {"requestMicrophone", "yes"}}, false,
         {"checkMicrophone", "requestMicrophone"}, false},
        {AppPermissionKind::microphone, {{"checkMicrophone", "granted"}}, true, {"checkMicrophone"}, false},
        {AppPermissionKind::microphone, {{"checkMicrophone", "denied"}}, false, {"checkMicrophone"}, true},
        // The request method not answered: the pane, no.
        {AppPermissionKind::microphone, {{"checkMicrophone", "notDetermined"}}, false,
         {"checkMicrophone", "requestMicrophone"}, true},
        // A host that implements nothing.
        {AppPermissionKind::contacts, {}, false, {"checkContacts"}, true},
    };
    for (const Case& c : cases) {
        // The previous case's calls are cleared, so each case is checked on its own.
        host.calls.clear();
        launcher.calls.clear();
        hostAnswers(c.replies);
        EXPECT_EQ(waitFor(service.ensureGranted(c.kind)), c.expected) << c.calls.join(',').toStdString();
        // Before the pane the host is asked for its own settings window (not shown here).
        EXPECT_EQ(methods(host), c.pane ? c.calls + QStringList{"openSettings"} : c.calls);
        const QString pane = kPane + privacyPaneName(c.kind);
        EXPECT_EQ(openedPanes(), c.pane ? QStringList{pane} : QStringList{}) << c.calls.join(',').toStdString();
    }
}

TEST_F(PermissionsServiceTest, TheHostsOwnSettingsWindowStandsInForThePane) {
    // This time openSettings answers true, so no pane is launched.
    hostAnswers({{"checkContacts", "denied"}, {"openSettings", true}});
    EXPECT_FALSE(waitFor(service.ensureGranted(AppPermissionKind::contacts)));
    EXPECT_EQ(methods(host), (QStringList{"checkContacts", "openSettings"}));
    EXPECT_TRUE(openedPanes().isEmpty());
    // Camera and Bluetooth answers are not the host's: their pane opens as before.
    host.calls.clear();
    EXPECT_TRUE(waitFor(service.ensureGranted(AppPermissionKind::camera)));
    EXPECT_TRUE(methods(host).isEmpty());
    EXPECT_EQ(openedPanes(), QStringList{kPane + "Camera"});
    // Asked directly (the settings page's notifications row).
    host.calls.clear();
    // openHostPermissionSettings answers with the host's reply: true while the method is
    // implemented, and false once hostAnswers({}) makes it notImplemented.
    EXPECT_TRUE(waitFor(service.openHostPermissionSettings()));
    hostAnswers({});
    EXPECT_FALSE(waitFor(service.openHostPermissionSettings()));
}

TEST_F(PermissionsServiceTest, HostErrorReplyAndNoHostAtAll) {
    // An error reply to the check counts as not granted and leads to the pane, unlike a failing
    // launcher, which throws.
    host.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        result.error("busy", "try later", {});
    };
    EXPECT_FALSE(waitFor(service.ensureGranted(AppPermissionKind::microphone)));
    EXPECT_EQ(openedPanes(), QStringList{kPane + "Microphone"});

    // A messenger without the host's channel at all.
    runtime::LocalMessenger bare;
    // Only a launcher channel exists on this messenger, so nothing answers on the host's channel.
    FakeChannel bareLauncher(&bare, UrlLauncher::kChannelName);
    bareLauncher.reply = false;  // the opener's answer is not used
    AppPermissionsService lonely(nullptr, &bare);
    // With no host, contacts answers no and one pane opens. The launcher's false reply does not
    // change the answer.
    EXPECT_FALSE(waitFor(lonely.ensureGranted(AppPermissionKind::contacts)));
    ASSERT_EQ(bareLauncher.calls.size(), 1);
    EXPECT_EQ(bareLauncher.calls[0].arguments.toMap().value("url"), kPane + "Contacts");
}

TEST_F(PermissionsServiceTest, FailingPaneOpenerReachesTheCaller) {
    launcher.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        result.error("invalid-url", "no handler", {});
    };
    // The launcher's error reaches the caller as PlatformException, both for a pane opened
    // directly (camera) and for one opened after a host denial (contacts).
    EXPECT_THROW(waitFor(service.ensureGranted(AppPermissionKind::camera)), PlatformException);
    hostAnswers({{"checkContacts", "denied"}});
    EXPECT_THROW(waitFor(service.ensureGranted(AppPermissionKind::contacts)), PlatformException);
}

TEST_F(PermissionsServiceTest, LocationStates) {
    struct Case {
        QString check;
        QString request;
        bool expected;
        QStringList calls;
        bool pane;
    };
    // Only denied leads to a request. whileInUse and always answer yes at once, while
    // deniedForever and unableToDetermine go to the pane without asking.
    const QList<Case> cases{
        {"whileInUse", "", true, {"checkPermission"}, false},
        {"always", "", true, {"checkPermission"}, false},
        {"denied", "whileInUse", true, {"checkPermission", "requestPermission"}, false},
        {"denied", "always", true, {"checkPermission", "requestPermission"}, false},
        // Refused again at the prompt: no, without a pane.
        {"denied", "denied", false, {"checkPermission", "requestPermission"}, false},
        {"denied", "deniedForever", false, {"checkPermission", "requestPermission"}, false},
        {"deniedForever", "", false, {"checkPermission"}, true},
        {"unableToDetermine", "", false, {"checkPermission"}, true},
    };
    for (const Case& c : cases) {
        location.calls.clear();
        launcher.calls.clear();
        locationAnswers(c.check, c.request);
        EXPECT_EQ(waitFor(service.ensureGranted(AppPermissionKind::location)), c.expected) << c.check.toStdString();
        EXPECT_EQ(methods(location), c.calls) << c.check.toStdString();
        EXPECT_EQ(openedPanes(), c.pane ? QStringList{kPane + "LocationServices"} : QStringList{})
            << c.check.toStdString();
    }
    // The location service's failure reaches the caller, and no pane opens.
    launcher.calls.clear();
    location.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        result.error("service-disabled", "off", {});
    };
    // Unlike the host's error reply, a location error throws, and no pane opens.
    EXPECT_THROW(waitFor(service.ensureGranted(AppPermissionKind::location)), PlatformException);
    EXPECT_TRUE(launcher.calls.isEmpty());
}

TEST_F(PermissionsServiceTest, DrivingAssistantAsksInOrder) {
    QStringList order;
    // Both handlers write into one list, so the order across the two channels can be checked.
    location.answer = [&order](const runtime::MethodCall& call, const runtime::MethodResult& result) {
        order << call.method;
        result.success(QStringLiteral("whileInUse"));
    };
    host.answer = [&order](const runtime::MethodCall& call, const runtime::MethodResult& result) {
        order << call.method;
        if (call.method == "checkMicrophone") result.success(QStringLiteral("denied"));
        else if (call.method == "checkContacts") result.success(QStringLiteral("notDetermined"));
        else result.success(true);
    };
    // Location is asked first, then microphone, then contacts, and each step finishes before the
    // next one starts.
    const auto answers = waitFor(service.ensureDrivingAssistantPermissions());
    // The refused microphone opens the host's settings window in place of the pane.
    EXPECT_EQ(order, (QStringList{"checkPermission", "checkMicrophone", "openSettings", "checkContacts", "requestContacts"}));
    // The answers map holds exactly these three kinds.
    EXPECT_EQ(answers, (std::map<AppPermissionKind, bool>{{AppPermissionKind::location, true},
                                                          {AppPermissionKind::microphone, false},
                                                          {AppPermissionKind::contacts, true}}));
    // A failing location step ends the whole call before the others are asked.
    order.clear();
    // This handler does not record, so an empty order means the host was never reached.
    location.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        result.error("timeout", "no answer", {});
    };
    EXPECT_THROW(waitFor(service.ensureDrivingAssistantPermissions()), PlatformException);
    EXPECT_TRUE(order.isEmpty());
}

// ---- the contact record ------------------------------------------------------------------------

TEST(TrustedContactTest, ReadingAndWriting) {
    // Reads id, name, phone and note. Only the note is optional.
    const TrustedContact full = TrustedContact::fromJson(
        QJsonObject{{"id", "c1"}, {"name", "Мама"}, {"phone", "+79990001122"}, {"note", "звонить вечером"}});
    EXPECT_EQ(full, (TrustedContact{"c1", "Мама", "+79990001122", QString("звонить вечером")}));
    EXPECT_EQ(full.toJson().toObject(), (QJsonObject{{"id", "c1"}, {"name", "Мама"}, {"phone", "+79990001122"},
                                                     {"note", "звонить вечером"}}));
    // Written in the record's own order.
    EXPECT_EQ(full.toJson().keys(), (QStringList{"id", "name", "phone", "note"}));
    // Absent and null read as empty texts and no note.
    const TrustedContact bare = TrustedContact::fromJson(QJsonObject{{"name", QJsonValue::Null}});
    EXPECT_EQ(bare, (TrustedContact{"", "", "", std::nullopt}));
    EXPECT_EQ(bare.toJson().toObject(), (QJsonObject{{"id", ""}, {"name", ""}, {"phone", ""}}));
    // An empty note is kept as read but not written.
    const TrustedContact emptyNote = TrustedContact::fromJson(QJsonObject{{"id", "c2"}, {"note", ""}});
    EXPECT_EQ(emptyNote.note, std::optional<QString>(""));
    EXPECT_FALSE(emptyNote.toJson().contains("note"));
    // Another type than text fails the reading.
    for (const char* key : {"id", "name", "phone", "note"}) {
        // For each key on its own, a number in place of text throws FormatException.
        EXPECT_THROW(TrustedContact::fromJson(QJsonObject{{QString::fromLatin1(key), 42}}), FormatException) << key;
    }
    // Lists: non-objects skipped, anything but an array empty.
    EXPECT_EQ(trustedContactsFromJson(QJsonArray{QJsonObject{{"id", "a"}}, 5, "x", QJsonValue::Null,
                                                 QJsonObject{{"id", "b"}}})
                  .size(),
              2);
    EXPECT_TRUE(trustedContactsFromJson(QJsonValue::Null).isEmpty());
    EXPECT_TRUE(trustedContactsFromJson(QJsonObject{{"id", "a"}}).isEmpty());
}

// ---- the repository against recorded replies -----------------------------------------------------

using PermissionsRepositoryTest = RepositoryTest<AppPermissionsRepository>;

TEST_F(PermissionsRepositoryTest, SignedOutReadsAndSavesNothing) {
    // Signed out, loadRemote answers the empty snapshot and saving echoes the given list. The
    // check below shows that no request was sent.
    EXPECT_EQ(waitFor(repository->loadRemote()), AppPermissionsSnapshot::empty());
    const QList<TrustedContact> contacts{{"c1", "A", "1", std::nullopt}};
    EXPECT_EQ(waitFor(repository->saveTrustedContacts(contacts)), contacts);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PermissionsRepositoryTest, LoadReadsTheOwnRow) {
    // From here on, requests carry a signed-in user, whose row is asked for by id below.
    signInDriver();
    // The reply is a single object, not an array. A null permission reads as no value, and the
    // non-object elements 7 and "x" in the contact list are skipped.
    server.enqueue(CannedResponse::json(
        200, R"({"location_permission_granted":true,"camera_permission_granted":false,)"
             R"("contacts_permission_granted":null,"trusted_contacts":[{"id":"c1","name":"Мама","phone":"+7999","note":""},7,"x"]})"));
    const AppPermissionsSnapshot snapshot = waitFor(repository->loadRemote());
    EXPECT_EQ(snapshot.locationPermissionGranted, std::optional<bool>(true));
    EXPECT_EQ(snapshot.cameraPermissionGranted, std::optional<bool>(false));
    EXPECT_EQ(snapshot.contactsPermissionGranted, std::nullopt);
    ASSERT_EQ(snapshot.trustedContacts.size(), 1);
    // The empty note comes back as an empty text, not as no note.
    EXPECT_EQ(snapshot.trustedContacts[0], (TrustedContact{"c1", "Мама", "+7999", QString("")}));
    const auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path(), "/rest/v1/users");
    const QUrlQuery query(QString::fromUtf8(requests[0].rawQuery()));
    // The client sends the column list without blanks.
    EXPECT_EQ(query.queryItemValue("select", QUrl::FullyDecoded),
              "location_permission_granted,camera_permission_granted,contacts_permission_granted,trusted_contacts");
    // The row is filtered with eq. on the signed-in user's id.
    EXPECT_EQ(query.queryItemValue("id", QUrl::FullyDecoded), "eq.user-1");

    // No row, or a column that is not an array.
    server.enqueue(CannedResponse::json(200, "[]"));
    const auto none = waitFor(repository->loadRemote());
    EXPECT_TRUE(none.trustedContacts.isEmpty());
    server.takeRequests();
    server.enqueue(CannedResponse::json(200, R"({"trusted_contacts":{"id":"c1"}})"));
    EXPECT_TRUE(waitFor(repository->loadRemote()).trustedContacts.isEmpty());
    server.takeRequests();
    // A broken element fails the read instead of silently losing the contact.
    server.enqueue(CannedResponse::json(200, R"({"trusted_contacts":[{"id":5}]})"));
    // The FormatException from reading the broken contact reaches the caller.
    EXPECT_THROW(waitFor(repository->loadRemote()), FormatException);
    server.takeRequests();
    // Backend failures reach the caller.
    server.enqueue(CannedResponse::json(500, R"({"message":"down","code":"XX000"})"));
    // A 500 reply throws.
    EXPECT_ANY_THROW(waitFor(repository->loadRemote()));
}

TEST_F(PermissionsRepositoryTest, SaveSendsTheWholeListAndReadsTheStoredOne) {
    signInDriver();
    // c1 has an empty note and c2 a real one.
    const QList<TrustedContact> contacts{{"c1", "Мама", "+7999", QString("")}, {"c2", "Брат", "+7888", QString("ночью")}};
    server.enqueue(CannedResponse::json(200, R"({"trusted_contacts":[{"id":"c1","name":"Мама","phone":"+7999"}]})"));
    const auto stored = waitFor(repository->saveTrustedContacts(contacts));
    // The answer is the list the server returned, not the one sent; in it, c1 has no note.
    EXPECT_EQ(stored, (QList<TrustedContact>{{"c1", "Мама", "+7999", std::nullopt}}));
    auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path(), "/rest/v1/rpc/rpc_save_trusted_contacts");
    const QJsonObject body = QJsonDocument::fromJson(requests[0].body).object();
    // The call's body holds only p_contacts.
    EXPECT_EQ(body.keys(), QStringList{"p_contacts"});
    // c1's empty note is left out of the body, while c2's note is sent.
    EXPECT_EQ(body.value("p_contacts").toArray(),
              (QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Мама"}, {"phone", "+7999"}},
                          QJsonObject{{"id", "c2"}, {"name", "Брат"}, {"phone", "+7888"}, {"note", "ночью"}}}));

    // A reply without the list answers the given list.
    for (const QByteArray& reply : {QByteArray("{}"), QByteArray("null"), QByteArray(R"({"trusted_contacts":"x"})")}) {
        server.enqueue(CannedResponse::json(200, reply));
        EXPECT_EQ(waitFor(repository->saveTrustedContacts(contacts)), contacts) << reply.toStdString();
        server.takeRequests();
    }
    server.enqueue(CannedResponse::json(400, R"({"message":"too_many_contacts","code":"22023"})"));
    // A 400 reply throws.
    EXPECT_ANY_THROW(waitFor(repository->saveTrustedContacts(contacts)));
}

TEST_F(PermissionsRepositoryTest, ServiceLoadsAndSavesThroughTheRepository) {
    signInDriver();
    runtime::LocalMessenger messenger;
    // The repository is moved into a shared pointer, so the fixture's repository member is empty
    // from here on and only the service uses it.
    auto shared = std::shared_ptr<AppPermissionsRepository>(std::move(repository));
    AppPermissionsService service(shared, &messenger);
    server.enqueue(CannedResponse::json(200, R"({"trusted_contacts":[{"id":"c9","name":"N","phone":"P"}]})"));
    // loadTrustedContacts answers the contacts of the loaded row.
    EXPECT_EQ(waitFor(service.loadTrustedContacts()), (QList<TrustedContact>{{"c9", "N", "P", std::nullopt}}));
    server.enqueue(CannedResponse::json(200, R"({"trusted_contacts":[]})"));
    // Saving answers the stored list from the reply, which is empty here, not the list that was
    // sent.
    EXPECT_TRUE(waitFor(service.saveTrustedContacts({{"c9", "N", "P", std::nullopt}})).isEmpty());
}

TEST(PermissionsProviderTest, FailsWithoutBackend) {
    // A fresh container with no backend set up.
    ProviderContainer container;
    try {
        // Reading the provider must throw, so reaching the next line is a failure.
        container.read(appPermissionsServiceProvider);
        ADD_FAILURE() << "read without a backend";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), "Supabase is not initialized");
    }
}

}  // namespace
}  // namespace korvanta
