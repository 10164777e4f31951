// Helpers shared by the shared-views tests: where rendered pictures go, a window frame in the
// page colour, and a held reduced-motion setting.
#pragma once

#include "core/theme/app_theme.h"

#include <QDir>
#include <QImage>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace korvanta::test {

// Rendered pictures land under the build folder's test-tmp/widgets, for looking at.
inline QString renderPath(const QString& name) {
    QString root = qEnvironmentVariable("KORVANTA_TEST_TMP");
    if (root.isEmpty()) root = QDir::tempPath();
    QDir dir(root);
    dir.mkpath(QStringLiteral("widgets"));
    return dir.filePath(QStringLiteral("widgets/") + name + QStringLiteral(".png"));
}

inline bool saveRender(QWidget& widget, const QString& name) {
    return widget.grab().save(renderPath(name));
}

// A top-level frame painted in the page colour, as the application's window is.
inline void paintAsPage(QWidget& widget) {
    const ThemeData theme = AppTheme::darkTheme();
    widget.setPalette(theme.palette());
    widget.setAutoFillBackground(true);
    QPalette p = widget.palette();
    p.setColor(QPalette::Window, QColor::fromRgba(0xFF0D0D0D));
    widget.setPalette(p);
    widget.setFont(theme.baseFont());
}

}  // namespace korvanta::test
