/*
 * Lists the desktop application ids registered for a URL scheme by turning it into the MIME type
 * "x-scheme-handler/<scheme>". Every .desktop file under each data folder's applications directory
 * is indexed first, noting which ones declare that type. Then mimeapps.list in each config folder,
 * followed by mimeapps.list and mimeinfo.cache in each data folder, are read in order; removals
 * build up as they go, and defaults and added ids are appended once each, but only when installed.
 * Ids that declare the type themselves come last. Nothing is cached, so each call reads the disk
 * again.
 */
#include "plugins/url_launcher/scheme_handlers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

namespace korvanta::plugins {

namespace {

// An unset or empty variable gives the fallback; "a::b" gives "a" and "b".
QStringList envDirs(const char* name, const QStringList& fallback) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty()) return fallback;
    return value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The desktop ids listed for `mime` under each group of an ini-like file.
struct Associations {
    QStringList defaults;
    QStringList added;
    QStringList removed;
};

// Empty and blank pieces are dropped: "a.desktop; ;b.desktop;" gives "a.desktop" and "b.desktop".
QStringList splitIds(const QString& value) {
    QStringList ids;
    for (const QString& id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!id.trimmed().isEmpty()) ids.append(id.trimmed());
    }
    return ids;
}

Associations readMimeApps(const QString& path, const QString& mime) {
    Associations found;
    QFile file(path);
    // Files over 4 MiB or unreadable ones give empty lists.
    if (file.size() > 4 * 1024 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return found;
    QTextStream in(&file);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Lines before the first bracketed header have an empty group and match none of the groups
        // below.
        if (line.startsWith(QLatin1Char('['))) {
            group = line;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The key must equal the lowercased MIME type exactly after trimming, so a key written in
        // another case is ignored.
        if (eq < 0 || line.left(eq).trimmed() != mime) continue;
        const QStringList ids = splitIds(line.mid(eq + 1));
        // "[MIME Cache]" entries, as read from mimeinfo.cache, count as added associations.
        if (group == QLatin1String("[Default Applications]")) found.defaults += ids;
        else if (group == QLatin1String("[Added Associations]") || group == QLatin1String("[MIME Cache]")) found.added += ids;
        else if (group == QLatin1String("[Removed Associations]")) found.removed += ids;
    }
    return found;
}

// Whether the .desktop file lists the MIME type on its MimeType line.
bool desktopFileHandles(const QString& path, const QString& mime) {
    QFile file(path);
    if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only lines inside "[Desktop Entry]" count; any other bracketed group ends it.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QLatin1String("MimeType="))) {
            // The first MimeType line decides; 9 is the length of "MimeType=".
            return splitIds(line.mid(9)).contains(mime);
        }
    }
    return false;
}

// "applications/kde/foo.desktop" under a data folder has the id "kde-foo.desktop".
QString desktopId(const QString& applicationsDir, const QString& path) {
    // The path relative to the applications folder, with '/' turned into '-'.
    return QDir(applicationsDir).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
}

}  // namespace

SchemeHandlers::SchemeHandlers(QStringList configDirs, QStringList dataDirs)
    : configDirs_(std::move(configDirs)), dataDirs_(std::move(dataDirs)) {
    // Each list falls back on its own, so a caller can give config folders and keep the default
    // data folders.
    if (configDirs_.isEmpty()) {
        configDirs_ = envDirs("XDG_CONFIG_HOME", {QDir::homePath() + QStringLiteral("/.config")}) +
                      envDirs("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    }
    if (dataDirs_.isEmpty()) {
        dataDirs_ = envDirs("XDG_DATA_HOME", {QDir::homePath() + QStringLiteral("/.local/share")}) +
                    envDirs("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    }
}

QStringList SchemeHandlers::handlersFor(const QString& scheme) const {
    // " Tel " becomes "tel", so the type looked up is "x-scheme-handler/tel".
    const QString cleaned = scheme.trimmed().toLower();
    if (cleaned.isEmpty()) return {};
    const QString mime = QStringLiteral("x-scheme-handler/") + cleaned;

    // Every installed desktop id and the ones that declare the scheme themselves.
    QHash<QString, QString> installed;
    QStringList declared;
    for (const QString& data : dataDirs_) {
        const QString applications = data + QStringLiteral("/applications");
        QDirIterator it(applications, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = desktopId(applications, path);
            // A later folder's file with the same id is skipped, and its MimeType line is not
            // read.
            if (installed.contains(id)) continue;  // earlier folders win
            installed.insert(id, path);
            if (desktopFileHandles(path, mime)) declared.append(id);
        }
    }

    QStringList ordered;
    QSet<QString> removed;
    // Appends in the given order, skipping ids already taken, ids removed so far and ids with no
    // installed desktop file.
    const auto take = [&](const QStringList& ids) {
        for (const QString& id : ids) {
            if (!ordered.contains(id) && !removed.contains(id) && installed.contains(id)) ordered.append(id);
        }
    };
    QStringList files;
    for (const QString& config : configDirs_) files.append(config + QStringLiteral("/mimeapps.list"));
    for (const QString& data : dataDirs_) {
        files.append(data + QStringLiteral("/applications/mimeapps.list"));
        files.append(data + QStringLiteral("/applications/mimeinfo.cache"));
    }
    for (const QString& path : files) {
        const Associations a = readMimeApps(path, mime);
        // Removals take effect before the same file's defaults and added ids, but an id taken from
        // an earlier file stays.
        for (const QString& id : a.removed) removed.insert(id);
        take(a.defaults);
        take(a.added);
    }
    // Declared ids come after every listed association and obey the same removal and duplicate
    // checks.
    take(declared);
    return ordered;
}

}  // namespace korvanta::plugins
