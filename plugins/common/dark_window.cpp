/*
 * Builds a dark palette (near-black window, grey fields and buttons, white text, orange highlight
 * and links, greyed disabled text) and applies it to one top-level window.
 */
#include "plugins/common/dark_window.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace korvanta::plugins {

QPalette darkWindowPalette() {
    const QColor ground(0x1A, 0x1A, 0x1A);
    const QColor field(0x24, 0x24, 0x24);
    const QColor raised(0x2C, 0x2C, 0x2C);
    const QColor line(0x3A, 0x3A, 0x3A);
    const QColor orange(0xFF, 0x62, 0x00);
    const QColor faint(0x75, 0x75, 0x75);
    QPalette p;
    p.setColor(QPalette::Window, ground);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, field);
    p.setColor(QPalette::AlternateBase, raised);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::PlaceholderText, faint);
    p.setColor(QPalette::Button, raised);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, orange);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, orange);
    p.setColor(QPalette::ToolTipBase, field);
    p.setColor(QPalette::ToolTipText, Qt::white);
    // lighter(130) raises the line grey's brightness by 30%, from 0x3A to about 0x4B, so bevels
    // stay just visible on the dark ground.
    p.setColor(QPalette::Light, line.lighter(130));
    p.setColor(QPalette::Midlight, line);
    p.setColor(QPalette::Mid, line);
    p.setColor(QPalette::Dark, QColor(0x12, 0x12, 0x12));
    p.setColor(QPalette::Shadow, Qt::black);
    // Disabled text in all three roles turns the placeholder grey, and disabled fields and buttons
    // sink one shade, so inactive controls read as dimmed.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
        p.setColor(QPalette::Disabled, role, faint);
    }
    p.setColor(QPalette::Disabled, QPalette::Base, ground);
    p.setColor(QPalette::Disabled, QPalette::Button, field);
    return p;
}

void applyDarkWindowLook(QWidget* window) {
    // Set on the window, the palette reaches every widget inside it, not the rest of the program.
    window->setPalette(darkWindowPalette());
}

}  // namespace korvanta::plugins
