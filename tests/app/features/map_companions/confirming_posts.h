// ConfirmingPosts: a post repository that only confirms station statuses, answering each with the
// count it was given and "confirmed", and keeping the stations it was asked about.
#pragma once

#include "shared/repositories/post_repository.h"

#include <QJsonObject>
#include <QStringList>

namespace korvanta::testing {

class ConfirmingPosts : public PostRepository {
public:
    explicit ConfirmingPosts(int count) : PostRepository(nullptr), count_(count) {}
    Task<QJsonObject> confirmStationStatus(QString stationId) override {
        confirmed.append(stationId);
        co_return QJsonObject{{"confirmation_count", count_}, {"status_confidence", "confirmed"}};
    }
    QStringList confirmed;

private:
    int count_;
};

}  // namespace korvanta::testing
