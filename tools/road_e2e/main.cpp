// The roadside pages end to end in one process: the host's plug-ins on a messenger of their own,
// the application's real start-up (configuration from KORVANTA_BACKEND_ENV instead of the
// compiled-in file), a driver signed in through the backend's mailed code, then the walk: the
// road page, radius and kinds, a place's sheet, a trusted contact from a vCard file chosen in
// the file dialog, the location message, the parts page and its search. Each step is saved as
// a picture; the run fails when a step does not reach the state it expects.
// Usage: korvanta_road_e2e [<folder>]   (default: ./road_e2e)
#include "tools/e2e_host/in_process_app.h"

#include "features/auth/data/auth_repository.h"
#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/widgets/road_overlay.h"
#include "features/road/presentation/widgets/road_poi_card.h"
#include "features/road/presentation/widgets/parts_store_card.h"
#include "platform/async/sleep.h"
#include "platform/async/task_scope.h"
#include "platform/config/env_config.h"
#include "platform/router/router.h"
#include "shared/services/app_settings_store.h"
#include "shared/services/supabase_service.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using platform::async::sleepFor;


struct Walk {
    QMainWindow* window;
    ProviderContainer* container;
    QString folder;
    QString outbox;
    int step = 0;
    int failures = 0;

    void shot(const QString& name) {
        const QString file = QStringLiteral("%1/%2_%3.png").arg(folder).arg(++step, 2, 10, QLatin1Char('0')).arg(name);
        // The X server's own picture of the window, as the user sees it.
        QPixmap picture = window->screen()->grabWindow(window->winId());
        if (picture.isNull()) picture = window->grab();
        picture.save(file);
        std::printf("road-e2e: %s\n", qPrintable(file));
    }
    void check(bool ok, const char* what) {
        std::printf("road-e2e: %s %s\n", ok ? "ok  " : "FAIL", what);
        failures += ok ? 0 : 1;
    }
    template <class W>
    W* find(const QString& name = {}) {
        return window->findChild<W*>(name);
    }
};

// Types `path` into the next open-file dialog and presses Enter, as a user would; tries again
// on later turns until the dialog has gone.
void answerFileDialog(const QString& path) {
    auto* timer = new QTimer(qApp);
    auto typed = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path, typed] {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                std::printf("road-e2e: choosing %s in the file dialog\n", qPrintable(path));
                name->setFocus();
                name->setText(path);
                QTest::keyClick(name, Qt::Key_Return);
                *typed = true;
            }
            return;
        }
        if (*typed) timer->deleteLater();  // the dialog has gone
    });
    timer->start(300);
}

