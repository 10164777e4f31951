// The adapter service against a scripted adapter on fake channel handlers, on a clock the test
// moves: both characteristic layouts, the scan filter and order, the initialisation order,
// chunked and slow replies, link loss, no Bluetooth.
#include "features/obd/data/obd_ble_service.h"
#include "platform/core/exception.h"
#include "runtime/binary_messenger.h"
#include "tests/app/features/obd/obd_test_support.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace korvanta::testing;

class ObdBleServiceTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the messenger and the shared fake clock exist
    // before the scripted adapter binds to them; the service joins the same messenger and clock in
    // the body, which puts the adapter and the service on one channel and one timeline.
    ObdBleServiceTest() : clock(std::make_shared<FakeObdClock>()), adapter(&messenger, clock.get()) {
        service = std::make_unique<ObdBleService>(&messenger, clock);
    }
    // Resetting the scope first ends every task still awaiting the service before the service
    // itself goes, and both go before the adapter, clock and messenger they use; keep this order
    // when adding members.
    ~ObdBleServiceTest() override {
        scope.reset();
        service.reset();
    }

    // ASSERT_TRUE here only returns from this helper, so a connect that never finishes shows as a
    // failure without stopping the test body; a finished connect that failed is rethrown so tests
    // can expect the exception.
    void connect() {
        Outcome<bool> outcome;
        scope->launch(captureVoid(service->connect(scriptedDevice()), &outcome));
        ASSERT_TRUE(turnUntil([&] { return outcome.done; }));
        if (outcome.error) std::rethrow_exception(outcome.error);
    }

    // EXPECT rather than ASSERT because gtest's ASSERT needs a void function; an unfinished or
    // failed reading yields a default ObdLiveData unless an error was captured, which is rethrown,
    // as the StateError test relies on.
    ObdLiveData read() {
        Outcome<ObdLiveData> outcome;
        scope->launch(capture(service->readLiveData(), &outcome));
        EXPECT_TRUE(turnUntil([&] { return outcome.done; }));
        if (outcome.error) std::rethrow_exception(outcome.error);
        return outcome.value.value_or(ObdLiveData{});
    }

    // Moves the clock in small steps, letting the loop run between them.
    void advance(qint64 ms, qint64 step = 100) {
        for (qint64 t = 0; t < ms; t += step) {
            // The last step is cut to what remains, e.g. advance(250) moves 100, 100, then 50, and
            // each step drains the loop so timers due inside the span fire at their own time.
            clock->advance(std::min(step, ms - t));
            drain();
        }
    }

    // The in-process messenger carries the service's channel calls to the scripted adapter's fake
    // handlers and the adapter's notifications back.
    runtime::LocalMessenger messenger;
    std::shared_ptr<FakeObdClock> clock;
    ScriptedAdapter adapter;
    std::unique_ptr<ObdBleService> service;
    // Every test launches its coroutines here, so the destructor can end them all at once.
    std::unique_ptr<TaskScope> scope = std::make_unique<TaskScope>();
};



TEST_F(ObdBleServiceTest, ConnectsOnTheFff0LayoutInitialisesAndReads) {
    QList<ObdLiveData> published;
    const auto subscription = service->liveStream().listen([&](const ObdLiveData& d) { published.append(d); });
    connect();
    EXPECT_TRUE(service->isConnected());
    EXPECT_TRUE(service->isPolling());
    EXPECT_EQ(service->connectedName(), QStringLiteral("OBDII"));
    EXPECT_EQ(adapter.notifyEnabledOn, QStringList{fullUuid("fff1")});
    // The five initialisation commands come first, then the four requests of the first reading
    // made right after connecting.
    EXPECT_EQ(adapter.commands(), (QStringList{"ATZ", "ATE0", "ATL0", "ATSP0", "ATDPN", "010C", "0105", "015E", "03"}));
    EXPECT_EQ(service->protocol(), ObdProtocol{6});
    for (const RecordedWrite& w : adapter.writes) {
        EXPECT_EQ(w.characteristic, fullUuid("fff2"));
        EXPECT_TRUE(w.withoutResponse);
    }
    // Published readings reach listeners through the loop, so it is drained before counting them.
    drain();
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0].rpm, 1726);  // 0x1AF8 / 4
    EXPECT_EQ(published[0].coolantC, 83);
    EXPECT_EQ(published[0].fuelRateLph, 25.0);
    EXPECT_EQ(published[0].dtcs, (QStringList{QStringLiteral("P0301"), QStringLiteral("P0171")}));
}

