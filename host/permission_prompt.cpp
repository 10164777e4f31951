// The real permission prompt.
#include "host/permission_prompt.h"

#include <QLocale>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QPushButton>

#include <memory>

namespace korvanta::host {

namespace {

struct PromptTexts {
    QString question;
    QString allow;
    QString dontAllow;
};

PromptTexts textsFor(PermissionKind kind) {
    const bool russian = QLocale().language() == QLocale::Russian;
    const bool contacts = kind == PermissionKind::Contacts;
    if (russian) {
        return {contacts ? QStringLiteral("Разрешить Korvanta доступ к контактам?")
                         : QStringLiteral("Разрешить Korvanta доступ к микрофону?"),
                QStringLiteral("Разрешить"), QStringLiteral("Не разрешать")};
    }
    return {contacts ? QStringLiteral("Allow Korvanta to access your contacts?")
                     : QStringLiteral("Allow Korvanta to access your microphone?"),
            QStringLiteral("Allow"), QStringLiteral("Don't allow")};
}

}  // namespace

void DialogPermissionPrompt::ask(PermissionKind kind, PromptCallback done) {
    const PromptTexts texts = textsFor(kind);
    auto* box = new QMessageBox(parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("permissionPrompt"));
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Korvanta"));
    box->setText(texts.question);
    box->setTextFormat(Qt::PlainText);
    QPushButton* allow = box->addButton(texts.allow, QMessageBox::AcceptRole);
    QPushButton* dontAllow = box->addButton(texts.dontAllow, QMessageBox::RejectRole);
    box->setDefaultButton(dontAllow);
    box->setEscapeButton(dontAllow);

    auto answered = std::make_shared<bool>(false);
    auto finish = [answered, done = std::move(done)](PromptAnswer answer) {
        if (!*answered) {
            *answered = true;
            done(answer);
        }
    };
    QObject::connect(box, &QDialog::finished, box, [box, allow, dontAllow, finish](int) {
        const QAbstractButton* clicked = box->clickedButton();
        if (clicked == allow) {
            finish(PromptAnswer::Allow);
        } else if (clicked == dontAllow) {
            finish(PromptAnswer::DontAllow);
        } else {
            finish(PromptAnswer::Dismissed);
        }
    });
    QObject::connect(box, &QObject::destroyed, [finish] { finish(PromptAnswer::Dismissed); });
    // open(): window-modal and asynchronous, so the channel handler returns at once.
    box->open();
}

bool DialogPermissionPrompt::showSettings(PermissionStore& store) {
    if (settings_) {
        settings_->raise();
        settings_->activateWindow();
        return true;
    }
    const bool russian = QLocale().language() == QLocale::Russian;
    auto* dialog = new QDialog(parent_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("permissionSettings"));
    dialog->setWindowTitle(russian ? QStringLiteral("Разрешения Korvanta") : QStringLiteral("Korvanta permissions"));
    auto* column = new QVBoxLayout(dialog);
    auto* hint = new QLabel(russian ? QStringLiteral("Ответы, которые вы дали приложению. Изменения сохраняются сразу.")
                                    : QStringLiteral("The answers you gave the application. Changes are saved at once."),
                            dialog);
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
        choice->addItem(russian ? QStringLiteral("Спрашивать") : QStringLiteral("Ask"),
                        int(PermissionStatus::NotDetermined));
        choice->addItem(russian ? QStringLiteral("Разрешено") : QStringLiteral("Allowed"), int(PermissionStatus::Authorized));
        choice->addItem(russian ? QStringLiteral("Запрещено") : QStringLiteral("Not allowed"), int(PermissionStatus::Denied));
        const PermissionStatus current = store.status(kind);
        if (current == PermissionStatus::Restricted) {
            // Set by an administrator: shown, not changeable here.
            choice->addItem(russian ? QStringLiteral("Ограничено администратором") : QStringLiteral("Restricted"),
                            int(PermissionStatus::Restricted));
            choice->setEnabled(false);
        }
        choice->setCurrentIndex(choice->findData(int(current)));
        QObject::connect(choice, &QComboBox::activated, dialog, [choice, target, kind](int index) {
            target->setStatus(kind, static_cast<PermissionStatus>(choice->itemData(index).toInt()));
        });
        const bool contacts = kind == PermissionKind::Contacts;
        form->addRow(russian ? (contacts ? QStringLiteral("Контакты") : QStringLiteral("Микрофон"))
                             : (contacts ? QStringLiteral("Contacts") : QStringLiteral("Microphone")),
                     choice);
    }
    settings_ = dialog;
    dialog->show();
    return true;
}

}  // namespace korvanta::host