Task<void> walk(Walk* w, QString vcardPath) {
    KorvantaApp* app = co_await e2e::startedApp(w->window, 200);
    w->check(app != nullptr, "the application started");
    if (app == nullptr) co_return;

    // A driver of its own, signed in with the mailed code, the terms accepted.
    const QString email = QStringLiteral("road-e2e-%1@example.com").arg(QRandomGenerator::global()->generate(), 0, 16);
    const bool signedIn = co_await e2e::signInThroughOutbox(w->container, w->outbox, email);
    w->check(signedIn, "signed in");

    app->router()->go(QStringLiteral("/road"));
    co_await sleepFor(6000ms);  // the simulated drive gives the first fix, the lists load
    w->check(w->container->read(roadQueryProvider).source == RoadLocationSource::gps, "the search follows the simulated fix");
    w->shot(QStringLiteral("road"));

    if (auto* slider = w->find<QSlider>(QStringLiteral("roadRadiusSlider"))) {
        slider->setFocus();
        for (int i = 0; i < 3; ++i) QTest::keyClick(slider, Qt::Key_Right);
    }
    co_await sleepFor(1500ms);
    w->check(w->container->read(roadQueryProvider).radiusKm == 30.0, "the radius moved to 30 km");
    for (QPushButton* chip : w->window->findChildren<QPushButton*>(QStringLiteral("roadFilterChip"))) {
        if (chip->property("kind").toString() == QLatin1String("cafe")) QTest::mouseClick(chip, Qt::LeftButton);
    }
    co_await sleepFor(2500ms);
    w->check(!w->container->read(roadQueryProvider).types.contains(QStringLiteral("cafe")), "cafes are left out");
    w->shot(QStringLiteral("radius_and_kinds"));

    RoadPoiCard* card = w->find<RoadPoiCard>();
    w->check(card != nullptr, "places are listed");
    if (card != nullptr) {
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
        co_await sleepFor(800ms);
        w->check(!RoadSheet::openSheets(app).isEmpty(), "a place's sheet opened");
        w->shot(QStringLiteral("place_sheet"));
        for (RoadSheet* sheet : RoadSheet::openSheets(app)) sheet->dismiss();
        co_await sleepFor(300ms);
    }

    answerFileDialog(vcardPath);
    if (auto* add = w->find<QPushButton>(QStringLiteral("roadAddTrustedContact"))) {
        QTest::mouseClick(add, Qt::LeftButton);
    }
    co_await sleepFor(4000ms);
    QPushButton* send = w->find<QPushButton>(QStringLiteral("roadContactSend"));
    w->check(send != nullptr, "the contact from the vCard file is saved and listed");
    w->shot(QStringLiteral("trusted_contact_added"));
    if (send != nullptr) {
        QTest::mouseClick(send, Qt::LeftButton);
        // The message waits for a position fix first; a slow (sanitizer) build takes its time. It
        // is offered by the share plug-in's sheet, or by the page's own when no plug-in answers.
        bool sheetShown = false;
        for (int i = 0; i < 100 && !sheetShown; ++i) {
            co_await sleepFor(100ms);
            for (RoadSheet* sheet : RoadSheet::openSheets(app)) sheetShown |= sheet->objectName() == QLatin1String("roadShareSheet");
            const QWidget* shareSheet = w->window->findChild<QWidget*>(QStringLiteral("shareSheet"));
            sheetShown |= shareSheet != nullptr && shareSheet->isVisible();
        }
        co_await sleepFor(400ms);  // let the sheet finish sliding in for the picture
        w->check(sheetShown, "without a messaging application the location message is offered in the window");
        w->shot(QStringLiteral("location_message"));
        for (RoadSheet* sheet : RoadSheet::openSheets(app)) sheet->dismiss();
        if (auto* cancel = w->window->findChild<QPushButton*>(QStringLiteral("shareCancel"))) {
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    }

    app->router()->go(QStringLiteral("/parts"));
    co_await sleepFor(4000ms);
    w->check(w->find<PartsStoreCard>() != nullptr, "parts stores are listed");
    w->shot(QStringLiteral("parts"));
    if (auto* field = w->find<QLineEdit>(QStringLiteral("partsSearchField"))) {
        field->setFocus();
        QTest::keyClicks(field, "emex");
    }
    co_await sleepFor(1500ms);
    w->check(w->container->read(partsSearchQueryProvider) == QLatin1String("emex"), "the typed word applies after the pause");
    w->shot(QStringLiteral("parts_search"));
}

}  // namespace
}  // namespace korvanta

int main(int argc, char** argv) {
    using namespace korvanta;
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("road_e2e");
    QDir().mkpath(folder);
    const QString envPath = e2e::backendEnvPath("road-e2e");
    if (envPath.isEmpty()) return 2;

    QTemporaryDir state;
    const QString vcard = state.filePath(QStringLiteral("brother.vcf"));
    {
        QFile file(vcard);
        file.open(QIODevice::WriteOnly);
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Иванов;Сергей;;;\r\nFN:Сергей Иванов\r\n"
                   "TEL;TYPE=CELL:+7 (903) 444-55-66\r\nEND:VCARD\r\n");
    }

    e2e::InProcessApp host(application, state.path(), envPath);
    QMainWindow& window = host.window;
    StartupEnvironment& environment = host.environment;
    window.show();

    Walk walkState{&window, &host.services->container(), folder, host.outboxDir};
    TaskScope scope;
    scope.launch(appMain(environment));
    bool done = false;
    scope.launch([](Walk* w, QString path, bool* finished) -> Task<void> {
        try {
            co_await walk(w, path);
        } catch (const std::exception& error) {
            std::printf("road-e2e: FAIL %s\n", error.what());
            ++w->failures;
        }
        *finished = true;
    }(&walkState, vcard, &done));
    while (!done) QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("road-e2e: %d step(s) failed, pictures in %s\n", walkState.failures, qPrintable(folder));
    return walkState.failures == 0 ? 0 : 1;
}