TEST_F(ObdBleServiceTest, SingleCharacteristicLayoutWritesAndListensOnIt) {
    // The ffe0 layout offers a single characteristic, which must serve for both writing and
    // notifications.
    adapter.services = ffe0Layout();
    connect();
    EXPECT_EQ(adapter.notifyEnabledOn, QStringList{fullUuid("ffe1")});
    ASSERT_FALSE(adapter.writes.isEmpty());
    for (const RecordedWrite& w : adapter.writes) {
        EXPECT_EQ(w.characteristic, fullUuid("ffe1"));
        EXPECT_TRUE(w.withoutResponse);
    }
    EXPECT_EQ(read().coolantC, 83);
}

TEST_F(ObdBleServiceTest, WriteWithResponseWhereTheCharacteristicOnlyAllowsThat) {
    // The flags mark fff1 as notifying only and fff2 as writable only with a response, so every
    // write must ask for one.
    adapter.services = {QVariantMap{{QStringLiteral("uuid"), fullUuid("fff0")},
                                    {QStringLiteral("characteristics"),
                                     QVariantList{characteristicMap(fullUuid("fff1"), false, false, true),
                                                  characteristicMap(fullUuid("fff2"), true, false, false)}}}};
    connect();
    for (const RecordedWrite& w : adapter.writes) EXPECT_FALSE(w.withoutResponse);
}

TEST_F(ObdBleServiceTest, WithoutAnAdapterServiceTheFirstSuitableCharacteristicsServe) {
    // A vendor profile with no fff0/ffe0 service: the first writable and the first notifying
    // characteristic over all services, in discovery order.
    const QString vendor = QStringLiteral("e7810a71-73ae-499d-8c15-faa9aef0c3f2");
    const QString vendorChar = QStringLiteral("bef8d6c9-9c21-4c9e-b632-bd58c1009f9f");
    // The battery-service characteristic is the first that notifies and the 1803 one the first
    // that is writable, so both win over the later vendor characteristic that offers everything.
    adapter.services = {
        QVariantMap{{QStringLiteral("uuid"), fullUuid("180f")},
                    {QStringLiteral("characteristics"), QVariantList{characteristicMap(fullUuid("2a19"), false, false, true)}}},
        QVariantMap{{QStringLiteral("uuid"), fullUuid("1803")},
                    {QStringLiteral("characteristics"), QVariantList{characteristicMap(fullUuid("2a06"), true, false, false)}}},
        QVariantMap{{QStringLiteral("uuid"), vendor},
                    {QStringLiteral("characteristics"), QVariantList{characteristicMap(vendorChar, true, true, true)}}}};
    connect();
    EXPECT_EQ(adapter.notifyEnabledOn, QStringList{fullUuid("2a19")});
    ASSERT_FALSE(adapter.writes.isEmpty());
    EXPECT_EQ(adapter.writes[0].characteristic, fullUuid("2a06"));
    EXPECT_FALSE(adapter.writes[0].withoutResponse);
}

