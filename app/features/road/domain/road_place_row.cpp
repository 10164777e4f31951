/*
 * Reads road place rows: a row text that falls back to the metadata's, and a wrapper that holds
 * readers for the row and for its metadata.
 */
#include "features/road/domain/road_place_row.h"

namespace korvanta {

std::optional<QString> textOrMetadata(const JsonFieldReader& row, const QString& key, const QString& metadataKey) {
    std::optional<QString> text = row.optionalText(key);
    if (!text) text = row.nestedOrEmpty(QStringLiteral("metadata")).optionalText(metadataKey);
    return text;
}

// fields is declared before metadata, so it is built first and can supply the nested reader.
RoadPlaceRow::RoadPlaceRow(const QJsonObject& json, const QString& recordName)
    : fields(json, recordName), metadata(fields.nestedOrEmpty(QStringLiteral("metadata"))) {}

}  // namespace korvanta
