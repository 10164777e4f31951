// The channel encoding: writer and a bounds-checked reader over untrusted bytes.
#include "runtime/standard_codec.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QStringConverter>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace korvanta::runtime {
namespace {

// Tag values are the wire bytes listed in the header, so renumbering them changes the format that
// both sides must agree on.
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt64 = 3,
    kDouble = 4,
    kString = 5,
    kBytes = 6,
    kList = 7,
    kMap = 8,
};

// First byte of a reply envelope; decodeEnvelope rejects any other value.
constexpr quint8 kEnvelopeSuccess = 0;
constexpr quint8 kEnvelopeError = 1;

// Builds one message in out_. Each encoder uses a fresh Writer, and if a CodecError is thrown
// midway, the partial buffer is dropped with it.
class Writer {
public:
    QByteArray& out() { return out_; }

    void byte(quint8 b) { out_.append(char(b)); }

    // Always writes the shortest form: 200 is the single byte 200, 300 is 254 then 2C 01, and
    // 70000 is 255 then 70 11 01 00. Negative sizes and sizes above 4294967295 throw.
    void size(qsizetype n) {
        if (n < 0 || quint64(n) > std::numeric_limits<quint32>::max())
            throw CodecError("value too large to encode");
        if (n < 254) {
            byte(quint8(n));
        } else if (n <= 0xFFFF) {
            byte(254);
            raw(qToLittleEndian(quint16(n)));
        } else {
            byte(255);
            raw(qToLittleEndian(quint32(n)));
        }
    }

    template <typename T>
    void raw(T v) {
        // Appends the value's bytes as they sit in memory; callers pass values already converted
        // with qToLittleEndian.
        out_.append(reinterpret_cast<const char*>(&v), sizeof v);
    }

    void int64(qint64 v) {
        byte(kInt64);
        raw(qToLittleEndian(v));
    }

    // The bit pattern is copied unchanged, so -0.0, infinities and NaN payloads reach the reader
    // intact.
    void real(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        byte(kDouble);
        raw(qToLittleEndian(bits));
    }

    void string(const QString& s) {
        // Lone surrogates have no UTF-8 form; refuse them instead of sending a substitute.
        QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QByteArray utf8 = encoder.encode(s);
        if (encoder.hasError())
            throw CodecError("string is not valid Unicode");
        byte(kString);
        size(utf8.size());
        out_.append(utf8);
    }

    // The head of a list or map of `count` entries, one level below `depth`.
    void container(quint8 tag, qsizetype count, int depth) {
        // The depth check comes before the tag, so a value nested too deeply throws without
        // writing any byte for this level.
        enter(depth);
        byte(tag);
        size(count);
    }

    void bytes(const QByteArray& b) {
        byte(kBytes);
        size(b.size());
        out_.append(b);
    }

    // depth counts the enclosing lists and maps, starting at 0. A container found at depth
    // kMaxDepth (64) throws, so at most 64 levels of nesting encode.
    void value(const QVariant& v, int depth) {
        const int type = v.metaType().id();
        switch (type) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            byte(kNull);
            return;
        case QMetaType::Bool:
            byte(v.toBool() ? kTrue : kFalse);
            return;
        // Every signed integer type widens to int64, so the reader sees qint64 whatever type went
        // in.
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Long:
        case QMetaType::LongLong:
            int64(v.toLongLong());
            return;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            // Unsigned values above the int64 maximum, such as 2^63, throw instead of wrapping to
            // a negative number.
            const qulonglong u = v.toULongLong();
            if (u > qulonglong(std::numeric_limits<qint64>::max()))
                throw CodecError("unsigned integer does not fit in int64");
            int64(qint64(u));
            return;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            real(v.toDouble());
            return;
        case QMetaType::QString:
            string(v.toString());
            return;
        case QMetaType::QByteArray:
            bytes(v.toByteArray());
            return;
        // The elements are plain strings, so no deeper level is entered for them.
        case QMetaType::QStringList: {
            const QStringList list = v.toStringList();
            container(kList, list.size(), depth);
            for (const QString& s : list)
                string(s);
            return;
        }
        case QMetaType::QVariantList: {
            const QVariantList list = v.toList();
            container(kList, list.size(), depth);
            for (const QVariant& item : list)
                value(item, depth + 1);
            return;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = v.toMap();
            container(kMap, map.size(), depth);
            // QVariantMap iterates in key order, so map entries are written sorted by key.
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                string(it.key());
                value(it.value(), depth + 1);
            }
            return;
        }
        case QMetaType::QVariantHash: {
            // Sorted, so equal hashes always encode to equal bytes.
            const QVariantHash hash = v.toHash();
            // This is the same QString ordering that QVariantMap uses, so a hash and a map holding
            // the same entries encode to the same bytes.
            QStringList keys = hash.keys();
            std::sort(keys.begin(), keys.end());
            container(kMap, keys.size(), depth);
            for (const QString& key : keys) {
                string(key);
                value(hash.value(key), depth + 1);
            }
            return;
        }
        // Any other type, such as a user type inside a QVariant, throws with its type name.
        default:
            throw CodecError(QStringLiteral("cannot encode a value of type %1")
                                 .arg(QString::fromLatin1(v.metaType().name()))
                                 .toStdString());
        }
    }

