/*
 * Turns the rooms from chatRoomsProvider into what the chat list page shows, and applies the
 * user's pin, hide, search and selection input to that list. The constructor listens to the
 * provider and re-emits changed(), starts loading the stored preferences, and watches the list's
 * live link. Pin and hide edits wait in pendingChanges_ until loadPrefs has finished, so the
 * loaded lists cannot overwrite them. The static rules (sorting, alias search, titles, times, SOS
 * target and text) read only their arguments and the alias tables, so the page and other callers
 * can use them without an instance.
 */
#include "features/chat/presentation/state/chat_list_screen_state.h"

#include "core/utils/chat_localization.h"
#include "shared/navigation/app_routes.h"
#include "platform/log/app_logger.h"
#include "shared/providers/current_user_provider.h"

#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace korvanta {

namespace {

// One row of an alias table: a lookup key and the extra strings that a search should also match
// for it.
struct AliasEntry {
    const char16_t* key;
    std::vector<const char16_t*> aliases;
};

// Generated from the alias lists; non-ASCII letters written as escapes.
const AliasEntry kCountryAliases[] = {
    {u"LK", {u"sri lanka", u"\u0DC1\u0DCA\u200D\u0DBB\u0DD3 \u0DBD\u0D82\u0D9A\u0DCF\u0DC0", u"\u0B87\u0BB2\u0B99\u0BCD\u0B95\u0BC8", u"\u0448\u0440\u0438-\u043B\u0430\u043D\u043A\u0430", u"\u0936\u094D\u0930\u0940\u0932\u0902\u0915\u093E", u"\u0633\u0631\u064A\u0644\u0627\u0646\u0643\u0627"}},
    {u"IN", {u"india", u"\u0438\u043D\u0434\u0438\u044F", u"\u092D\u093E\u0930\u0924", u"\u0B87\u0BA8\u0BCD\u0BA4\u0BBF\u0BAF\u0BBE", u"\u0D89\u0DB1\u0DCA\u0DAF\u0DD2\u0DBA\u0DCF\u0DC0", u"\u0627\u0644\u0647\u0646\u062F"}},
    {u"PK", {u"pakistan", u"\u043F\u0430\u043A\u0438\u0441\u0442\u0430\u043D", u"\u092A\u093E\u0915\u093F\u0938\u094D\u0924\u093E\u0928", u"\u0BAA\u0BBE\u0B95\u0BBF\u0BB8\u0BCD\u0BA4\u0BBE\u0BA9\u0BCD", u"\u0DB4\u0DCF\u0D9A\u0DD2\u0DC3\u0DCA\u0DAD\u0DCF\u0DB1\u0DBA", u"\u0628\u0627\u0643\u0633\u062A\u0627\u0646"}},
    {u"IQ", {u"iraq", u"\u0438\u0440\u0430\u043A", u"\u0907\u0930\u093E\u0915", u"\u0B88\u0BB0\u0BBE\u0B95\u0BCD", u"\u0D89\u0DBB\u0DCF\u0D9A\u0DBA", u"\u0627\u0644\u0639\u0631\u0627\u0642"}},
    {u"BD", {u"bangladesh", u"\u0431\u0430\u043D\u0433\u043B\u0430\u0434\u0435\u0448", u"\u092C\u093E\u0902\u0917\u094D\u0932\u093E\u0926\u0947\u0936", u"\u0BAA\u0B99\u0BCD\u0B95\u0BB3\u0BBE\u0BA4\u0BC7\u0BB7\u0BCD", u"\u0DB6\u0D82\u0D9C\u0DCA\u0DBD\u0DCF\u0DAF\u0DDA\u0DC1\u0DBA", u"\u0628\u0646\u063A\u0644\u0627\u062F\u064A\u0634"}},
    {u"NG", {u"nigeria", u"\u043D\u0438\u0433\u0435\u0440\u0438\u044F", u"\u0928\u093E\u0907\u091C\u0940\u0930\u093F\u092F\u093E", u"\u0BA8\u0BC8\u0B9C\u0BC0\u0BB0\u0BBF\u0BAF\u0BBE", u"\u0DB1\u0DBA\u0DD2\u0DA2\u0DD3\u0DBB\u0DD2\u0DBA\u0DCF\u0DC0", u"\u0646\u064A\u062C\u064A\u0631\u064A\u0627"}},
    {u"RU", {u"russia", u"\u0440\u043E\u0441\u0441\u0438\u044F", u"\u0930\u0942\u0938", u"\u0BB0\u0BB7\u0BCD\u0BAF\u0BBE", u"\u0DBB\u0DD4\u0DC3\u0DD2\u0DBA\u0DCF\u0DC0", u"\u0631\u0648\u0633\u064A\u0627"}},
    {u"DE", {u"germany", u"\u0433\u0435\u0440\u043C\u0430\u043D\u0438\u044F", u"\u091C\u0930\u094D\u092E\u0928\u0940", u"\u0B9C\u0BC6\u0BB0\u0BCD\u0BAE\u0BA9\u0BBF", u"\u0DA2\u0DBB\u0DCA\u0DB8\u0DB1\u0DD2\u0DBA", u"\u0623\u0644\u0645\u0627\u0646\u064A\u0627"}},
    {u"US", {u"united states", u"usa", u"\u0441\u0448\u0430", u"\u0938\u0902\u092F\u0941\u0915\u094D\u0924 \u0930\u093E\u091C\u094D\u092F", u"\u0B85\u0BAE\u0BC6\u0BB0\u0BBF\u0B95\u0BCD\u0B95\u0BBE", u"\u0627\u0644\u0648\u0644\u0627\u064A\u0627\u062A \u0627\u0644\u0645\u062A\u062D\u062F\u0629"}},
    {u"AM", {u"armenia", u"\u0430\u0440\u043C\u0435\u043D\u0438\u044F", u"\u0906\u0930\u094D\u092E\u0947\u0928\u093F\u092F\u093E", u"\u0B85\u0BB0\u0BCD\u0BAE\u0BC7\u0BA9\u0BBF\u0BAF\u0BBE", u"\u0D86\u0DBB\u0DCA\u0DB8\u0DDA\u0DB1\u0DD2\u0DBA\u0DCF\u0DC0", u"\u0623\u0631\u0645\u064A\u0646\u064A\u0627"}},
    {u"ES", {u"spain", u"\u0438\u0441\u043F\u0430\u043D\u0438\u044F", u"\u0938\u094D\u092A\u0947\u0928", u"\u0BB8\u0BCD\u0BAA\u0BC6\u0BAF\u0BBF\u0BA9\u0BCD", u"\u0DC3\u0DCA\u0DB4\u0DCF\u0DA4\u0DCA\u0DA4\u0DBA", u"\u0625\u0633\u0628\u0627\u0646\u064A\u0627"}},
    {u"TR", {u"turkey", u"\u0442\u0443\u0440\u0446\u0438\u044F", u"\u0924\u0941\u0930\u094D\u0915\u0940", u"\u0BA4\u0BC1\u0BB0\u0BC1\u0B95\u0BCD\u0B95\u0BBF", u"\u0DAD\u0DD4\u0DBB\u0DCA\u0D9A\u0DD2\u0DBA", u"\u062A\u0631\u0643\u064A\u0627"}},
};
// Keyed by a lowercase substring of the room name, not by a country code. A room can match several
// rows, and each match adds its aliases.
const AliasEntry kCityAliases[] = {
    {u"baghdad", {u"baghdad", u"\u0431\u0430\u0433\u0434\u0430\u0434", u"\u0628\u063A\u062F\u0627\u062F", u"\u092C\u0917\u0926\u093E\u0926", u"\u0BAA\u0B95\u0BCD\u0BA4\u0BBE\u0BA4\u0BCD"}},
    {u"karachi", {u"karachi", u"\u043A\u0430\u0440\u0430\u0447\u0456", u"\u043A\u0430\u0440\u0430\u0447\u0438", u"\u0915\u0930\u093E\u091A\u0940", u"\u0B95\u0BB0\u0BBE\u0B9A\u0BCD\u0B9A\u0BBF", u"\u0D9A\u0DBB\u0DCF\u0DA0\u0DD2", u"\u0643\u0631\u0627\u062A\u0634\u064A"}},
    {u"colombo", {u"colombo", u"\u043A\u043E\u043B\u043E\u043C\u0431\u043E", u"\u0915\u094B\u0932\u0902\u092C\u094B", u"\u0B95\u0BCA\u0BB4\u0BC1\u0BAE\u0BCD\u0BAA\u0BC1", u"\u0D9A\u0DDC\u0DC5\u0DB9", u"\u0643\u0648\u0644\u0648\u0645\u0628\u0648"}},
};

// Joins the aliases with single spaces, so matchesQuery can append them to the searched text and
// find any of them with a single contains().
QString joinedAliases(const AliasEntry& entry) {
    QStringList parts;
    for (const char16_t* alias : entry.aliases) {
        parts.append(QString::fromUtf16(alias));
    }
    return parts.join(u' ');
}

// Activity: the last message's time, else the creation time.
const DateTime& activityTime(const ChatRoomListItem& item) {
    // A room with no message yet sorts by when it was created, so a new empty room still gets a
    // place by recency.
    return item.room.lastMessageAt ? *item.room.lastMessageAt : item.room.createdAt;
}

// Global rooms always sort first and can never be selected.
bool isGlobal(const ChatRoomListItem& item) { return item.room.roomType == QLatin1String("global"); }

// Pads to two digits with a leading zero: 5 gives "05" and 12 stays "12".
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// removeAll returns how many copies it removed. Zero means the id was absent, so it is added;
// otherwise every copy is gone.
void toggleIn(QStringList& list, const QString& id) {
    if (!list.removeAll(id)) {
        list.append(id);
    }
}

}  // namespace

