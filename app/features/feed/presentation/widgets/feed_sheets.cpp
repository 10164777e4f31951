/*
 * Builds the feed's dialogs and bottom sheets (post and station reports, comments, station picker,
 * two SOS composers) and opens each on an OverlayLayer over the anchor's window. Each opener
 * assembles an OverlayPanel from the local helpers, usually ties it to a state object parented to
 * the panel, and wires the state's changed signal to a render step or button state. Closing goes
 * through OverlayLayer::close: true when the action went through, false on cancel. Connections
 * that use the layer as context end when the layer deletes itself. Every opener returns null when
 * OverlayLayer::show gives no layer.
 */
#include "features/feed/presentation/widgets/feed_sheets.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "features/feed/presentation/providers/feed_providers.h"
#include "features/feed/presentation/state/comments_sheet_state.h"
#include "features/feed/presentation/state/post_report_state.h"
#include "features/feed/presentation/state/station_picker_state.h"
#include "features/feed/presentation/utils/feed_format.h"
#include "features/feed/presentation/widgets/feed_icons.h"
#include "features/feed/presentation/widgets/feed_overlay.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta::feed_sheets {

using feed_format::text;

namespace {

// Built once when the file is loaded and shared by every sheet and dialog below.
const QColor kSecondary(palette::secondaryText);
const QColor kPrimary(palette::primary);

// A multi-line plain-text input of at most `maxLength` characters with the usual counter below.
struct LimitedTextInput {
    // Both widgets are created with the `parent` passed to addLimitedInput and are already in the
    // column when returned.
    QPlainTextEdit* edit;
    QLabel* counter;
};

// The box is three text lines tall plus 24 pixels of padding, e.g. 3 × 17 + 24 = 75 with a
// 17-pixel line spacing. `changed` may be empty; it gets the text after any cut.
LimitedTextInput addLimitedInput(QVBoxLayout* column, QWidget* parent, const QString& hint, int maxLength,
                                 const QString& name, std::function<void(QString)> changed) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setTabChangesFocus(true);
    kit::setLook(edit, Look::FeedTextField);
    const QFontMetrics metrics(edit->font());
    edit->setFixedHeight(metrics.lineSpacing() * 3 + 24);
    auto* counter = makePlainLabel(QStringLiteral("0/%1").arg(maxLength), 11, kSecondary, false, parent);
    counter->setAlignment(Qt::AlignRight);
    // Runs on every edit, pastes included; the counter shows the kept length against the limit,
    // e.g. "42/180".
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, counter, maxLength, changed] {
        QString value = edit->toPlainText();
        // A paste of 190 characters into a 180 limit keeps the first 180 and the counter reads
        // "180/180".
        if (value.size() > maxLength) {
            // Stops accepting text at the limit.
            value = value.left(maxLength);
            // Blocking signals keeps setPlainText from firing textChanged and re-entering this
            // handler; the cursor then goes to the end, since replacing the text would otherwise
            // leave it at the start.
            const QSignalBlocker blocker(edit);
            edit->setPlainText(value);
            QTextCursor cursor = edit->textCursor();
            cursor.movePosition(QTextCursor::End);
            edit->setTextCursor(cursor);
        }
        counter->setText(QStringLiteral("%1/%2").arg(value.size()).arg(maxLength));
        if (changed) changed(value);
    });
    column->addWidget(edit);
    column->addWidget(counter);
    return {edit, counter};
}

// `values` are the item data and `labels` the shown texts, paired by index; a missing label shows
// as empty. The title label is added only when `label` is non-empty.
QComboBox* addChoice(QVBoxLayout* column, QWidget* parent, const QString& label, const QStringList& values,
                     const QStringList& labels, const QString& current, const QString& name) {
    if (!label.isEmpty()) {
        column->addWidget(makePlainLabel(label, 12, kSecondary, false, parent));
    }
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    kit::setLook(box, Look::FeedComboField);
    for (qsizetype i = 0; i < values.size(); ++i) {
        box->addItem(labels.value(i), values[i]);
    }
    // When `current` is not among `values`, indexOf gives -1 and the box starts with no selection.
    box->setCurrentIndex(int(values.indexOf(current)));
    column->addWidget(box);
    return box;
}

