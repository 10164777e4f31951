// The device permissions of this desktop.
#include "core/channels/device_permissions.h"

#include "core/utils/name_table.h"

namespace korvanta {

namespace {

// The wire text for each status; permissionStatusText reads its answer from this table.
constexpr NamedValue<PermissionStatus> kStatuses[] = {
    {PermissionStatus::denied, "PermissionStatus.denied"},
    {PermissionStatus::granted, "PermissionStatus.granted"},
    {PermissionStatus::restricted, "PermissionStatus.restricted"},
    {PermissionStatus::limited, "PermissionStatus.limited"},
    {PermissionStatus::permanentlyDenied, "PermissionStatus.permanentlyDenied"},
    {PermissionStatus::provisional, "PermissionStatus.provisional"},
};

}  // namespace

// A status with no entry in kStatuses reads as "PermissionStatus.denied".
QString permissionStatusText(PermissionStatus status) {
    return nameIn(kStatuses, status, "PermissionStatus.denied");
}

// This is the default answer and makes no system call. A subclass overrides it to answer another
// status.
Task<PermissionStatus> DevicePermissions::requestNotification() {
    // Desktop notifications need no permission here.
    co_return PermissionStatus::granted;
}

}  // namespace korvanta
