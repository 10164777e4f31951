/*
 * Builds a station's route links from its coordinates and the configured map service bases, and
 * opens them through the URL launcher read from the provider container. openStationRoute picks one
 * web route by first asking the launcher whether it can open the preferred one.
 * openNavigationChoiceSheet lets the user pick from four rows on a bottom sheet and launches only
 * after the sheet has closed. Every launch goes through launchQuietly, so a failed open is logged
 * and never reaches the caller as an exception.
 */
#include "features/map/presentation/utils/navigation_links.h"

#include "core/theme/palette.h"
#include "features/map/presentation/widgets/map_bottom_sheet.h"
#include "platform/log/app_logger.h"
#include "shared/widgets/glyph_icons.h"
#include "shared/widgets/kit_style.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrl>

#include <memory>

namespace korvanta {

namespace {

// The base address without a trailing "/", so the fixed paths can follow it.
QString base(const QUrl& url) {
    // StripTrailingSlash handles a single slash at the end of the path; the loop drops any slash
    // still left, so the fixed "/maps/..." style paths appended later never follow a doubled
    // slash.
    QString text = url.toString(QUrl::StripTrailingSlash);
    while (text.endsWith(u'/')) text.chop(1);
    return text;
}

// Logs and swallows any exception from launch, so a caller awaiting it always completes normally.
Task<void> launchQuietly(std::shared_ptr<UrlLauncher> launcher, QString url) {
    try {
        co_await launcher->launch(url);
    } catch (...) {
        AppLogger::warning(QStringLiteral("Could not open ") + url, std::current_exception());
    }
}

// Any exception from canLaunch counts as "cannot open", which sends openStationRoute to its
// fallback route.
Task<bool> canLaunchQuietly(std::shared_ptr<UrlLauncher> launcher, QString url) {
    try {
        co_return co_await launcher->canLaunch(url);
    } catch (...) {
        co_return false;
    }
}

}  // namespace

QString coordinateText(double value) {
    // FloatingPointShortest gives the fewest digits that read back as the same double, e.g.
    // 37.6173 stays "37.6173", while a whole value such as 56 prints as "56".
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // Text with "e", "n" or "i" is left as it is, so only plain whole-number text such as "56"
    // gains ".0" and becomes "56.0".
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i')) {
        text += QStringLiteral(".0");
    }
    return text;
}

StationRouteLinks StationRouteLinks::build(const FuelStation& station, const MapServiceLinks& links) {
    const QString lat = coordinateText(station.latitude);
    const QString lng = coordinateText(station.longitude);
    // Latitude first, as every link below uses it except twoGisRoute.
    const QString pair = lat + u',' + lng;
    StationRouteLinks out;
    QString apple = links.appleMapsUrl.toString();
    // A base with an empty path gets "/" so the query follows a slash ("<host>/?daddr=...")
    // instead of being glued to the host.
    if (links.appleMapsUrl.path().isEmpty()) apple += u'/';
    out.appleMaps = apple + QStringLiteral("?daddr=") + pair + QStringLiteral("&dirflg=d");
    out.googleMapsApp = QStringLiteral("comgooglemaps://?daddr=") + pair + QStringLiteral("&directionsmode=driving");
    out.yandexRoute = base(links.yandexMapsUrl) + QStringLiteral("/maps/?rtext=~") + pair + QStringLiteral("&rtt=auto");
    // Only the station name is percent-encoded; the coordinate pair is inserted as plain text.
    out.yandexRouteNamed = out.yandexRoute + QStringLiteral("&text=") + encodeUriComponent(station.name);
    out.geoIntent = QStringLiteral("geo:") + pair + QStringLiteral("?q=") + pair;
    out.googleMapsWeb = base(links.googleMapsUrl) + QStringLiteral("/maps/dir/?api=1&destination=") + pair +
                        QStringLiteral("&travelmode=driving");
    // This link takes the pair in the opposite order, longitude first.
    out.twoGisRoute = base(links.twoGisUrl) + QStringLiteral("/routeSearch/rsType/car/to/") + lng + u',' + lat;
    return out;
}

const Provider<std::shared_ptr<UrlLauncher>> mapUrlLauncherProvider(
    [](Ref&) { return std::make_shared<UrlLauncher>(); });

Task<void> openStationRoute(ProviderContainer* container, FuelStation station) {
    // The links and the launcher are read from the container on each call, so an override of
    // mapUrlLauncherProvider in a test is picked up.
    const auto links = StationRouteLinks::build(station, container->read(mapServiceLinksProvider));
    auto launcher = container->read(mapUrlLauncherProvider);
    // The desktop has neither the phone map apps nor "geo:": only the web routes are tried.
    if (co_await canLaunchQuietly(launcher, links.yandexRoute)) {
        co_await launchQuietly(launcher, links.yandexRoute);
    } else {
        co_await launchQuietly(launcher, links.googleMapsWeb);
    }
}

Task<void> openNavigationChoiceSheet(ProviderContainer* container, QWidget* host, FuelStation station) {
    const auto links = StationRouteLinks::build(station, container->read(mapServiceLinksProvider));
    auto launcher = container->read(mapUrlLauncherProvider);
    QPointer<MapBottomSheet> sheet = new MapBottomSheet(host, QColor::fromRgba(palette::card));
    sheet->setObjectName(QStringLiteral("navigationChoiceSheet"));
    auto* title = new QLabel(station.name);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    kit::setLook(title, Look::MapSheetTitle);
    sheet->contentLayout()->addWidget(title);
    // Shared by the click handlers and this coroutine, so the chosen URL stays readable after the
    // sheet and its buttons are gone.
    auto chosen = std::make_shared<QString>();
    // Row order is the button order; googleMapsApp and geoIntent are built by build() but not
    // offered here.
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Яндекс.Карты"), links.yandexRouteNamed},
        {QStringLiteral("Google Maps"), links.googleMapsWeb},
        {QStringLiteral("2GIS"), links.twoGisRoute},
        {QStringLiteral("Apple Maps"), links.appleMaps},
    };
    for (const auto& [label, url] : rows) {
        auto* button = new QPushButton(label);
        button->setIcon(glyphIcon(Glyph::route, QColor::fromRgba(palette::primary)));
        button->setIconSize(QSize(20, 20));
        button->setObjectName(QStringLiteral("navigationChoice"));
        button->setCursor(Qt::PointingHandCursor);
        kit::setLook(button, Look::MapNavigationRow);
        // The sheet is the connection's context, so the handler goes away with the sheet; url is
        // copied into the lambda so it stays valid after the loop ends.
        QObject::connect(button, &QPushButton::clicked, sheet.data(), [s = sheet.data(), chosen, url = url] {
            *chosen = url;
            s->close();
        });
        sheet->contentLayout()->addWidget(button);
    }
    sheet->open();
    co_await MapBottomSheet::waitClosed(sheet);
    // Closing the sheet without pressing a row leaves chosen empty, and then nothing is launched.
    if (!chosen->isEmpty()) {
        co_await launchQuietly(launcher, *chosen);
    }
}

Task<void> openEmergencyCall(ProviderContainer* container) {
    // A failed dial is only logged by launchQuietly; the caller learns nothing of it.
    co_await launchQuietly(container->read(mapUrlLauncherProvider), QString::fromLatin1(kEmergencyCallUrl));
}

}  // namespace korvanta
