// The driving assistant's flows: the nearest station, the OBD box, voice commands and their
// failures, and the voice service over the plug-in channels.
#include "tests/app/features/map_companions/companions_test_support.h"
#include "tests/app/features/map/map_test_support.h"

#include "features/map/presentation/map_companions.h"
#include "features/map/presentation/screens/map_screen.h"

#include <QPointer>

namespace korvanta {
namespace {

using namespace companions_test;

// ---- Driving assistant ------------------------------------------------------------------

class FakeVoice : public MapVoiceAssistantService {
public:
    // The ForTests tag builds the service without channels; every override answers from the public
    // fields below, so a test can change them between runs.
    FakeVoice() : MapVoiceAssistantService(ForTests{}) {}
    Task<bool> initialize() override { co_return available; }
    Task<void> speak(QString text) override {
        spoken.append(text);
        co_return;
    }
    Task<std::optional<QString>> listenOnce() override {
        ++listens;
        // The throw happens inside the coroutine after the count, so the awaiting state sees it as
        // a failed await, like a failing channel call.
        if (failListen) throw PlatformException(QStringLiteral("busy"), QStringLiteral("recogniser busy"));
        co_return heard;
    }
    // The permissions service passed in is ignored; only `mic` decides the answer.
    Task<bool> ensureMicPermission(std::shared_ptr<AppPermissionsService>) override { co_return mic; }
    Task<void> dispose() override { co_return; }
    bool available = true;
    bool mic = true;
    std::optional<QString> heard;
    bool failListen = false;
    QStringList spoken;
    int listens = 0;
};

using testing::FakePermissions;

class DrivingTest : public CompanionsTest {
protected:
    void SetUp() override {
        CompanionsTest::SetUp();
        // The URL launcher's channel is answered on the fixture's own messenger, so nothing leaves
        // the test.
        urlChannel = std::make_unique<runtime::MethodChannel>(&messenger, QString::fromLatin1(UrlLauncher::kChannelName));
        urlChannel->setMethodCallHandler([this](const runtime::MethodCall& call, runtime::MethodResult result) {
            // Each call is recorded as "method url", which is why an emergency call reads "launch
            // tel:112" in the cases below.
            launched.append(call.method + " " + call.arguments.toMap().value("url").toString());
            result.success(true);
        });
        // The voice and permissions fakes are shared with the container, so fields set on them by
        // a test take effect inside the flows.
        container = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            mapVoiceAssistantProvider.overrideWithValue(std::shared_ptr<MapVoiceAssistantService>(voice)),
            appPermissionsServiceProvider.overrideWithValue(std::shared_ptr<AppPermissionsService>(permissions)),
            mapUrlLauncherProvider.overrideWithValue(std::make_shared<UrlLauncher>(&messenger)),
        });
    }
    void TearDown() override {
        // The container goes first, while the base fixture it was built beside is still whole.
        container.reset();
        CompanionsTest::TearDown();
    }

    DrivingSnapshot snapshot() {
        DrivingSnapshot s;
        s.hasLocation = true;
        // Dividing kilometres by 111.195, the length of one degree of latitude on a 6371 km
        // sphere, places each station that far due north or south of the user on the same
        // meridian.
        s.userPosition = GeoPoint{55.0, 37.0};
        // 2.0 km, then two at 0.5 km: the first of those wins.
        s.stations = {station("far", 55.0 + 2.0 / 111.195, 37.0), station("near1", 55.0 + 0.5 / 111.195, 37.0),
                      station("near2", 55.0 - 0.5 / 111.195, 37.0)};
        return s;
    }

