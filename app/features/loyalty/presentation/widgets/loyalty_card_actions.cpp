/*
 * Opens the add-card dialog and the save sheet. programsForForm loads the programmes, the caller
 * builds a LoyaltyCardFormState over them (with the scan for the sheet), and openForm puts a
 * LoyaltyCardFormPanel into a LoyaltyOverlay. The panel adopts the state as its child, sends each
 * field's user edits into the state, and rebuilds its fields from the state in render whenever the
 * state emits changed. The overlay closes when the panel asks to cancel or when the state asks to
 * close. loyaltySaveSheetOpener turns a scan into a launch of the sheet task in the page's scope,
 * for as long as the page exists.
 */
#include "features/loyalty/presentation/widgets/loyalty_card_actions.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "features/loyalty/presentation/providers/loyalty_providers.h"
#include "features/loyalty/presentation/state/loyalty_card_form_state.h"
#include "features/loyalty/presentation/widgets/loyalty_icons.h"
#include "features/loyalty/presentation/widgets/loyalty_overlay.h"
#include "features/loyalty/presentation/widgets/loyalty_ui.h"
#include "platform/log/app_logger.h"
#include "shared/widgets/elided_lines.h"
#include "shared/widgets/kit_style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace korvanta {

namespace {

// The label is created without a parent; the layout it is added to takes it over.
QLabel* fieldLabel(const QString& key) {
    auto* label = new QLabel(loyaltyText(key));
    kit::setTextStyle(label, TextStyle{12, 0, QColor(palette::secondaryText)}, TextGround::none);
    return label;
}

// A labelled field taking at most maxLength characters; a text field (not a percentage) says
// so under it once it is full.
QLineEdit* addField(QVBoxLayout* layout, const QString& labelKey, const QString& objectName, int maxLength,
                    bool decimal = false) {
    // The label goes in before the field so it sits above it. Decimal fields get a numeric input
    // hint instead of the length hint.
    layout->addWidget(fieldLabel(labelKey));
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setMaxLength(maxLength);
    if (decimal) field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(field);
    // Percentages are capped at kPercentMaxLength without a hint; only text fields show one when
    // full.
    if (!decimal) addLengthLimitHint(layout, field);
    return field;
}

// A percentage: a short number.
constexpr int kPercentMaxLength = 12;
// The lines the sheet gives the scanned number (a longest typed number fits in them).
constexpr int kRawNumberLines = 4;

// Loads the programmes for a form; none when the host went or there is nothing to choose.
Task<std::optional<QList<LoyaltyProgram>>> programsForForm(QPointer<QWidget> host, ProviderContainer* container) {
    // A failed load is only logged, with no notice, and answers none. An empty list shows the
    // notice on the host.
    QList<LoyaltyProgram> programs;
    try {
        programs = co_await readLoyaltyPrograms(container);
    } catch (...) {
        AppLogger::warning(QStringLiteral("Loyalty programmes failed to load"), std::current_exception());
        co_return std::nullopt;
    }
    // The await may outlast the host widget. It is checked here, before the notice uses it as a
    // parent.
    if (!host) co_return std::nullopt;
    if (programs.isEmpty()) {
        showLoyaltyNotice(host, loyaltyText(QStringLiteral("common.failed_to_load")));
        co_return std::nullopt;
    }
    co_return programs;
}

// Both closings are connected with the overlay as context, so they are dropped once the overlay is
// destroyed. The panel is built with host as its notice host, not as its Qt parent.
void openForm(QWidget* host, LoyaltyCardFormState* state, LoyaltyOverlay::Placement placement) {
    auto* panel = new LoyaltyCardFormPanel(state, host);
    auto* overlay = new LoyaltyOverlay(host, panel, placement);
    QObject::connect(panel, &LoyaltyCardFormPanel::cancelRequested, overlay, [overlay] { overlay->close(false); });
    QObject::connect(state, &LoyaltyCardFormState::closeRequested, overlay, [overlay] { overlay->close(false); });
}

}  // namespace

// The state is created without a parent. The panel's constructor adopts it, so it lives and dies
// with the form.
Task<void> showLoyaltyAddCardDialog(QPointer<QWidget> host, ProviderContainer* container) {
    const auto programs = co_await programsForForm(host, container);
    if (!programs || !host) co_return;
    auto* state = new LoyaltyCardFormState(*container, *programs);
    openForm(host, state, LoyaltyOverlay::Placement::dialog);
}