// The rooms listener only re-emits changed(), because the page reads the provider again through
// rooms(). A failed repository read leaves repository_ and linkChannel_ empty, so the destructor
// skips the release.
ChatListScreenState::ChatListScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container), prefs_(container.read(chatPrefsStoreProvider)) {
    roomsSubscription_ = container_.listen(chatRoomsProvider, [this](const AsyncValue<QList<ChatRoomListItem>>&) {
        emit changed();
    });
    // Runs inside scope_, which is destroyed first, so the coroutine cannot resume on a destroyed
    // object.
    scope_.launch(loadPrefs());
    try {
        repository_ = container.read(chatRepositoryProvider);
        // The link callback can outlive this object. The QPointer becomes null on destruction, so
        // a late event is dropped instead of touching freed memory.
        QPointer<ChatListScreenState> self(this);
        linkChannel_ = repository_->watchRoomListLink([self](LiveLinkEvent event) {
            if (self) {
                self->linkChanged(event);
            }
        });
    } catch (...) {
        // No backend client: the rooms' own load shows the failure.
        AppLogger::warning(QStringLiteral("Chat list link not watched"), std::current_exception());
    }
}

// Hands the list channel back to the repository, only when both were obtained in the constructor.
ChatListScreenState::~ChatListScreenState() {
    if (linkChannel_ && repository_) {
        repository_->releaseRoomChannel(std::move(linkChannel_));
    }
}

