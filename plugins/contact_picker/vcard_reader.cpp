/*
 * Parses vCard bytes in three stages. unfold joins continued lines into whole logical lines,
 * parseLine splits each into an upper-cased name, its parameters and the raw value bytes, and
 * decodeText turns a value into text. readFirst drives these stages, skips everything before the
 * first BEGIN:VCARD and stops at its END:VCARD. Only FN, N and TEL are kept; all other properties
 * are read and dropped.
 */
#include "plugins/contact_picker/vcard_reader.h"

#include <QList>
#include <QStringDecoder>

namespace korvanta::plugins {

namespace {

struct Property {
    QString name;                 // upper case, group prefix removed
    QList<QPair<QString, QString>> params;  // names upper case
    QByteArray rawValue;

    // parseLine upper-cases parameter names, so `key` must be upper case. The first match wins,
    // and a missing key gives an empty string.
    QString param(const QString& key) const {
        for (const auto& p : params) {
            if (p.first == key) return p.second;
        }
        return {};
    }
    // Bare parameters are stored under an empty name, the vCard 2.1 form that writes
    // ;QUOTED-PRINTABLE without ENCODING=.
    bool hasBareParam(const QString& value) const {
        for (const auto& p : params) {
            if (p.first.isEmpty() && p.second.compare(value, Qt::CaseInsensitive) == 0) return true;
        }
        return false;
    }
};

// Whether "QUOTED-PRINTABLE" (in any case) occurs in text at or after from.
bool mentionsQuotedPrintable(const QByteArray& text, qsizetype from) {
    static const QByteArray kWord = QByteArrayLiteral("QUOTED-PRINTABLE");
    return QByteArrayView(text).sliced(from).toByteArray().toUpper().contains(kWord);
}

// Joins folded lines: a line break followed by a blank or tab continues the line; a
// quoted-printable soft break ("=" at the end) continues it too. Linear in the size of the text:
// each piece is appended once, and whether a line is quoted-printable is asked only of what each
// piece adds (with enough of the line before it to find the word split across the fold).
QList<QByteArray> unfold(const QByteArray& data) {
    // sizeof counts the closing zero, so this is 17 - 2 = 15, one less than the word's 16 letters.
    // Rescanning 15 bytes of the earlier line still finds the word when only its last letter falls
    // after the fold.
    static const qsizetype kOverlap = qsizetype(sizeof("QUOTED-PRINTABLE")) - 2;
    QByteArray text = data;
    // CRLF is replaced before a lone CR, so "\r\n" becomes one line break, not two.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QList<QByteArray> lines;
    QByteArray current;
    bool softBreak = false;
    bool quotedPrintable = false;
    for (const QByteArray& line : text.split('\n')) {
        qsizetype added;
        // A null `current` means no line has started yet. After a soft break the next line is
        // appended as is; a line starting with a blank or tab is appended with that one character
        // dropped.
        if (!current.isNull() && (softBreak || line.startsWith(' ') || line.startsWith('\t'))) {
            added = current.size();
            current += softBreak ? QByteArrayView(line) : QByteArrayView(line).sliced(1);
        } else {
            if (!current.isNull()) lines.append(current);
            current = line;
            // An empty line is made non-null so that null keeps meaning "no line yet".
            if (current.isNull()) current = QByteArray("");
            added = 0;
            quotedPrintable = false;
        }
        if (!quotedPrintable) {
            // Once the word is found, the mark holds for the rest of the logical line, so later
            // pieces are not searched again.
            quotedPrintable = mentionsQuotedPrintable(current, qMax<qsizetype>(0, added - kOverlap));
        }
        // A trailing "=" joins lines only on a line that mentions QUOTED-PRINTABLE. The "=" is
        // removed, so "NOTE;ENCODING=QUOTED-PRINTABLE:ab=" followed by "cd" becomes "...:abcd".
        softBreak = quotedPrintable && current.endsWith('=');
        if (softBreak) current.chop(1);
    }
    if (!current.isNull()) lines.append(current);
    return lines;
}

QByteArray decodeQuotedPrintable(const QByteArray& value) {
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        // Two characters must follow the "=". Both "=ZZ" and a final "=4" are copied literally,
        // while "=3D" gives the single byte 0x3D.
        if (c == '=' && i + 2 < value.size()) {
            bool ok = false;
            const int byte = value.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(static_cast<char>(byte));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QString decodeText(const Property& property) {
    QByteArray bytes = property.rawValue;
    const QString encoding = property.param(QStringLiteral("ENCODING")).toUpper();
    if (encoding == QLatin1String("QUOTED-PRINTABLE") || property.hasBareParam(QStringLiteral("QUOTED-PRINTABLE"))) {
        bytes = decodeQuotedPrintable(bytes);
    }
    const QString charset = property.param(QStringLiteral("CHARSET"));
    QString text;
    // A missing or UTF-8 charset uses UTF-8, and so does a charset Qt cannot decode.
    if (!charset.isEmpty() && charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(charset.toLatin1().constData());
        text = decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
    } else {
        text = QString::fromUtf8(bytes);
    }
    // Escapes of vCard 3.0 and 4.0.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash keeps the next character, except n or N, which become a space. So "a\,b"
        // gives "a,b" and "a\nb" gives "a b"; a lone backslash at the end is kept.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(QLatin1Char(' ')) : next);
        } else {
            out.append(c);
        }
    }
    return out.trimmed();
}

Property parseLine(const QByteArray& line) {
    Property property;
    // The name and parameters end at the first ":" outside double quotes.
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"') quoted = !quoted;
        if (line.at(i) == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A line with no colon gives an empty name, which readFirst skips.
    if (colon < 0) return property;
    const QList<QByteArray> parts = line.left(colon).split(';');
    QString name = QString::fromUtf8(parts.value(0)).trimmed().toUpper();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A group prefix is dropped: "ITEM1.TEL" becomes "TEL".
    if (dot >= 0) name = name.mid(dot + 1);
    property.name = name;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString param = QString::fromUtf8(parts.at(i)).trimmed();
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        if (eq < 0) {
            property.params.append({QString(), param});
        } else {
            QString value = param.mid(eq + 1);
            if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')) && value.size() >= 2) {
                value = value.mid(1, value.size() - 2);
            }
            property.params.append({param.left(eq).trimmed().toUpper(), value});
        }
    }
    property.rawValue = line.mid(colon + 1);
    return property;
}

// "Иванов;Иван;;;" -> "Иван Иванов".
QString nameFromStructured(const QString& value) {
    // N is family;given;additional;prefix;suffix. The loop emits prefix, given, additional,
    // family, suffix and skips empty parts.
    const QStringList parts = value.split(QLatin1Char(';'));
    QStringList ordered;
    for (int index : {3, 1, 2, 0, 4}) {
        const QString part = parts.value(index).trimmed();
        if (!part.isEmpty()) ordered.append(part);
    }
    return ordered.join(QLatin1Char(' '));
}

}  // namespace

