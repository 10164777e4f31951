/*
 * Offers a text for sharing on an in-window sheet with a copy button and a mail button, then acts
 * on the choice after the sheet has closed. Copy puts the text on the clipboard and shows a
 * notice. Mail opens a mailto link built by roadShareMailLink.
 */
#include "features/road/presentation/widgets/road_share_sheet.h"

#include "features/road/domain/road_links.h"
#include "features/road/presentation/services/road_platform.h"
#include "features/road/presentation/widgets/road_overlay.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "platform/async/signal_awaiter.h"
#include "shared/widgets/kit_style.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

using namespace road_ui;

// Subject and body each pass through encodeUriComponent before being placed after their keys; the
// address part stays empty.
QString roadShareMailLink(const QString& text, const QString& subject) {
    return QStringLiteral("mailto:?subject=") + encodeUriComponent(subject) + QStringLiteral("&body=") +
           encodeUriComponent(text);
}

Task<void> showRoadShareSheet(QWidget* anchor, ProviderContainer& container, QString text, QString subject) {
    std::shared_ptr<RoadPlatform> platform = container.read(roadPlatformProvider);
    // The anchor can be destroyed while the sheet is awaited; the guard lets the copy notice be
    // skipped in that case.
    QPointer<QWidget> anchorGuard(anchor);
    auto* sheet = new RoadSheet(anchor, QStringLiteral("roadShareSheet"));
    QVBoxLayout* content = sheet->content();
    content->addWidget(textLabel(subject, 18, 700, Qt::white));
    auto* message = textLabel(text, 14, 400, secondaryText());
    message->setObjectName(QStringLiteral("roadShareText"));
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    kit::setLook(message, Look::RoadShareMessage);
    content->addWidget(message);
    auto* row = new QHBoxLayout;
    QPushButton* copy = filledButton(RoadIcon::share, road_ui::tr(QStringLiteral("road.share_copy")));
    copy->setObjectName(QStringLiteral("roadShareCopy"));
    QPushButton* mail = outlinedButton(RoadIcon::send, road_ui::tr(QStringLiteral("road.share_email")));
    mail->setObjectName(QStringLiteral("roadShareMail"));
    row->addWidget(copy);
    row->addWidget(mail);
    row->addStretch();
    content->addLayout(row);
    const QString mailLink = roadShareMailLink(text, subject);
    // The buttons only close the sheet with a tag; the work is done once dismissed has delivered
    // it.
    QObject::connect(copy, &QPushButton::clicked, sheet, [sheet] { sheet->finishWith(QStringLiteral("copy")); });
    QObject::connect(mail, &QPushButton::clicked, sheet, [sheet] { sheet->finishWith(QStringLiteral("mail")); });
    sheet->show();
    const std::optional<QString> chosen = co_await platform::async::qSignal(sheet, &RoadSheet::dismissed);
    // No value means the sheet closed without a choice, so nothing is done.
    if (!chosen) co_return;
    if (*chosen == QLatin1String("copy")) {
        QGuiApplication::clipboard()->setText(text);
        if (anchorGuard) showRoadNotice(anchorGuard.data(), road_ui::tr(QStringLiteral("road.share_copied")));
    } else if (*chosen == QLatin1String("mail")) {
        co_await platform->open(mailLink);
    }
}

}  // namespace korvanta