// True while the live link is lost, even when the last load succeeded. Otherwise true only when a
// finished load failed with a no-connection error.
bool ChatListScreenState::connectionDown() const {
    if (linkLost_) {
        return true;
    }
    // A failure with rooms still kept counts here too; refreshFailed then also reports true.
    const AsyncValue<QList<ChatRoomListItem>> value = rooms();
    return !value.isLoading() && value.hasError() && isNoConnectionFailure(value.error());
}

// A value together with an error means an earlier list is still kept while the last refresh
// failed. Without a value, the page shows the error state instead.
bool ChatListScreenState::refreshFailed() const {
    const AsyncValue<QList<ChatRoomListItem>> value = rooms();
    return !value.isLoading() && value.hasError() && value.hasValue();
}

// A lost link only sets the flag. The reload waits until the link comes back, because a reload
// while offline would fail.
void ChatListScreenState::linkChanged(LiveLinkEvent event) {
    if (event == LiveLinkEvent::lost) {
        linkLost_ = true;
        emit changed();
        return;
    }
    const bool wasLost = std::exchange(linkLost_, false);
    const AsyncValue<QList<ChatRoomListItem>> value = rooms();
    // Only two joins reload: a rejoin after a loss, or a join while the last load has ended in an
    // error.
    if (!wasLost && (value.isLoading() || !value.hasError())) {
        return;  // the first join of a list that loaded (or loads) anyway: nothing to show anew
    }
    reload();
    emit changed();
}

