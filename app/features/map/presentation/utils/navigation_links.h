// Route hand-off: the map does not route by itself; it hands a station's position to a
// navigation app or web map, and can dial the emergency number. The links are built here
// (pure functions, for the tests) and opened through the URL-launcher plug-in.
#pragma once

#include "core/channels/url_launcher.h"
#include "features/map/data/map_service_links.h"
#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/models/fuel_station.h"
#include "shared/navigation/uri_component.h"

#include <QString>

class QWidget;

namespace korvanta {

struct StationRouteLinks {
    QString appleMaps;        // <apple>?daddr=LAT,LNG&dirflg=d
    QString googleMapsApp;    // comgooglemaps://?daddr=LAT,LNG&directionsmode=driving
    QString yandexRoute;      // <yandex>/maps/?rtext=~LAT,LNG&rtt=auto
    QString yandexRouteNamed; // the same with &text=NAME
    QString geoIntent;        // geo:LAT,LNG?q=LAT,LNG
    QString googleMapsWeb;    // <google>/maps/dir/?api=1&destination=LAT,LNG&travelmode=driving
    QString twoGisRoute;      // <2gis>/routeSearch/rsType/car/to/LNG,LAT

    static StationRouteLinks build(const FuelStation& station, const MapServiceLinks& links);
};

inline constexpr char kEmergencyCallUrl[] = "tel:112";

// The shortest decimal text that reads back as the same number, with ".0" for whole numbers.
QString coordinateText(double value);

// The URL launcher the hand-off uses; tests override it with one on a fake messenger.
extern const Provider<std::shared_ptr<UrlLauncher>> mapUrlLauncherProvider;

// The station panel's route: on the desktop the Yandex route when the system can open it,
// else the Google Maps web route. Completes once the link was handed over.
Task<void> openStationRoute(ProviderContainer* container, FuelStation station);
// The chooser sheet of four map services over host's window; completes when it is closed.
Task<void> openNavigationChoiceSheet(ProviderContainer* container, QWidget* host, FuelStation station);
// Dials 112; the outcome is ignored.
Task<void> openEmergencyCall(ProviderContainer* container);

}  // namespace korvanta
