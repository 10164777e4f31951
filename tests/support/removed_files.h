// The files a process holds open under a folder that no longer have a name (removed, or replaced
// by another file under the same name): what they still take of the disk, each file once. Read
// from /proc, so it sees what the process itself could not report (a leaked descriptor).
#pragma once

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>

#include <utility>

#include <sys/stat.h>

namespace korvanta::test {

struct RemovedFiles {
    int count = 0;
    qint64 bytes = 0;
};

// pid: a process id, or "self"; name (when given): only files that had this name in the folder.
inline RemovedFiles removedFilesHeld(const QString& folder, const QString& pid = QStringLiteral("self"),
                                     const QString& name = {}) {
    const QString prefix = QDir(folder).canonicalPath() + u'/';
    RemovedFiles held;
    QSet<std::pair<quint64, quint64>> seen;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (!target.startsWith(prefix) || !target.endsWith(QLatin1String(" (deleted)"))) continue;
        if (!name.isEmpty() && target != prefix + name + QLatin1String(" (deleted)")) continue;
        // The descriptor's own file, though it has no name left.
        struct stat info {};
        if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &info) != 0) continue;
        if (seen.contains({quint64(info.st_dev), quint64(info.st_ino)})) continue;
        seen.insert({quint64(info.st_dev), quint64(info.st_ino)});
        ++held.count;
        held.bytes += qint64(info.st_size);
    }
    return held;
}

}  // namespace korvanta::test