AsyncValue<QList<ChatRoomListItem>> ChatListScreenState::rooms() const {
    return container_.read(chatRoomsProvider);
}

// Runs once from the constructor. Duplicate ids in storage are removed so that one toggle removes
// an id completely. Queued edits then run in the order they were made, before the single
// changed().
Task<void> ChatListScreenState::loadPrefs() {
    const ChatPrefs loaded = co_await prefs_->load();
    pinnedRoomIds = loaded.pinnedRooms;
    hiddenRoomIds = loaded.hiddenRooms;
    pinnedRoomIds.removeDuplicates();
    hiddenRoomIds.removeDuplicates();
    prefsLoaded = true;
    const auto pending = std::exchange(pendingChanges_, {});
    for (const auto& change : pending) {
        change();
    }
    emit changed();
}

// Queued edits capture this. They run only from loadPrefs inside scope_, which ends no later than
// this object.
void ChatListScreenState::whenPrefsLoaded(std::function<void()> change) {
    if (prefsLoaded) {
        change();
    } else {
        pendingChanges_.append(std::move(change));
    }
}

// Saves only the pinned list; the hidden slot is passed as std::nullopt.
void ChatListScreenState::writePinned() { prefs_->saveInBackground(std::nullopt, pinnedRoomIds); }

// Saves both lists, because hiding also removes the room from the pinned list.
void ChatListScreenState::writeHidden() { prefs_->saveInBackground(hiddenRoomIds, pinnedRoomIds); }

// Empty while there is no list at all, such as the first load or a first failure. A list kept
// through a reload or a failed refresh is still filtered and sorted.
QList<ChatRoomListItem> ChatListScreenState::visibleSortedRooms() const {
    const AsyncValue<QList<ChatRoomListItem>> value = rooms();
    const QList<ChatRoomListItem>* list = value.valueOrNull();
    if (!list) {
        return {};
    }
    QList<ChatRoomListItem> visible;
    for (const ChatRoomListItem& item : *list) {
        if (!hiddenRoomIds.contains(item.room.id)) {
            visible.append(item);
        }
    }
    return sortRooms(std::move(visible), pinnedRoomIds);
}

// Filters after sorting, so search results keep the global, pinned, recent order.
QList<ChatRoomListItem> ChatListScreenState::shownRooms() const {
    QList<ChatRoomListItem> shown;
    for (const ChatRoomListItem& item : visibleSortedRooms()) {
        if (matchesQuery(item, query)) {
            shown.append(item);
        }
    }
    return shown;
}

// Unlike visibleSortedRooms, this returns nothing while loading or in the error state, even when
// an earlier list is kept. The restore sheet then has no rows.
QList<ChatRoomListItem> ChatListScreenState::hiddenRooms() const {
    const AsyncValue<QList<ChatRoomListItem>> value = rooms();
    QList<ChatRoomListItem> hidden;
    if (value.isLoading() || value.kind() == AsyncValue<QList<ChatRoomListItem>>::Kind::Error || !value.valueOrNull()) {
        return hidden;
    }
    for (const ChatRoomListItem& item : *value.valueOrNull()) {
        if (hiddenRoomIds.contains(item.room.id)) {
            hidden.append(item);
        }
    }
    return hidden;
}

// Skips the signal when the text is unchanged, so a repeated set does not re-render the page.
void ChatListScreenState::setQuery(const QString& text) {
    if (query == text) {
        return;
    }
    query = text;
    emit changed();
}

// Pinning a hidden room is allowed, but the room stays out of the visible list until it is
// unhidden.
void ChatListScreenState::togglePin(const QString& roomId) {
    whenPrefsLoaded([this, roomId] {
        toggleIn(pinnedRoomIds, roomId);
        emit changed();
        writePinned();
    });
}

// Hiding also unpins the room. Unhiding does not pin it again. Example: pinned and visible, then
// hide, then unhide, gives visible and unpinned.
void ChatListScreenState::toggleHide(const QString& roomId) {
    whenPrefsLoaded([this, roomId] {
        if (!hiddenRoomIds.removeAll(roomId)) {
            hiddenRoomIds.append(roomId);
            pinnedRoomIds.removeAll(roomId);
        }
        emit changed();
        writeHidden();
    });
}

// Both entering and leaving the mode clear the selection, so a new selection never carries old
// ids.
void ChatListScreenState::setSelectionMode(bool on) {
    selectionMode = on;
    selectedRoomIds.clear();
    emit changed();
}

