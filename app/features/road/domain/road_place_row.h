// The reading of a road place's backend row (a roadside place, a parts store): the row's own
// fields and its free-form "metadata" object, where some rows keep contacts and hours.
#pragma once

#include "shared/models/json_fields.h"
#include "shared/models/json_record_format.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvanta {

// The row's text under `key`; when the row has none, the metadata's under `metadataKey`. The
// metadata is read only when the row's key is absent, so a bad metadata value behind a present
// key does not reject the row.
std::optional<QString> textOrMetadata(const JsonFieldReader& row, const QString& key, const QString& metadataKey);

struct RoadPlaceRow {
    // `recordName` names the record in format errors ("PartsStore"); its metadata is named
    // recordName + ".metadata".
    RoadPlaceRow(const QJsonObject& json, const QString& recordName);

    std::optional<QString> textOrMetadata(const QString& key, const QString& metadataKey) const {
        return korvanta::textOrMetadata(fields, key, metadataKey);
    }

    JsonFieldReader fields;
    JsonFieldReader metadata;
};

// A record field read with textOrMetadata and written under `key` (null when none).
template <typename Record>
JsonRecordField<Record> textOrMetadataField(const QString& key, QString metadataKey,
                                            std::optional<QString> Record::*member) {
    return {key,
            [member, metadataKey](const JsonFieldReader& row, const QString& k, Record& record) {
                record.*member = textOrMetadata(row, k, metadataKey);
            },
            [member](const Record& record) { return jsonOrNull(record.*member); }};
}

}  // namespace korvanta
