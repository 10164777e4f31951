/*
 * Keeps the proof form's values and the submitting flag, runs a submission in submitScope_ and
 * opens outside links in linkScope_. It tells the page about every change through changed() and
 * about results through noticeRequested() or shareRequested(). It never loads page data itself: it
 * reads the public site and the repository from the container and invalidates the providers
 * declared with the screen so they run again. A sent proof clears the form and invalidates the
 * history and dashboard. The static helpers build labels, colours and share addresses from fixed
 * keys.
 */
#include "features/fuel_hero/presentation/state/fuel_hero_screen_state.h"

#include "core/theme/palette.h"
#include "features/fuel_hero/presentation/screens/fuel_hero_screen.h"
#include "core/localization/i18n_text.h"
#include "platform/log/app_logger.h"
#include "shared/services/public_site.h"

namespace korvanta {

FuelHeroScreenState::FuelHeroScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), linkOpener(auth_flow::platformLinkOpener()), container_(container) {}

FuelHeroScreenState::~FuelHeroScreenState() = default;

QString FuelHeroScreenState::site() const {
    return container_.read(publicSiteProvider).website;
}

void FuelHeroScreenState::selectProofType(const QString& type) {
    // An empty type falls back to the first entry of proofTypes(), so the form never holds an
    // empty type.
    selectedProofType = type.isEmpty() ? QStringLiteral("public_post_large") : type;
    emit changed();
}

void FuelHeroScreenState::submitProof() {
    // A second tap while a submission runs returns without a notice; submitting is cleared only at
    // the end of runSubmit.
    if (submitting) {
        return;
    }
    // The link is trimmed before the check, so a link of only blanks counts as empty and
    // submitting stays false.
    const QString link = url.trimmed();
    if (link.isEmpty()) {
        emit noticeRequested(i18n(QStringLiteral("fuel_hero.proof_url_required")));
        return;
    }
    // Setting the flag and emitting changed() before the launch lets the page disable the button
    // before the task starts.
    submitting = true;
    emit changed();
    submitScope_.launch(runSubmit(selectedProofType, link, note.trimmed()));
}

// The parameters are taken by value, so the coroutine frame holds its own copies across the
// suspension.
Task<void> FuelHeroScreenState::runSubmit(QString proofType, QString link, QString text) {
    bool sent = false;
    try {
        const auto repository = container_.read(fuelHeroRepositoryProvider);
        co_await repository->submitProof(proofType, link, link, text);
        sent = true;
    } catch (...) {
        AppLogger::warning(QString::fromUtf8("Fuel-hero proof not sent"), std::current_exception());
    }
    // The flag is reset on both paths, so after a failure the driver can try again with the form
    // unchanged.
    submitting = false;
    if (sent) {
        url.clear();
        note.clear();
        // Only a sent proof clears the form and reloads the history and dashboard; the materials
        // and leaderboard are left alone.
        container_.invalidate(fuelHeroProofHistoryProvider);
        container_.invalidate(fuelHeroDashboardProvider);
    }
    emit changed();
    emit noticeRequested(i18n(sent ? QString::fromUtf8("fuel_hero.proof_submitted")
                                   : QString::fromUtf8("fuel_hero.proof_submit_failed")));
}

void FuelHeroScreenState::refresh() {
    container_.invalidate(fuelHeroDashboardProvider);
    container_.invalidate(fuelHeroMaterialsProvider);
    container_.invalidate(fuelHeroProofHistoryProvider);
}

void FuelHeroScreenState::retryDashboard() { container_.invalidate(fuelHeroDashboardProvider); }
void FuelHeroScreenState::retryMaterials() { container_.invalidate(fuelHeroMaterialsProvider); }
void FuelHeroScreenState::retryHistory() { container_.invalidate(fuelHeroProofHistoryProvider); }

// Keys are built from the network and a 1-based index, e.g. the third TikTok text uses
// "fuel_hero.social_tiktok_3". The order is four Telegram, four TikTok, then two generic, and the
// texts are translated on each call.
QList<HeroSocialTemplate> FuelHeroScreenState::socialTemplates() {
    QList<HeroSocialTemplate> templates;
    for (int i = 1; i <= 4; ++i) {
        templates.append({QStringLiteral("telegram"), i18n(QStringLiteral("fuel_hero.social_telegram_%1").arg(i))});
    }
    for (int i = 1; i <= 4; ++i) {
        templates.append({QStringLiteral("tiktok"), i18n(QStringLiteral("fuel_hero.social_tiktok_%1").arg(i))});
    }
    for (int i = 1; i <= 2; ++i) {
        templates.append({QStringLiteral("generic"), i18n(QStringLiteral("fuel_hero.social_generic_%1").arg(i))});
    }
    return templates;
}

