// RoadShareLocationPanelState: the logic of the location-sharing card (no widgets): the
// driver's trusted contacts (loaded once, saved whole), the message with the map link of the
// road search point, sending it by text message to one contact or to any application, and
// adding a contact from the contact picker.
#pragma once

#include "features/road/domain/road_query.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/models/trusted_contact.h"

#include <QObject>
#include <QString>

#include <optional>

namespace korvanta {

class RoadShareLocationPanelState : public QObject {
    Q_OBJECT
public:
    static constexpr int kShownContacts = 5;

    explicit RoadShareLocationPanelState(ProviderContainer& container, QObject* parent = nullptr);
    ~RoadShareLocationPanelState() override;

    QList<TrustedContact> contacts;
    bool loading = true;
    std::optional<QString> loadError;  // the load failed: shown with a retry
    bool importing = false;            // an import (picker and save) runs

    // Loads the contacts (again after a failure).
    void load();
    // A text message to the contact when a messaging application takes "sms:", else the
    // share sheet, else the in-window sharing.
    void shareWithContact(const TrustedContact& contact);
    // The share sheet (else the in-window sharing) with the message.
    void shareAnywhere();
    // Picks a contact and saves it with the others. Ignored while one runs.
    void importContact();

    // The map link of a point: pin and zoom 16, longitude first.
    static QString mapLink(double latitude, double longitude);
    // The intro, the link, the note (when not empty) and the footer, one per line.
    static QString shareMessage(const RoadQuery& query, const std::optional<QString>& note);
    // "sms:" + the number's digits and "+" + "?body=" + the encoded message.
    static QString smsLink(const QString& phone, const QString& message);

signals:
    void changed();
    // A short notice for the user.
    void notice(const QString& text);
    // The platform has no share sheet: the view shows its own with this text.
    void shareFallbackRequested(const QString& text, const QString& subject);

private:
    Task<void> runLoad();
    Task<void> runShare(QString text, std::optional<QString> smsLink);
    Task<void> runImport();

    ProviderContainer& container_;
    TaskScope loadScope_;
    TaskScope shareScope_;
    TaskScope importScope_;  // last: destroyed first
};

}  // namespace korvanta
