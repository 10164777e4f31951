// FakePermissions: the permission service without the host. Every question is answered with
// `granted` (and counted); the trusted contacts live in memory, and a load or save fails when
// told to.
#pragma once

#include "shared/services/app_permissions_service.h"

#include <QList>

#include <map>
#include <stdexcept>

namespace korvanta::testing {

class FakePermissions : public AppPermissionsService {
public:
    bool granted = true;
    int grantAsks = 0;    // ensureGranted calls
    int drivingAsks = 0;  // ensureDrivingAssistantPermissions calls
    QList<TrustedContact> stored;
    bool failLoad = false;
    bool failSave = false;
    int loads = 0;
    QList<QList<TrustedContact>> saves;

    Task<bool> ensureGranted(AppPermissionKind) override {
        ++grantAsks;
        co_return granted;
    }
    Task<std::map<AppPermissionKind, bool>> ensureDrivingAssistantPermissions() override {
        ++drivingAsks;
        co_return {};
    }
    Task<QList<TrustedContact>> loadTrustedContacts() override {
        ++loads;
        if (failLoad) throw std::runtime_error("network unreachable");
        co_return stored;
    }
    Task<QList<TrustedContact>> saveTrustedContacts(QList<TrustedContact> contacts) override {
        saves.append(contacts);
        if (failSave) throw std::runtime_error("save refused");
        stored = contacts;
        co_return contacts;
    }
};

}  // namespace korvanta::testing