    runtime::LocalMessenger messenger;
    std::unique_ptr<runtime::MethodChannel> urlChannel;
    QStringList launched;
    std::shared_ptr<FakeVoice> voice = std::make_shared<FakeVoice>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(DrivingTest, ShowsTheNearestStationAndPicksIt) {
    QWidget window;
    window.resize(420, 860);
    test::paintAsPage(window);
    QList<QString> picked;
    // No locate callback is given, so the sheet works only from the snapshot; the pick callback
    // records the chosen station's id.
    auto* sheet = new MapDrivingAssistantSheet(*container, snapshot(), {}, [&](const FuelStation& s) { picked.append(s.id); },
                                               &window);
    sheet->setGeometry(16, 200, 388, 600);
    window.show();
    EXPECT_EQ(sheet->stationLabel()->text(), "АЗС near1");
    // The 0.5 km distance is shown with one decimal.
    EXPECT_EQ(sheet->distanceLabel()->text(), tr("map.distance_km", {{"distance", "0.5"}}));
    // This container has no OBD override, so the engine box stays hidden.
    EXPECT_FALSE(sheet->obdBox()->isVisible());
    test::saveRender(window, "driving_assistant");

    QTest::mouseClick(sheet->nearestChip(), Qt::LeftButton);
    // The pick and the spoken line arrive on later turns of the loop, hence the pumping.
    ASSERT_TRUE(pumpUntil([&] { return !picked.isEmpty(); }));
    EXPECT_EQ(picked, QList<QString>{"near1"});
    ASSERT_TRUE(pumpUntil([&] { return voice->spoken.size() == 1; }));
    EXPECT_EQ(voice->spoken.first(), tr("map.driving_found", {{"name", "АЗС near1"}}));
    // The status line shows the same text that was spoken.
    EXPECT_EQ(sheet->statusLabel()->text(), voice->spoken.first());
}

TEST_F(DrivingTest, ObdBoxFollowsTheSeam) {
    // The status here is connected with a reading of 2100 rpm and no coolant value.
    auto obd = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
        drivingObdStatusProvider.overrideWithValue(DrivingObdStatus{true, true, 2100, std::nullopt})});
    MapDrivingAssistantSheet sheet(*obd, DrivingSnapshot{}, {}, {});
    sheet.show();
    EXPECT_TRUE(sheet.obdBox()->isVisible());
    // The missing coolant value is shown as a dash.
    EXPECT_TRUE(sheet.obdBox()->text().contains(tr("map.driving_obd_live", {{"rpm", "2100"}, {"coolant", "—"}})));
    // With an empty snapshot and the box shown, no station label is visible.
    EXPECT_FALSE(sheet.stationLabel()->isVisible());
}

// The engine values come after the sheet opened (the adapter answers later): the sheet makes room
// for them, and every chip stays whole and apart, in a tall window and in the smallest.
TEST_F(DrivingTest, EngineValuesArrivingLaterKeepEveryButtonWholeAndApart) {
    for (const QSize size : {QSize(420, 860), QSize(360, 640)}) {
        // A fresh stream per size with no value yet, so the sheet opens before any reading.
        platform::state::StreamController<ObdLiveData> live(true);
        ProviderContainer obd(std::vector<platform::state::Override>{
            obdConnectedProvider.overrideWithValue(true),
            obdLiveDataProvider.overrideWith([&live](platform::state::Ref&) { return live.stream(); })});
        QWidget window;
        window.resize(size);
        test::paintAsPage(window);
        window.show();
        // The scope owns the coroutine that shows the sheet; the sheet is found as a child of the
        // window right after launch.
        TaskScope scope;
        scope.launch(showMapDrivingAssistantSheet(&obd, &window, snapshot(), {}, {}));
        auto* sheet = window.findChild<MapDrivingAssistantSheet*>();
        ASSERT_NE(sheet, nullptr);
        testing::drain();
        ASSERT_FALSE(sheet->obdBox()->isVisible()) << "no reading yet";
        // The joined fault list is empty only when no button overlaps another or is cut off.
        EXPECT_EQ(buttonLayoutFaults(sheet->parentWidget()).join("; ").toStdString(), "") << size.width() << " before the reading";

        ObdLiveData reading;
        reading.rpm = 2100;
        reading.coolantC = 88;
        // The reading reaches the sheet on a later turn of the loop, which is why the visibility
        // is pumped for.
        live.add(reading);
        ASSERT_TRUE(pumpUntil([&] { return sheet->obdBox()->isVisible(); })) << size.width();
        testing::drain();
        EXPECT_EQ(buttonLayoutFaults(sheet->parentWidget()).join("; ").toStdString(), "") << size.width() << " with the reading";
        // The box must be at least as tall as its text needs at its width, or the wrapped values
        // would be clipped.
        EXPECT_GE(sheet->obdBox()->height(), sheet->obdBox()->heightForWidth(sheet->obdBox()->width())) << size.width();
        test::saveRender(window, QStringLiteral("driving_assistant_obd_%1").arg(size.width()));
    }
}

