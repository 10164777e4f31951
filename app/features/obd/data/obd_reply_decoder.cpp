/*
 * Turns the adapter's reply text into messages and decoded values. messages splits a reply on CR,
 * LF and '>' and feeds each line to Assembler, which strips search notices, joins CAN frames per
 * sender, numbered multi-line segments and K-line frames, and stops at the first status line.
 * pidValue picks the engine unit's mode 01 answer from those messages, and the public decoders
 * scale it. troubleCodes reads mode 03 code pairs in counted (CAN) or uncounted (K-line) form. The
 * protocol number from fromDescribeNumber sets the family, which decides which header forms
 * Assembler tries.
 */
#include "features/obd/data/obd_reply_decoder.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace korvanta {

namespace {

constexpr quint8 kModeOneAnswer = 0x41;
constexpr quint8 kModeThreeAnswer = 0x43;
constexpr quint8 kNegativeAnswer = 0x7F;
constexpr quint32 kEngineCanId = 0x7E8;

// Upper-case digits only (Assembler upper-cases lines first); empty text counts as hex.
bool isHexText(const QString& text) {
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
    }
    return true;
}

// Pairs of digits, with an odd last digit dropped: "7E8" gives the single byte 0x7E.
QByteArray bytesOf(const QString& hex) {
    QByteArray out;
    for (qsizetype i = 0; i + 2 <= hex.size(); i += 2) out.append(char(hex.mid(i, 2).toUInt(nullptr, 16)));
    return out;
}

quint8 at(const QByteArray& bytes, qsizetype i) {
    return static_cast<quint8>(bytes.at(i));
}

// The notices an adapter prints in front of an answer, on the answer's line or a line of their own.
QString withoutLeadingNotices(QString line) {
    static const QRegularExpression notice(QStringLiteral("^(SEARCHING\\s*\\.*|BUS INIT\\s*:?\\s*\\.*\\s*(OK)?)\\s*"));
    for (;;) {
        const QRegularExpressionMatch m = notice.match(line);
        // The zero-length check ends the loop should a match consume nothing; e.g. "SEARCHING...41
        // 0C 1A F8" becomes "41 0C 1A F8".
        if (!m.hasMatch() || m.capturedLength() == 0) return line;
        line.remove(0, m.capturedLength());
    }
}

// A line split into its tokens: "7E8 06 43 ..." keeps the 3-digit header apart; a line
// without spaces ("7E806 43...") has one when its digit count is odd.
struct LineTokens {
    std::optional<QString> shortHeader;  // three hex digits: a CAN 11-bit sender, or a byte count
    QByteArray bytes;
};

// Any non-hex part (as in "NO DATA") gives nullopt, which the caller treats as a status line.
// "7E806410C1AF8" has 13 digits and splits into header 7E8 and bytes 06 41 0C 1A F8.
std::optional<LineTokens> tokensOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return std::nullopt;
    for (const QString& part : parts) {
        if (!isHexText(part)) return std::nullopt;
    }
    LineTokens tokens;
    qsizetype first = 0;
    if (parts.size() == 1) {
        const QString& only = parts.first();
        if (only.size() == 1) return tokens;  // a stray digit: nothing to read
        if (only.size() % 2 == 1) {
            tokens.shortHeader = only.left(3);
            tokens.bytes = bytesOf(only.mid(3));
            return tokens;
        }
        tokens.bytes = bytesOf(only);
        return tokens;
    }
    // Only the first part can be a header, and only when it has three digits.
    if (parts.first().size() == 3) {
        tokens.shortHeader = parts.first();
        first = 1;
    }
    for (qsizetype i = first; i < parts.size(); ++i) {
        // A stray half byte (a line cut short) ends the usable part.
        if (parts[i].size() % 2 == 1) break;
        tokens.bytes += bytesOf(parts[i]);
    }
    return tokens;
}

bool isAnswerByte(quint8 b) {
    // Answers to services 0x00–0x0F have the high nibble 4, plus the negative-answer byte.
    return (b >= 0x40 && b <= 0x4F) || b == kNegativeAnswer;
}

