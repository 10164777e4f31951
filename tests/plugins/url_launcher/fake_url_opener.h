// Test double of the desktop the URL launcher hands addresses to: records what would have been
// opened or started and launches nothing; what it answers is set by the test.
#pragma once

#include "plugins/url_launcher/url_opener.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QUrl>

#include <optional>

namespace korvanta::testing {

class FakeUrlOpener : public plugins::UrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return openSucceeds;
    }
    QString findExecutable(const QString& name) override { return installed.value(name); }
    bool startDetached(const QString& program, const QStringList& arguments) override {
        started.append({program, arguments});
        return true;
    }
    bool hasSchemeHandler(const QString& scheme) override {
        return handledSchemes ? handledSchemes->contains(scheme) : UrlOpener::hasSchemeHandler(scheme);
    }

    bool openSucceeds = true;
    QHash<QString, QString> installed;  // program name -> path
    // The schemes a desktop application is registered for; std::nullopt: every scheme.
    std::optional<QSet<QString>> handledSchemes;

    QList<QUrl> opened;
    QList<QPair<QString, QStringList>> started;
};

}  // namespace korvanta::testing