TEST_F(ObdBleServiceTest, ChunkedAndSlowRepliesAreReadWhole) {
    struct Case {
        const char* name;
        int chunk;
        qint64 delay;
    };
    for (const Case c : {Case{"20-byte chunks", 20, 0}, Case{"3-byte chunks", 3, 0}, Case{"slow", 0, 900},
                         Case{"slow and chunked", 4, 1500}}) {
        SCOPED_TRACE(c.name);
        // Chunking and delay are cleared so each case's connect and initialisation run instantly;
        // only the reading under test sees the case's settings.
        adapter.chunkSize = 0;
        adapter.replyDelayMs = 0;
        connect();
        adapter.chunkSize = c.chunk;
        adapter.replyDelayMs = c.delay;
        // A SEARCHING... line precedes the answer; 0x0FA0 is 4000, and 4000 / 4 gives the 1000 rpm
        // checked below.
        adapter.replies["010C"] = "SEARCHING...\r41 0C 0F A0\r\r>";
        Outcome<ObdLiveData> outcome;
        scope->launch(capture(service->readLiveData(), &outcome));
        // At most 200 steps of 50 ms, ten seconds of fake time, before the reading counts as
        // stuck.
        for (int i = 0; i < 200 && !outcome.done; ++i) advance(50, 50);
        ASSERT_TRUE(outcome.done);
        ASSERT_FALSE(outcome.error);
        EXPECT_EQ(outcome.value->rpm, 1000);
        EXPECT_EQ(outcome.value->coolantC, 83);
        EXPECT_EQ(outcome.value->fuelRateLph, 25.0);
        EXPECT_EQ(outcome.value->dtcs.size(), 2);
    }
}

TEST_F(ObdBleServiceTest, SilentAdapterEndsEachExchangeAtTheTimeLimit) {
    connect();
    adapter.silent = true;
    Outcome<ObdLiveData> outcome;
    scope->launch(capture(service->readLiveData(), &outcome));
    // With no reply the reading waits on the clock, so draining alone must not finish it.
    drain();
    EXPECT_FALSE(outcome.done);
    // A reading is four exchanges, so up to four time limits pass; each exchange then ends empty
    // and the result is all defaults, not an error.
    for (int i = 0; i < 4 && !outcome.done; ++i) advance(ObdBleService::kReplyTimeLimit.count(), 500);
    ASSERT_TRUE(turnUntil([&] { return outcome.done; }));
    EXPECT_EQ(*outcome.value, ObdLiveData{});
}

TEST_F(ObdBleServiceTest, OverlappingReadingsNeverMixReplies) {
    connect();
    // With 700 ms per reply the second reading starts while the first is mid-exchange; correct
    // values in both show that their exchanges are kept apart.
    adapter.replyDelayMs = 700;
    Outcome<ObdLiveData> first;
    Outcome<ObdLiveData> second;
    scope->launch(capture(service->readLiveData(), &first));
    scope->launch(capture(service->readLiveData(), &second));
    for (int i = 0; i < 400 && !(first.done && second.done); ++i) advance(50, 50);
    ASSERT_TRUE(first.done && second.done);
    EXPECT_EQ(first.value->rpm, 1726);
    EXPECT_EQ(second.value->rpm, 1726);
    EXPECT_EQ(first.value->coolantC, 83);
    EXPECT_EQ(second.value->coolantC, 83);
}

TEST_F(ObdBleServiceTest, PollsEveryFourSecondsAndStopsQuietlyOnLinkLoss) {
    QList<ObdLiveData> published;
    const auto subscription = service->liveStream().listen([&](const ObdLiveData& d) { published.append(d); });
    bool lost = false;
    QObject::connect(service.get(), &ObdBleService::connectionChanged, [&](bool up) { lost = lost || !up; });
    connect();
    drain();
    ASSERT_EQ(published.size(), 1);
    // The first reading was published at connect; none may follow before the tick at 4 s, and the
    // next arrives once 4.1 s have passed.
    advance(3900);
    EXPECT_EQ(published.size(), 1);
    advance(200);
    turnUntil([&] { return published.size() == 2; });
    EXPECT_EQ(published.size(), 2);

    // After the link drops, no reading is published and polling stops even when the next tick is
    // passed.
    adapter.dropLink();
    ASSERT_TRUE(turnUntil([&] { return lost; }));
    EXPECT_FALSE(service->isConnected());
    advance(4100);
    ASSERT_TRUE(turnUntil([&] { return !service->isPolling(); }));
    EXPECT_EQ(published.size(), 2);
    EXPECT_EQ(service->connectedName(), QStringLiteral("OBDII"));  // kept until disconnect
}

