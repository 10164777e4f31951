// A board-price repository without a backend: answers the test's rows or fails as told (a
// failure thrown as the real one throws it), optionally held at a gate first, as a hung backend
// holds a request until it times out. Counts its reads.
#pragma once

#include "platform/core/exception.h"
#include "shared/repositories/business_repository.h"
#include "tests/support/task_gate.h"

#include <QJsonObject>
#include <QList>

namespace korvanta::testing {

class FakeBusinessRepository : public BusinessRepository {
public:
    Task<QList<QJsonObject>> getPublicBoardPrices() override {
        ++reads;
        // Read when the call is made, not when the gate opens: a held read fails or answers as
        // it was told when it began.
        const bool failing = fails;
        const QList<QJsonObject> rows = answer;
        if (hold) co_await hold->wait();
        if (failing) throw PostgrestException(QStringLiteral("unreachable"));
        co_return rows;
    }

    QList<QJsonObject> answer;
    bool fails = false;
    test::TaskGate* hold = nullptr;  // when set, each read waits there before it answers
    int reads = 0;
};

}  // namespace korvanta::testing