// "48 6B 10 <data> <checksum>" (J1850 VPW, ISO 9141-2, KWP in the same form), "41 6B 10 ..."
// (J1850 PWM), "8n F1 10 <data> <checksum>" (KWP with the length in the format byte).
bool hasKLineHeader(const QByteArray& b) {
    if (b.size() < 5 || !isAnswerByte(at(b, 3))) return false;
    // E.g. "48 6B 10 41 0C …" matches on 0x6B, and "83 F1 10 41 05 …" matches on the set high bit
    // and 0xF1; byte 3 must be an answer byte in both cases.
    return at(b, 1) == 0x6B || ((at(b, 0) & 0x80) != 0 && at(b, 1) == 0xF1);
}

class Assembler {
public:
    explicit Assembler(ObdProtocol::Family family) : family_(family) {}

    void line(const QString& raw) {
        // Once a status line is seen, all later lines are ignored.
        if (ended_) return;
        QString text = withoutLeadingNotices(raw.trimmed().toUpper()).trimmed();
        if (text.isEmpty()) return;
        static const QRegularExpression segment(QStringLiteral("^([0-9A-F])\\s*:\\s*(.*)$"));
        const QRegularExpressionMatch numbered = segment.match(text);
        if (numbered.hasMatch()) {
            QString digits = numbered.captured(2).remove(QLatin1Char(' '));
            // A numbered line with non-hex content ends the reply like a status line.
            if (!isHexText(digits)) return end();
            appendSegment(bytesOf(digits));  // a stray half byte at the end is left out
            return;
        }
        const auto tokens = tokensOf(text);
        if (!tokens) return end();  // a status line
        if (!tokens->shortHeader && tokens->bytes.isEmpty()) return;
        if (tokens->shortHeader && tokens->bytes.isEmpty()) {
            // "00A": the byte count of a segmented answer whose numbered lines follow.
            closeSegmented();
            // Remembers the placeholder message and the declared byte count, so closeSegmented can
            // cut the padding.
            segmented_ = Pending{messages_.size(), int(tokens->shortHeader->toUInt(nullptr, 16))};
            messages_.append({std::nullopt, {}, true});
            return;
        }
        closeSegmented();
        if (tokens->shortHeader) {
            canFrame(tokens->shortHeader->toUInt(nullptr, 16), tokens->bytes);
            return;
        }
        const QByteArray& b = tokens->bytes;
        // A 29-bit CAN header "18 DA <target> <sender>" is read from the first four bytes (e.g.
        // sender 0x18DAF110), unless the family is K-line.
        if (family_ != ObdProtocol::Family::kLine && b.size() >= 5 && at(b, 0) == 0x18 && at(b, 1) == 0xDA) {
            canFrame((quint32(at(b, 0)) << 24) | (quint32(at(b, 1)) << 16) | (quint32(at(b, 2)) << 8) | at(b, 3),
                     b.mid(4));
            return;
        }
        if (family_ != ObdProtocol::Family::can && hasKLineHeader(b)) {
            const int length = (at(b, 0) & 0x80) != 0 ? (at(b, 0) & 0x3F) : 0;
            // E.g. "83 F1 10 41 05 7B cs": length 3 is capped at 7−4=3 and gives 41 05 7B. Without
            // a length, the three header bytes and the last (checksum) byte are dropped.
            const QByteArray data = length > 0 ? b.mid(3, std::min<qsizetype>(length, b.size() - 4)) : b.mid(3, b.size() - 4);
            messages_.append({at(b, 2), data, false});
            return;
        }
        // Anything else, such as "41 0C 1A F8" with headers off, is kept whole without a sender.
        messages_.append({std::nullopt, b, false});
    }

    QList<ObdMessage> finish() {
        closeSegmented();
        QList<ObdMessage> out;
        // Messages without data bytes (e.g. a count line never followed) are dropped, so every
        // returned message has at least one byte.
        for (const ObdMessage& m : messages_) {
            if (!m.data.isEmpty()) out.append(m);
        }
        return out;
    }

private:
    struct Pending {
        qsizetype index;
        int length;
    };

    void end() {
        ended_ = true;
        closeSegmented();
    }

