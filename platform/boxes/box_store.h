// BoxStore: the boxes of one folder (the application's documents directory). Opening reads
// and checks the file on a worker thread and answers through a Task; concurrent opens of one
// box share one opening, and an open box is answered at once. Boxes stay open until closed
// here or the store goes.
#pragma once

#include "platform/async/task.h"
#include "platform/boxes/box.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>

namespace korvanta::platform::boxes {

class BoxStore : public QObject {
    Q_OBJECT
public:
    explicit BoxStore(QString directory, QObject* parent = nullptr);
    // Waits for openings still running on worker threads, then closes every box.
    ~BoxStore() override;

    const QString& directory() const noexcept { return directory_; }

    // The open box named name (lower-cased), opening it when needed. Failures (an invalid
    // name, files that cannot be used, another process holding the box, an undecodable
    // frame) reach the caller; every caller sharing the opening gets the same failure, and
    // the next call tries again.
    async::Task<std::shared_ptr<Box>> open(QString name);
    // The box when it is already open, else null. Never opens, never throws.
    std::shared_ptr<Box> openedBox(const QString& name) const noexcept;
    bool isOpen(const QString& name) const noexcept { return openedBox(name) != nullptr; }
    bool isOpening(const QString& name) const noexcept;

    // Closes the box (its lock file goes); holders of its pointer then see a closed box.
    void close(const QString& name);
    void closeAll() noexcept;

private:
    struct Opening;
    std::shared_ptr<Opening> startOpening(const QString& name);
    void finishOpening(const QString& name, Opening* opening);

    QString directory_;
    QHash<QString, std::shared_ptr<Box>> open_;
    QHash<QString, std::shared_ptr<Opening>> openings_;
};

} // namespace korvanta::platform::boxes
