// In-memory stand-ins for the OBD screens: the garage and trouble-code history (with switchable
// failures and call records) and a permission service that answers as told.
#pragma once

#include "features/obd/data/obd_repository.h"
#include "platform/core/exception.h"
#include "shared/services/app_permissions_service.h"
#include "tests/support/fake_app_permissions.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvanta::testing {

// One recorded `logDtcEvent` call, with the fields in the call's own argument order. The defaulted
// `==` lets a test compare the whole `logged` list with an expected list in one check.
struct LoggedCode {
    std::optional<QString> description;
    QString code;
    bool operator==(const LoggedCode&) const = default;
};

// The arguments of one `addVehicle` call, in call order, kept even when the vehicle is placed at
// the front of `vehicles`.
struct AddedVehicle {
    bool isPrimary;
    QString make;
    QString model;
    std::optional<int> year;
};

class FakeObdRepository : public ObdRepository {
public:
    QList<UserVehicle> vehicles;
    QList<ObdDtcEvent> events;
    QList<LoggedCode> logged;
    QList<AddedVehicle> added;
    bool failVehicles = false;
    bool failAdd = false;
    int recentCalls = 0;
    bool keepLogged = false;  // logged codes join the recent ones

    Task<QList<UserVehicle>> fetchVehicles() override {
        if (failVehicles) throw PostgrestException(QStringLiteral("vehicles down"));
        co_return vehicles;
    }
    // Ids come from the running count of adds, so the first vehicle is "v1" and the second "v2". A
    // primary vehicle goes to the front of `vehicles` and any other goes to the back, so the next
    // `fetchVehicles` lists the primary first. When `failAdd` is set, the throw comes before the
    // append, so `added` does not grow.
    Task<UserVehicle> addVehicle(bool isPrimary, QString make, QString model, std::optional<int> year) override {
        if (failAdd) throw StateError(QStringLiteral("Not authenticated"));
        added.append({isPrimary, make, model, year});
        const UserVehicle v{QStringLiteral("v%1").arg(added.size()), make, model, year, std::nullopt, isPrimary};
        if (isPrimary) {
            vehicles.prepend(v);
        } else {
            vehicles.append(v);
        }
        co_return v;
    }
    // Counts every fetch, even one that returns an empty list, so tests can tell whether the
    // history was reloaded.
    Task<QList<ObdDtcEvent>> fetchRecentDtc() override {
        ++recentCalls;
        co_return events;
    }
    Task<void> logDtcEvent(std::optional<QString> description, QString code) override {
        logged.append({description, code});
        // With `keepLogged`, the code joins the front of `events` (code first, as `ObdDtcEvent`
        // takes it), so the next fetch shows the newest code first.
        if (keepLogged) events.prepend({code, description});
        co_return;
    }
};

}  // namespace korvanta::testing
