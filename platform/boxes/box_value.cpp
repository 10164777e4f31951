// Conversions and comparisons of box keys and values.
#include "platform/boxes/box_value.h"

#include "platform/core/exception.h"


namespace korvanta::platform::boxes {

// A non-UTC time is rebuilt as local time; fromQDateTime stores any spec other than Qt::UTC with
// isUtc false, so an offset or time-zone spec reads back as local time.
QDateTime BoxDateTime::toQDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, isUtc ? Qt::UTC : Qt::LocalTime);
}

BoxDateTime BoxDateTime::fromQDateTime(const QDateTime& time) {
    return {time.toMSecsSinceEpoch(), time.timeSpec() == Qt::UTC};
}

// The range test runs on long double so that negative signed values and values above 2^32-1 both
// throw; -1 throws, and 4294967295 passes as 0xFFFFFFFF.
quint32 BoxKey::checkedInteger(long double value) {
    if (value < 0 || value > 4294967295.0L) {
        throw Exception(QStringLiteral("Box integer keys lie between 0 and 4294967295, not %1")
                            .arg(QString::number(static_cast<double>(value), 'f', 0)));
    }
    return static_cast<quint32>(value);
}

// The text is put in quotes with no escaping, so integer key 7 gives 7 and text key "7" gives "7"
// in quotes.
QString BoxKey::describe() const {
    return isText_ ? QStringLiteral("\"%1\"").arg(text_) : QString::number(integer_);
}

// A text key never equals an integer key, even when they read the same, as "7" and 7 do.
bool operator==(const BoxKey& a, const BoxKey& b) noexcept {
    if (a.isText_ != b.isText_) {
        return false;
    }
    return a.isText_ ? a.text_ == b.text_ : a.integer_ == b.integer_;
}

std::strong_ordering operator<=>(const BoxKey& a, const BoxKey& b) noexcept {
    if (a.isText_ != b.isText_) {
        // Every integer key sorts before every text key, so 4294967295 comes before the empty
        // text.
        return a.isText_ ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (!a.isText_) {
        return a.integer_ <=> b.integer_;
    }
    // QString compares UTF-16 code units, which is the order keys are listed in.
    const int c = QString::compare(a.text_, b.text_, Qt::CaseSensitive);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

// A mixed list yields texts only when every element holds a QString; one null or number gives
// nothing, and an empty mixed list gives an empty QStringList.
std::optional<QStringList> BoxValue::asTextList() const {
    if (const auto* texts = std::get_if<QStringList>(&data_)) {
        return *texts;
    }
    if (const auto* list = std::get_if<BoxList>(&data_)) {
        QStringList out;
        out.reserve(static_cast<qsizetype>(list->size()));
        for (const BoxValue& element : *list) {
            const auto* text = std::get_if<QString>(&element.data_);
            if (!text) {
                return std::nullopt;
            }
            out.append(*text);
        }
        return out;
    }
    return std::nullopt;
}

std::optional<BoxList> BoxValue::asList() const {
    return std::visit(
        [](const auto& v) -> std::optional<BoxList> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, BoxList>) {
                return v;
            } else if constexpr (std::is_same_v<V, QStringList> || std::is_same_v<V, QList<qint64>> ||
                                 std::is_same_v<V, QList<double>> || std::is_same_v<V, QList<bool>>) {
                BoxList out;
                out.reserve(static_cast<std::size_t>(v.size()));
                for (const auto& element : v) {
                    out.emplace_back(element);
                }
                return out;
            } else {
                return std::nullopt;
            }
        },
        data_);
}

QString BoxValue::describe() const {
    return std::visit(
        [](const auto& v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return QStringLiteral("null");
            } else if constexpr (std::is_same_v<V, bool>) {
                return v ? QStringLiteral("true") : QStringLiteral("false");
            } else if constexpr (std::is_same_v<V, qint64>) {
                return QString::number(v);
            } else if constexpr (std::is_same_v<V, double>) {
                // Seventeen significant digits, so two different doubles never print the same.
                return QString::number(v, 'g', 17);
            } else if constexpr (std::is_same_v<V, QString>) {
                return QStringLiteral("\"%1\"").arg(v);
            } else if constexpr (std::is_same_v<V, QByteArray>) {
                // Only the length is shown, not the bytes.
                return QStringLiteral("bytes[%1]").arg(v.size());
            } else if constexpr (std::is_same_v<V, BoxMap>) {
                QStringList parts;
                for (const auto& [key, value] : v) {
                    parts.append(key.describe() + QStringLiteral(": ") + value.describe());
                }
                return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
            } else if constexpr (std::is_same_v<V, BoxDateTime>) {
                return v.toQDateTime().toString(Qt::ISODateWithMs);
            } else if constexpr (std::is_same_v<V, BoxBigInteger>) {
                return v.decimal + QStringLiteral("n");
            } else {
                // The only alternatives left are the four typed lists and BoxList; each element is
                // wrapped in a BoxValue to reuse the branches above.
                QStringList parts;
                for (const auto& element : v) {
                    parts.append(BoxValue(element).describe());
                }
                return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
            }
        },
        data_);
}

// Equal only for the same variant alternative with equal contents. A text list and a mixed list of
// the same texts differ, as do integer 1 and double 1.0. Maps with the same entries in another
// order also differ.
bool operator==(const BoxValue& a, const BoxValue& b) {
    return a.data_ == b.data_;
}

} // namespace korvanta::platform::boxes
