/*
 * Holds the sharing card's data and runs three separate flows, each in its own task scope: loading
 * the trusted contacts, sending the message, and importing a contact. Each flow updates the public
 * fields and emits changed so the view can redraw. Outcomes for the user come as notice, and a
 * missing share sheet as shareFallbackRequested. The message is built by the static helpers from
 * the current road query's point.
 */
#include "features/road/presentation/state/road_share_location_panel_state.h"

#include "core/channels/contact_picker.h"
#include "core/channels/platform_exception.h"
#include "features/road/domain/road_links.h"
#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/services/road_platform.h"
#include "features/road/presentation/utils/road_poi_ui.h"
#include "platform/core/exception.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "shared/services/app_permissions_service.h"

#include <QUuid>

namespace korvanta {

namespace {

QString t(const char* key) {
    // Keys are plain ASCII literals, read as Latin-1 before translation.
    return platform::i18n::tr(QString::fromLatin1(key));
}

}  // namespace

RoadShareLocationPanelState::RoadShareLocationPanelState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {}

RoadShareLocationPanelState::~RoadShareLocationPanelState() = default;

QString RoadShareLocationPanelState::mapLink(double latitude, double longitude) {
    // Longitude comes before latitude in the pt parameter, each through shortestDecimal; z=16 and
    // l=map are fixed.
    return roadLinkAddresses().yandexMaps + QStringLiteral("/maps/?pt=") + shortestDecimal(longitude) +
           QLatin1Char(',') + shortestDecimal(latitude) + QStringLiteral("&z=16&l=map");
}

QString RoadShareLocationPanelState::shareMessage(const RoadQuery& query, const std::optional<QString>& note) {
    QStringList lines{t("road.share_message_intro"), mapLink(query.lat, query.lng)};
    // An absent note and an empty one are treated alike: neither adds a line, so the message has
    // three lines instead of four.
    if (note && !note->isEmpty()) {
        lines.append(*note);
    }
    lines.append(t("road.share_message_footer"));
    return lines.join(QLatin1Char('\n'));
}

QString RoadShareLocationPanelState::smsLink(const QString& phone, const QString& message) {
    return QStringLiteral("sms:") + dialableNumber(phone) + QStringLiteral("?body=") + encodeUriComponent(message);
}

void RoadShareLocationPanelState::load() {
    // Sets loading and clears the previous error before the task starts, so during a retry the
    // view shows loading rather than the old error.
    loading = true;
    loadError.reset();
    emit changed();
    loadScope_.launch(runLoad());
}

Task<void> RoadShareLocationPanelState::runLoad() {
    try {
        std::shared_ptr<AppPermissionsService> service = container_.read(appPermissionsServiceProvider);
        QList<TrustedContact> loaded = co_await service->loadTrustedContacts();
        // contacts is replaced only on success; on failure the previous list stays and loadError
        // holds the text.
        contacts = std::move(loaded);
    } catch (...) {
        loadError = errorText(std::current_exception());
    }
    // Reached on both paths, so loading always ends false and the view is told.
    loading = false;
    emit changed();
}

void RoadShareLocationPanelState::shareWithContact(const TrustedContact& contact) {
    const QString message = shareMessage(container_.read(roadQueryProvider), contact.note);
    // The message is built once and serves both as the SMS body and as the share-sheet text.
    shareScope_.launch(runShare(message, smsLink(contact.phone, message)));
}

void RoadShareLocationPanelState::shareAnywhere() {
    shareScope_.launch(runShare(shareMessage(container_.read(roadQueryProvider), std::nullopt), std::nullopt));
}

Task<void> RoadShareLocationPanelState::runShare(QString text, std::optional<QString> link) {
    std::shared_ptr<RoadPlatform> platform = container_.read(roadPlatformProvider);
    // canOpen is asked only when there is a link. If no application takes the sms: link, or there
    // is no link, the flow moves on to the share sheet. Once the link is opened, the share sheet
    // is not tried, whatever open returns.
    if (link && co_await platform->canOpen(*link)) {
        co_await platform->open(*link);
        co_return;
    }
    const QString subject = t("road.share_subject");
    if (!co_await platform->share(text, subject)) {
        emit shareFallbackRequested(text, subject);
    }
}

void RoadShareLocationPanelState::importContact() {
    // A second call while an import runs returns at once without touching state.
    if (importing) return;
    importing = true;
    emit changed();
    importScope_.launch(runImport());
}

Task<void> RoadShareLocationPanelState::runImport() {
    std::shared_ptr<RoadPlatform> platform = container_.read(roadPlatformProvider);
    // Every early return calls finish, and so does the end after the outer catch, so importing is
    // reset on each path, errors included.
    const auto finish = [this] {
        importing = false;
        emit changed();
    };
    try {
        std::shared_ptr<AppPermissionsService> service = container_.read(appPermissionsServiceProvider);
        const bool granted = co_await service->ensureGranted(AppPermissionKind::contacts);
        if (!granted) {
            emit notice(t("road.contacts_denied"));
        }
        if (!co_await platform->requestContactsAccess()) {
            emit notice(t("road.contacts_denied"));
            finish();
            co_return;
        }
        std::optional<QString> id;
        try {
            id = co_await platform->pickContact();
        } catch (const PlatformException& error) {
            // Only the bad-vCard code becomes its own notice carrying the platform's message; any
            // other PlatformException is rethrown to the outer handler and reported as a failed
            // save.
            if (error.code() == QLatin1String(ContactPicker::kBadVCardCode)) {
                emit notice(platform::i18n::tr(QStringLiteral("road.contact_file_invalid"),
                                               {{QStringLiteral("reason"), error.message()}}));
                finish();
                co_return;
            }
            throw;
        }
        // A cancelled picker ends quietly, with no notice.
        if (!id) {
            finish();
            co_return;
        }
        const std::optional<PickedContact> picked = co_await platform->contact(*id);
        // A contact without a phone number is dropped without a notice; otherwise only its first
        // number is kept.
        if (!picked || picked->phones.isEmpty()) {
            finish();
            co_return;
        }
        TrustedContact added;
        // Each added contact gets a new random id, written without braces.
        added.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        added.name = picked->displayName;
        added.phone = picked->phones.first();
        QList<TrustedContact> next = contacts;
        next.append(added);
        // The whole list is saved, and the list the service returns replaces contacts, not the
        // local copy.
        QList<TrustedContact> saved = co_await service->saveTrustedContacts(next);
        contacts = std::move(saved);
        emit notice(t("road.contact_saved"));
    } catch (...) {
        // The list stays as it was; the driver learns the save did not happen.
        AppLogger::error(QStringLiteral("Saving a trusted contact failed"), std::current_exception());
        emit notice(t("road.contact_save_failed"));
    }
    finish();
}

}  // namespace korvanta
