// The reading of a road place's backend row (a roadside place, a parts store): the row's own
// fields and its free-form "metadata" object, where some rows keep contacts and hours.
#pragma once

#include "shared/models/json_fields.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvanta {

struct RoadPlaceRow {
    // `recordName` names the record in format errors ("PartsStore"); its metadata is named
    // recordName + ".metadata".
    RoadPlaceRow(const QJsonObject& json, const QString& recordName);

    // The row's text under `key`; when the row has none, the metadata's under `metadataKey`.
    // The metadata is read only when the row's key is absent, so a bad metadata value behind a
    // present key does not reject the row.
    std::optional<QString> textOrMetadata(const QString& key, const QString& metadataKey) const;

    JsonFieldReader fields;
    JsonFieldReader metadata;
};

}  // namespace korvanta