    void appendSegment(const QByteArray& bytes) {
        if (!segmented_) {
            // Numbered lines without their count line: keep everything they carry.
            segmented_ = Pending{messages_.size(), -1};
            messages_.append({std::nullopt, {}, true});
        }
        messages_[segmented_->index].data += bytes;
    }

    void closeSegmented() {
        if (!segmented_) return;
        QByteArray& data = messages_[segmented_->index].data;
        // E.g. count "00A" keeps 10 bytes of the joined segments; a count of −1 (no count line)
        // keeps all of them.
        if (segmented_->length >= 0) data.truncate(segmented_->length);
        segmented_.reset();
    }

    // One CAN frame after its header: the PCI byte says single, first or consecutive frame
    // and how many of the bytes that follow are data; the rest is padding.
    void canFrame(quint32 sender, const QByteArray& b) {
        if (b.isEmpty()) return;
        const int type = at(b, 0) >> 4;
        if (type == 0) {
            // E.g. "04 41 0C 1A F8 AA AA AA" gives 41 0C 1A F8.
            const int length = at(b, 0) & 0x0F;
            messages_.append({sender, b.mid(1, length), true});
        } else if (type == 1 && b.size() >= 2) {
            const int length = ((at(b, 0) & 0x0F) << 8) | at(b, 1);
            // E.g. "10 14 …" declares 0x014 = 20 bytes; a new first frame from the same sender
            // replaces its open entry.
            open_[sender] = Pending{messages_.size(), length};
            messages_.append({sender, b.mid(2, length), true});
        } else if (type == 2 && open_.contains(sender)) {
            const Pending pending = open_.value(sender);
            QByteArray& data = messages_[pending.index].data;
            // Consecutive frames from a sender with no open first frame are ignored; the max keeps
            // a complete message from growing.
            data += b.mid(1, std::max<qsizetype>(0, pending.length - data.size()));
            if (data.size() >= pending.length) open_.remove(sender);
        }
    }

    ObdProtocol::Family family_;
    QList<ObdMessage> messages_;
    std::optional<Pending> segmented_;
    QHash<quint32, Pending> open_;
    bool ended_ = false;
};

// The data bytes of the engine unit's answer to mode 01 `pid`, at least `bytes` after the PID.
std::optional<QByteArray> pidValue(const QString& reply, ObdProtocol protocol, quint8 pid, int bytes) {
    // Keeps the first match and replaces it only when both messages have senders, the kept one is
    // not 0x7E8, and the new one is 0x7E8 or a lower id: 7E9 then 7E8 ends on 7E8, and headerless
    // answers keep the first.
    std::optional<ObdMessage> best;
    for (const ObdMessage& m : ObdReplyDecoder::messages(reply, protocol)) {
        if (m.data.size() < 2 + bytes || at(m.data, 0) != kModeOneAnswer || at(m.data, 1) != pid) continue;
        if (!best) {
            best = m;
        } else if (m.sender && best->sender && *best->sender != kEngineCanId &&
                   (*m.sender == kEngineCanId || *m.sender < *best->sender)) {
            best = m;
        }
    }
    if (!best) return std::nullopt;
    return best->data.mid(2, bytes);
}

int bigEndian(const QByteArray& bytes) {
    int value = 0;
    // E.g. 1A F8 gives 0x1AF8 = 6904.
    for (const char b : bytes) value = value * 256 + static_cast<quint8>(b);
    return value;
}

QString codeOf(quint8 a, quint8 b) {
    static const char kLetters[] = {'P', 'C', 'B', 'U'};
    static const char kDigits[] = "0123456789ABCDEF";
    QString code;
    // The top two bits pick the letter, the next two the first digit (0–3), and the rest three hex
    // digits: 01 33 gives P0133, C1 00 gives U0100.
    code += QLatin1Char(kLetters[(a >> 6) & 0x3]);
    code += QLatin1Char(kDigits[(a >> 4) & 0x3]);
    code += QLatin1Char(kDigits[a & 0xF]);
    code += QLatin1Char(kDigits[(b >> 4) & 0xF]);
    code += QLatin1Char(kDigits[b & 0xF]);
    return code;
}

}  // namespace

