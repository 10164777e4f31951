// The garage and trouble-code history as providers, kept for the run; screens invalidate them
// after writing (the vehicle hub after adding a vehicle, the connect screen after logging codes).
#pragma once

#include "features/obd/domain/obd_models.h"
#include "platform/state/state.h"

#include <QList>

namespace korvanta {

extern const FutureProvider<QList<UserVehicle>> userVehiclesProvider;
extern const FutureProvider<QList<ObdDtcEvent>> recentDtcProvider;
// Whether adapter diagnostics over Bluetooth LE exist in this build (they do); the screens
// show their history-only text otherwise. Whether this machine has an adapter is a separate,
// run-time question the adapter service answers.
extern const Provider<bool> obdBleSupportedProvider;

}  // namespace korvanta
