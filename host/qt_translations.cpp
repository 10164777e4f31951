// Qt's own texts in Russian.
#include "host/qt_translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace korvanta::host {

namespace {

// Texts Qt shows that its Russian catalogue of this Qt version leaves out: the file dialog's type
// column names a folder "Folder" (the text moved to a context the catalogue does not have yet).
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
        (void)disambiguation;
        (void)n;
        if (context == nullptr || sourceText == nullptr || qstrcmp(context, "QAbstractFileIconProvider") != 0) {
            return {};
        }
        static const QHash<QByteArray, QString> kTexts{
            {QByteArrayLiteral("Folder"), QStringLiteral("Папка")},
            {QByteArrayLiteral("File Folder"), QStringLiteral("Папка")},
            {QByteArrayLiteral("Drive"), QStringLiteral("Диск")},
            {QByteArrayLiteral("File"), QStringLiteral("Файл")},
            {QByteArrayLiteral("Shortcut"), QStringLiteral("Ярлык")},
            {QByteArrayLiteral("Alias"), QStringLiteral("Псевдоним")},
            {QByteArrayLiteral("Unknown"), QStringLiteral("Неизвестно")},
        };
        return kTexts.value(QByteArray(sourceText));
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

bool installRussianQtTranslations(QCoreApplication& application) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    QCoreApplication::installTranslator(new MissingQtTexts(&application));
    // "qt_ru" is the catalogue that pulls in every module's own (qtbase_ru, qtmultimedia_ru, ...).
    auto* translator = new QTranslator(&application);
    if (!translator->load(russian, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace korvanta::host
