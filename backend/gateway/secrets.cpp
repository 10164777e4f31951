/*
 * Draws each byte or digit on its own from the system's secure generator, hashes data as hex
 * SHA-256, and compares byte strings without stopping at the first byte that differs.
 */
#include "backend/gateway/secrets.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace korvanta::gateway::secrets {

QByteArray randomToken(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) raw[i] = char(QRandomGenerator::system()->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString randomDigits(int count) {
    QString out;
    out.reserve(count);
    // bounded(10) picks each digit uniformly, so every digit is equally likely.
    for (int i = 0; i < count; ++i) out.append(QChar(u'0' + QRandomGenerator::system()->bounded(10)));
    return out;
}

QByteArray sha256Hex(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Every byte difference is ORed in, so the loop time depends only on the length and not on
    // where the arrays differ.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace korvanta::gateway::secrets
