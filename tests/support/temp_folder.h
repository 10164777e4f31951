// A temporary folder a test writes its input files into; removed with everything in it when it goes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvanta::testing {

class TempFolder : public QTemporaryDir {
public:
    // Writes `bytes` to the file `name` inside the folder and answers its path.
    QString write(const QString& name, const QByteArray& bytes) const {
        const QString path = filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
        return path;
    }
};

}  // namespace korvanta::testing
