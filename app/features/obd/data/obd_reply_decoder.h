// ObdReplyDecoder: turns an ELM327 adapter's reply texts into values: mode 01 quantities
// (engine speed, coolant temperature, fuel rate) and mode 03 stored trouble codes. Undecodable
// replies (notices, "?", "NO DATA", an empty reply) give no value and no codes; they never fail.
//
// A reply is read line by line, the way the adapter prints it:
// - notices in front of the data ("SEARCHING...", "BUS INIT: ...OK") are skipped, and so is an
//   echoed command, since it never starts with the answer's service byte;
// - a status line ("STOPPED", "NO DATA", "CAN ERROR", "<DATA ERROR", ...) ends the reply: the
//   frames before it count, nothing after it does;
// - with headers on, a line starts with the sender: "7E8" (CAN 11-bit), "18 DA F1 10" (CAN
//   29-bit), or three bytes such as "48 6B 10" (J1850, ISO 9141-2, ISO 14230) with a checksum
//   at the end; CAN frames carry their length in the PCI byte and padding ("00", "AA") after it
//   is dropped, and a KWP format byte (0x80 | length) limits its frame the same way;
// - a CAN answer longer than one frame comes either as a byte count line ("00A") followed by
//   numbered lines ("0: ...", "1: ..."), or, with headers on, as a first frame ("10 0A ...")
//   followed by consecutive frames ("21 ...", "22 ..."); both are put back together.
// Several control units may answer one request: each sender's frames make one message.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvanta {

// The bus protocol the adapter talks to the car, by its ELM327 number (ATDPN).
struct ObdProtocol {
    enum class Family { unknown, can, kLine };

    // 1-2 SAE J1850, 3 ISO 9141-2, 4-5 ISO 14230-4 (KWP), 6-9 ISO 15765-4 (CAN), A-C other CAN;
    // 0: not known (yet).
    int number = 0;

    // CAN carries a count byte in a mode 03 answer; J1850 and the K-line protocols do not: "43"
    // and three codes of two bytes, zero-padded, per frame.
    Family family() const;
    bool known() const { return number != 0; }
    // The answer to ATDPN: "6", "A6" (found by the automatic search), "A0"/"0" (not yet found).
    static ObdProtocol fromDescribeNumber(const QString& reply);
    bool operator==(const ObdProtocol&) const = default;
};

// One control unit's answer: its sender (the header's address, none with headers off) and its
// data bytes from the service byte on.
struct ObdMessage {
    std::optional<quint32> sender;
    QByteArray data;
    // Whether the framing showed it came over CAN (a CAN header, a count line, numbered lines).
    bool viaCan = false;
    bool operator==(const ObdMessage&) const = default;
};

class ObdReplyDecoder {
public:
    static QList<ObdMessage> messages(const QString& reply, ObdProtocol protocol = {});

    // Mode 01 values, read from the engine unit's answer to that very PID (0x7E8 on CAN, the
    // lowest sender otherwise, the first answer with headers off); an answer to another
    // command gives no value.
    static std::optional<int> engineSpeedRpm(const QString& reply, ObdProtocol protocol = {});
    static std::optional<int> coolantCelsius(const QString& reply, ObdProtocol protocol = {});
    static std::optional<double> fuelRateLph(const QString& reply, ObdProtocol protocol = {});

    // Mode 03 codes: every unit's codes in reply order, a code another unit already gave listed
    // once; all-zero groups are padding; a trailing part shorter than a group is ignored. On an
    // unknown protocol a frame's own shape tells: a CAN answer holds the count byte and pairs
    // (an odd number of bytes after "43"), a K-line frame six bytes.
    static QStringList troubleCodes(const QString& reply, ObdProtocol protocol = {});
};

}  // namespace korvanta
