// Which desktop applications are registered for an address scheme ("tel", "sms", "https"),
// read the way the desktop's own opener reads them: the mimeapps.list files of the XDG config
// and data folders ("x-scheme-handler/<scheme>" defaults and added associations, minus removed
// ones) and the MimeType lines of the installed .desktop files.
#pragma once

#include <QString>
#include <QStringList>

namespace korvanta::plugins {

class SchemeHandlers {
public:
    // Folders to search; empty lists mean the standard XDG locations of this session.
    SchemeHandlers(QStringList configDirs = {}, QStringList dataDirs = {});

    // The desktop ids (e.g. "org.gnome.Calls.desktop") registered for the scheme whose
    // .desktop file is installed, defaults first; empty when no application takes it.
    QStringList handlersFor(const QString& scheme) const;
    bool hasHandler(const QString& scheme) const { return !handlersFor(scheme).isEmpty(); }

private:
    QStringList configDirs_;
    QStringList dataDirs_;
};

}  // namespace korvanta::plugins
