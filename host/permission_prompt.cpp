// The real permission prompt.
#include "host/permission_prompt.h"

#include <QLocale>
#include <QMessageBox>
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

}  // namespace korvanta::host