private:
    static void enter(int depth) {
        if (depth >= StandardCodec::kMaxDepth)
            throw CodecError("value nested too deeply");
    }

    QByteArray out_;
};

class Reader {
public:
    // Keeps a raw pointer into the array's data, so the array must outlive the Reader; each
    // decoder below uses a Reader only within a single call.
    explicit Reader(const QByteArray& bytes) : data_(bytes.constData()), size_(bytes.size()) {}

    qsizetype remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ == size_; }

    void expectEnd() const {
        if (!atEnd())
            throw CodecError("unexpected bytes after the value");
    }

    quint8 byte() {
        need(1);
        return quint8(data_[pos_++]);
    }

    template <typename T>
    T raw() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, data_ + pos_, sizeof v);
        pos_ += qsizetype(sizeof v);
        return qFromLittleEndian(v);
    }

    // Longer forms than needed are accepted: 254 05 00 reads as 5. The range check can fail only
    // where qsizetype is 32 bits.
    qsizetype size() {
        const quint8 first = byte();
        if (first < 254)
            return first;
        if (first == 254)
            return raw<quint16>();
        const quint32 n = raw<quint32>();
        if (quint64(n) > quint64(std::numeric_limits<qsizetype>::max()))
            throw CodecError("size out of range");
        return qsizetype(n);
    }

    // A size followed by that many bytes; checked against what is left before copying.
    QByteArray sizedBytes() {
        const qsizetype n = size();
        need(n);
        QByteArray out(data_ + pos_, n);
        pos_ += n;
        return out;
    }

    QString stringPayload() {
        const QByteArray utf8 = sizedBytes();
        // ConvertInitialBom keeps a leading U+FEFF as a character instead of dropping it, so such
        // a string decodes to what was encoded. Stateless makes a sequence cut short at the end
        // count as an error.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                           QStringConverter::Flag::ConvertInitialBom);
        QString s = decoder.decode(utf8);
        if (decoder.hasError())
            throw CodecError("string is not valid UTF-8");
        return s;
    }

    QString string() {
        if (byte() != kString)
            throw CodecError("expected a string");
        return stringPayload();
    }

    // depth means the same as in Writer::value; only lists and maps check it.
    QVariant value(int depth) {
        const quint8 tag = byte();
        switch (tag) {
        case kNull:
            return {};
        case kTrue:
            return true;
        case kFalse:
            return false;
        case kInt64:
            // fromValue keeps the type qint64, as the header promises for every integer.
            return QVariant::fromValue(raw<qint64>());
        case kDouble: {
            const quint64 bits = raw<quint64>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case kString:
            return stringPayload();
        case kBytes:
            return sizedBytes();
        case kList: {
            enter(depth);
            const qsizetype n = size();
            // Every element takes at least one byte: a count beyond that is a lie.
            if (n > remaining())
                throw CodecError("list size larger than the message");
            QVariantList list;
            // The check above bounds this reservation by the bytes left: with 10 bytes left, a
            // claimed 1000 elements throws before anything is allocated.
            list.reserve(n);
            for (qsizetype i = 0; i < n; ++i)
                list.append(value(depth + 1));
            return list;
        }
        case kMap: {
            enter(depth);
            const qsizetype n = size();
            // Every entry takes at least three bytes (key tag, key size, value tag).
            if (n > remaining() / 3)
                throw CodecError("map size larger than the message");
            QVariantMap map;
            for (qsizetype i = 0; i < n; ++i) {
                if (byte() != kString)
                    throw CodecError("map key is not a string");
                QString key = stringPayload();
                // A repeated key throws instead of letting the later value overwrite the earlier
                // one.
                if (map.contains(key))
                    throw CodecError("duplicate map key");
                map.insert(key, value(depth + 1));
            }
            return map;
        }
        default:
            throw CodecError(QStringLiteral("unknown value tag %1").arg(tag).toStdString());
        }
    }

private:
    // A negative count and a count larger than what is left both throw.
    void need(qsizetype n) const {
        if (n < 0 || n > remaining())
            throw CodecError("message truncated");
    }

    static void enter(int depth) {
        if (depth >= StandardCodec::kMaxDepth)
            throw CodecError("message nested too deeply");
    }

    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
};

}  // namespace