// Labels come out in the order of PostReportState::reasons(), so addChoice pairs each label with
// its reason by index.
QStringList reasonLabels() {
    QStringList labels;
    for (const QString& reason : PostReportState::reasons()) labels.append(text(PostReportState::reasonLabelKey(reason)));
    return labels;
}

// The frame of a dialog: title, content column, buttons row (cancel, primary).
struct DialogFrame {
    OverlayPanel* panel;
    QVBoxLayout* content;
    QPushButton* cancel;
    QPushButton* primary;
};

// Child names are `name` plus a suffix, e.g. "reportDialog" gives "reportDialogTitle",
// "reportDialogCancel" and "reportDialogSend". Callers fill `content` and connect both buttons;
// the frame itself connects nothing.
DialogFrame dialogFrame(const QString& title, const QString& primaryLabel, const QString& name) {
    auto* panel = new OverlayPanel;
    // The panel carries `name` as a dynamic property as well, so it can be found by that value.
    panel->setProperty("feedDialog", name);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(10);
    auto* heading = makePlainLabel(title, 18, Qt::white, true, panel);
    heading->setObjectName(name + QStringLiteral("Title"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* content = new QVBoxLayout;
    content->setSpacing(8);
    column->addLayout(content);
    auto* buttons = new QHBoxLayout;
    // The leading stretch pushes cancel and primary to the right edge, in that order.
    buttons->addStretch();
    auto* cancel = makeFlatButton(text(QStringLiteral("common.cancel")), panel);
    cancel->setObjectName(name + QStringLiteral("Cancel"));
    auto* primary = makeFilledButton(primaryLabel, panel);
    primary->setObjectName(name + QStringLiteral("Send"));
    buttons->addWidget(cancel);
    buttons->addWidget(primary);
    column->addLayout(buttons);
    return {panel, content, cancel, primary};
}

// A one-pixel-high empty label whose style draws the line.
QLabel* divider(QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setFixedHeight(1);
    kit::setLook(line, Look::Divider);
    return line;
}

// The drag handle at the top of a sheet.
QWidget* dragHandle(QWidget* parent) {
    // The 36 × 4 handle sits between two stretches, so it stays centred at any sheet width.
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 8, 0, 4);
    auto* handle = new QLabel(holder);
    handle->setFixedSize(36, 4);
    kit::setLook(handle, Look::FeedSheetHandle);
    row->addStretch();
    row->addWidget(handle);
    row->addStretch();
    return holder;
}

// A sheet's list, added to the sheet's `column` below a divider and taking its free height: a
// frameless, transparent scroll area named `name` over a column without margins or spacing
// (`list`), held by the area's widget, which it answers.
QWidget* addSheetList(QVBoxLayout* column, const QString& name, QVBoxLayout** list, QWidget* panel) {
    // The divider goes above the scroll area; the stretch factor 1 lets the area take the height
    // the other rows leave.
    column->addWidget(divider(panel));
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    kit::setLook(scroll, Look::TransparentScrollAreaContent);
    // Created without a parent; setWidget below makes the scroll area its owner.
    auto* holder = new QWidget;
    *list = new QVBoxLayout(holder);
    (*list)->setContentsMargins(0, 0, 0, 0);
    (*list)->setSpacing(0);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    return holder;
}

}  // namespace