// Global rooms are excluded, matching selectableIds, so pin and hide in bulk never touch them.
void ChatListScreenState::toggleSelected(const ChatRoomListItem& item) {
    if (isGlobal(item)) {
        return;
    }
    toggleIn(selectedRoomIds, item.room.id);
    emit changed();
}

// Candidates for select-all: every loaded room except global and hidden ones, in provider order.
QStringList ChatListScreenState::selectableIds() const {
    QStringList ids;
    const AsyncValue<QList<ChatRoomListItem>> value = rooms();
    if (const auto* list = value.valueOrNull()) {
        for (const ChatRoomListItem& item : *list) {
            if (!isGlobal(item) && !hiddenRoomIds.contains(item.room.id)) {
                ids.append(item.room.id);
            }
        }
    }
    return ids;
}

// Acts as a toggle. When the selection has as many ids as there are candidates, the call clears
// it; otherwise it selects every candidate.
void ChatListScreenState::selectAll() {
    const QStringList candidates = selectableIds();
    if (selectedRoomIds.size() == candidates.size()) {
        selectedRoomIds.clear();
    } else {
        selectedRoomIds = candidates;
    }
    emit changed();
}

// The ids are copied before setSelectionMode(false) clears selectedRoomIds. The deferred edit may
// run only after prefs load and still needs them.
void ChatListScreenState::pinSelected() {
    const QStringList selected = selectedRoomIds;
    whenPrefsLoaded([this, selected] {
        for (const QString& id : selected) {
            if (!pinnedRoomIds.contains(id)) {
                pinnedRoomIds.append(id);
            }
        }
        writePinned();
        emit changed();
    });
    setSelectionMode(false);
}

// Already hidden ids are not added again. Each selected id is also removed from the pinned list,
// as in toggleHide.
void ChatListScreenState::hideSelected() {
    const QStringList selected = selectedRoomIds;
    whenPrefsLoaded([this, selected] {
        for (const QString& id : selected) {
            if (!hiddenRoomIds.contains(id)) {
                hiddenRoomIds.append(id);
            }
            pinnedRoomIds.removeAll(id);
        }
        writeHidden();
        emit changed();
    });
    setSelectionMode(false);
}

// Invalidating makes the provider load again. Its listener then emits changed(), and rooms() keeps
// the previous value while it loads.
void ChatListScreenState::reload() { container_.invalidate(chatRoomsProvider); }

// The room's title goes into the location, so the room screen can show it before anything loads.
QString ChatListScreenState::roomLocation(const ChatRoomListItem& item) {
    return AppRoutes::chatRoomLocation(item.room.id, displayTitle(item));
}

// Three conditions must all hold: a non-direct room, zero members, and a blank or missing
// last-message preview.
bool ChatListScreenState::showsOpenRoomInfo(const ChatRoomListItem& item) {
    return item.room.roomType != QLatin1String("direct") && item.room.membersCount == 0 &&
           item.lastMessagePreview.value_or(QString()).trimmed().isEmpty();
}

// Returns nothing while the profile is loading or failed, or when no one is signed in.
std::optional<QString> ChatListScreenState::userCountryCode() const {
    const CurrentUserState user = container_.read(currentUserProvider);
    if (const auto* value = user.valueOrNull(); value && user.kind() == CurrentUserState::Kind::Data && *value) {
        return (*value)->countryCode;
    }
    return std::nullopt;
}

// The lookup order is: a country room with the user's code (case-insensitive), then the first
// global room, then the first room, else none. Example: code "de" becomes "DE"; with no "DE"
// country room, the first global room in the list is chosen.
std::optional<ChatRoomListItem> ChatListScreenState::sosTarget(const QList<ChatRoomListItem>& rooms,
                                                              const std::optional<QString>& userCountryCode) {
    // A missing or empty code falls back to "RU".
    QString country = userCountryCode.value_or(QString()).toUpper();
    if (country.isEmpty()) {
        country = QStringLiteral("RU");
    }
    for (const ChatRoomListItem& item : rooms) {
        if (item.room.roomType == QLatin1String("country") && item.room.countryCode.value_or(QString()).toUpper() == country) {
            return item;
        }
    }
    for (const ChatRoomListItem& item : rooms) {
        if (isGlobal(item)) {
            return item;
        }
    }
    if (!rooms.isEmpty()) {
        return rooms.first();
    }
    return std::nullopt;
}

