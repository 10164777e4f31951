// The roadside pages in the gallery: sample places, tow services, parts stores and trusted
// contacts near Moscow in place of the backend, and pictures of the road page's sheets.
#pragma once

#include "platform/state/state.h"

#include <QString>
#include <QTextStream>

#include <vector>

class QWidget;

namespace korvanta::gallery {

std::vector<platform::state::Override> roadOverrides();

// Opens each sheet of the road page shown in `app` and saves a picture of it into `folder`;
// answers the number of pictures that could not be saved.
int renderRoadSheets(QWidget* app, ProviderContainer& container, const QString& folder, QTextStream& index,
                     int& number, int& written);

}  // namespace korvanta::gallery
