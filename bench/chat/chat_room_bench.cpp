// A chat room with 100 loaded messages receiving 1,000 live messages, one per turn of the event
// loop: each turn delivers one message, lets the page update and repaints the window. Reports
// the slowest and the mean turn (the budget is one frame, 16 ms; the slowest turn's own processor
// time is reported beside its wall time, which other programs on the machine stretch), and the
// number of widgets under
// the message list before and after (rows are painted, never kept as widgets).
#include "core/service_providers.h"
#include "features/chat/presentation/screens/chat_room_screen.h"
#include "features/chat/presentation/widgets/chat_message_list.h"
#include "tests/app/features/chat/chat_test_support.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

using namespace korvanta;
using testing::FakeChatRepository;
using testing::makeMessage;

constexpr int kLoaded = 100;
constexpr int kLive = 1000;
const QString kRoom = QStringLiteral("6f1c2a9e-0b4d-4c1e-9a63-2f5d8e7b1c40");

// This thread's processor time: a turn's own cost, whatever else the machine runs meanwhile.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

QString text(int i) {
    static const QStringList samples{
        QStringLiteral("На М-4 у Воронежа дизель есть, очередь минут десять"),
        QStringLiteral("Спасибо!"),
        QStringLiteral("Кто видел бензовоз на МКАД? Говорят, привезли АИ-95 и АИ-92, но очередь уже до поворота"),
        QStringLiteral("Подтверждаю"),
    };
    return samples[i % samples.size()] + QStringLiteral(" #") + QString::number(i);
}

void BM_LiveMessages(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto repository = std::make_shared<FakeChatRepository>();
        const DateTime start = DateTime::utc(2025, 1, 1, 8);
        for (int i = kLoaded - 1; i >= 0; --i) {
            repository->messages.append(makeMessage(QStringLiteral("old%1").arg(i), i % 3 ? "other" : "me", text(i),
                                                    start.addSeconds(i * 30), QStringLiteral("Водитель %1").arg(i % 7)));
        }
        ProviderContainer container(std::vector<platform::state::Override>{
            chatRepositoryProvider.overrideWithValue(std::static_pointer_cast<ChatRepository>(repository))});
        ChatRoomScreen screen(container, kRoom, QStringLiteral("Общий чат"));
        screen.resize(420, 860);
        screen.show();
        QApplication::processEvents();
        screen.repaint();
        const qsizetype widgetsBefore = screen.messageList()->findChildren<QWidget*>().size();
        state.ResumeTiming();

        double slowest = 0;
        double slowestCpu = 0;
        double total = 0;
        int over = 0;
        int firstOver = -1;
        QElapsedTimer turn;
        for (int i = 0; i < kLive; ++i) {
            turn.start();
            const double cpuStart = threadCpuMs();
            repository->live(makeMessage(QStringLiteral("live%1").arg(i), i % 2 ? "other" : "me", text(i),
                                         start.addSeconds(kLoaded * 30 + i), QStringLiteral("Водитель %1").arg(i % 5)));
            QApplication::processEvents();
            screen.repaint();
            const double ms = turn.nsecsElapsed() / 1e6;
            slowestCpu = std::max(slowestCpu, threadCpuMs() - cpuStart);
            slowest = std::max(slowest, ms);
            total += ms;
            over += ms > 16.0 ? 1 : 0;
            if (ms > 16.0 && firstOver < 0) firstOver = i;
        }

        state.PauseTiming();
        state.counters["slowest_turn_ms"] = slowest;
        state.counters["slowest_turn_cpu_ms"] = slowestCpu;
        state.counters["mean_turn_ms"] = total / kLive;
        state.counters["turns_over_16ms"] = over;
        state.counters["first_slow_turn"] = firstOver;
        state.counters["rows"] = screen.messageList()->model()->rowCount();
        state.counters["list_widgets_before"] = double(widgetsBefore);
        state.counters["list_widgets_after"] = double(screen.messageList()->findChildren<QWidget*>().size());
        state.ResumeTiming();
    }
}

BENCHMARK(BM_LiveMessages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
