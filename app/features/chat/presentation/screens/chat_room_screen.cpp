/*
 * Runs a single chat room page: an app bar with the room title and message count, a stacked body
 * that shows loading, a failure with retry, an empty hint or the message list, and a composer bar
 * at the bottom. ChatRoomScreenState holds the messages, the composer text and the loading, error,
 * sending and connection flags. Its signals drive render, the list model and the composer, and
 * typing in the composer writes back into that state. All connections are made before
 * state_->start(), so whatever start emits reaches this screen. Long-pressing a message opens an
 * action sheet; blocking an author and deleting an own message first ask for confirmation through
 * a coroutine.
 */
#include "features/chat/presentation/screens/chat_room_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "features/chat/presentation/widgets/chat_message_list.h"
#include "shared/widgets/community_overlays.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/notice_placement.h"
#include "shared/widgets/readable_width.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvanta {

namespace {

// Short alias for platform::i18n::tr so the many translated strings below stay on one line.
QString t(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

// Destructive actions and their confirmations are drawn in the theme's error colour.
QColor alertColor() {
    // Always taken from the dark theme, whatever theme is active, so every destructive action
    // shares one colour.
    return AppTheme::darkTheme().colors.error;
}

}  // namespace

// The base is built before prefill_, so StateScreen receives its own copy of prefill before the
// member takes the moved value.
ChatRoomScreen::ChatRoomScreen(ProviderContainer& container, QString roomId, std::optional<QString> name,
                               std::optional<QString> prefill, QWidget* parent)
    : StateScreen(parent, container, std::move(roomId), std::move(name), prefill), prefill_(std::move(prefill)) {
    auto* layout = kit::screenColumn(this, QStringLiteral("ChatRoomScreen"));

    // App bar: back, title and the message count.
    auto* bar = kit::surfaceBar(this, QStringLiteral("chatRoomAppBar"));
    {
        // The back arrow calls goBack, which leaves for the chat list route.
        QHBoxLayout* row = kit::backBarRow(bar, QStringLiteral("chatRoomBack"), QMargins(4, 6, 12, 6), this, [this] { goBack(); });
        bar->setLayout(row);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(0);
        titleLabel_ = kit::styledLabel(QString(), TextStyle{17, 700, Qt::white}, bar);
        // The page title the router tests and the screen gallery read.
        titleLabel_->setObjectName(QStringLiteral("pendingTitle"));
        titleLabel_->setMinimumWidth(40);
        titles->addWidget(titleLabel_);
        countLabel_ = new QLabel(bar);
        countLabel_->setTextFormat(Qt::PlainText);
        kit::setLook(countLabel_, Look::ChatRoomCount);
        countLabel_->setObjectName(QStringLiteral("chatRoomCount"));
        titles->addWidget(countLabel_);
        row->addLayout(titles, 1);
    }
    layout->addWidget(bar);

    // The messages and the composer keep a readable column on a wide window; the bars' grounds
    // span the window.
    auto* messageColumn = new QWidget(this);
    messageColumn->setObjectName(QStringLiteral("chatRoomColumn"));
    auto* messageLayout = bareColumn(messageColumn);
    // The order of addWidget calls below fixes the page indices 0 to 3 that render chooses
    // between; adding or reordering a page means changing render too.
    body_ = new QStackedWidget(messageColumn);
    messageLayout->addWidget(body_);
    ReadableWidth::keepColumn(messageColumn);
    // 0: loading
    body_->addWidget(kit::loadingPane(body_, 32, AppTheme::darkTheme().colors.primary));
    // 1: load failure
    const kit::FailurePane failure = kit::failurePane(body_, QStringLiteral("chatRoom"), t(QStringLiteral("chat.room_error")));
    errorText_ = failure.text;
    // Retry asks the state to load again directly; the loading page then appears through the
    // changed signal and render.
    connect(failure.retry, &QPushButton::clicked, state_, &ChatRoomScreenState::loadMessages);
    body_->addWidget(failure.pane);
    // 2: no messages
    auto* empty = kit::styledLabel(t(QStringLiteral("chat.type_message")), TextStyle{15, 0, QColor(palette::neutral)}, body_);
    empty->setObjectName(QStringLiteral("chatRoomEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    body_->addWidget(empty);
    // 3: the list
    model_ = new ChatMessageListModel(*state_, this);
    list_ = new ChatMessageListView(model_, body_);
    body_->addWidget(list_);
    layout->addWidget(messageColumn, 1);

    // Composer.
    auto* composerBar = kit::surfaceBar(this, QStringLiteral("chatComposerBar"));
    {
        auto* row = new QHBoxLayout(composerBar);
        row->setContentsMargins(12, 8, 12, 10);
        row->setSpacing(8);
        composer_ = new QPlainTextEdit(composerBar);
        composer_->setObjectName(QStringLiteral("chatComposer"));
        composer_->setPlaceholderText(t(QStringLiteral("chat.type_message")));
        composer_->setTabChangesFocus(true);
        kit::setLook(composer_, Look::ChatComposer);
        composer_->installEventFilter(this);
        connect(composer_, &QPlainTextEdit::textChanged, this, [this] {
            // While setComposer fills the field programmatically this flag is set, so the replaced
            // text is not echoed back into the state as if the user had typed it.
            if (!settingComposer_) {
                state_->setComposerText(composer_->toPlainText());
            }
        });
        // The field grows with the lines its text takes at its width (wrapped lines count).
        connect(composer_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                &ChatRoomScreen::fitComposer);
        // This first fit runs before the style sheet is polished; the queued fits from the event
        // filter correct the height once font and padding are known.
        fitComposer();
        row->addWidget(composer_, 1);
        sendButton_ = new QToolButton(composerBar);
        sendButton_->setObjectName(QStringLiteral("chatSendButton"));
        sendButton_->setIcon(communityIcon(CommunityIcon::send, Qt::white));
        sendButton_->setIconSize(QSize(20, 20));
        sendButton_->setFixedSize(44, 44);
        sendButton_->setCursor(Qt::PointingHandCursor);
        sendButton_->setToolTip(t(QStringLiteral("chat.send")));
        kit::setLook(sendButton_, Look::ChatSendButton);
        connect(sendButton_, &QToolButton::clicked, state_, &ChatRoomScreenState::sendMessage);
        row->addWidget(sendButton_, 0, Qt::AlignBottom);
    }
    layout->addWidget(composerBar);
    ReadableWidth::keepColumn(composerBar);
    notice_placement::markNoticeFloor(composerBar);

    // Every change of the state redraws the bars and the page choice; the list rows themselves
    // follow the model signals below.
    connect(state_, &ChatRoomScreenState::changed, this, &ChatRoomScreen::render);
    connect(state_, &ChatRoomScreenState::messagesReset, this, [this] {
        // A full reset jumps to the newest message, as when the room first loads.
        model_->reset();
        list_->scrollToNewest();
    });
    connect(state_, &ChatRoomScreenState::messageInserted, this, &ChatRoomScreen::onInserted);
    // Removals rebuild the whole model rather than dropping single rows.
    connect(state_, &ChatRoomScreenState::messagesRemoved, this, [this] { model_->reset(); });
    connect(state_, &ChatRoomScreenState::composerReplaced, this, &ChatRoomScreen::setComposer);
    connect(state_, &ChatRoomScreenState::notice, this, [this](const QString& text) { showCommunityNotice(this, text); });
    connect(list_, &ChatMessageListView::bubbleLongPressed, this, &ChatRoomScreen::showMessageActions);
    connect(list_, &ChatMessageListView::authorTapped, this,
            [this](const ChatMessage& message) { state_->replyToUser(ChatRoomScreenState::shownName(message)); });
    connect(list_, &ChatMessageListView::avatarTapped, this, &ChatRoomScreen::openProfile);

    // start comes after all connections so nothing it emits is missed, and render then draws
    // whatever state start left behind.
    state_->start();
    render();
}

void ChatRoomScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The title's elision width depends on the screen width, so it is recomputed on every resize.
    renderTitle();
}

void ChatRoomScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) {
        return;
    }
    // Focus is moved only on the first show; a later re-show keeps whatever focus the user had.
    // The zero-delay timer defers it past the event that opened the room, and using composer_ as
    // the context drops the call if the field is gone.
    shownOnce_ = true;
    // A room opens ready for typing. Otherwise the focus that leaves the list's tile lands on the
    // back arrow, which then wears the keyboard focus ring although the room was opened by a click.
    QTimer::singleShot(0, composer_, [composer = composer_] { composer->setFocus(Qt::OtherFocusReason); });
}

