// What the map companions' widget tests share: the translator fixture, a station builder and
// the helpers that pump the event loop and read the notice.
#pragma once

#include "tests/support/fake_app_permissions.h"
#include "tests/support/fake_road_repository.h"
#include "tests/app/shared/repositories/stations/fake_backend.h"
#include "tests/app/shared/widgets/widget_test_support.h"
#include "tests/support/recording_server.h"
#include "tests/support/task_gate.h"

#include "core/theme/motion.h"
#include "features/analytics/presentation/screens/station_analytics_screen.h"
#include "features/map/data/brand_logo_cache.h"
#include "features/map/data/map_service_links.h"
#include "features/map/data/station_status_confirmation.h"
#include "features/map/presentation/state/map_driving_assistant_state.h"
#include "features/map/presentation/utils/business_offers.h"
#include "features/map/presentation/utils/navigation_links.h"
#include "features/map/presentation/widgets/horizontal_marquee.h"
#include "features/map/presentation/widgets/map_driving_assistant_sheet.h"
#include "features/map/presentation/widgets/station_detail_panel.h"
#include "features/map/presentation/widgets/station_list_sheet.h"
#include "features/map/services/map_voice_assistant_service.h"
#include "features/obd/data/obd_ble_service.h"
#include "features/road/data/road_repository.h"
#include "features/settings/presentation/screens/offline_maps_screen.h"
#include "platform/async/wait_for.h"
#include "platform/i18n/translator.h"
#include "runtime/binary_messenger.h"
#include "runtime/method_channel.h"
#include "shared/providers/bundled_stations_provider.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "shared/repositories/post_repository.h"
#include "shared/services/app_permissions_service.h"
#include "features/offline_regions/data/offline_region_downloads.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QAreaSeries>
#include <QChart>
#include <QLineSeries>
#include <QChartView>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace korvanta::companions_test {

using platform::async::waitFor;

// Looks a key up in the current translator with optional placeholder arguments, so tests compare
// against the same text the widgets produce rather than literal strings.
inline QString tr(const char* key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(QString::fromUtf8(key), args);
}

// Turns the event loop until the condition holds (or a generous number of turns passed).
template <typename Pred>
bool pumpUntil(Pred pred, int turns = 2000) {
    // Each turn waits 1 ms while processing events, so the default 2000 turns last at least two
    // seconds; the condition is checked before every wait.
    for (int i = 0; i < turns && !pred(); ++i) {
        QTest::qWait(1);
    }
    // Checked once more after the loop, so a condition that turns true on the last wait still
    // counts.
    return pred();
}

class CompanionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        translator_.initialize();
        // Makes this fixture's translator the current one, so tr and the widgets both use it.
        platform::i18n::Translator::setCurrent(&translator_);
        // Full motion, so animated widgets run; a test that turns it down restores it.
        Motion::setReduced(false);
    }
    // Clears the current translator before translator_ dies with the fixture, so no pointer to it
    // stays behind.
    void TearDown() override { platform::i18n::Translator::setCurrent(nullptr); }
    platform::i18n::Translator translator_;
};

// A station named "АЗС " + id with an initial date, brand Lukoil, city Moscow, status available
// and three fuel types; tests change only what they need.
inline FuelStation station(const QString& id, double lat, double lng) {
    FuelStation s(id, QStringLiteral("АЗС ") + id, lat, lng, DateTime::utc(2025, 1, 1));
    s.brand = QStringLiteral("Lukoil");
    s.city = QStringLiteral("Moscow");
    s.latestStatus = QStringLiteral("available");
    s.availableFuelTypes = {QStringLiteral("petrol_92"), QStringLiteral("petrol_95"), QStringLiteral("diesel")};
    return s;
}

// What is wrong with the shown buttons of `area` as a driver would see it: a button standing out
// of the area, one narrower or lower than its own text needs (a cut label), or two buttons
// overlapping. Empty when every button stands whole and apart.
inline QStringList buttonLayoutFaults(const QWidget* area) {
    QStringList faults;
    QList<const QAbstractButton*> shown;
    for (const QAbstractButton* button : area->findChildren<QAbstractButton*>()) {
        // isVisibleTo(area) counts a button shown inside the area even when the area itself is not
        // on screen.
        if (button->isVisibleTo(area)) shown.append(button);
    }
    const auto name = [](const QAbstractButton* button) {
        // The object name when there is one, otherwise the button's text.
        return button->objectName().isEmpty() ? button->text() : button->objectName();
    };
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // The box in the area's coordinates, so containment and overlaps compare like with like.
        const QRect box(shown[i]->mapTo(area, QPoint(0, 0)), shown[i]->size());
        if (!area->rect().contains(box)) faults << name(shown[i]) + " stands out of the area";
        // The needed size is the size hint, its height raised to any set minimum height.
        const QSize needed = shown[i]->minimumSizeHint().expandedTo(QSize(0, shown[i]->minimumHeight()));
        if (box.width() < needed.width() || box.height() < needed.height()) {
            faults << QStringLiteral("%1 is %2x%3, its text needs %4x%5")
                          .arg(name(shown[i]))
                          .arg(box.width())
                          .arg(box.height())
                          .arg(needed.width())
                          .arg(needed.height());
        }
        // Only earlier buttons, so each pair is compared once: three buttons make three
        // comparisons.
        for (qsizetype j = 0; j < i; ++j) {
            const QRect other(shown[j]->mapTo(area, QPoint(0, 0)), shown[j]->size());
            if (box.intersects(other)) faults << name(shown[i]) + " overlaps " + name(shown[j]);
        }
    }
    return faults;
}

inline QString noticeText(QWidget* window) {
    // Found by object name anywhere under the window; the last one found counts.
    const auto notices = window->findChildren<QLabel*>(QStringLiteral("authNotice"));
    return notices.isEmpty() ? QString() : notices.last()->text();
}

}  // namespace korvanta::companions_test
