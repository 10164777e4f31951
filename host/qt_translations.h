// Qt's own texts (standard buttons, file and colour dialogs, context menus) in Russian, whatever
// the system locale says: the interface is Russian throughout.
#pragma once

class QCoreApplication;

namespace korvanta::host {

// Makes Russian the default locale and installs Qt's Russian catalogue (Debian's
// qt6-translations-l10n) on the application, with the few texts that catalogue lacks (the file
// dialog's "Folder"). Answers false, and leaves Qt's other English texts, when the catalogue is
// not installed.
bool installRussianQtTranslations(QCoreApplication& application);

}  // namespace korvanta::host
