// BoxKey and BoxValue: the keys and typed values a box stores, mirroring the value types the
// box file format can hold (null, integer, floating-point, boolean, text, byte list, typed
// lists, mixed lists, maps, date-times and big integers).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <concepts>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace korvanta::platform::boxes {

class BoxValue;

// A mixed list: any typed values, nulls included.
using BoxList = std::vector<BoxValue>;
// A map keeps its entries in the order they were written; keys are typed values too.
using BoxMap = std::vector<std::pair<BoxValue, BoxValue>>;

// A point in time as the file stores it: milliseconds since the epoch and whether it is UTC.
struct BoxDateTime {
    qint64 msecsSinceEpoch = 0;
    bool isUtc = false;

    QDateTime toQDateTime() const;
    static BoxDateTime fromQDateTime(const QDateTime& time);
    friend bool operator==(const BoxDateTime&, const BoxDateTime&) = default;
};

// An integer of any size, kept as its decimal text ("-123").
struct BoxBigInteger {
    QString decimal;
    friend bool operator==(const BoxBigInteger&, const BoxBigInteger&) = default;
};

// The key of an entry: an unsigned 32-bit integer or a text of at most 255 UTF-8 bytes.
// Integer keys sort before text keys; texts sort by their UTF-16 code units.
class BoxKey {
public:
    // Throws korvanta::Exception when the value lies outside 0..4294967295.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    BoxKey(T value) : integer_(checkedInteger(static_cast<long double>(value))) {} // NOLINT
    BoxKey(QString text) : text_(std::move(text)), isText_(true) {}             // NOLINT
    BoxKey(const char* text) : BoxKey(QString::fromUtf8(text)) {}               // NOLINT

    bool isText() const noexcept { return isText_; }
    bool isInteger() const noexcept { return !isText_; }
    quint32 integer() const noexcept { return integer_; }
    const QString& text() const noexcept { return text_; }

    // A readable form for messages: the number, or the text in quotes.
    QString describe() const;

    friend bool operator==(const BoxKey& a, const BoxKey& b) noexcept;
    friend std::strong_ordering operator<=>(const BoxKey& a, const BoxKey& b) noexcept;

private:
    static quint32 checkedInteger(long double value);

    quint32 integer_ = 0;
    QString text_;
    bool isText_ = false;
};

class BoxValue {
public:
    // The kinds follow the file's type bytes: TextList is what a list of texts reads back as,
    // List a mixed list.
    enum class Kind : quint8 {
        Null,
        Integer,
        Double,
        Bool,
        Text,
        Bytes,
        IntegerList,
        DoubleList,
        BoolList,
        TextList,
        List,
        Map,
        DateTime,
        BigInteger,
    };

    BoxValue() = default;
    BoxValue(std::nullptr_t) {} // NOLINT
    BoxValue(bool value) : data_(value) {} // NOLINT
    template <std::integral T>
        requires(!std::same_as<T, bool> && (std::is_signed_v<T> || sizeof(T) < 8))
    BoxValue(T value) : data_(static_cast<qint64>(value)) {} // NOLINT
    BoxValue(double value) : data_(value) {}                 // NOLINT
    BoxValue(QString value) : data_(std::move(value)) {}     // NOLINT
    BoxValue(const char* value) : data_(QString::fromUtf8(value)) {} // NOLINT
    BoxValue(QByteArray value) : data_(std::move(value)) {}          // NOLINT
    BoxValue(QStringList value) : data_(std::move(value)) {}         // NOLINT
    BoxValue(QList<qint64> value) : data_(std::move(value)) {}       // NOLINT
    BoxValue(QList<double> value) : data_(std::move(value)) {}       // NOLINT
    BoxValue(QList<bool> value) : data_(std::move(value)) {}         // NOLINT
    BoxValue(BoxList value) : data_(std::move(value)) {}             // NOLINT
    BoxValue(BoxMap value) : data_(std::move(value)) {}              // NOLINT
    BoxValue(BoxDateTime value) : data_(value) {}                    // NOLINT
    BoxValue(BoxBigInteger value) : data_(std::move(value)) {}       // NOLINT

    Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
    bool isNull() const noexcept { return kind() == Kind::Null; }

    // The value as T when it is of that kind, else nothing. Kinds are not converted into
    // each other (an integer is not a double, a text is not a boolean), with one exception
    // for lists: a list of texts is the same list whether it was stored as a text list or
    // as a mixed list whose elements are all texts, and as<BoxList>() gives the elements of
    // any list kind.
    template <typename T>
    std::optional<T> as() const;

    // A short readable form for logs and test failures.
    QString describe() const;

    friend bool operator==(const BoxValue& a, const BoxValue& b);

private:
    friend class FrameCodecWriter;
    using Data = std::variant<std::monostate, qint64, double, bool, QString, QByteArray,
                              QList<qint64>, QList<double>, QList<bool>, QStringList, BoxList,
                              BoxMap, BoxDateTime, BoxBigInteger>;

    std::optional<QStringList> asTextList() const;
    std::optional<BoxList> asList() const;

    Data data_;
};

template <typename T>
std::optional<T> BoxValue::as() const {
    if constexpr (std::is_same_v<T, BoxValue>) {
        return *this;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        return asTextList();
    } else if constexpr (std::is_same_v<T, BoxList>) {
        return asList();
    } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double> ||
                         std::is_same_v<T, bool> || std::is_same_v<T, QString> ||
                         std::is_same_v<T, QByteArray> || std::is_same_v<T, QList<qint64>> ||
                         std::is_same_v<T, QList<double>> || std::is_same_v<T, QList<bool>> ||
                         std::is_same_v<T, BoxMap> || std::is_same_v<T, BoxDateTime> ||
                         std::is_same_v<T, BoxBigInteger>) {
        if (const T* v = std::get_if<T>(&data_)) {
            return *v;
        }
        return std::nullopt;
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // Narrower integers: only when the stored integer fits.
        if (const qint64* v = std::get_if<qint64>(&data_)) {
            if (std::in_range<T>(*v)) {
                return static_cast<T>(*v);
            }
        }
        return std::nullopt;
    } else {
        static_assert(sizeof(T) == 0, "BoxValue::as: not a value kind a box stores");
    }
}

} // namespace korvanta::platform::boxes
