// Qt's own texts come out in Russian once the host has installed its catalogue.
#include "host/qt_translations.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(QtTranslationsTest, StandardButtonsAndLocaleAreRussian) {
    ASSERT_TRUE(korvanta::host::installRussianQtTranslations(*qApp))
        << "Qt's Russian catalogue (qt6-translations-l10n) is not installed";
    EXPECT_EQ(QLocale().language(), QLocale::Russian);

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Открыть"));
    // The file dialog's type column: Qt's catalogue lacks this one, the host fills it in.
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("Папка"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Folder"), QStringLiteral("Папка"));
}

}  // namespace
