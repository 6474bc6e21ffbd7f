#pragma once

#include <QString>

// Qt's own texts (the standard buttons OK, Cancel, Yes, No, the file, colour
// and print dialogs, the context menus of edits) follow the program's
// language: Qt's translation catalogue of the language is installed on the
// application, and taken off again for English, whose texts are built in.

// Locale name of Qt's catalogue for a language identifier ("zh_CN" for 2052);
// empty for English and for languages without a catalogue of their own.
QString QtLocaleOfLanguage(int languageId);

// Installs the catalogue of languageId (nothing to do when it is installed
// already). Returns false when the language has a catalogue that could not be
// loaded: Qt's texts then stay English.
bool FollowQtTranslation(int languageId);

// The locale of the catalogue in use, empty when none is installed.
QString InstalledQtLocale();
