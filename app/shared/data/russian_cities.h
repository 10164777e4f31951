// The fixed list of Russian cities the application knows: the map's search field suggests them,
// and each one is an offline region the driver can download.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>

namespace korvanta {

struct RussianCity {
    QStringView name;    // the city's Russian name
    QStringView region;  // the Russian name of its federal subject
    double latitude = 0.0;
    double longitude = 0.0;
};

inline constexpr std::size_t kRussianCityCount = 106;

// In this exact order. Some rows carry a region or position that belongs to another place;
// they stay as they are, because the region ids computed from them are stored on disk.
extern const std::array<RussianCity, kRussianCityCount> kRussianCities;

// The cities whose lower-cased name contains the trimmed, lower-cased query, or failing that
// whose lower-cased region does, in list order. A blank query answers nothing.
QList<RussianCity> searchRussianCities(const QString& query);

}  // namespace korvanta
