#include "features/road/domain/road_place_row.h"

namespace korvanta {

RoadPlaceRow::RoadPlaceRow(const QJsonObject& json, const QString& recordName)
    : fields(json, recordName),
      metadata(objectOrEmpty(json, QStringLiteral("metadata")), recordName + QStringLiteral(".metadata")) {}

std::optional<QString> RoadPlaceRow::textOrMetadata(const QString& key, const QString& metadataKey) const {
    std::optional<QString> text = fields.optionalText(key);
    if (!text) text = metadata.optionalText(metadataKey);
    return text;
}

}  // namespace korvanta
