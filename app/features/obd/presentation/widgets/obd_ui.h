// What the OBD and vehicle pages share: translated texts, their line icons, button styles, the
// live-value lines, the small progress ring and the parts-price search address.
#pragma once

#include "features/obd/data/obd_ble_service.h"
#include "platform/i18n/translator.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <exception>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace korvanta {

QString obdText(const QString& key, const platform::i18n::TranslationArgs& args = {});

enum class ObdIcon { search, bluetoothSearch, car, map, plus, cart, link };
QIcon obdIcon(ObdIcon icon, const QColor& color);

// Filled (primary) and outlined buttons for content drawn over the feature frame's backdrop.
void styleObdButton(QPushButton* button, bool filled);
QPushButton* makeObdButton(const QString& textKey, ObdIcon icon, bool filled, const QString& objectName);
// A plain-text label in white (or the given colour) at the given size.
QLabel* makeObdLabel(const QString& text, const QString& objectName, int pixelSize = 14,
                     const QColor& color = Qt::white, bool bold = false);
// The button that opens the map for driving (named "obdOpenMap"), leaving the page of `from`.
QPushButton* makeObdOpenMapButton(ObdIcon icon, bool filled, QWidget* from);
// Lays `row` out as a bold title over a grey subtitle, taking the room a trailing control leaves;
// answers the row's layout, for that control.
QHBoxLayout* makeObdTitledRow(QWidget* row, int spacing, QLabel* title, QLabel* subtitle);
// A borderless icon button in the primary colour, `tooltip` also its accessible name.
QToolButton* makeObdIconButton(ObdIcon icon, int iconSize, const QString& tooltip, const QString& objectName);
// The line telling why a list could not be loaded ("common.error" and the reason), named
// `objectName`.
QLabel* makeObdErrorLabel(std::exception_ptr error, const QString& objectName);
// The thin running bar shown while a list loads, named `objectName`.
QWidget* makeObdLoadingBar(const QString& objectName);

// "—" for a missing value, else the number in decimal.
QString obdValueText(std::optional<int> value);
// "—" for a missing value, else the number with at least one digit after the point (12.0).
QString obdFuelRateText(std::optional<double> value);
// "RPM: …", "<coolant>: … °C", "<fuel rate>: … L/h" and, with `withCodes` and codes present,
// "DTC: P0301, P0171".
QStringList obdLiveLines(const ObdLiveData& data, bool withCodes);

// The outside parts-price search page for a code: https://<host>/Price/?pcode=<code>, the host
// from PARTS_SEARCH_HOST in the configuration asset.
QString partsSearchUrl(const QString& code);

// Replaces the navigation stack with `location` (go) or pushes it, from a widget on a page.
void obdGo(QWidget* from, const QString& location);
void obdPush(QWidget* from, const QString& location);

// A small turning ring (held still with reduced motion).
class ObdSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ObdSpinner(int size = 20, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation turn_;
    double angle_ = 0;
};

}  // namespace korvanta