VCardContact VCardReader::readFirst(const QByteArray& data) {
    // Callers that pass bytes directly get the same size limit as the plug-in.
    if (data.size() > kMaxBytes) {
        throw VCardError(QStringLiteral("Файл контакта больше 1 МБ"));
    }
    QByteArray bytes = data;
    // The byte order mark is removed because it would otherwise stay at the front of the first
    // name, and BEGIN would not be recognized.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    bool inCard = false;
    bool complete = false;
    QString formatted;
    QString structured;
    VCardContact contact;
    for (const QByteArray& line : unfold(bytes)) {
        if (line.trimmed().isEmpty()) continue;
        const Property property = parseLine(line);
        if (property.name.isEmpty()) continue;
        const QString value = QString::fromUtf8(property.rawValue).trimmed();
        // A second BEGIN inside a card just keeps reading the same card.
        if (property.name == QLatin1String("BEGIN") && value.compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            inCard = true;
            continue;
        }
        if (!inCard) continue;
        // Reading stops at the first END:VCARD, so later cards are never read.
        if (property.name == QLatin1String("END") && value.compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            complete = true;
            break;
        }
        // A later FN or N replaces an earlier one, while each TEL is appended in file order.
        if (property.name == QLatin1String("FN")) {
            formatted = decodeText(property);
        } else if (property.name == QLatin1String("N")) {
            structured = nameFromStructured(decodeText(property));
        } else if (property.name == QLatin1String("TEL")) {
            QString phone = decodeText(property);
            if (phone.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) phone = phone.mid(4);
            if (!phone.isEmpty()) contact.phones.append(phone);
        }
    }
    if (!complete) {
        throw VCardError(QStringLiteral("В файле нет ни одной полной карточки контакта"));
    }
    // FN wins. The name built from N is used only when FN is missing or decodes empty.
    contact.displayName = formatted.isEmpty() ? structured : formatted;
    if (contact.displayName.isEmpty() && contact.phones.isEmpty()) {
        throw VCardError(QStringLiteral("В карточке контакта нет ни имени, ни номера телефона"));
    }
    return contact;
}

}  // namespace korvanta::plugins