TEST_F(ObdBleServiceTest, PollingTicksDoNotDriftAndATickDuringAReadingIsSkipped) {
    connect();
    // The times at which each reading sent its first request, 010C.
    const auto readingStarts = [&] {
        QList<qint64> at;
        for (const RecordedWrite& w : adapter.writes) {
            if (w.command == QLatin1String("010C")) at.append(w.at);
        }
        return at;
    };
    // A reading of four exchanges at 300 ms each: the ticks stay 4 s apart.
    adapter.writes.clear();
    adapter.replyDelayMs = 300;
    // Each reading takes 4 × 300 ms = 1.2 s; ticks counted from a reading's end would fall at 5.2
    // s and later, so starts at exactly 4, 8 and 12 s show a fixed grid.
    advance(12100, 50);
    EXPECT_EQ(readingStarts(), (QList<qint64>{4000, 8000, 12000}));

    // Readings of 6 s: the tick at 16 s finds the reading begun at 12 s still running and is
    // skipped (it would have started at 16.8 s, when that reading ends); the next is at 20 s.
    adapter.writes.clear();
    adapter.replyDelayMs = 1500;
    // The 12 s reading's first reply still lands at 12.3 s with the old delay, its other three
    // take 4.5 s and end at 16.8 s; the reading begun at 20 s runs past 20.2 s, hence isReading.
    advance(8100, 50);
    EXPECT_EQ(readingStarts(), (QList<qint64>{20000}));
    EXPECT_TRUE(service->isReading());
}

TEST_F(ObdBleServiceTest, ARunawayReplyIsCutAtTheCapAndTheNextExchangeIsClean) {
    connect();
    // Notifications without a prompt, far beyond any ELM327 reply, in 20-byte pieces.
    QByteArray runaway;
    while (runaway.size() < 3 * ObdBleService::kMaxReplyBytes) runaway += "41 0C 1A F8 ";
    adapter.replies["010C"] = runaway;
    adapter.chunkSize = 20;
    const qint64 before = clock->time;
    Outcome<ObdLiveData> outcome;
    scope->launch(capture(service->readLiveData(), &outcome));
    ASSERT_TRUE(turnUntil([&] { return outcome.done; }));
    EXPECT_EQ(clock->time, before) << "the cap ends the exchange, not the time limit";
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.value->coolantC, 83);  // the next exchange reads its own reply
    EXPECT_EQ(outcome.value->dtcs.size(), 2);
}

TEST_F(ObdBleServiceTest, TheProtocolIsAskedAfterTheFirstRequestWhenTheSearchHadNotRun) {
    // An adapter on automatic search answers ATDPN with 0 until a request made it search; the
    // car is on ISO 9141-2, whose trouble-code answer has no count byte.
    adapter.queued["ATDPN"] = {"0\r\r>", "A3\r\r>"};
    // Without a count byte the pairs 0133 and 0301 become P0133 and P0301, and the trailing 0000
    // is no code.
    adapter.replies["03"] = "43 01 33 03 01 00 00\r\r>";
    connect();
    // The second ATDPN follows straight after 010C, the first request, and before the rest of that
    // reading.
    EXPECT_EQ(adapter.commands(),
              (QStringList{"ATZ", "ATE0", "ATL0", "ATSP0", "ATDPN", "010C", "ATDPN", "0105", "015E", "03"}));
    EXPECT_EQ(service->protocol(), ObdProtocol{3});
    EXPECT_EQ(read().dtcs, (QStringList{QStringLiteral("P0133"), QStringLiteral("P0301")}));
    EXPECT_EQ(adapter.commands().count(QStringLiteral("ATDPN")), 2);  // not asked again
}

