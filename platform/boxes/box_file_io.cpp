// File access of the box engine.
#include "platform/boxes/box_file_io.h"

#include "platform/core/exception.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvanta::platform::boxes::fileio {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The path is turned into the file system's encoding by QFile::encodeName; an open cut short by a
// signal (EINTR) is tried again, and any other failure returns -1 with errno as open left it.
int openPath(const QString& path, int flags) {
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void closeFd(int& fd) noexcept {
    if (fd >= 0) {
        ::close(fd);
        // Resetting fd to -1 makes a second call a no-op, so the same descriptor is never closed
        // twice.
        fd = -1;
    }
}

bool writeAt(int fd, const char* data, qint64 size, qint64 offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A pwrite that writes nothing for a positive size would loop forever; it is reported as
        // EIO so callers that quote errno still have a reason.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        // After a short write, data, size and offset move on by n so the rest goes right after it.
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

qint64 readAt(int fd, char* data, qint64 size, qint64 offset) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // End of file is not an error: the short count is returned, e.g. 100 bytes asked at offset
        // 950 of a 1000-byte file give 50.
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

[[noreturn]] void failIo(const QString& what, const QString& name, int error) {
    throw Exception(QStringLiteral("Box \"%1\": %2: %3").arg(name, what, errnoText(error)));
}

void readNextPiece(int fd, const QString& name, char* data, qsizetype chunk, qsizetype& readEnd, qsizetype& fileSize) {
    // want never passes fileSize, e.g. chunk 65536, fileSize 100000 and readEnd 65536 give want
    // 34464.
    const qsizetype want = qMin(chunk, fileSize - readEnd);
    const qint64 read = readAt(fd, data + readEnd, want, readEnd);
    if (read < 0) {
        failIo(QStringLiteral("cannot read the data file"), name, errno);
    }
    readEnd += static_cast<qsizetype>(read);
    // A short read means the file ended early: fileSize is cut to readEnd, so a later call asks
    // for zero bytes.
    if (read < want) {
        fileSize = readEnd;
    }
}

} // namespace korvanta::platform::boxes::fileio
