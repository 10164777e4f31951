// FuelHeroScreenState: the logic of the fuel-hero tab without widgets: the proof form (type,
// link, note, the running submission), the pull-to-refresh, the share actions of the ten
// social templates and the materials, and the small texts and rules the page shows.
#pragma once

#include "features/auth/presentation/auth_flow.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/repositories/fuel_hero_repository.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

namespace korvanta {

// One ready-made text for a social network: "telegram", "tiktok" or "generic".
struct HeroSocialTemplate {
    QString network;
    QString text;
};

class FuelHeroScreenState : public QObject {
    Q_OBJECT
public:
    explicit FuelHeroScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~FuelHeroScreenState() override;

    QString selectedProofType = QStringLiteral("public_post_large");
    bool submitting = false;
    QString url;
    QString note;
    // Opens links outside the application (the platform's URL launcher unless replaced).
    auth_flow::LinkOpener linkOpener;

    void setUrl(const QString& text) { url = text; }
    void setNote(const QString& text) { note = text; }
    // An empty choice means "public_post_large".
    void selectProofType(const QString& type);
    // Sends the proof; ignored while one runs. Without a link only the notice shows.
    void submitProof();
    // Invalidates the dashboard, materials and history (not the leaderboard).
    void refresh();
    void retryDashboard();
    void retryMaterials();
    void retryHistory();

    // Telegram and TikTok open their share pages; any other network asks the page for the
    // share sheet (shareRequested) with the text, two line breaks and the site.
    void shareTemplate(const HeroSocialTemplate& socialTemplate);
    // Opens the link when it is an http(s) address (links come from the backend).
    void openMaterialUrl(const QString& link);

    // Opens a new mail with the text as its body.
    void sendByEmail(const QString& text);

    QString site() const;

    // The ten templates with the current translations.
    static QList<HeroSocialTemplate> socialTemplates();
    // "Telegram", "TikTok", else the text of "common.share".
    static QString networkLabel(const QString& network);
    static QStringList proofTypes();
    // The label of a proof type; an unknown type is shown as it is.
    static QString proofTypeLabel(const QString& type);
    static QString statusLabel(const QString& status);
    static QColor statusColor(const QString& status);
    // Whether the address names a picture (jpg, jpeg, png, webp, gif at its very end).
    static bool isImageUrl(const QString& link);
    // The Telegram share address of a text: url= the site, text= the text, both encoded as URI
    // components.
    static QString telegramShareLink(const QString& endpoint, const QString& site, const QString& text);
    static QString tiktokUploadLink(const QString& endpoint, const QString& text);
    // The URI-component encoding (letters, digits and - _ . ! ~ * ' ( ) kept).
    static QString encodeUriComponent(const QString& text);

signals:
    void changed();
    void noticeRequested(const QString& text);
    void shareRequested(const QString& text);

private:
    Task<void> runSubmit(QString proofType, QString link, QString note);
    Task<void> open(QString link);

    ProviderContainer& container_;
    TaskScope linkScope_;
    TaskScope submitScope_;  // the scopes last: destroyed first
};

}  // namespace korvanta
