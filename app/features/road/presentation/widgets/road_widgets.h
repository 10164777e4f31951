// Small building blocks the road screens share: translated texts, plain-text labels, the card
// frame, outlined and filled buttons with a road icon, and the error and empty cards.
#pragma once

#include "core/theme/palette.h"
#include "features/road/presentation/utils/road_icons.h"
#include "platform/i18n/translator.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>

class QHBoxLayout;
class QVBoxLayout;

#include <exception>
#include <functional>
#include <optional>

namespace korvanta::road_ui {

inline constexpr QRgb kPrimary = palette::primary;
inline constexpr QRgb kOrangeWarning = 0xFFFF9800;

QString tr(const QString& key, const platform::i18n::TranslationArgs& args = {});
// Why a look-up failed, in Russian words for the error cards: no connection, the server's refusal
// or an unreadable answer.
QString failureReason(std::exception_ptr error);
// The label of a place kind ("road.type_" + kind) and of a highway ("road.highway_" + id).
QString typeLabel(const QString& kind);
QString highwayLabel(const QString& highwayId);
// The keys those labels are looked up under.
QString typeLabelKey(const QString& kind);
QString highwayLabelKey(const QString& highwayId);

// A plain-text label (never read as markup) in the given size, weight and colour.
QLabel* textLabel(const QString& text, int size, int weight, const QColor& color, QWidget* parent = nullptr);
QColor secondaryText();
// A card's detail line: a small icon in the primary colour and the text, both grey when `muted`.
QWidget* infoRow(RoadIcon icon, const QString& text, bool muted, QWidget* parent);
// A dark rounded card with a thin border; `content` lays out its children.
QFrame* card(QVBoxLayout** content, QWidget* parent = nullptr, const QColor& accent = {});
// A compact outlined button in the primary colour (or `color`).
QPushButton* outlinedButton(RoadIcon icon, const QString& label, QWidget* parent = nullptr, QRgb color = kPrimary);
QPushButton* filledButton(RoadIcon icon, const QString& label, QWidget* parent = nullptr, QRgb color = kPrimary);
// A borderless text button.
QPushButton* textButton(const QString& label, QWidget* parent = nullptr);
// A square tinted with `color` holding the icon in that colour.
QLabel* iconTile(RoadIcon icon, const QColor& color, int side, QWidget* parent = nullptr);
// The result cards' frame: the place's icon tile on the left and, beside it, the column the
// card fills (its lines 5 px apart), which is returned.
QVBoxLayout* resultCardColumn(QWidget* card, RoadIcon icon, const QColor& color);
// A result card's first line: the name, taking the width, and the distance when it is known,
// in the primary colour and named `distanceName`. Returns the name's label.
QLabel* addResultTitle(QVBoxLayout* column, const QString& name, std::optional<double> distanceMeters,
                       const QString& distanceName, QWidget* card);
// The opening-hours line: the hours, or "hours unknown" greyed when there are none.
QWidget* hoursRow(const std::optional<QString>& hours, QWidget* parent);
// A small busy indicator centred in its row.
QWidget* progressRow(QWidget* parent = nullptr, int size = 28);

// A card's action: an outlined button labelled with the text under `labelKey` (kept as its
// "labelKey" property) that calls `action`; findActionButton finds it again among a card's
// children (nullptr when there is none).
QPushButton* actionButton(RoadIcon icon, const QString& labelKey, std::function<void()> action, QWidget* parent);
QPushButton* findActionButton(const QWidget* card, const QString& labelKey);

// A card's row of action buttons (actionButton), wrapping onto more lines as needed.
class ActionRow : public QWidget {
public:
    explicit ActionRow(QWidget* parent);
    void add(RoadIcon icon, const QString& labelKey, std::function<void()> action);

private:
    QLayout* flow_;
};

// The result lists' parts.
// The card telling why the results could not be loaded, with a retry button that calls `retry`;
// the card is named `name` + "Error" and its button `name` + "Retry".
QFrame* resultsErrorCard(const QString& name, std::exception_ptr error, std::function<void()> retry,
                         QWidget* parent = nullptr);
// The heading over `count` results: the text under `key` with the count filled in.
QLabel* resultsCaption(const QString& key, qsizetype count, QWidget* parent = nullptr);

// A row of chips that scrolls sideways under a thin bar, as tall as its chips: the chips are made
// with chips() as their parent and added in order, then finish() closes the row.
class ChipStrip : public QScrollArea {
public:
    explicit ChipStrip(QWidget* parent);

    QWidget* chips() const { return chips_; }
    void addChip(QWidget* chip);
    // Ends the row with a stretch, shows it and fits the strip's height to it.
    void finish();

private:
    QWidget* chips_;
    QHBoxLayout* row_;
};

}  // namespace korvanta::road_ui