TEST_F(DrivingTest, VoiceCommandsDispatch) {
    struct Case {
        const char* heard;
        QString spoken;         // last spoken text
        QString launchedUrl;    // "" when nothing is opened
        QString leave;          // route the sheet leaves for
    };
    const QList<Case> cases = {
        {"Где ближайшая заправка", tr("map.driving_found", {{"name", "АЗС near1"}}), "", ""},
        {"Вызови полицию", tr("map.driving_calling_112"), "launch tel:112", ""},
        {"Нужен эвакуатор", "", "", "/road"},
        {"Привет", tr("map.driving_voice_help"), "", ""},
    };
    for (const Case& c : cases) {
        voice->spoken.clear();
        launched.clear();
        voice->heard = QString::fromUtf8(c.heard);
        // A fresh state per case, so no status or listening flag carries over from the case
        // before.
        MapDrivingAssistantState state(*container, snapshot(), {}, {});
        QString leave;
        QObject::connect(&state, &MapDrivingAssistantState::leaveRequested, [&](const QString& l) { leave = l; });
        waitFor(state.runHandleVoice());
        EXPECT_FALSE(state.listening);
        // The shared listening provider must be back to false after each command, not only the
        // state's own flag.
        EXPECT_FALSE(container->read(mapVoiceListeningProvider));
        EXPECT_EQ(voice->spoken.isEmpty() ? QString() : voice->spoken.last(), c.spoken) << c.heard;
        // A launch arrives on a later loop turn; when no URL is expected the condition holds at
        // once and the wait ends.
        pumpUntil([&] { return c.launchedUrl.isEmpty() || !launched.isEmpty(); });
        EXPECT_EQ(launched.isEmpty() ? QString() : launched.last(), c.launchedUrl) << c.heard;
        EXPECT_EQ(leave, c.leave) << c.heard;
    }

    // "Ну, поехали": a silent pick, then the route chooser.
    voice->spoken.clear();
    voice->heard = QStringLiteral("Ну, поехали");
    MapDrivingAssistantState go(*container, snapshot(), {}, {});
    QList<QString> chooser;
    // The chooser records the station and hands back a task that is already finished.
    go.setRouteChooser([&chooser](FuelStation s) -> Task<void> {
        chooser.append(s.id);
        return []() -> Task<void> { co_return; }();
    });
    waitFor(go.runHandleVoice());
    EXPECT_EQ(chooser, QList<QString>{"near1"});
    EXPECT_TRUE(voice->spoken.isEmpty());

    // Navigate with no station at all: spoken once, no chooser.
    voice->spoken.clear();
    // An empty snapshot with no locate callback leaves no station to navigate to.
    MapDrivingAssistantState none(*container, DrivingSnapshot{}, {}, {});
    none.setRouteChooser([&chooser](FuelStation s) -> Task<void> {
        chooser.append(s.id);
        return []() -> Task<void> { co_return; }();
    });
    waitFor(none.runHandleVoice());
    EXPECT_EQ(voice->spoken, QStringList{tr("map.driving_no_stations")});
    // The single entry is still near1 from the run above; this run added none.
    EXPECT_EQ(chooser.size(), 1);
}

TEST_F(DrivingTest, VoiceFailuresShowTheirLine) {
    MapDrivingAssistantState state(*container, snapshot(), {}, {});
    // The mic refusal is checked first, then unavailability, then an empty result, each on the
    // same state.
    voice->mic = false;
    waitFor(state.runHandleVoice());
    EXPECT_EQ(state.statusText, tr("map.driving_mic_denied"));
    voice->mic = true;
    voice->available = false;
    waitFor(state.runHandleVoice());
    EXPECT_EQ(state.statusText, tr("map.driving_voice_unavailable"));
    voice->available = true;
    // An empty recognised text gets the empty line, both shown and spoken.
    voice->heard = QString();
    waitFor(state.runHandleVoice());
    EXPECT_EQ(state.statusText, tr("map.driving_voice_empty"));
    EXPECT_EQ(voice->spoken.last(), tr("map.driving_voice_empty"));
    // After the three runs the permissions fake has counted three asks, including the run whose
    // mic was refused.
    EXPECT_EQ(permissions->drivingAsks, 3);

    // A failure in the flow is shown on the status line and the listening state is cleared.
    voice->failListen = true;
    // The throw from listenOnce surfaces as "error: message" on the status line rather than
    // escaping the run.
    waitFor(state.runHandleVoice());
    ASSERT_TRUE(state.statusText.has_value());
    EXPECT_TRUE(state.statusText->startsWith(tr("common.error") + ": ")) << state.statusText->toStdString();
    EXPECT_TRUE(state.statusText->contains("recogniser busy"));
    EXPECT_FALSE(state.listening);
    EXPECT_FALSE(container->read(mapVoiceListeningProvider));
}

