// EulaScreenState: the state and logic of the terms-of-use page (no widgets): the acceptance
// checkbox, storing the acceptance ("eula_accepted" = true in the box "settings") and the
// texts with their English fallbacks. The page (EulaScreen) renders it on changed().
#pragma once

#include "features/auth/presentation/auth_flow.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace korvanta {

class EulaScreenState : public QObject {
    Q_OBJECT
public:
    EulaScreenState(ProviderContainer& container, std::function<void()> onAccepted, QObject* parent = nullptr);
    ~EulaScreenState() override;

    bool rulesAccepted = false;  // the checkbox, unticked at every visit
    auth_flow::LinkOpener linkOpener;

    // An undecided value counts as off.
    void setRulesAccepted(std::optional<bool> accepted);
    // Stores the acceptance, then runs the page's callback. Ignored while unticked or while a
    // confirmation runs. When the flag cannot be stored the callback does not run: the page
    // comes back unticked and usable, and failureText says why.
    void confirm();
    // True from an accepted press until the flag is stored (the page then leaves) or the write
    // fails.
    bool confirming() const { return confirming_; }
    // Why the last confirmation failed, one line; empty before and once the box is ticked again.
    QString failureText;
    void openExternal(const QString& url);

    // The translation of the key, or the fixed fallback when there is none.
    static QString t(const QString& key, const QString& fallback);
    // The keys of the six rules with their fallbacks, in the order shown.
    static const QList<std::pair<QString, QString>>& rules();
    // The line that says why storing the acceptance failed.
    static QString failureTextFor(std::exception_ptr error);

signals:
    void changed();
    void noticeRequested(const QString& text);

private:
    Task<void> runConfirm();
    Task<void> runOpenExternal(QString url);

    ProviderContainer& container_;
    std::function<void()> onAccepted_;
    bool confirming_ = false;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
