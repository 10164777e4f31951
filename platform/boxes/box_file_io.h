// File access shared by the box engine and its loaders: POSIX descriptors (a box can be opened
// on a worker thread and used on another; it owns no QObject), retried on EINTR.
#pragma once

#include <QString>
#include <QtGlobal>

namespace korvanta::platform::boxes::fileio {

QString errnoText(int error);
// open(2) with O_CLOEXEC and mode 0644; -1 with errno set on failure.
int openPath(const QString& path, int flags);
void closeFd(int& fd) noexcept;
// Writes all bytes at offset; false with errno set on failure.
bool writeAt(int fd, const char* data, qint64 size, qint64 offset);
// Reads up to size bytes at offset; the count read (short at the end of the file), or -1.
qint64 readAt(int fd, char* data, qint64 size, qint64 offset);
// Throws korvanta::Exception naming the box, what failed and the system's reason.
[[noreturn]] void failIo(const QString& what, const QString& name, int error);
// Reads the file's next piece (up to chunk bytes) into data at readEnd and moves readEnd on; a
// file found shorter than fileSize (shortened since its size was asked) ends where it ends.
void readNextPiece(int fd, const QString& name, char* data, qsizetype chunk, qsizetype& readEnd, qsizetype& fileSize);

} // namespace korvanta::platform::boxes::fileio
