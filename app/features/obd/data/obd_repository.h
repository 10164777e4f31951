// ObdRepository: the garage and the trouble-code history on the backend ("user_vehicles",
// "obd_sessions", "obd_dtc_events"). Reads name the signed-in user explicitly; the backend's
// row rules stay the real guard.
#pragma once


#include "features/obd/domain/obd_models.h"
#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/repositories/backend_repository.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace korvanta {


class ObdRepository : public BackendRepository {
public:
    static inline const QString kVehiclesTable = QStringLiteral("user_vehicles");
    static inline const QString kSessionsTable = QStringLiteral("obd_sessions");
    static inline const QString kDtcEventsTable = QStringLiteral("obd_dtc_events");
    static constexpr int kRecentDtcLimit = 20;
    // The adapter name stored with a session written for logged codes.
    static inline const QString kManualAdapterName = QStringLiteral("manual");

    // `session` may have no client (no backend): vehicle operations then fail with "Supabase is not
    // initialized", recent codes are empty and logging writes nothing.
    explicit ObdRepository(BackendSession session);
    virtual ~ObdRepository();

    // The primary vehicle first, then newest first. Failures reach the caller.
    virtual Task<QList<UserVehicle>> fetchVehicles();
    // Inserts a vehicle and answers the stored row. StateError("Not authenticated") signed out.
    virtual Task<UserVehicle> addVehicle(bool isPrimary, QString make, QString model, std::optional<int> year);
    // The 20 newest logged codes; a failure is logged and gives an empty list.
    virtual Task<QList<ObdDtcEvent>> fetchRecentDtc();
    // Writes a session row and one trouble-code row pointing to it; nothing when signed out.
    virtual Task<void> logDtcEvent(std::optional<QString> description, QString code);

protected:
    // For test doubles that answer every call themselves.
    ObdRepository() = default;
};

extern const Provider<std::shared_ptr<ObdRepository>> obdRepositoryProvider;

}  // namespace korvanta