void ChatRoomScreen::renderTitle() {
    // One line, cut with an ellipsis.
    const int room = width() > 0 ? std::max(80, width() - 90) : 320;
    titleLabel_->setText(QFontMetrics(titleLabel_->font()).elidedText(state_->title(), Qt::ElideRight, room));
    titleLabel_->setToolTip(state_->title());
}

void ChatRoomScreen::render() {
    renderTitle();
    // While the backend does not answer the subtitle says so instead of counting.
    if (state_->connectionDown) {
        countLabel_->setText(t(QStringLiteral("common.offline")));
    } else {
        countLabel_->setText(t(QStringLiteral("chat.messages_count"),
                               {{QStringLiteral("count"), QString::number(state_->messages.size())}}));
    }
    // The look state is applied only when the flag flips, so the label is not restyled on every
    // render.
    if (countLabel_->property("down").toBool() != state_->connectionDown) {
        countLabel_->setProperty("down", state_->connectionDown);
        kit::setLookState(countLabel_, state_->connectionDown ? "down" : "up");
    }
    errorText_->setText(t(state_->connectionDown ? QStringLiteral("common.offline_retry") : QStringLiteral("chat.room_error")));
    // Loading wins over an error, and an error over an empty room; the list shows only when
    // messages exist and nothing else applies.
    if (state_->isLoading) {
        body_->setCurrentIndex(0);
    } else if (state_->loadError) {
        body_->setCurrentIndex(1);
    } else if (state_->messages.isEmpty()) {
        body_->setCurrentIndex(2);
    } else {
        body_->setCurrentIndex(3);
    }
    // The icon is rebuilt only when the sending flag changes, not on each render.
    if (lastSending_ != state_->isSending) {
        lastSending_ = state_->isSending;
        sendButton_->setIcon(communityIcon(state_->isSending ? CommunityIcon::hourglass : CommunityIcon::send, Qt::white));
    }
}