// The same path as the dialog, but the state also gets the scan, and the form opens as a sheet.
Task<void> showLoyaltySaveSheet(QPointer<QWidget> host, ProviderContainer* container, LoyaltyBarcodeScan scan) {
    const auto programs = co_await programsForForm(host, container);
    if (!programs || !host) co_return;
    auto* state = new LoyaltyCardFormState(*container, *programs, scan);
    openForm(host, state, LoyaltyOverlay::Placement::sheet);
}

LoyaltyCardFormPanel::LoyaltyCardFormPanel(LoyaltyCardFormState* state, QWidget* noticeHost)
    : state_(state), noticeHost_(noticeHost) {
    // From here on, deleting the panel deletes the state, together with every connection made to
    // it below.
    state_->setParent(this);
    setObjectName(QStringLiteral("LoyaltyCardFormPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    const ThemeData t = AppTheme::darkTheme();
    const bool sheet = state_->isSheet();
    // The theme's rules come with the panel's look: the sheet lies over the host's window, outside
    // the view that carries the application's style, and its fields would otherwise be the platform's white.
    kit::setLook(this, sheet ? Look::FormPanelSheet : Look::FormPanelDialog);

    auto* layout = new QVBoxLayout(this);
    // The sheet's top margin is smaller because the drag handle and its spacing come first.
    layout->setContentsMargins(20, sheet ? 12 : 20, 20, 20);
    layout->setSpacing(6);
    if (sheet) {
        auto* handle = new QWidget;
        handle->setFixedSize(40, 4);
        kit::setLook(handle, Look::SheetDragHandle);
        layout->addWidget(handle, 0, Qt::AlignHCenter);
        layout->addSpacing(6);
        auto* titleRow = new QHBoxLayout;
        auto* check = new QLabel;
        check->setPixmap(loyaltyIcon(LoyaltyIcon::check, t.statusAvailable).pixmap(26, 26));
        auto* title = new QLabel(loyaltyText(QStringLiteral("loyalty.scan_detected")));
        title->setObjectName(QStringLiteral("loyaltyFormTitle"));
        kit::setTextStyle(title, TextStyle{18, 700, Qt::white}, TextGround::none);
        titleRow->addWidget(check);
        titleRow->addWidget(title, 1);
        layout->addLayout(titleRow);
        // A number has no spaces to wrap at: it breaks anywhere, and one longer than the lines
        // hold ends in "…" with the whole of it in the tooltip.
        auto* raw = new ElidedLinesLabel(state_->scan->raw, kRawNumberLines);
        raw->setObjectName(QStringLiteral("loyaltyScanRaw"));
        raw->setTextInteractionFlags(Qt::TextSelectableByMouse);
        kit::setLook(raw, Look::MonospaceCode);
        layout->addWidget(raw);
    } else {
        auto* title = new QLabel(loyaltyText(QStringLiteral("loyalty.add_card")));
        title->setObjectName(QStringLiteral("loyaltyFormTitle"));
        kit::setTextStyle(title, TextStyle{18, 700, Qt::white}, TextGround::none);
        layout->addWidget(title);
    }

    layout->addWidget(fieldLabel(QStringLiteral("loyalty.program")));
    program_ = new QComboBox;
    program_->setObjectName(QStringLiteral("loyaltyProgram"));
    // Each item carries the programme id as its data. render looks the id up with findData, and
    // selectProgram receives it.
    for (const LoyaltyProgram& program : state_->programs) program_->addItem(program.name, program.id);
    layout->addWidget(program_);
    // The sheet has no barcode field, so barcode_ stays nullptr there. render's sync skips a null
    // field.
    if (!sheet) {
        barcode_ = addField(layout, QStringLiteral("loyalty.manual_barcode"), QStringLiteral("loyaltyBarcode"),
                            kLoyaltyNumberMaxLength);
        barcode_->setPlaceholderText(loyaltyText(QStringLiteral("loyalty.manual_barcode_hint")));
        // textEdited fires only on user edits, not on render's setText, so the state is not fed
        // back its own value.
        connect(barcode_, &QLineEdit::textEdited, state_, &LoyaltyCardFormState::setBarcode);
    }
    alias_ = addField(layout, QStringLiteral("loyalty.card_alias"), QStringLiteral("loyaltyAlias"), kLoyaltyAliasMaxLength);
    discount_ = addField(layout, QStringLiteral("loyalty.discount_percent"), QStringLiteral("loyaltyDiscount"),
                         kPercentMaxLength, true);
    cashback_ = addField(layout, QStringLiteral("loyalty.cashback_percent"), QStringLiteral("loyaltyCashback"),
                         kPercentMaxLength, true);
    bankCashback_ = addField(layout, QStringLiteral("loyalty.bank_cashback_percent"),
                             QStringLiteral("loyaltyBankCashback"), kPercentMaxLength, true);
    connect(alias_, &QLineEdit::textEdited, state_, &LoyaltyCardFormState::setAlias);
    connect(discount_, &QLineEdit::textEdited, state_, &LoyaltyCardFormState::setDiscount);
    connect(cashback_, &QLineEdit::textEdited, state_, &LoyaltyCardFormState::setCashback);
    connect(bankCashback_, &QLineEdit::textEdited, state_, &LoyaltyCardFormState::setBankCashback);
    // activated, unlike currentIndexChanged, fires only on the user's choice. render's
    // setCurrentIndex does not call selectProgram again.
    connect(program_, &QComboBox::activated, this,
            [this](int index) { state_->selectProgram(program_->itemData(index).toString()); });

    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    cancel_ = new QPushButton(loyaltyText(QStringLiteral("common.cancel")));
    cancel_->setObjectName(QStringLiteral("loyaltyFormCancel"));
    styleLoyaltyButton(cancel_, false);
    save_ = new QPushButton(loyaltyText(sheet ? QStringLiteral("loyalty.save_card") : QStringLiteral("common.save")));
    save_->setObjectName(QStringLiteral("loyaltyFormSave"));
    save_->setDefault(true);
    styleLoyaltyButton(save_, true);
    if (sheet) {
        buttons->addWidget(cancel_, 1);
        buttons->addWidget(save_, 1);
    } else {
        buttons->addStretch(1);
        buttons->addWidget(cancel_);
        buttons->addWidget(save_);
    }
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &LoyaltyCardFormPanel::cancelRequested);
    connect(save_, &QPushButton::clicked, state_, &LoyaltyCardFormState::save);
    // This runs after all the fields exist, so Return in any of them saves. A field added after
    // this loop would not be wired to save.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        connect(field, &QLineEdit::returnPressed, state_, &LoyaltyCardFormState::save);
    }
    connect(state_, &LoyaltyCardFormState::changed, this, &LoyaltyCardFormPanel::render);
    // The notice goes to the host that opened the form while it exists, otherwise to the panel
    // itself.
    connect(state_, &LoyaltyCardFormState::notice, this, [this](const QString& text) {
        showLoyaltyNotice(noticeHost_ ? noticeHost_.data() : this, text);
    });
    // The first render fills the fields and the programme box from the state's starting values,
    // such as a preselected programme.
    render();
}

