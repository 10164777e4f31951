// Reads a contact from vCard text (versions 2.1, 3.0 and 4.0): the display name and the phone
// numbers of the first card in the file. Folded lines, quoted-printable values, escaped
// characters and UTF-8 are understood; anything that is not a card fails with a message.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace korvanta::plugins {

struct VCardContact {
    QString displayName;
    QStringList phones;  // in file order, as written (a "tel:" prefix removed)
};

class VCardError : public std::runtime_error {
public:
    explicit VCardError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

class VCardReader {
public:
    // Larger files are refused rather than read.
    static constexpr qsizetype kMaxBytes = 1024 * 1024;

    // The first card of `data`. Throws VCardError when there is no complete card, or the card
    // has neither a name nor a phone number.
    static VCardContact readFirst(const QByteArray& data);
};

}  // namespace korvanta::plugins