void ChatRoomScreen::onInserted() {
    // Whether the view sits at the bottom is measured before the insertion, because the new row
    // grows the scroll range. An empty model counts as the bottom so the first message is scrolled
    // into view.
    const bool atBottom = list_->isAtBottom() || model_->rowCount() == 0;
    model_->insertedNewest();
    if (atBottom) {
        list_->scrollToNewest();
    }
}

void ChatRoomScreen::setComposer(const QString& text) {
    // The guard must be set before setPlainText, which emits textChanged synchronously.
    settingComposer_ = true;
    composer_->setPlainText(text);
    QTextCursor cursor = composer_->textCursor();
    cursor.movePosition(QTextCursor::End);
    composer_->setTextCursor(cursor);
    settingComposer_ = false;
    fitComposer();
    // A text longer than the field shows from its first line; typing brings the cursor back.
    composer_->verticalScrollBar()->setValue(0);
}

// Returns the pixel height for a text of the given visual line count. Up to the maximum it sums
// the laid-out block heights, so no scrollbar is needed. Above it, or when the layout reports no
// height yet, it uses the font's line spacing times the count clamped to between 1 and
// kComposerMaxLines. A count of 0 is treated as one line.
int ChatRoomScreen::composerHeightFor(int lines) const {
    QTextDocument* document = composer_->document();
    const qreal margin = document->documentMargin();
    qreal content = 0;
    if (lines <= kComposerMaxLines) {
        // The laid-out blocks as they are (their lines are a little taller than the font's
        // spacing), so that the field needs no scrolling at all.
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
            content += document->documentLayout()->blockBoundingRect(block).height();
        }
    }
    if (lines > kComposerMaxLines || content <= 0) {
        content = std::min(kComposerMaxLines, std::max(lines, 1)) * QFontMetricsF(composer_->font()).lineSpacing() + margin;
    }
    // The frame and the style's padding around the viewport, and the margin under the text.
    const int chrome = composer_->height() - composer_->viewport()->height();
    return static_cast<int>(std::ceil(content + margin)) + 2 + chrome;
}

void ChatRoomScreen::fitComposer() {
    // Setting the height can resize the document and fire documentSizeChanged again; the flag
    // stops that from re-entering this method.
    if (fittingComposer_) {
        return;
    }
    fittingComposer_ = true;
    composer_->ensurePolished();
    // Lines as laid out at the field's width (a plain text document counts visual lines).
    const int lines = static_cast<int>(std::ceil(composer_->document()->size().height()));
    const int height = composerHeightFor(lines);
    // setFixedHeight sets both the minimum and the maximum, so the minimum is checked as well to
    // catch a height set elsewhere.
    if (composer_->height() != height || composer_->minimumHeight() != height) {
        composer_->setFixedHeight(height);
    }
    fittingComposer_ = false;
}

