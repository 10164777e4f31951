// The real permission prompt.
#include "host/permission_prompt.h"

#include "plugins/common/dark_window.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace korvanta::host {

namespace {

// Results of the question window besides QDialog::Rejected (closed, Escape: no answer).
constexpr int kAllowed = 2;
// Both results differ from QDialog::Accepted (1) and QDialog::Rejected (0), so only the two answer
// buttons produce them; any other result that reaches the finished handler maps to Dismissed.
constexpr int kNotAllowed = 3;

// A window of the host, deleted when closed. Every one is opaque (without a compositor a
// translucent window shows black) and wears the application's dark look.
QDialog* newHostDialog(QWidget* parent, const QString& objectName, const QString& title) {
    // parent may be null, for example when the main window behind a QPointer has gone, and the
    // dialog is then a top-level window of its own.
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_TranslucentBackground, false);
    dialog->setAttribute(Qt::WA_NoSystemBackground, false);
    dialog->setAutoFillBackground(true);
    plugins::applyDarkWindowLook(dialog);
    return dialog;
}

}  // namespace

void DialogPermissionPrompt::ask(PermissionKind kind, PromptCallback done) {
    auto* dialog = newHostDialog(parent_, QStringLiteral("permissionPrompt"), QStringLiteral("Korvanta"));

    auto* column = new QVBoxLayout(dialog);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    auto* icon = new QLabel(dialog);
    // The icon size comes from the current style, so the question icon matches the style's own
    // message boxes.
    const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, dialog).pixmap(iconSize));
    row->addWidget(icon, 0, Qt::AlignTop);
    // Only Contacts gets the contacts text; every other kind, which here means Microphone, gets
    // the microphone text.
    auto* question = new QLabel(kind == PermissionKind::Contacts
                                    ? QStringLiteral("Разрешить Korvanta доступ к контактам?")
                                    : QStringLiteral("Разрешить Korvanta доступ к микрофону?"),
                                dialog);
    question->setObjectName(QStringLiteral("permissionQuestion"));
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    // The wrapped question keeps at least 280 pixels of width, so it does not shrink to a narrow
    // column of short lines.
    question->setMinimumWidth(280);
    row->addWidget(question, 1);
    auto* buttons = new QDialogButtonBox(dialog);
    // The roles only set where the buttons sit in the box. The box's accepted and rejected signals
    // are not connected, so the results come from the clicked handlers below.
    QPushButton* allow = buttons->addButton(QStringLiteral("Разрешить"), QDialogButtonBox::AcceptRole);
    QPushButton* dontAllow = buttons->addButton(QStringLiteral("Не разрешать"), QDialogButtonBox::RejectRole);
    allow->setObjectName(QStringLiteral("permissionAllow"));
    dontAllow->setObjectName(QStringLiteral("permissionDontAllow"));
    // The buttons answer; Escape and the window's close button leave the question unanswered.
    dontAllow->setDefault(true);
    QObject::connect(allow, &QPushButton::clicked, dialog, [dialog] { dialog->done(kAllowed); });
    QObject::connect(dontAllow, &QPushButton::clicked, dialog, [dialog] { dialog->done(kNotAllowed); });
    column->addWidget(buttons);

    // The flag is shared by every copy of finish. Both the finished handler and the destroyed
    // handler hold a copy, and whichever runs first is the only one that calls done.
    auto answered = std::make_shared<bool>(false);
    auto finish = [answered, done = std::move(done)](PromptAnswer answer) {
        if (!*answered) {
            *answered = true;
            done(answer);
        }
    };
    // finished fires for each way the dialog ends. The buttons give 2 or 3; Escape, the close
    // button and the timer give Rejected (0), which becomes Dismissed.
    QObject::connect(dialog, &QDialog::finished, dialog, [finish](int result) {
        finish(result == kAllowed      ? PromptAnswer::Allow
               : result == kNotAllowed ? PromptAnswer::DontAllow
                                       : PromptAnswer::Dismissed);
    });
    // This covers a dialog that is deleted without finishing, for example together with its
    // parent. After a normal finish the later destruction reaches finish again, and the flag drops
    // that second call.
    QObject::connect(dialog, &QObject::destroyed, [finish] { finish(PromptAnswer::Dismissed); });
    // The timer is a child of the dialog and goes away with it. If it still fires after an answer,
    // the resulting finished signal stops at the flag.
    auto* limit = new QTimer(dialog);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    limit->start(answerLimit_);
    // open(): modal to the main window only, and asynchronous, so the channel handler returns
    // at once.
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
    // The focus and the default button both point at "Не разрешать", so pressing Enter right away
    // answers "not allowed".
    dontAllow->setFocus();
}

bool DialogPermissionPrompt::showSettings(PermissionStore& store) {
    // settings_ becomes null once the window is deleted, so a call after the user closed it builds
    // a fresh window.
    if (settings_) {
        settings_->raise();
        settings_->activateWindow();
        return true;
    }
    auto* dialog = newHostDialog(parent_, QStringLiteral("permissionSettings"),
                                 QStringLiteral("Разрешения Korvanta"));
    auto* column = new QVBoxLayout(dialog);
    auto* hint = new QLabel(QStringLiteral("Ответы, которые вы дали приложению. Изменения сохраняются сразу."), dialog);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* form = new QFormLayout;
    column->addLayout(form);
    // The store outlives the window: both belong to the host's permissions channel, which
    // closes the window when it goes.
    PermissionStore* target = &store;
    for (const PermissionKind kind : {PermissionKind::Contacts, PermissionKind::Microphone}) {
        auto* choice = new QComboBox(dialog);
        choice->setObjectName(QStringLiteral("permission_") + permissionKindName(kind));
        // Each item carries its status as an int, so the activated handler can cast the item data
        // back to a PermissionStatus.
        choice->addItem(QStringLiteral("Спрашивать"), int(PermissionStatus::NotDetermined));
        choice->addItem(QStringLiteral("Разрешено"), int(PermissionStatus::Authorized));
        choice->addItem(QStringLiteral("Запрещено"), int(PermissionStatus::Denied));
        const PermissionStatus current = store.status(kind);
        // The restricted item exists only when the stored status is Restricted, so findData below
        // always finds the current status. For example, Denied maps to data 2 and selects index 2.
        if (current == PermissionStatus::Restricted) {
            // Set by an administrator: shown, not changeable here.
            choice->addItem(QStringLiteral("Ограничено администратором"), int(PermissionStatus::Restricted));
            choice->setEnabled(false);
        }
        choice->setCurrentIndex(choice->findData(int(current)));
        // activated fires only on a user's choice and not on the setCurrentIndex above, so opening
        // the window writes nothing to the store.
        QObject::connect(choice, &QComboBox::activated, dialog, [choice, target, kind](int index) {
            target->setStatus(kind, static_cast<PermissionStatus>(choice->itemData(index).toInt()));
        });
        const bool contacts = kind == PermissionKind::Contacts;
        form->addRow(contacts ? QStringLiteral("Контакты") : QStringLiteral("Микрофон"), choice);
    }
    // The window is remembered only once it is fully built, so a second call raises this window
    // instead of building another.
    settings_ = dialog;
    // show() is non-modal, unlike the open() in ask, so the main window stays usable while the
    // settings window is open.
    dialog->show();
    return true;
}

}  // namespace korvanta::host