TEST_F(ObdBleServiceTest, ScanFiltersByNameAndOrdersByStrength) {
    Outcome<QList<ObdBleDevice>> outcome;
    scope->launch(capture(service->scan(), &outcome));
    // The scan is only ready for adverts once the adapter listens, the service reports scanning
    // and its scan window sleep is recorded.
    ASSERT_TRUE(turnUntil([&] { return adapter.listening() && service->isScanning() && !clock->sleeps.isEmpty(); }));
    // Names are trimmed, non-adapter, null and blank names are dropped, and device 1's later,
    // stronger advert replaces its first one.
    adapter.advertise(QStringLiteral("1"), QStringLiteral("  vLink OBD  "), -80);
    adapter.advertise(QStringLiteral("2"), QStringLiteral("Kitchen Light"), -30);
    adapter.advertise(QStringLiteral("3"), QVariant(), -20);
    adapter.advertise(QStringLiteral("4"), QStringLiteral("   "), -20);
    adapter.advertise(QStringLiteral("5"), QStringLiteral("elm327 mini"), -60);
    adapter.advertise(QStringLiteral("1"), QStringLiteral("vLink OBD"), -45);
    drain();
    EXPECT_FALSE(outcome.done);
    // Nothing ends the scan but its 8000 ms window, recorded as the first sleep.
    advance(8000, 1000);
    ASSERT_TRUE(turnUntil([&] { return outcome.done; }));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(*outcome.value, (QList<ObdBleDevice>{{QStringLiteral("1"), QStringLiteral("vLink OBD"), -45},
                                                   {QStringLiteral("5"), QStringLiteral("elm327 mini"), -60}}));
    EXPECT_FALSE(service->isScanning());
    EXPECT_EQ(clock->sleeps.first(), 8000);
}

TEST_F(ObdBleServiceTest, NoBluetoothMeansAnEmptyScanAndARefusedConnect) {
    adapter.supported = false;
    Outcome<QList<ObdBleDevice>> scan;
    scope->launch(capture(service->scan(), &scan));
    ASSERT_TRUE(turnUntil([&] { return scan.done; }));
    EXPECT_TRUE(scan.value->isEmpty());
    EXPECT_EQ(service->bluetoothSupported(), false);
    EXPECT_FALSE(service->isScanning());

    Outcome<bool> connect;
    scope->launch(captureVoid(service->connect(scriptedDevice()), &connect));
    ASSERT_TRUE(turnUntil([&] { return connect.done; }));
    ASSERT_TRUE(connect.error);
    // The refusal comes before any channel write, as the empty write list confirms.
    EXPECT_EQ(errorText(connect.error), QStringLiteral("Bad state: bluetooth_permission_denied"));
    EXPECT_TRUE(adapter.writes.isEmpty());
}

TEST_F(ObdBleServiceTest, ReadingWithoutAdapterFailsAndDisconnectWithoutOneCompletes) {
    // With no adapter connected a reading throws StateError, while disconnect completes without an
    // error.
    EXPECT_THROW(read(), StateError);
    Outcome<bool> done;
    scope->launch(captureVoid(service->disconnect(), &done));
    ASSERT_TRUE(turnUntil([&] { return done.done; }));
    EXPECT_FALSE(done.error);
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(service->connectedName(), std::nullopt);
}

