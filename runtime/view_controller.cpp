// The view that hosts the application: loading its library, starting it, showing its root.
#include "runtime/view_controller.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace korvanta::runtime {
namespace {

const QColor kBackground(0x1A, 0x1A, 0x1A);
const QColor kErrorText(0xE0, 0xE0, 0xE0);

}  // namespace

ViewController::ViewController(QString appLibraryPath, QWidget* parent)
    : QWidget(parent), PluginRegistry(nullptr, nullptr), libraryPath_(std::move(appLibraryPath)) {
    // The registry base is built before the messenger member exists; hand it over now.
    attach(&messenger_, this);

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName(QStringLiteral("korvantaLoadError"));
    // The reason may carry a path or a loader message: never read it as markup.
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setMargin(24);
    QPalette errorPal = errorLabel_->palette();
    errorPal.setColor(QPalette::WindowText, kErrorText);
    errorLabel_->setPalette(errorPal);
    errorLabel_->hide();
    layout->addWidget(errorLabel_);
}

ViewController::~ViewController() {
    // The application's widgets and the plug-ins go first, while the messenger they talk to
    // still exists; the messenger then answers whatever is still queued.
    // Earlier roots still waiting for deleteLater() go too.
    delete root_.data();
    // The application's run (its start-up and services, requests still pending included)
    // ends next, while the plug-ins and the messenger it calls still exist.
    delete runOwner_.data();
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child != errorLabel_)
            delete child;
    }
    clearRegistrars();
}

QString ViewController::defaultAppLibraryPath() {
    const QString fromEnv = qEnvironmentVariable("KORVANTA_APP_LIBRARY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QDir dir(QCoreApplication::applicationDirPath());
    const QStringList candidates = {
        QDir::cleanPath(dir.filePath(QStringLiteral("../lib/libApp.so"))),
        dir.filePath(QStringLiteral("libApp.so")),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return candidates.front();
}

void ViewController::start() {
    if (started_)
        return;
    started_ = true;
    QTimer::singleShot(0, this, &ViewController::launch);
}

void ViewController::launch() {
    const QString path = libraryPath_.isEmpty() ? defaultAppLibraryPath() : libraryPath_;
    library_.setFileName(path);
    if (!library_.load()) {
        showError(QString::fromUtf8("Не удалось загрузить приложение из %1: %2")
                      .arg(QDir::toNativeSeparators(path), library_.errorString()));
        return;
    }
    auto entry = reinterpret_cast<AppEntryFunction>(library_.resolve(kAppEntrySymbol));
    if (!entry) {
        showError(QString::fromUtf8("В библиотеке приложения %1 нет точки входа %2.")
                      .arg(QDir::toNativeSeparators(path), QString::fromLatin1(kAppEntrySymbol)));
        return;
    }
    try {
        entry(static_cast<AppContext*>(this));
    } catch (const std::exception& e) {
        showError(QString::fromUtf8("Приложение не запустилось: %1").arg(QString::fromUtf8(e.what())));
        return;
    } catch (...) {
        showError(QString::fromUtf8("Приложение не запустилось."));
        return;
    }
    emit appStarted();
}

void ViewController::runApp(QWidget* root) {
    Q_ASSERT_X(QThread::currentThread() == thread(), "ViewController::runApp",
               "the root widget is installed on the main thread");
    if (!root || root == root_)
        return;
    if (QWidget* old = root_.data()) {
        // Later, not now: runApp may be called from inside the old root's own code.
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    errorLabel_->hide();
    root_ = root;
    if (root->parentWidget() != this)
        root->setParent(this);
    layout()->addWidget(root);
    root->show();
    emit rootWidgetChanged(root);
}

QWidget* ViewController::rootParent() {
    return this;
}

QObject* ViewController::runOwner() {
    if (!runOwner_) {
        runOwner_ = new QObject(this);
        runOwner_->setObjectName(QStringLiteral("korvantaAppRun"));
    }
    return runOwner_;
}

void ViewController::showError(const QString& text) {
    loadError_ = text;
    qWarning().noquote() << "ViewController:" << text;
    errorLabel_->setText(text);
    errorLabel_->show();
    emit appFailed(text);
}

}  // namespace korvanta::runtime