// The first line is the fixed prefix with the fuel uppercased, followed by a fixed second line.
// The trimmed note is added on a third line only when it is not blank.
QString ChatListScreenState::sosRequestText(const QString& fuel, const QString& note) {
    QString text = QStringLiteral("🆘 SOS | ") + fuel.toUpper() + u'\n' +
                   QStringLiteral("Нужна актуальная информация по топливу в регионе.");
    const QString trimmed = note.trimmed();
    if (!trimmed.isEmpty()) {
        text += u'\n' + QStringLiteral("Детали: ") + trimmed;
    }
    return text;
}

// Uses the stored room name, not displayTitle, as the location's name and adds the request as the
// prefill.
QString ChatListScreenState::sosLocation(const ChatRoomListItem& target, const QString& fuel, const QString& note) {
    return AppRoutes::chatRoomLocation(target.room.id, target.room.name, sosRequestText(fuel, note));
}

QString ChatListScreenState::displayTitle(const ChatRoomListItem& item) {
    return ChatLocalization::roomTitle(item.room.countryCode, item.room.name, item.room.roomType);
}

// The today check compares local year, month and day. A time on the same day of an earlier year
// therefore gets the "dd.MM" form. Example: 9:05 today gives "09:05"; day 3 of month 7 on another
// day gives "03.07".
QString ChatListScreenState::formatRoomTime(const std::optional<DateTime>& time, const DateTime& now) {
    if (!time) {
        return {};
    }
    const DateTime local = time->toLocal();
    const DateTime today = now.toLocal();
    if (local.year() == today.year() && local.month() == today.month() && local.day() == today.day()) {
        return twoDigits(local.hour()) + u':' + twoDigits(local.minute());
    }
    return twoDigits(local.day()) + u'.' + twoDigits(local.month());
}

// A blank query, spaces included, matches every room. Otherwise the trimmed, lowercased query must
// be a substring of the combined text built here.
bool ChatListScreenState::matchesQuery(const ChatRoomListItem& item, const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) {
        return true;
    }
    const QString name = item.room.name.toLower();
    // The searched text is the title, the raw name, the preview and the code, all lowercased and
    // joined by spaces. A query can therefore match across two adjacent parts.
    QString searched = displayTitle(item).toLower() + u' ' + name + u' ' +
                       item.lastMessagePreview.value_or(QString()).toLower() + u' ' +
                       item.room.countryCode.value_or(QString()).toLower();
    // The code is uppercased to match the table keys. Only the first matching entry is added.
    if (item.room.countryCode) {
        const QString code = item.room.countryCode->toUpper();
        for (const AliasEntry& entry : kCountryAliases) {
            if (QString::fromUtf16(entry.key) == code) {
                searched += u' ' + joinedAliases(entry);
                break;
            }
        }
    }
    // Every city entry whose key appears in the lowercased name adds its aliases, whatever the
    // room's type or country.
    for (const AliasEntry& entry : kCityAliases) {
        if (name.contains(QString::fromUtf16(entry.key))) {
            searched += u' ' + joinedAliases(entry);
        }
    }
    return searched.contains(q);
}

// The rules, in order: global before others, pinned before unpinned, then newer activity first.
// Example: an old global room A, a pinned room B and the newest unpinned room C sort as A, B, C.
QList<ChatRoomListItem> ChatListScreenState::sortRooms(QList<ChatRoomListItem> rooms, const QStringList& pinned) {
    // A stable sort keeps the input order for rooms with equal global state, pin state and
    // activity time.
    std::stable_sort(rooms.begin(), rooms.end(), [&pinned](const ChatRoomListItem& a, const ChatRoomListItem& b) {
        const bool aGlobal = isGlobal(a);
        const bool bGlobal = isGlobal(b);
        if (aGlobal != bGlobal) {
            return aGlobal;
        }
        const bool aPinned = pinned.contains(a.room.id);
        const bool bPinned = pinned.contains(b.room.id);
        if (aPinned != bPinned) {
            return aPinned;
        }
        return activityTime(a) > activityTime(b);
    });
    return rooms;
}

}  // namespace korvanta