// Copies the state into the widgets. It runs on every change the state reports, including changes
// caused by the user's own typing.
void LoyaltyCardFormPanel::render() {
    const int index = program_->findData(state_->selectedProgramId);
    // An id missing from the box (findData answers -1) leaves the current choice as it is.
    if (index >= 0 && program_->currentIndex() != index) program_->setCurrentIndex(index);
    const auto sync = [](QLineEdit* field, const QString& text) {
        // The equality check keeps setText from running while the user types. Otherwise each
        // keystroke would reset the cursor to the end of the text.
        if (field && field->text() != text) field->setText(text);
    };
    sync(barcode_, state_->barcode);
    sync(alias_, state_->alias);
    sync(discount_, state_->discount);
    sync(cashback_, state_->cashback);
    sync(bankCashback_, state_->bankCashback);
    // While saving, the save button and the programme box are disabled. The text fields stay
    // editable.
    save_->setEnabled(!state_->saving);
    program_->setEnabled(!state_->saving);
}

std::function<void(const LoyaltyBarcodeScan&)> loyaltySaveSheetOpener(QWidget* host, ProviderContainer* container,
                                                                     TaskScope* scope) {
    // The page is held only weakly. A scan that arrives after the page has gone opens nothing.
    const QPointer<QWidget> page(host);
    return [page, container, scope](const LoyaltyBarcodeScan& scan) {
        if (page) scope->launch(showLoyaltySaveSheet(page, container, scan));
    };
}

}  // namespace korvanta
