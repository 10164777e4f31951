#include "shared/services/supabase_service.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"

#include <QObject>

namespace korvanta {

using platform::state::Stream;
using platform::state::StreamController;
using platform::supabase::AuthClient;
using platform::supabase::AuthState;
using platform::supabase::SupabaseClient;
using platform::supabase::User;

namespace {

constexpr char kBridgeName[] = "korvanta.authStateBridge";

platform::state::ProviderContainer* gContainer = nullptr;

// Turns the auth client's signal into a replaying broadcast stream. One bridge per client, a
// child of it: when the client goes, the bridge goes and the stream ends for every listener.
class AuthStateBridge : public QObject {
public:
    explicit AuthStateBridge(SupabaseClient* client) : QObject(client), controller_(true) {
        setObjectName(QString::fromLatin1(kBridgeName));
        // The latest event first, so that a listener arriving after start-up still hears how
        // the session stands; later events as they happen.
        controller_.add(client->auth().latestState());
        connect(&client->auth(), &AuthClient::authStateChanged, this,
                [this](const AuthState& state) { controller_.add(state); });
    }

    Stream<AuthState> stream() const { return controller_.stream(); }

private:
    StreamController<AuthState> controller_;
};

AuthStateBridge* bridgeOf(SupabaseClient* client) {
    for (QObject* child : client->children()) {
        if (child->objectName() == QLatin1String(kBridgeName)) {
            if (auto* bridge = dynamic_cast<AuthStateBridge*>(child)) {
                return bridge;
            }
        }
    }
    return new AuthStateBridge(client);
}

}  // namespace

void SupabaseService::setContainer(platform::state::ProviderContainer* container) noexcept {
    gContainer = container;
}

platform::state::ProviderContainer* SupabaseService::container() noexcept {
    return gContainer;
}

SupabaseClient* SupabaseService::safeClient() noexcept {
    if (!gContainer) {
        return nullptr;
    }
    try {
        return gContainer->read(supabaseClientProvider);
    } catch (...) {
        return nullptr;
    }
}

SupabaseClient& SupabaseService::client() {
    SupabaseClient* client = safeClient();
    if (!client) {
        throwSupabaseNotInitialized();
    }
    return *client;
}

AuthClient& SupabaseService::auth() {
    return client().auth();
}

std::optional<User> SupabaseService::currentUser() {
    SupabaseClient* client = safeClient();
    if (!client) {
        return std::nullopt;
    }
    try {
        return client->auth().currentUser();
    } catch (...) {
        return std::nullopt;
    }
}

QString SupabaseService::currentUserId() {
    const std::optional<User> user = currentUser();
    if (!user) {
        throw Exception(QStringLiteral("User not authenticated"));
    }
    return user->id;
}

bool SupabaseService::isAuthenticated() {
    return currentUser().has_value();
}

Stream<AuthState> SupabaseService::authStateChanges() {
    SupabaseClient* client = safeClient();
    if (!client) {
        return Stream<AuthState>::empty();
    }
    return bridgeOf(client)->stream();
}

}  // namespace korvanta
