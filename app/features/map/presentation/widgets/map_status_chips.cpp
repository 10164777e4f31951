/*
 * Draws the map's passive status overlays from MapScreenState on each redraw. Every overlay takes
 * its text from a state method and switches its look state by the night flag. The offline notice
 * and the empty line hide themselves when the state gives them no text. The weather chip can also
 * refresh only its clock line through renderClock; when that line appears or goes, the chip
 * resizes and keeps its right edge where it was.
 */
#include "features/map/presentation/widgets/map_status_chips.h"

#include "features/map/data/weather_service.h"
#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/utils/map_ui.h"
#include "platform/i18n/translator.h"
#include "shared/widgets/kit_style.h"

#include <QLocale>
#include <QVBoxLayout>

namespace korvanta {

MapCountChip::MapCountChip(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("mapCountChip"));
    setTextFormat(Qt::PlainText);
    kit::setLook(this, Look::MapCountChip);
}

void MapCountChip::render(const MapScreenState& state, const MapOverlayFrame& frame) {
    setText(state.stationCountText(frame.unfiltered, frame.filtered));
    setMapLookState(this, nightLook(frame.night));
}

MapWeatherChip::MapWeatherChip(QWidget* parent) : QFrame(parent) {
    auto* column = framedBox<QVBoxLayout>(this, QStringLiteral("mapWeatherChip"), Look::MapWeatherChip, QMargins(10, 6, 10, 6), 1);
    // No look is given, so these labels take theirs from the chip's rules for its state.
    line_ = mapLabel({}, {}, this);
    line_->setObjectName(QStringLiteral("mapWeatherLine"));
    time_ = mapLabel({}, {}, this);
    time_->setObjectName(QStringLiteral("mapWeatherTime"));
    column->addWidget(line_);
    column->addWidget(time_);
}

void MapWeatherChip::render(const MapScreenState& state, bool night) {
    setMapLookState(this, nightLook(night));
    WeatherReading reading;
    reading.temperature = state.weatherTemperature;
    reading.code = state.weatherCode;
    const QString line = weatherChipText(reading);
    // The text is set only when it changes.
    if (line_->text() != line) line_->setText(line);
    renderClock(state);
}

void MapWeatherChip::renderClock(const MapScreenState& state) {
    // Only the clock line: the rest of the page stays as it is.
    QString time;
    if (const std::optional<QDateTime> local = state.currentWeatherLocalTime()) {
        const QString pattern = QStringLiteral("EEE, d MMM • HH:mm");
        platform::i18n::Translator* translator = platform::i18n::Translator::current();
        // With a translator, its own pattern is used; without one, a Russian QLocale formats the
        // time with Qt's "ddd" day pattern.
        time = translator ? translator->formatDate(*local, pattern)
                          : QLocale(QStringLiteral("ru")).toString(*local, QStringLiteral("ddd, d MMM • HH:mm"));
    }
    // Nothing to do when both the text and the line's visibility already match.
    if (time == time_->text() && time_->isVisible() == !time.isEmpty()) return;
    // True whenever the line's visibility flips, in either direction: it appears when a time
    // arrives and disappears when the time goes.
    const bool appeared = time_->isHidden() == !time.isEmpty();
    time_->setText(time);
    time_->setVisible(!time.isEmpty());
    if (appeared) {
        // The chip keeps its end edge where it stood.
        const int end = x() + width();
        adjustSize();
        move(end - width(), y());
    }
}

MapOfflineNotice::MapOfflineNotice(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("mapOfflineNotice"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    kit::setLook(this, Look::MapOfflineNotice);
    hide();
}

void MapOfflineNotice::render(const MapScreenState& state, bool night) {
    const std::optional<QString> offline = state.offlineNoticeText();
    // Hidden whenever the state gives no offline text.
    setVisible(offline.has_value());
    if (!offline) return;
    setText(*offline);
    setMapLookState(this, nightLook(night));
}

void MapOfflineNotice::place(QPoint topLeft, int maxWidth) {
    if (!isVisible()) return;
    // Wrapping is turned off briefly to measure the one-line width. With a natural width of 420
    // and maxWidth 300, the notice is 300 wide, and heightForWidth gives the height of the wrapped
    // text.
    setWordWrap(false);
    const int natural = sizeHint().width();
    setWordWrap(true);
    const int noticeWidth = std::min(natural, maxWidth);
    setFixedWidth(noticeWidth);
    resize(noticeWidth, heightForWidth(noticeWidth));
    move(topLeft);
}

MapEmptyLine::MapEmptyLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("mapEmptyLine"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    // Presses pass through to the map beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    kit::setLook(this, Look::MapEmptyLine);
    hide();
}

void MapEmptyLine::render(const MapScreenState& state, const MapOverlayFrame& frame, bool room) {
    const std::optional<QString> empty = state.emptyStateText(frame.unfiltered, frame.filtered, frame.loading);
    // Shown only when there is text and the caller reports room for it.
    setVisible(empty.has_value() && room);
    if (!empty) return;
    setText(*empty);
    setMapLookState(this, nightLook(frame.night));
}

}  // namespace korvanta
