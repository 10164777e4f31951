// The share sheet the share plug-in shows: an interface, so tests can answer it, and the real
// sheet, a panel inside the application's window offering "copy to clipboard" and "send by
// e-mail".
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvanta::plugins {

struct ShareRequest {
    QString text;
    QString subject;  // may be empty
};

// Called exactly once: "copy", "email", or an empty text when the sheet was dismissed.
using ShareChoiceCallback = std::function<void(const QString& choice)>;

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // Shows the sheet over `window` without blocking (no nested event loop).
    virtual void show(QWidget* window, const ShareRequest& request, ShareChoiceCallback done) = 0;
};

// The real sheet: a dimmed layer over the window with a panel at the bottom. Escape, a tap
// outside the panel or "Отмена" dismiss it.
class OverlayShareSheet : public ShareSheet {
public:
    void show(QWidget* window, const ShareRequest& request, ShareChoiceCallback done) override;
};

}  // namespace korvanta::plugins
