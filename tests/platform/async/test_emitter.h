// A QObject with signals of several shapes for the awaiter tests.
#pragma once

#include <QObject>
#include <QString>

namespace korvanta::platform::async::testing {

class Emitter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void nothing();
    void number(int value);
    void pair(const QString& text, int value);
};

} // namespace korvanta::platform::async::testing