// postId and details are percent-encoded separately, so an '&' or '=' in the details stays inside
// the body, e.g. details "a&b" gives "body=a%26b" and a postId "p 1" gives the subject
// "Feed%20report%20p%201".
QUrl reportFollowUpMail(const QString& supportEmail, const QString& postId, const QString& details) {
    // subject "Feed%20report%20<id>" and the details as one encoded component.
    const QString query = QStringLiteral("subject=Feed%20report%20") +
                          QString::fromLatin1(QUrl::toPercentEncoding(postId)) + QStringLiteral("&body=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(details));
    // StrictMode parses the joined string as given; the query is already encoded, while
    // supportEmail is inserted as it stands.
    return QUrl(QStringLiteral("mailto:") + supportEmail + QLatin1Char('?') + query, QUrl::StrictMode);
}

// ---- report dialogs ------------------------------------------------------------------------

namespace {

// Shared by both report dialogs. `header` may be null; when set it is moved into the panel above
// the reason choice. An empty `reasonLabel` leaves the choice without a title.
OverlayLayer* openReportDialog(QWidget* anchor, PostReportState* state, const QString& title, QWidget* header,
                               const QString& reasonLabel) {
    DialogFrame frame = dialogFrame(title, text(QStringLiteral("common.report")), QStringLiteral("reportDialog"));
    // Parenting the state to the panel makes the panel own it, so the state lives as long as the
    // dialog's widgets.
    state->setParent(frame.panel);
    if (header) {
        header->setParent(frame.panel);
        frame.content->addWidget(header);
    }
    auto* reasons = addChoice(frame.content, frame.panel, reasonLabel, PostReportState::reasons(), reasonLabels(),
                              state->reason, QStringLiteral("reportReason"));
    // activated fires only on a choice by the user, not on the setCurrentIndex in addChoice, so
    // the state keeps its own reason until the user picks another; a negative index is ignored.
    QObject::connect(reasons, &QComboBox::activated, state, [state, reasons](int index) {
        if (index >= 0) state->setReason(reasons->itemData(index).toString());
    });
    frame.content->addSpacing(2);
    addLimitedInput(frame.content, frame.panel, text(QStringLiteral("feed.report_details_hint")),
                    PostReportState::kDetailsMaxLength, QStringLiteral("reportDetails"),
                    [state](const QString& value) { state->setDetails(value); });
    QObject::connect(frame.primary, &QPushButton::clicked, state, &PostReportState::send);
    QPushButton* primary = frame.primary;
    // The send button is disabled while the state reports a send in progress, so a second click
    // cannot start another request; it is re-enabled on the next change once sending is false.
    QObject::connect(state, &PostReportState::changed, primary, [state, primary] { primary->setEnabled(!state->sending); });
    OverlayLayer* layer = OverlayLayer::show(anchor, frame.panel, OverlayLayer::Kind::Dialog);
    if (layer) {
        // Cancel closes with accepted false.
        QObject::connect(frame.cancel, &QPushButton::clicked, layer, [layer] { layer->close(); });
    }
    return layer;
}

}  // namespace

// A successful send closes the dialog as accepted and then passes the sent details to `sent`,
// which may be empty. A failure only shows a notice, so the dialog stays open with its input for
// another try.
OverlayLayer* openPostReportDialog(QWidget* anchor, ProviderContainer& container, const FuelPost& post,
                                   std::function<void(QString details)> sent) {
    auto* state = new PostReportState(container, PostReportState::Target::post, post.id);
    OverlayLayer* layer = openReportDialog(anchor, state, text(QStringLiteral("feed.report_title")), nullptr, QString());
    if (!layer) return nullptr;
    // The anchor may be destroyed while the request runs; the QPointer turns null then and the
    // notice is skipped.
    QPointer<QWidget> host(anchor);
    QObject::connect(state, &PostReportState::sent, layer, [layer, sent](const QString& details) {
        layer->close(true);
        if (sent) sent(details);
    });
    QObject::connect(state, &PostReportState::failed, layer, [host](const QString& message) {
        if (host) showFeedNotice(host, message);
    });
    return layer;
}

// The dialog is headed by the station's name and, when the station has a city or an address, a
// location line. That line also takes the country code, e.g. a code "XX", no city and address
// "Main 1" give "XX · Main 1"; a station with only a country code gets no line.
OverlayLayer* openStationReportDialog(QWidget* anchor, ProviderContainer& container, const StationPickerRow& station) {
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* name = makePlainLabel(station.name, 14, Qt::white, true, header);
    name->setWordWrap(true);
    column->addWidget(name);
    if ((station.city && !station.city->isEmpty()) || (station.address && !station.address->isEmpty())) {
        QStringList parts;
        // Empty or absent parts are skipped, so the separator never appears twice or at an end.
        for (const auto& part : {station.countryCode, station.city, station.address}) {
            if (part && !part->isEmpty()) parts.append(*part);
        }
        auto* line = makePlainLabel(parts.join(QStringLiteral(" · ")), 12, kSecondary, false, header);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    auto* state = new PostReportState(container, PostReportState::Target::station, station.id);
    OverlayLayer* layer = openReportDialog(anchor, state, text(QStringLiteral("feed.station_report_title")), header,
                                           text(QStringLiteral("admin.reason")));
    if (!layer) return nullptr;
    QPointer<QWidget> host(anchor);
    // Unlike the post report, both outcomes close the dialog here: success as accepted with a
    // "sent" notice, failure as not accepted with the error message.
    QObject::connect(state, &PostReportState::sent, layer, [layer, host](const QString&) {
        layer->close(true);
        if (host) showFeedNotice(host, text(QStringLiteral("feed.report_sent")));
    });
    QObject::connect(state, &PostReportState::failed, layer, [layer, host](const QString& message) {
        layer->close(false);
        if (host) showFeedNotice(host, message);
    });
    return layer;
}

// ---- comments ------------------------------------------------------------------------------

OverlayLayer* openCommentsSheet(QWidget* anchor, ProviderContainer& container, const FuelPost& post) {
    // The sheet takes 72 % of the window's height. The list is rebuilt only when the state's
    // listRevision moves, while the send button and input follow every change. The state is
    // parented to the panel, so both go together.
    auto* panel = new OverlayPanel(nullptr, true);
    panel->setProperty("feedSheet", QStringLiteral("comments"));
    auto* state = new CommentsSheetState(container, post.id, panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);
    column->addWidget(dragHandle(panel));
    auto* header = new QHBoxLayout;
    header->addWidget(makePlainLabel(text(QStringLiteral("feed.comments_title")), 16, Qt::white, true, panel));
    header->addStretch();
    // The count is taken from the post when the sheet opens and is not updated by render.
    auto* count = makePlainLabel(QString::number(post.commentsCount), 14, kSecondary, false, panel);
    count->setObjectName(QStringLiteral("commentsCount"));
    header->addWidget(count);
    column->addLayout(header);

    QVBoxLayout* list = nullptr;
    QWidget* listHolder = addSheetList(column, QStringLiteral("commentsList"), &list, panel);
    column->addWidget(divider(panel));

    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    auto* input = new QLineEdit(panel);
    input->setObjectName(QStringLiteral("commentInput"));
    input->setPlaceholderText(text(QStringLiteral("feed.comment_placeholder")));
    // The line edit enforces the state's input limit itself, so longer pastes are cut before
    // setInput sees them.
    input->setMaxLength(CommentsSheetState::kInputMaxLength);
    kit::setLook(input, Look::FeedCommentInput);
    auto* send = makeFilledButton(text(QStringLiteral("common.send")), panel);
    send->setObjectName(QStringLiteral("commentSend"));
    inputRow->addWidget(input, 1);
    inputRow->addWidget(send);
    column->addLayout(inputRow);

    QObject::connect(input, &QLineEdit::textChanged, state, &CommentsSheetState::setInput);
    // Return and the send button go to the same send slot.
    QObject::connect(input, &QLineEdit::returnPressed, state, &CommentsSheetState::send);
    QObject::connect(send, &QPushButton::clicked, state, &CommentsSheetState::send);

    // Held by a shared pointer so every copy of the render lambda sees the same value; -1 matches
    // no revision, so the first render always builds the list.
    auto shownRevision = std::make_shared<int>(-1);
    const auto render = [state, list, listHolder, input, send, shownRevision] {
        send->setEnabled(!state->sending);
        // Writing only when the texts differ stops the textChanged → setInput → changed → render
        // loop and keeps the cursor where the user is typing.
        if (input->text() != state->input) input->setText(state->input);
        if (*shownRevision == state->listRevision) return;
        *shownRevision = state->listRevision;
        // Takes every item, the trailing stretch included; widgets are deleted later because
        // render can run from a signal of one of them.
        while (QLayoutItem* item = list->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        // Wraps one status widget in a box with 24 pixels above and below and centres it
        // horizontally in the list.
        const auto centred = [listHolder, list](QWidget* widget) {
            auto* box = new QWidget(listHolder);
            auto* row = new QVBoxLayout(box);
            row->setContentsMargins(0, 24, 0, 24);
            row->addWidget(widget, 0, Qt::AlignHCenter);
            list->addWidget(box);
        };
        // Only one state is shown, in this order: loading, then an error, then the empty text,
        // then the comments.
        if (state->loading) {
            auto* spinner = new kit::ProgressRing(28, kPrimary, listHolder);
            spinner->setObjectName(QStringLiteral("commentsLoading"));
            centred(spinner);
        } else if (state->errorMessage) {
            auto* error = makePlainLabel(*state->errorMessage, 13, kSecondary, false, listHolder);
            error->setObjectName(QStringLiteral("commentsError"));
            centred(error);
        } else if (state->comments.isEmpty()) {
            auto* empty = makePlainLabel(text(QStringLiteral("feed.comments_empty")), 13, kSecondary, false, listHolder);
            empty->setObjectName(QStringLiteral("commentsEmpty"));
            centred(empty);
        } else {
            for (qsizetype i = 0; i < state->comments.size(); ++i) {
                const QJsonObject& comment = state->comments[i];
                auto* row = new QWidget(listHolder);
                row->setObjectName(QStringLiteral("commentRow"));
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 10, 0, 10);
                line->setSpacing(10);
                const QString author = CommentsSheetState::authorName(comment);
                auto* avatar = new QLabel(row);
                avatar->setFixedSize(28, 28);
                avatar->setAlignment(Qt::AlignCenter);
                avatar->setTextFormat(Qt::PlainText);
                // The avatar is the author's first character in upper case, e.g. "maria" gives
                // "M"; an empty name leaves it blank.
                avatar->setText(author.left(1).toUpper());
                kit::setLook(avatar, Look::FeedCommentAvatar);
                line->addWidget(avatar, 0, Qt::AlignTop);
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                texts->addWidget(makePlainLabel(author, 13, Qt::white, true, row));
                auto* content = makePlainLabel(comment.value(QStringLiteral("content")).toString(), 13,
                                               QColor(0xFFE0E0E0), false, row);
                content->setObjectName(QStringLiteral("commentContent"));
                content->setWordWrap(true);
                texts->addWidget(content);
                line->addLayout(texts, 1);
                list->addWidget(row);
                // Dividers go between rows only, never after the last one.
                if (i + 1 < state->comments.size()) list->addWidget(divider(listHolder));
            }
        }
        // The stretch keeps short lists at the top of the scroll area.
        list->addStretch();
    };
    QObject::connect(state, &CommentsSheetState::changed, panel, render);
    // Rendering once before show lets the sheet open with its spinner or list already in place.
    render();

    OverlayLayer* layer = OverlayLayer::show(anchor, panel, OverlayLayer::Kind::Sheet, 0.72);
    if (!layer) return nullptr;
    QPointer<QWidget> host(anchor);
    QObject::connect(state, &CommentsSheetState::failed, layer, [layer](const QString& message) {
        // The notice is anchored on the layer rather than on `anchor`, so it lives only as long as
        // the sheet.
        showFeedNotice(layer, message);
    });
    // Focus goes to the input once the sheet is shown.
    input->setFocus();
    return layer;
}

// ---- station picker ------------------------------------------------------------------------

OverlayLayer* openStationPicker(QWidget* anchor, ProviderContainer& container) {
    // Unlike the comments sheet, the layer is shown before the first render, because the rows'
    // click handlers capture the layer to close it. The list is rebuilt on every change, and the
    // current-filter row is read afresh from feedSelectedStationProvider each time.
    auto* panel = new OverlayPanel(nullptr, true);
    panel->setProperty("feedSheet", QStringLiteral("stationPicker"));
    auto* state = new StationPickerState(container, panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(dragHandle(panel));

    auto* searchRow = new QWidget(panel);
    auto* searchLine = new QHBoxLayout(searchRow);
    searchLine->setContentsMargins(16, 4, 16, 8);
    auto* search = new QLineEdit(searchRow);
    search->setObjectName(QStringLiteral("stationSearch"));
    search->setPlaceholderText(text(QStringLiteral("feed.station_search_hint")));
    // Clearing the search emits textChanged with an empty text, which reaches setQueryText like
    // any other edit.
    search->setClearButtonEnabled(true);
    search->addAction(feedIcon(FeedIcon::search, kSecondary), QLineEdit::LeadingPosition);
    kit::setLook(search, Look::FeedLineField);
    searchLine->addWidget(search);
    column->addWidget(searchRow);

    auto* current = new QWidget(panel);
    current->setObjectName(QStringLiteral("stationPickerCurrent"));
    auto* currentRow = new QHBoxLayout(current);
    currentRow->setContentsMargins(16, 0, 8, 4);
    auto* currentLabel = makeElidedLabel(QString(), 1, 13, kPrimary, true, current);
    currentLabel->setObjectName(QStringLiteral("stationPickerCurrentText"));
    currentRow->addWidget(currentLabel, 1);
    auto* reset = makeFlatButton(text(QStringLiteral("common.reset")), current);
    reset->setObjectName(QStringLiteral("stationPickerReset"));
    currentRow->addWidget(reset);
    column->addWidget(current);

    QVBoxLayout* list = nullptr;
    QWidget* holder = addSheetList(column, QStringLiteral("stationResults"), &list, panel);

    OverlayLayer* layer = OverlayLayer::show(anchor, panel, OverlayLayer::Kind::Sheet, 0.65);
    if (!layer) return nullptr;
    QPointer<QWidget> host(anchor);
    // The lambdas keep a pointer to the container, so it has to outlive the layer and the report
    // dialogs opened from it.
    ProviderContainer* c = &container;

    const auto render = [state, list, holder, current, currentLabel, c, layer, host] {
        const auto chosen = c->read(feedSelectedStationProvider);
        // The current-filter row, with its reset button, shows only while a station is selected;
        // its text is refreshed on every render.
        current->setVisible(chosen.has_value());
        if (chosen) {
            currentLabel->setFullText(text(QStringLiteral("feed.current_filter")) + QStringLiteral(": ") + chosen->name);
        }
        while (QLayoutItem* item = list->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        // Same order as the comments sheet: loading first, then the empty text when the state asks
        // for it, else the results.
        if (state->loading) {
            // The spinner with 24 points of space around it.
            auto* box = new QWidget(holder);
            auto* around = new QVBoxLayout(box);
            around->setContentsMargins(24, 24, 24, 24);
            auto* loading = new kit::ProgressRing(24, kPrimary, box);
            loading->setObjectName(QStringLiteral("stationSearchLoading"));
            around->addWidget(loading, 0, Qt::AlignHCenter);
            list->addWidget(box);
        } else if (state->showsEmptyText()) {
            auto* empty = makePlainLabel(text(QStringLiteral("feed.station_search_empty")), 13, kSecondary, false, holder);
            empty->setObjectName(QStringLiteral("stationSearchEmpty"));
            empty->setContentsMargins(24, 24, 24, 24);
            list->addWidget(empty, 0, Qt::AlignHCenter);
        } else {
            for (qsizetype i = 0; i < state->stations.size(); ++i) {
                // Taken by value so the click lambdas hold their own row even after the state
                // replaces its station list.
                const StationPickerRow row = state->stations[i];
                auto* item = new QPushButton(holder);
                item->setObjectName(QStringLiteral("stationRow"));
                item->setCursor(Qt::PointingHandCursor);
                kit::setLook(item, Look::FeedStationRow);
                auto* line = new QHBoxLayout(item);
                line->setContentsMargins(16, 10, 8, 10);
                line->setSpacing(12);
                auto* leading = new QLabel(item);
                leading->setFixedSize(40, 40);
                kit::setLook(leading, Look::FeedStationIcon);
                // The 20-pixel icon at (10, 10) sits in the middle of the 40-pixel tile: (40 − 20)
                // / 2 = 10.
                auto* icon = new FeedIconView(FeedIcon::station, 20, kPrimary, leading);
                icon->move(10, 10);
                line->addWidget(leading);
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                auto* title = makePlainLabel(row.name, 14, Qt::white, true, item);
                // The labels let mouse events through, so a click on a row's text reaches the
                // row's button.
                title->setAttribute(Qt::WA_TransparentForMouseEvents);
                texts->addWidget(title);
                const QString subtitle = row.subtitle();
                if (!subtitle.isEmpty()) {
                    auto* sub = makePlainLabel(subtitle, 12, kSecondary, false, item);
                    sub->setObjectName(QStringLiteral("stationRowSubtitle"));
                    sub->setWordWrap(true);
                    sub->setAttribute(Qt::WA_TransparentForMouseEvents);
                    texts->addWidget(sub);
                }
                line->addLayout(texts, 1);
                auto* report = new QToolButton(item);
                report->setObjectName(QStringLiteral("stationRowReport"));
                report->setIcon(feedIcon(FeedIcon::flagOutline, kSecondary));
                report->setIconSize(QSize(20, 20));
                report->setToolTip(text(QStringLiteral("common.report")));
                report->setAutoRaise(true);
                line->addWidget(report);
                item->setMinimumHeight(64);
                // The report button opens a station report dialog as a second overlay on the host;
                // the picker stays open beneath it.
                QObject::connect(report, &QToolButton::clicked, layer, [host, c, row] {
                    if (host) openStationReportDialog(host, *c, row);
                });
                // Choosing a row hands it to the state and then closes the picker as accepted.
                QObject::connect(item, &QPushButton::clicked, layer, [state, row, layer] {
                    state->choose(row);
                    layer->close(true);
                });
                list->addWidget(item);
                if (i + 1 < state->stations.size()) list->addWidget(divider(holder));
            }
        }
        list->addStretch();
    };
    QObject::connect(state, &StationPickerState::changed, panel, render);
    QObject::connect(search, &QLineEdit::textChanged, state, &StationPickerState::setQueryText);
    // Reset clears the chosen station through the state and also closes the picker as accepted.
    QObject::connect(reset, &QPushButton::clicked, layer, [state, layer] {
        state->reset();
        layer->close(true);
    });
    // The search field takes focus so typing starts a query at once.
    render();
    search->setFocus();
    return layer;
}

// ---- SOS -----------------------------------------------------------------------------------

OverlayLayer* openSosDialog(QWidget* anchor, const ChatRoom& room,
                            std::function<void(QString fuel, QString priority, QString note)> send) {
    // Sends through the caller's `send` instead of a state object. The room's name is shown above
    // the choices, and fuel defaults to "petrol_95", priority to "high".
    DialogFrame frame = dialogFrame(text(QStringLiteral("feed.sos_dialog_title")), text(QStringLiteral("feed.sos_send")),
                                    QStringLiteral("sosDialog"));
    auto* target = makePlainLabel(QStringLiteral("→ ") + room.name, 12, QColor(0xFFFF9800), false, frame.panel);
    target->setObjectName(QStringLiteral("sosRoomName"));
    // Inserted at index 0, so the room line sits above the fuel choice, directly under the title.
    frame.content->insertWidget(0, target);
    // The values are what `send` receives; the second list is only their shown labels, paired by
    // index.
    auto* fuel = addChoice(frame.content, frame.panel, text(QStringLiteral("feed.sos_fuel_type")),
                           {QStringLiteral("petrol_95"), QStringLiteral("petrol_92"), QStringLiteral("diesel")},
                           {QStringLiteral("АИ-95"), QStringLiteral("АИ-92"), QStringLiteral("Дизель")},
                           QStringLiteral("petrol_95"), QStringLiteral("sosFuel"));
    auto* priority = addChoice(frame.content, frame.panel, text(QStringLiteral("feed.sos_priority")),
                               {QStringLiteral("high"), QStringLiteral("medium")},
                               {text(QStringLiteral("feed.sos_priority_high")), text(QStringLiteral("feed.sos_priority_medium"))},
                               QStringLiteral("high"), QStringLiteral("sosPriority"));
    const LimitedTextInput note =
        addLimitedInput(frame.content, frame.panel, text(QStringLiteral("feed.sos_note_hint")), 180, QStringLiteral("sosNote"), {});
    OverlayLayer* layer = OverlayLayer::show(anchor, frame.panel, OverlayLayer::Kind::Dialog);
    if (!layer) return nullptr;
    QObject::connect(frame.cancel, &QPushButton::clicked, layer, [layer] { layer->close(); });
    QPlainTextEdit* noteEdit = note.edit;
    // The choices and note are read into locals before close(true), then handed to `send`; the
    // note is trimmed, e.g. "  low fuel " is sent as "low fuel".
    QObject::connect(frame.primary, &QPushButton::clicked, layer, [layer, fuel, priority, noteEdit, send] {
        const QString fuelValue = fuel->currentData().toString();
        const QString priorityValue = priority->currentData().toString();
        const QString noteValue = noteEdit->toPlainText().trimmed();
        layer->close(true);
        if (send) send(fuelValue, priorityValue, noteValue);
    });
    return layer;
}

// Like openSosDialog, with no room line and no priority choice. Its cancel and send buttons and
// the layer get their own object names, and the note takes focus on opening.
OverlayLayer* openFuelSosDialog(QWidget* anchor, std::function<void(QString fuel, QString note)> send) {
    DialogFrame frame = dialogFrame(text(QStringLiteral("feed.sos_dialog_title")), text(QStringLiteral("feed.sos_send")),
                                    QStringLiteral("fuelSosDialog"));
    auto* fuel = addChoice(frame.content, frame.panel, text(QStringLiteral("feed.sos_fuel_type")),
                           {QStringLiteral("petrol_95"), QStringLiteral("petrol_92"), QStringLiteral("diesel")},
                           {QStringLiteral("АИ-95"), QStringLiteral("АИ-92"), QStringLiteral("Дизель")},
                           QStringLiteral("petrol_95"), QStringLiteral("chatSosFuel"));
    const LimitedTextInput note = addLimitedInput(frame.content, frame.panel, text(QStringLiteral("feed.sos_note_hint")), 180,
                                                  QStringLiteral("chatSosNote"), {});
    // These names replace the "fuelSosDialogCancel" and "fuelSosDialogSend" set by dialogFrame.
    frame.cancel->setObjectName(QStringLiteral("chatSosCancel"));
    frame.primary->setObjectName(QStringLiteral("chatSosSend"));
    OverlayLayer* layer = OverlayLayer::show(anchor, frame.panel, OverlayLayer::Kind::Dialog);
    if (!layer) return nullptr;
    layer->setObjectName(QStringLiteral("chatSosComposer"));
    QObject::connect(frame.cancel, &QPushButton::clicked, layer, [layer] { layer->close(); });
    QPlainTextEdit* noteEdit = note.edit;
    QObject::connect(frame.primary, &QPushButton::clicked, layer, [layer, fuel, noteEdit, send] {
        const QString fuelValue = fuel->currentData().toString();
        // This note is passed as typed, without trimming.
        const QString noteValue = noteEdit->toPlainText();
        layer->close(true);
        if (send) send(fuelValue, noteValue);
    });
    noteEdit->setFocus();
    return layer;
}

}  // namespace korvanta::feed_sheets