TEST_F(DrivingTest, LocateFirstThenPickFromTheFreshFix) {
    DrivingSnapshot noFix;
    int locates = 0;
    // With no fix in the snapshot, the state has to call the locate callback, which hands back the
    // fresh snapshot.
    MapDrivingAssistantState state(
        *container, noFix,
        [&locates, fresh = snapshot()]() -> Task<DrivingSnapshot> {
            ++locates;
            return [](DrivingSnapshot s) -> Task<DrivingSnapshot> { co_return s; }(fresh);
        },
        {});
    EXPECT_FALSE(state.nearest().has_value());
    // One call to locate is enough; the pick is then made from the returned snapshot's stations.
    waitFor(state.runPickNearest(false));
    EXPECT_EQ(locates, 1);
    ASSERT_TRUE(state.pickedStation.has_value());
    EXPECT_EQ(state.pickedStation->id, "near1");
}

// ---- The sheet opened from the map -------------------------------------------------------

class DrivingFromTheMapTest : public CompanionsTest, public testing::MapFixture {};

// The sheet holds guards on the map screen while it is open; closing it must give each back
// exactly once, so the screen's own guard bookkeeping is whole when the tab deletes it. (Released
// once too often, it was freed while the screen still used it, and the heap broke on a later
// tab switch.)
TEST_F(DrivingFromTheMapTest, OpeningAndClosingTheSheetTwiceLeavesTheScreenWholeToDelete) {
    // The map fixture's container, not signed in, with its default fix near the Kremlin.
    auto container = makeContainer();
    QWidget window;
    window.resize(420, 860);
    auto* screen = new MapScreen(*container, &window);
    screen->setGeometry(window.rect());
    installMapCompanions(*screen, *container);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The fixture's fix is delivered on listening, so the screen gets a user position once the
    // location start-up finishes.
    ASSERT_TRUE(testing::waitUntil([&] { return screen->state().locationBootstrapped && screen->state().hasUserPosition; }));
    auto* drive = screen->findChild<QToolButton*>(QStringLiteral("mapDrivingButton"));
    ASSERT_NE(drive, nullptr);

    for (int round = 0; round < 2; ++round) {
        // The guard turns null when the sheet is deleted, which is how each round sees the close
        // finish.
        QPointer<QWidget> sheet;
        ASSERT_TRUE(drive->isVisible()) << round;
        QTest::mouseClick(drive, Qt::LeftButton);
        ASSERT_TRUE(testing::waitUntil([&] {
            sheet = window.findChild<QWidget*>(QStringLiteral("drivingAssistantBottomSheet"));
            return sheet && sheet->isVisible();
        })) << round;
        auto* close = sheet->findChild<QToolButton*>(QStringLiteral("closeSheetButton"));
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        // waitUntil also sends deferred deletes, so a sheet closed by a click outside any event
        // loop is actually freed here.
        ASSERT_TRUE(testing::waitUntil([&] { return sheet.isNull(); })) << "closed and deleted, round " << round;
    }

    // Guards taken before and after the sheets, as the rest of the program holds them.
    const QPointer<MapScreen> before(screen);
    delete screen;
    const QPointer<MapScreen> after(before);
    EXPECT_TRUE(before.isNull());
    EXPECT_TRUE(after.isNull());
    // Deleting the screen leaves no sheet behind in the window.
    EXPECT_TRUE(window.findChildren<QWidget*>(QStringLiteral("drivingAssistantBottomSheet")).isEmpty());
}

// ---- Voice service over the plug-in channels --------------------------------------------

// The speech-recognition and text-to-speech channels on one messenger, answered by the test,
// and a voice service over them.
struct VoiceChannels {
    runtime::LocalMessenger messenger;
    runtime::MethodChannel speech{&messenger, QString::fromLatin1(SpeechRecognizer::kChannelName)};
    runtime::MethodChannel tts{&messenger, QString::fromLatin1(TextToSpeech::kChannelName)};

    // Each service gets its own recogniser and speech wrappers over the shared messenger, so the
    // channel handlers set by a test answer them.
    std::unique_ptr<MapVoiceAssistantService> newService() {
        return std::make_unique<MapVoiceAssistantService>(std::make_shared<SpeechRecognizer>(&messenger),
                                                          std::make_shared<TextToSpeech>(&messenger));
    }
};

