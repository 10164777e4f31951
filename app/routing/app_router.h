// routerProvider: the application's router, built once per run (it does not follow sign-in
// changes; the screens that sign in or out navigate themselves). Its first page is "/map" when
// a user is signed in, else "/welcome".
//
// For now the table holds only "/welcome" and "/map" with simple titled pages; the full route
// table, the main shell and the global redirect replace it.
#pragma once

#include "platform/router/router.h"
#include "platform/state/provider.h"

#include <QString>

#include <memory>

namespace korvanta {

extern const platform::state::Provider<std::shared_ptr<platform::router::Router>> routerProvider;

// The first location: "/map" when signed in, else "/welcome".
QString initialAppLocation();

}  // namespace korvanta
