// Random codes and tokens from the system's secure generator, and the hashes they are stored as.
#pragma once

#include <QByteArray>
#include <QString>

namespace korvanta::gateway::secrets {

QByteArray randomToken(int bytes = 32);  // base64url, no padding
QString randomDigits(int count);
QByteArray sha256Hex(const QByteArray& data);
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

}  // namespace korvanta::gateway::secrets
