// WelcomeScreenState: the state and logic of the welcome page (no widgets): the typed
// address, the terms checkbox, the running code request, the error shown under the field, the
// 45-second refresh of the platform counts and the outside links. The page (WelcomeScreen)
// renders it on changed() and moves to the location it asks for in navigateRequested().
#pragma once

#include "features/auth/presentation/auth_flow.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace korvanta {

class WelcomeScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kStatsRefreshMs = 45'000;

    explicit WelcomeScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~WelcomeScreenState() override;

    // Fields (read by the page; changed through the calls below).
    QString email;                   // the field's text
    bool loading = false;            // a code request runs
    std::optional<QString> error;    // the message under the field
    bool termsAccepted = true;       // the terms checkbox starts ticked
    // Opens outside pages; the platform's URL launcher unless a test sets another.
    auth_flow::LinkOpener linkOpener;

    void setEmail(const QString& text);
    // An undecided value counts as off.
    void setTermsAccepted(std::optional<bool> accepted);

    // Starts the sign-in (main button and the field's done key). Ignored while a request runs.
    void submitEmail();
    // To the code page for the typed address without asking for a new code.
    void goToOtpWithEmailOnly();
    // Opens an outside page; a failure shows a notice instead.
    void openExternal(const QString& url);

    // Whether the "enter the code from the mail" button shows under the error.
    bool showsEnterCodeButton() const;

    QTimer& statsTimer() { return statsTimer_; }
    ProviderContainer& container() const { return container_; }

    // 0, 999, 1K, 1.5K, 1000.0K, 1M, 2.5M.
    static QString formatCompactNumber(qint64 n);

signals:
    void changed();
    void navigateRequested(const QString& location);
    void noticeRequested(const QString& text);

private:
    Task<void> runSubmit(QString address);
    Task<void> runOpenExternal(QString url);
    void goToOtpScreen(const QString& typed, const QString& email, const QString& masked,
                       const QString& type);

    ProviderContainer& container_;
    QTimer statsTimer_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
