// In-window prompts of the map: a modal bottom sheet and a centred dialog, each over a dimmed
// scrim inside the page, and a short floating notice with an optional action. A prompt reports
// how it closed (accepted: its main action) once; Escape and a tap on the scrim dismiss it.
#pragma once

#include "shared/widgets/modal_layer.h"

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvanta {

class MapPromptOverlay : public ModalLayer {
    Q_OBJECT
public:
    enum class Kind { bottomSheet, dialog };

    MapPromptOverlay(Kind kind, QWidget* host);

    // The card's column, for the prompt's content.
    QVBoxLayout* content() const { return content_; }
    QFrame* card() const { return card_; }
    // Closes with the given outcome (once); the overlay deletes itself later.
    void finish(bool accepted);

signals:
    void closed(bool accepted);

protected:
    void dismissedByUser() override { finish(false); }

private:
    Kind kind_;
    QFrame* card_;
    QVBoxLayout* content_;
};

// A floating notice at the bottom of host's window, above its tab bar, for durationMs; with an
// action label, a button that runs the action and closes the notice. Answers the notice (tests
// read it).
QFrame* showMapNotice(QWidget* host, const QString& text, int durationMs, const QString& actionLabel = {},
                      std::function<void()> action = {});

}  // namespace korvanta