QByteArray StandardCodec::encode(const QVariant& value) {
    Writer w;
    w.value(value, 0);
    // The buffer is moved out of the Writer, which is discarded right after.
    return std::move(w.out());
}

QVariant StandardCodec::decode(const QByteArray& bytes) {
    Reader r(bytes);
    QVariant v = r.value(0);
    r.expectEnd();
    return v;
}

QByteArray StandardCodec::encodeMethodCall(const MethodCall& call) {
    Writer w;
    // The name is written with its string tag, because decodeMethodCall reads it through
    // Reader::string, which demands tag 5.
    w.string(call.method);
    w.value(call.arguments, 0);
    return std::move(w.out());
}

MethodCall StandardCodec::decodeMethodCall(const QByteArray& bytes) {
    Reader r(bytes);
    MethodCall call;
    call.method = r.string();
    call.arguments = r.value(0);
    r.expectEnd();
    return call;
}

QByteArray StandardCodec::encodeSuccessEnvelope(const QVariant& result) {
    Writer w;
    w.byte(kEnvelopeSuccess);
    w.value(result, 0);
    return std::move(w.out());
}

QByteArray StandardCodec::encodeErrorEnvelope(const QString& code, const QString& message,
                                              const QVariant& details) {
    Writer w;
    w.byte(kEnvelopeError);
    w.string(code);
    // isNull tells a null message from an empty one: null is written as tag 0 and decodes to a
    // default QString, while empty is written as a zero-length string.
    if (message.isNull())
        w.byte(kNull);
    else
        w.string(message);
    w.value(details, 0);
    return std::move(w.out());
}

MethodResponse StandardCodec::decodeEnvelope(const QByteArray& bytes) {
    // An empty array is the only input that yields NotImplemented. Otherwise the first byte picks
    // success or error, and any other value throws at the end.
    if (bytes.isEmpty())
        return MethodResponse::notImplemented();
    Reader r(bytes);
    const quint8 kind = r.byte();
    if (kind == kEnvelopeSuccess) {
        QVariant value = r.value(0);
        r.expectEnd();
        return MethodResponse::success(std::move(value));
    }
    if (kind == kEnvelopeError) {
        QString code = r.string();
        QString message;
        // The tag is read here rather than through string() because the message may also be null.
        const quint8 messageTag = r.byte();
        if (messageTag == kString)
            message = r.stringPayload();
        else if (messageTag != kNull)
            throw CodecError("error message is neither a string nor null");
        QVariant details = r.value(0);
        r.expectEnd();
        return MethodResponse::error(std::move(code), std::move(message), std::move(details));
    }
    throw CodecError("unknown reply envelope");
}

}  // namespace korvanta::runtime
