/*
 * Keeps a history of entries, one per go or push, and turns it into the nested page lists that
 * navigators show. resolve runs the redirect hook, and makeEntry matches the final location with
 * matchRoutes. A failure in either step becomes an entry that holds an error instead of a match.
 * After each go, push or pop, publish calls rebuildPages to flatten the entries into Page trees
 * with unique keys, then emits changed.
 */
#include "platform/router/router.h"

#include "platform/core/exception.h"
#include "platform/router/error_page.h"
#include "platform/router/location.h"

#include <QSet>

#include <utility>

namespace korvanta::platform::router {

struct Router::Entry {
    QString location;
    ParsedLocation parsed;
    std::any extra;
    RouteMatch match;
    std::exception_ptr error;
    bool pushed = false;
    // Taken from a counter in makeEntry. A pushed entry adds it to its page keys, so the same
    // location pushed twice gives two distinct pages.
    quint64 serial = 0;

    // Pages the entry puts on the stack (shells do not count).
    int pageCount() const {
        // An error entry always shows one page, the error page.
        if (error) {
            return 1;
        }
        int count = 0;
        for (const auto& level : match.levels) {
            count += level.route->isShell() ? 0 : 1;
        }
        return count;
    }
};

namespace {

// "" or "/" with "settings" gives "/settings". "/chat" with "/:roomId" gives "/chat/:roomId". An
// empty child keeps the parent's pattern.
QString joinPattern(const QString& parent, const QString& child) {
    QString trimmed = child;
    while (trimmed.startsWith(u'/')) {
        trimmed.remove(0, 1);
    }
    if (parent.isEmpty() || parent == QStringLiteral("/")) {
        return u'/' + trimmed;
    }
    return trimmed.isEmpty() ? parent : parent + u'/' + trimmed;
}

// Depth-first. A level is pushed when its route is tried and popped on backtrack, so on success
// out.levels runs from the outermost route down to the leaf.
bool matchRoutes(const std::vector<Route>& routes, const QList<QStringView>& segments,
                 qsizetype index, const QString& matched, const QString& pattern,
                 const QHash<QString, QString>& params, RouteMatch& out) {
    for (const Route& route : routes) {
        // A shell consumes no segment and keeps the parent's pattern. Its level stays only if one
        // of its children matches.
        if (route.isShell()) {
            out.levels.push_back({&route, {}, pattern});
            if (matchRoutes(route.routes, segments, index, matched, pattern, params, out)) {
                return true;
            }
            out.levels.pop_back();
            continue;
        }
        const QList<QStringView> own = pathSegments(route.path);
        // A route with more segments than remain cannot match.
        if (index + own.size() > segments.size()) {
            continue;
        }
        QHash<QString, QString> ownParams = params;
        bool ok = true;
        for (qsizetype i = 0; i < own.size() && ok; ++i) {
            const QStringView want = own[i];
            const QStringView have = segments[index + i];
            // ":roomId" against "4%202" stores roomId = "4 2". An empty segment never fills a
            // parameter.
            if (want.startsWith(u':')) {
                ok = !have.isEmpty();
                if (ok) {
                    ownParams.insert(want.mid(1).toString(), decodePathSegment(have));
                }
            } else {
                // Literal segments compare without regard to case, so "/Chat" matches "/chat".
                ok = want.compare(have, Qt::CaseInsensitive) == 0;
            }
        }
        if (!ok) {
            continue;
        }
        // The matched location keeps segments as written (still encoded); a route that uses no
        // segments shows as "/".
        QString location = matched;
        for (qsizetype i = 0; i < own.size(); ++i) {
            location += u'/';
            location += segments[index + i];
        }
        const QString shown = location.isEmpty() ? QStringLiteral("/") : location;
        const QString fullPath = joinPattern(pattern, route.path);
        out.levels.push_back({&route, shown, fullPath});
        const qsizetype next = index + own.size();
        // Success needs every segment used. A route that matches only a prefix can still succeed
        // through a child, and only the leaf's parameters are kept.
        if (next == segments.size()) {
            out.pathParameters = std::move(ownParams);
            return true;
        }
        if (matchRoutes(route.routes, segments, next, location, fullPath, ownParams, out)) {
            return true;
        }
        out.levels.pop_back();
    }
    return false;
}

// Makes keys unique within one navigator's list (a page pushed twice, a shell met twice).
void uniquifyKeys(std::vector<Page>& pages) {
    QSet<QString> seen;
    for (Page& page : pages) {
        QString key = page.key;
        // A second "/chat" becomes "/chat~2" and a third "/chat~3". Child lists are made unique on
        // their own.
        for (int n = 2; seen.contains(key); ++n) {
            key = page.key + u'~' + QString::number(n);
        }
        page.key = key;
        seen.insert(key);
        uniquifyKeys(page.children);
    }
}

} // namespace

Router::Router(RouterConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)) {
    // Without an error builder in the config, the default error page is used.
    errorBuilder_ = config_.errorBuilder ? config_.errorBuilder : PageBuilder(&buildDefaultErrorPage);
    // The history starts with the initial location, resolved like a go but with no extra.
    entries_.push_back(resolve(config_.initialLocation, {}, false));
    rebuildPages();
}