ObdProtocol::Family ObdProtocol::family() const {
    // Numbers 1–5 are K-line and 6–12 CAN; 0 and anything else are unknown.
    if (number >= 1 && number <= 5) return Family::kLine;
    if (number >= 6 && number <= 12) return Family::can;
    return Family::unknown;
}

ObdProtocol ObdProtocol::fromDescribeNumber(const QString& reply) {
    // Takes a line that is just the digit, optionally after "A" for an automatic search: "A6"
    // gives 6, "AC" gives 12. Without such a line the default protocol is returned.
    static const QRegularExpression answer(QStringLiteral("^A?([0-9A-C])$"));
    for (const QString& line : reply.toUpper().split(QRegularExpression(QStringLiteral("[\r\n>]")), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = answer.match(line.trimmed());
        if (m.hasMatch()) return ObdProtocol{int(m.captured(1).toUInt(nullptr, 16))};
    }
    return {};
}

QList<ObdMessage> ObdReplyDecoder::messages(const QString& reply, ObdProtocol protocol) {
    Assembler assembler(protocol.family());
    QString text = reply;
    // NUL characters are removed before the reply is split.
    text.remove(QChar(0));
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n>]")), Qt::SkipEmptyParts)) {
        assembler.line(line);
    }
    return assembler.finish();
}

std::optional<int> ObdReplyDecoder::engineSpeedRpm(const QString& reply, ObdProtocol protocol) {
    const auto value = pidValue(reply, protocol, 0x0C, 2);
    if (!value) return std::nullopt;
    // E.g. 6904 / 4 gives 1726 rpm.
    return bigEndian(*value) / 4;
}

std::optional<int> ObdReplyDecoder::coolantCelsius(const QString& reply, ObdProtocol protocol) {
    const auto value = pidValue(reply, protocol, 0x05, 1);
    if (!value) return std::nullopt;
    // E.g. 0x7B = 123 gives 83 °C.
    return bigEndian(*value) - 40;
}

std::optional<double> ObdReplyDecoder::fuelRateLph(const QString& reply, ObdProtocol protocol) {
    const auto value = pidValue(reply, protocol, 0x5E, 2);
    if (!value) return std::nullopt;
    // Whole litres: the fraction goes before the value becomes a real number.
    return static_cast<double>(bigEndian(*value) / 20);
}

QStringList ObdReplyDecoder::troubleCodes(const QString& reply, ObdProtocol protocol) {
    QStringList codes;
    QSet<QString> earlier;  // codes of the messages before this one
    for (const ObdMessage& m : messages(reply, protocol)) {
        // finish never returns empty data, so the first byte always exists.
        if (at(m.data, 0) != kModeThreeAnswer) continue;
        const qsizetype afterService = m.data.size() - 1;
        bool counted = false;
        switch (protocol.family()) {
        case ObdProtocol::Family::can: counted = true; break;
        case ObdProtocol::Family::kLine: counted = false; break;
        // With an unknown family, a CAN frame or an odd byte count after the service byte (a count
        // byte plus pairs) means counted.
        case ObdProtocol::Family::unknown: counted = m.viaCan || afterService % 2 == 1; break;
        }
        qsizetype from = 1;
        qsizetype to = m.data.size();
        if (counted) {
            if (afterService < 1) continue;
            from = 2;
            // E.g. "43 02 01 33 02 00" counts 2 and yields P0133 and P0200; an uncounted "43 01 33
            // 00 00 00 00" reads pairs from byte 1 and yields P0133.
            to = std::min<qsizetype>(to, from + 2 * qsizetype(at(m.data, 1)));
        }
        QStringList own;
        for (qsizetype i = from; i + 2 <= to; i += 2) {
            const quint8 a = at(m.data, i);
            const quint8 b = at(m.data, i + 1);
            if (a == 0 && b == 0) continue;  // padding
            own.append(codeOf(a, b));
        }
        // Codes already given by an earlier message are dropped, while a code repeated within one
        // message is kept each time.
        for (const QString& code : own) {
            if (!earlier.contains(code)) codes.append(code);
        }
        for (const QString& code : own) earlier.insert(code);
    }
    return codes;
}

}  // namespace korvanta