QString FuelHeroScreenState::networkLabel(const QString& network) {
    if (network == QLatin1String("telegram")) return QStringLiteral("Telegram");
    if (network == QLatin1String("tiktok")) return QStringLiteral("TikTok");
    // Any other network, "generic" included, gets the shared label.
    return i18n(QStringLiteral("common.share"));
}

QStringList FuelHeroScreenState::proofTypes() {
    return {QStringLiteral("public_post_large"), QStringLiteral("public_post_small"), QStringLiteral("video_short"),
            QStringLiteral("station_outreach")};
}

QString FuelHeroScreenState::proofTypeLabel(const QString& type) {
    // The key is the prefix plus the type, e.g. "video_short" gives
    // "fuel_hero.proof_type_video_short". A type outside proofTypes() is returned unchanged
    // instead of being looked up.
    return proofTypes().contains(type) ? i18n(QStringLiteral("fuel_hero.proof_type_") + type) : type;
}

QString FuelHeroScreenState::statusLabel(const QString& status) {
    if (status == QLatin1String("approved")) return i18n(QStringLiteral("fuel_hero.status_approved"));
    if (status == QLatin1String("rejected")) return i18n(QStringLiteral("fuel_hero.status_rejected"));
    // Any other status, empty included, is shown as pending.
    return i18n(QStringLiteral("fuel_hero.status_pending"));
}

QColor FuelHeroScreenState::statusColor(const QString& status) {
    if (status == QLatin1String("approved")) return QColor::fromRgba(palette::success);
    if (status == QLatin1String("rejected")) return QColor::fromRgba(palette::error);
    return QColor::fromRgba(palette::warning);
}

bool FuelHeroScreenState::isImageUrl(const QString& link) {
    // Lower-casing lets "PHOTO.PNG" match ".png". A query after the extension defeats the test,
    // e.g. "a.png?x=1" is not an image.
    const QString lower = link.toLower();
    for (const char* extension : {".jpg", ".jpeg", ".png", ".webp", ".gif"}) {
        if (lower.endsWith(QLatin1String(extension))) {
            return true;
        }
    }
    return false;
}

QString FuelHeroScreenState::encodeUriComponent(const QString& text) {
    // Letters and digits, together with the listed characters, are kept, and the text is encoded
    // as UTF-8 bytes. A space becomes %20, so the result is pure Latin-1.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "-_.!~*'()"));
}

QString FuelHeroScreenState::telegramShareLink(const QString& endpoint, const QString& site, const QString& text) {
    // "?url=" is appended straight to the endpoint. For example, the text "Hi you" ends the
    // address with "&text=Hi%20you".
    return endpoint + QStringLiteral("?url=") + encodeUriComponent(site) + QStringLiteral("&text=") + encodeUriComponent(text);
}

QString FuelHeroScreenState::tiktokUploadLink(const QString& endpoint, const QString& text) {
    return endpoint + QStringLiteral("?caption=") + encodeUriComponent(text);
}

void FuelHeroScreenState::shareTemplate(const HeroSocialTemplate& socialTemplate) {
    // Both share pages take their endpoint from the public site; only Telegram also gets the
    // website, while TikTok gets just the caption.
    const PublicSite publicSite = container_.read(publicSiteProvider);
    if (socialTemplate.network == QLatin1String("telegram")) {
        linkScope_.launch(open(telegramShareLink(publicSite.telegramShareUrl, publicSite.website, socialTemplate.text)));
    } else if (socialTemplate.network == QLatin1String("tiktok")) {
        linkScope_.launch(open(tiktokUploadLink(publicSite.tiktokUploadUrl, socialTemplate.text)));
    } else {
        emit shareRequested(socialTemplate.text + QStringLiteral("\n\n") + publicSite.website);
    }
}

void FuelHeroScreenState::openMaterialUrl(const QString& link) {
    // A blank link returns before isWebLink is asked, and a rejected link is dropped without a
    // notice.
    if (link.trimmed().isEmpty() || !isWebLink(link)) {
        return;
    }
    linkScope_.launch(open(link));
}

void FuelHeroScreenState::sendByEmail(const QString& text) {
    // The recipient is left empty. Encoding the text keeps line breaks and "&" from cutting the
    // body short.
    linkScope_.launch(open(QStringLiteral("mailto:?body=") + encodeUriComponent(text)));
}

// Shared by shareTemplate, openMaterialUrl and sendByEmail; the link is taken by value so the
// coroutine owns its copy.
Task<void> FuelHeroScreenState::open(QString link) {
    // A link that cannot be opened is not reported.
    co_await auth_flow::openLink(linkOpener, link);
}

}  // namespace korvanta