Router::~Router() = default;

// go replaces the whole history with one entry. The previous location is read first so publish can
// tell whether it changed.
void Router::go(const QString& location, std::any extra) {
    const QString previous = currentLocation();
    Entry entry = resolve(location, std::move(extra), false);
    entries_.clear();
    entries_.push_back(std::move(entry));
    publish(previous);
}

void Router::push(const QString& location, std::any extra) {
    const QString previous = currentLocation();
    entries_.push_back(resolve(location, std::move(extra), true));
    publish(previous);
}

bool Router::pop() {
    if (!canPop()) {
        return false;
    }
    const QString previous = currentLocation();
    Entry& top = entries_.back();
    // An entry with one page is dropped. An entry whose match nests pages, e.g.
    // "/settings/offline-maps", is made again for its parent's location "/settings".
    if (top.pageCount() <= 1) {
        entries_.pop_back();
    } else {
        // Drop the innermost page: the entry now stands for its parent route's location.
        QString parentLocation;
        int seen = 0;
        const int wanted = top.pageCount() - 1;
        for (const auto& level : top.match.levels) {
            if (!level.route->isShell() && ++seen == wanted) {
                parentLocation = level.matchedLocation;
                break;
            }
        }
        // The new entry keeps the extra, the pushed flag and the serial, so the remaining pages
        // keep their keys and their widgets are reused.
        Entry parent = makeEntry(parentLocation, top.extra, top.pushed);
        parent.serial = top.serial;
        top = std::move(parent);
    }
    publish(previous);
    return true;
}

bool Router::canPop() const {
    int pages = 0;
    for (const Entry& entry : entries_) {
        pages += entry.pageCount();
    }
    // More than one page in total is needed, so a pop always leaves a page.
    return pages > 1;
}

QString Router::currentLocation() const {
    return entries_.empty() ? QString() : entries_.back().location;
}

std::optional<RouteMatch> Router::match(const QString& location) const {
    const ParsedLocation parsed = parseLocation(location);
    // A location that does not start with '/' never matches.
    if (!parsed.path.startsWith(u'/')) {
        return std::nullopt;
    }
    RouteMatch result;
    if (!matchRoutes(config_.routes, pathSegments(parsed.path), 0, QString(), QString(), {}, result)) {
        return std::nullopt;
    }
    return result;
}