bool ChatRoomScreen::eventFilter(QObject* watched, QEvent* event) {
    // The fit is queued so it runs after this event is handled and the field has its new geometry
    // and style.
    if (watched == composer_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize ||
                                 event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)) {
        // The style sheet's font and padding are known once the field is polished and laid out.
        QMetaObject::invokeMethod(this, &ChatRoomScreen::fitComposer, Qt::QueuedConnection);
    }
    if (watched == composer_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter sends; Shift+Enter starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            state_->sendMessage();
            return true;
        }
    }
    // Every other event, and every event of other watched objects, goes on unchanged.
    return QWidget::eventFilter(watched, event);
}

void ChatRoomScreen::goBack() { kit::leavePage(this, AppRoutes::chat); }

void ChatRoomScreen::showMessageActions(const ChatMessage& message) {
    // open can return null, in which case no actions are offered.
    OverlaySheet* sheet = OverlaySheet::open(this, QString());
    if (!sheet) {
        return;
    }
    sheet->setObjectName(QStringLiteral("chatMessageActions"));
    const bool own = state_->isOwn(message);
    const QString name = ChatRoomScreenState::shownName(message);
    // The actions may run after the screen has been destroyed, so each one checks this guarded
    // pointer first.
    QPointer<ChatRoomScreen> self(this);
    sheet->addAction(CommunityIcon::reply, Qt::white, t(QStringLiteral("chat.action_reply")), QString(), [self, name] {
        if (self) self->state_->replyToUser(name);
    });
    sheet->addAction(CommunityIcon::copy, Qt::white, t(QStringLiteral("chat.action_copy")), QString(), [self, message] {
        if (self) self->state_->copyMessage(message);
    });
    // Others' messages offer profile, report and block; an own message offers only delete, next to
    // reply and copy.
    if (!own) {
        sheet->addAction(CommunityIcon::person, Qt::white, t(QStringLiteral("chat.action_profile")), QString(),
                         [self, message] {
                             if (self) self->openProfile(message);
                         });
        sheet->addAction(CommunityIcon::report, alertColor(), t(QStringLiteral("common.report")), QString(), [self, message] {
            if (self) self->state_->reportMessage(message);
        }, alertColor());
        sheet->addAction(CommunityIcon::block, alertColor(), t(QStringLiteral("common.block_user")), QString(), [self, message] {
            if (self) self->confirmBlock(message);
        }, alertColor());
    } else {
        sheet->addAction(CommunityIcon::trash, alertColor(), t(QStringLiteral("common.delete")), QString(), [self, message] {
            if (self) self->confirmDelete(message);
        }, alertColor());
    }
}

void ChatRoomScreen::openProfile(const ChatMessage& message) {
    // Without a router above this widget the tap does nothing.
    if (auto* router = platform::router::Navigator::routerOf(this)) {
        router->push(AppRoutes::userProfileLocation(message.userId, ChatRoomScreenState::shownName(message)));
    }
}

void ChatRoomScreen::confirmBlock(const ChatMessage& message) {
    // The block runs only after the dialog is confirmed; cancelling leaves the author and the room
    // untouched.
    questions_.launch(askThenDo(communityConfirmFace(t(QStringLiteral("common.block_user_title")),
                                                     t(QStringLiteral("common.block_user_body_chat")),
                                                     t(QStringLiteral("common.cancel")),
                                                     t(QStringLiteral("common.block_user_confirm")), alertColor()),
                                [this, message] { state_->blockAuthor(message); }));
}

void ChatRoomScreen::confirmDelete(const ChatMessage& message) {
    questions_.launch(askThenDo(communityConfirmFace(t(QStringLiteral("common.delete")),
                                                     t(QStringLiteral("chat.delete_own_confirm")),
                                                     t(QStringLiteral("common.cancel")), t(QStringLiteral("common.delete")),
                                                     alertColor()),
                                [this, message] { state_->deleteMessage(message); }));
}

// Awaits the dialog's answer and runs the action only on a yes; a no does nothing, and the same
// helper serves both block and delete.
Task<void> ChatRoomScreen::askThenDo(ConfirmFace face, std::function<void()> action) {
    const bool confirmed = co_await ConfirmDialog::ask(this, face);
    if (confirmed) action();
}

}  // namespace korvanta