TEST_F(CompanionsTest, VoiceServiceFallsBackWhenRecognitionIsUnavailable) {
    VoiceChannels voice;
    QStringList speechCalls;
    QStringList ttsCalls;
    voice.speech.setMethodCallHandler([&](const runtime::MethodCall& call, runtime::MethodResult result) {
        speechCalls.append(call.method);
        // Recognition reports itself unavailable; every other speech call answers with an empty
        // value.
        if (call.method == "initialize") result.success(false);
        else result.success(QVariant());
    });
    voice.tts.setMethodCallHandler([&](const runtime::MethodCall& call, runtime::MethodResult result) {
        // Language changes are recorded with their language, so the one set can be checked.
        ttsCalls.append(call.method + (call.method == "setLanguage" ? " " + call.arguments.toMap().value("language").toString() : QString()));
        result.success(true);
    });
    const auto service = voice.newService();
    // A blank text makes no speech-recognition call at all.
    waitFor(service->speak(QStringLiteral("   ")));
    EXPECT_TRUE(speechCalls.isEmpty()) << "a blank text initialises nothing";
    EXPECT_FALSE(waitFor(service->initialize()));
    // With recognition unavailable, listening gives no text instead of throwing.
    EXPECT_EQ(waitFor(service->listenOnce()), std::nullopt);
    // Both initialize and listenOnce ask the channel again, so the failed result is not kept.
    EXPECT_EQ(speechCalls.count("initialize"), 2) << "every call tries again";
    // Speech output uses the hyphenated locale, while listening uses the underscored one checked
    // below.
    EXPECT_TRUE(ttsCalls.contains("setLanguage ru-RU")) << ttsCalls.join(",").toStdString();
    waitFor(service->speak(QStringLiteral("Привет")));
    EXPECT_TRUE(ttsCalls.contains("speak"));
}

TEST_F(CompanionsTest, VoiceServiceListensOnceAndPassesFailuresOnAfterStopping) {
    VoiceChannels voice;
    QStringList calls;
    QVariantMap listenArguments;
    bool failListen = false;
    voice.speech.setMethodCallHandler([&](const runtime::MethodCall& call, runtime::MethodResult result) {
        calls.append(call.method);
        if (call.method == "initialize") result.success(true);
        else if (call.method == "listen") {
            listenArguments = call.arguments.toMap();
            if (failListen) result.error("busy", "recogniser busy", {});
            else result.success(QStringLiteral("  Где ближайшая АЗС?  "));
        } else result.success(QVariant());
    });
    voice.tts.setMethodCallHandler([](const runtime::MethodCall&, runtime::MethodResult result) { result.success(true); });
    const auto service = voice.newService();
    // The recognised text comes back trimmed of the surrounding spaces.
    EXPECT_EQ(waitFor(service->listenOnce()), "Где ближайшая АЗС?");
    EXPECT_EQ(listenArguments.value("localeId").toString(), "ru_RU");
    // Each listen is followed by a stop.
    EXPECT_EQ(calls.last(), "stop");
    failListen = true;
    calls.clear();
    EXPECT_ANY_THROW(waitFor(service->listenOnce()));
    // The second listen calls no initialize, so a successful start is kept, and stop still runs
    // before the failure is passed on.
    EXPECT_EQ(calls, (QStringList{"listen", "stop"})) << calls.join(",").toStdString();
}

// The assistant's engine values follow the OBD feature: nothing while no adapter is connected,
// the latest reading once one is.
TEST(DrivingObdStatusTest, FollowsTheAdapterConnectionAndItsLatestReading) {
    ObdLiveData reading;
    reading.rpm = 2100;
    reading.coolantC = 88;
    struct Case {
        const char* name;
        bool connected;
        bool hasReading;
        DrivingObdStatus expected;
    };
    const Case cases[] = {
        {"not connected, an old reading", false, true, DrivingObdStatus{}},
        {"connected, no reading yet", true, false, DrivingObdStatus{true, false, std::nullopt, std::nullopt}},
        {"connected with a reading", true, true, DrivingObdStatus{true, true, 2100, 88}},
    };
    for (const Case& c : cases) {
        std::vector<platform::state::Override> overrides{obdConnectedProvider.overrideWithValue(c.connected)};
        // Either a fixed reading or a stream that never yields, so the no-reading case stays
        // empty.
        overrides.push_back(c.hasReading ? obdLiveDataProvider.overrideWithValue(reading)
                                         : obdLiveDataProvider.overrideWith([](platform::state::Ref&) {
                                               return platform::state::StreamController<ObdLiveData>(true).stream();
                                           }));
        ProviderContainer container(std::move(overrides));
        // The live subscription keeps the provider and its streams alive while the loop is pumped.
        const auto subscription = container.listen(drivingObdStatusProvider, [](const DrivingObdStatus&) {});
        // The streams answer on later turns of the loop.
        (void)QTest::qWaitFor([&] { return container.read(drivingObdStatusProvider) == c.expected; }, 2000);
        EXPECT_EQ(container.read(drivingObdStatusProvider), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace korvanta