Router::Entry Router::resolve(const QString& location, std::any extra, bool pushed) {
    QString target = location;
    std::exception_ptr error;
    if (config_.redirect) {
        int redirects = 0;
        // The redirect hook sees only the location, path, query and extra, with no match data. An
        // answer of nullopt, or the same location, ends the chain.
        for (;;) {
            const ParsedLocation parsed = parseLocation(target);
            RouteState requested;
            requested.location = target;
            requested.path = parsed.path;
            requested.queryParameters = parsed.queryParameters;
            requested.extra = extra;
            requested.router = this;
            std::optional<QString> next;
            try {
                next = config_.redirect(requested);
            } catch (...) {
                error = std::current_exception();
                break;
            }
            if (!next || *next == target) {
                break;
            }
            // With a limit of 3, the fourth answer that moves elsewhere stops the chain with an
            // error naming the original location.
            if (++redirects > config_.redirectLimit) {
                error = std::make_exception_ptr(StateError(
                    QStringLiteral("Too many redirects (more than %1) from %2")
                        .arg(config_.redirectLimit)
                        .arg(location)));
                break;
            }
            target = *next;
        }
    }
    // Even after an error the entry is built for the last target, so its location and query stay.
    // The match is then cleared and the redirect's error replaces any not-found error.
    Entry entry = makeEntry(target, std::move(extra), pushed);
    if (error) {
        entry.match = {};
        entry.error = error;
    }
    return entry;
}

Router::Entry Router::makeEntry(const QString& location, std::any extra, bool pushed) {
    Entry entry;
    entry.location = location;
    entry.parsed = parseLocation(location);
    entry.extra = std::move(extra);
    entry.pushed = pushed;
    entry.serial = nextSerial_++;
    if (std::optional<RouteMatch> found = match(location)) {
        entry.match = std::move(*found);
    } else {
        entry.error = std::make_exception_ptr(RouteNotFoundException(entry.parsed.path));
    }
    return entry;
}

void Router::rebuildPages() {
    pages_.clear();
    for (const Entry& entry : entries_) {
        RouteState base;
        base.location = entry.location;
        base.path = entry.parsed.path;
        base.queryParameters = entry.parsed.queryParameters;
        base.pathParameters = entry.match.pathParameters;
        base.extra = entry.extra;
        base.error = entry.error;
        base.router = this;
        // Only pushed entries get "#serial" in their keys. Entries made by go have keys from their
        // matched locations alone.
        const QString suffix = entry.pushed ? u'#' + QString::number(entry.serial) : QString();
        if (entry.error) {
            Page page;
            page.key = QStringLiteral("error:") + entry.location + suffix;
            page.state = base;
            pages_.push_back(std::move(page));
            continue;
        }
        // Shell pages met earlier in this entry; each lives in its parent's list, which is
        // not appended to again while this entry is laid out, so the pointers stay valid.
        std::vector<Page*> shells;
        std::vector<Page>* target = &pages_;
        RouteState leaf = base;
        for (const auto& level : entry.match.levels) {
            RouteState state = base;
            state.matchedLocation = level.matchedLocation;
            state.fullPath = level.fullPath;
            if (level.route->isShell()) {
                // A page pushed onto a shell's page goes into that shell's own navigator.
                if (target->empty() || target->back().route != level.route) {
                    Page page;
                    // The key comes from the route's address, so one shell route has one key in
                    // every list; uniquifyKeys adds a suffix if it repeats.
                    page.key = QStringLiteral("shell:%1").arg(quintptr(level.route), 0, 16);
                    page.route = level.route;
                    target->push_back(std::move(page));
                }
                shells.push_back(&target->back());
                target = &target->back().children;
            } else {
                Page page;
                page.key = level.matchedLocation + suffix;
                page.route = level.route;
                page.state = state;
                leaf = state;
                target->push_back(std::move(page));
            }
        }
        // Each shell gets the state of its entry's innermost page, with no matched location of its
        // own.
        for (Page* shell : shells) {
            shell->state = leaf;
            shell->state.matchedLocation.clear();
        }
    }
    uniquifyKeys(pages_);

    currentState_ = {};
    const Page* top = pages_.empty() ? nullptr : &pages_.back();
    // The current state comes from the deepest last page: the last child is followed down through
    // every shell.
    while (top && !top->children.empty()) {
        top = &top->children.back();
    }
    if (top) {
        currentState_ = top->state;
    }
}

void Router::publish(const QString& previousLocation) {
    rebuildPages();
    emit changed();
    // changed is always emitted. locationChanged follows only when the location string differs, so
    // a pop that cuts an entry down to its parent location emits both.
    if (currentLocation() != previousLocation) {
        emit locationChanged(currentLocation());
    }
}

} // namespace korvanta::platform::router