TEST_F(ObdBleServiceTest, FailedConnectLeavesNothingHeldAndASecondConnectIsRefused) {
    adapter.failConnect = QStringLiteral("timeout");
    Outcome<bool> first;
    Outcome<bool> second;
    scope->launch(captureVoid(service->connect(scriptedDevice()), &first));
    // Both connects are launched before either runs, so the second finds the first still in
    // progress; after the first fails nothing stays connected, connecting or polling.
    scope->launch(captureVoid(service->connect(scriptedDevice()), &second));
    ASSERT_TRUE(turnUntil([&] { return first.done && second.done; }));
    EXPECT_TRUE(first.error);
    ASSERT_TRUE(second.error);
    EXPECT_EQ(errorText(second.error), QStringLiteral("Bad state: connect_in_progress"));
    EXPECT_FALSE(service->isConnected());
    EXPECT_FALSE(service->isPolling());
    EXPECT_FALSE(service->isConnecting());
}

TEST_F(ObdBleServiceTest, ConnectionProviderFollowsTheLink) {
    ProviderContainer container{std::vector<platform::state::Override>{
        obdBleServiceProvider.overrideWithValue(std::shared_ptr<ObdBleService>(service.get(), [](ObdBleService*) {}))}};
    // Keeping a listener holds the provider alive so its value follows connection changes.
    const auto subscription = container.listen(obdConnectedProvider, [](const AsyncValue<bool>&) {});
    const auto connected = [&] {
        const auto value = container.read(obdConnectedProvider);
        return value.valueOrNull() != nullptr && *value.valueOrNull();
    };
    ASSERT_TRUE(turnUntil([&] { return container.read(obdConnectedProvider).valueOrNull() != nullptr; }));
    EXPECT_FALSE(connected());
    connect();
    ASSERT_TRUE(turnUntil(connected));
    adapter.dropLink();
    ASSERT_TRUE(turnUntil([&] { return !connected(); }));
}

TEST_F(ObdBleServiceTest, FailedOrAbandonedConnectClosesTheLinkItOpened) {
    // Discovery returns a non-map entry, which must fail the connect and close the link already
    // opened.
    adapter.services = QVariantList{QStringLiteral("not a service")};  // discovery answers nonsense
    Outcome<bool> failed;
    scope->launch(captureVoid(service->connect(scriptedDevice()), &failed));
    ASSERT_TRUE(turnUntil([&] { return failed.done; }));
    EXPECT_TRUE(failed.error);
    ASSERT_TRUE(turnUntil([&] { return !adapter.connected; }));
    EXPECT_FALSE(service->isConnected());

    // The caller gives up while the services are being discovered.
    adapter.services = fff0Layout();
    // A scope of its own lets only this connect be abandoned.
    auto giveUp = std::make_unique<TaskScope>();
    Outcome<bool> abandoned;
    // Clearing the recorded calls ensures the discoverServices found below belongs to this
    // attempt.
    adapter.methods.calls.clear();
    giveUp->launch(captureVoid(service->connect(scriptedDevice()), &abandoned));
    ASSERT_TRUE(turnUntil([&] {
        for (const auto& c : adapter.methods.calls) {
            if (c.method == QLatin1String("discoverServices")) return true;
        }
        return false;
    }));
    // Dropping the scope abandons the connect mid-discovery; the service must still close the link
    // and clear its connecting state.
    giveUp.reset();
    ASSERT_TRUE(turnUntil([&] { return !adapter.connected; }));
    EXPECT_FALSE(service->isConnecting());
}

TEST_F(ObdBleServiceTest, DisconnectStopsPollingAndForgets) {
    bool down = false;
    // Only the last change is kept, so down means the final notice said the link is down.
    QObject::connect(service.get(), &ObdBleService::connectionChanged, [&](bool up) { down = !up; });
    connect();
    Outcome<bool> done;
    scope->launch(captureVoid(service->disconnect(), &done));
    ASSERT_TRUE(turnUntil([&] { return done.done; }));
    EXPECT_TRUE(down);
    EXPECT_FALSE(service->isConnected());
    EXPECT_FALSE(service->isPolling());
    EXPECT_EQ(service->connectedName(), std::nullopt);
    EXPECT_FALSE(adapter.connected);
}

}  // namespace
}  // namespace korvanta
