// The share-sheet client.
#include "core/channels/share_sheet.h"

namespace korvanta {

Task<void> ShareSheet::share(QString text, QString subject) const {
    // Unlike ShareClient, the subject is always sent, even when empty, and the reply is discarded.
    const QVariantMap arguments{{QStringLiteral("text"), text}, {QStringLiteral("subject"), subject}};
    co_await call(QStringLiteral("share"), arguments);
}

}  // namespace korvanta
