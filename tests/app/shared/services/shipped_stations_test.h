// A test over a provider container whose shipped stations are the test's own list (a file in a
// temporary folder, read by the service the container is given) and whose boxes live in a
// temporary folder. The container is made on first use, with the test's own overrides.
#pragma once

#include "platform/state/state.h"
#include "shared/providers/bundled_stations_provider.h"
#include "shared/services/bundled_stations_service.h"
#include "tests/support/temp_boxes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace korvanta::testing {

class ShippedStationsTest : public ::testing::Test {
protected:
    // Replaces the shipped list: each row [id, latitude, longitude, name, brand, country code].
    void writeShipped(const QJsonArray& rows) {
        QFile file(assetDir.filePath("stations.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"data", rows}}).toJson(QJsonDocument::Compact));
    }

    ProviderContainer& container() {
        if (!container_) {
            std::vector<platform::state::Override> all{bundledStationsServiceProvider.overrideWithValue(&bundled)};
            for (platform::state::Override& override : overrides()) all.push_back(std::move(override));
            container_ = std::make_unique<ProviderContainer>(std::move(all));
        }
        return *container_;
    }

    // The test's own overrides, asked for once, when the container is made.
    virtual std::vector<platform::state::Override> overrides() = 0;

    TempBoxes boxes;
    QTemporaryDir assetDir;
    BundledStationsService bundled{assetDir.filePath("stations.json")};
    // Reset to start again with a fresh container.
    std::unique_ptr<ProviderContainer> container_;
};

}  // namespace korvanta::testing
