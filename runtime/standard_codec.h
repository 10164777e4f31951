// The binary encoding used on every channel between the application and the host side.
//
// Byte format (all multi-byte numbers little-endian):
//   value := tag payload
//   tag 0  null        no payload
//   tag 1  true        no payload
//   tag 2  false       no payload
//   tag 3  int64       8 bytes, two's complement
//   tag 4  double      8 bytes, IEEE-754 binary64
//   tag 5  string      size, then that many bytes of UTF-8
//   tag 6  bytes       size, then that many raw bytes
//   tag 7  list        size (element count), then each element as a value
//   tag 8  map         size (entry count), then key value, value value for each entry;
//                      keys are strings (tag 5)
//   size := one byte 0..253 for that number; 254 then a uint16; 255 then a uint32.
//
// A method call is two values: the method name (string) then its arguments (any value).
// A reply envelope is either
//   byte 0, then the result value                                  (success), or
//   byte 1, then code (string), message (string or null), details  (error).
// An empty reply (no bytes at all) is the not-implemented reply.
//
// Decoding never trusts the input: a truncated or malformed message, trailing bytes, a size
// larger than what is left, lists and maps nested more than kMaxDepth levels deep, a map key that
// is not a string or appears twice, or a string that is not valid UTF-8 (including overlong
// forms, surrogates and a sequence cut short) raises CodecError. A size written in a longer
// form than needed is accepted. Encoding refuses the same things (and strings with unpaired
// surrogates, which have no UTF-8 form) with CodecError, so whatever encodes also decodes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace korvanta::runtime {

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MethodCall {
    QString method;
    QVariant arguments;
};

// What a method call came back with.
struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;    // Success
    QString code;      // Error
    QString message;   // Error (may be empty)
    QVariant details;  // Error

    bool isSuccess() const { return kind == Kind::Success; }
    static MethodResponse success(QVariant v) { return {Kind::Success, std::move(v), {}, {}, {}}; }
    static MethodResponse error(QString c, QString m = {}, QVariant d = {}) {
        return {Kind::Error, {}, std::move(c), std::move(m), std::move(d)};
    }
    static MethodResponse notImplemented() { return {}; }
};

class StandardCodec {
public:
    static constexpr int kMaxDepth = 64;

    // Supported QVariant contents: invalid/null, bool, any integer type that fits int64, double
    // (and float), QString, QByteArray, QVariantList / QStringList, QVariantMap / QVariantHash.
    // Anything else raises CodecError.
    static QByteArray encode(const QVariant& value);
    // Integers decode as qint64, lists as QVariantList, maps as QVariantMap, strings as QString,
    // bytes as QByteArray, null as an invalid QVariant.
    static QVariant decode(const QByteArray& bytes);

    static QByteArray encodeMethodCall(const MethodCall& call);
    static MethodCall decodeMethodCall(const QByteArray& bytes);

    static QByteArray encodeSuccessEnvelope(const QVariant& result);
    static QByteArray encodeErrorEnvelope(const QString& code, const QString& message,
                                          const QVariant& details);
    // An empty array decodes to the not-implemented response.
    static MethodResponse decodeEnvelope(const QByteArray& bytes);
};

}  // namespace korvanta::runtime
