/*
 * Keeps at most one Qt catalogue translator installed on the application, and remembers it and its
 * locale in function-local statics. QtLocaleOfLanguage maps a language identifier through the
 * Catalogues table. FollowQtTranslation removes the current translator before it loads the new
 * one, so switching languages never stacks translators. InstalledQtLocale reports the remembered
 * locale.
 */
#include "gui/QtTranslation.h"

#include "core/ProgramPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

struct QtCatalogue
{
    int languageId;
    const char *locale;
};

// The languages of the language menu for which Debian ships Qt's texts.
constexpr QtCatalogue Catalogues[] = {
    {2052, "zh_CN"}, {1028, "zh_TW"}, {1041, "ja"}, {1042, "ko"}, {1031, "de"},
    {1036, "fr"},    {1034, "es"},    {1049, "ru"}, {1040, "it"}, {1046, "pt_BR"},
};

// A function-local static, so the pointer exists before first use; only FollowQtTranslation in
// this file assigns it.
QTranslator *&installed()
{
    static QTranslator *translator = nullptr;
    return translator;
}

QString &installedLocale()
{
    static QString locale;
    return locale;
}

// The program folder's translations/ first (an installation may carry its
// own), then Qt's own folder.
bool loadCatalogue(QTranslator &t, const QString &locale)
{
    // For example, locale "de" looks for qtbase_de.qm.
    const QString name = QStringLiteral("qtbase_") + locale;
    // The first folder whose file exists and loads wins; a file that exists but fails to load lets
    // the next folder be tried.
    for (const QString &dir :
         {ProgramPaths::path(QStringLiteral("translations")), QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (QFileInfo::exists(dir + QLatin1Char('/') + name + QStringLiteral(".qm")) && t.load(name, dir))
            return true;
    return false;
}

}  // namespace

QString QtLocaleOfLanguage(int languageId)
{
    for (const QtCatalogue &c : Catalogues)
        if (c.languageId == languageId)
            return QString::fromLatin1(c.locale);
    return {};
}

bool FollowQtTranslation(int languageId)
{
    auto *app = QCoreApplication::instance();
    const QString locale = QtLocaleOfLanguage(languageId);
    // Asking for the installed locale again is a no-op; this includes English twice, whose locale
    // is empty both times. Without an application there is nothing to install on.
    if (!app || locale == installedLocale())
        return true;
    if (QTranslator *old = installed()) {
        QCoreApplication::removeTranslator(old);
        delete old;
        installed() = nullptr;
        installedLocale().clear();
    }
    if (locale.isEmpty())
        return true;
    // Parented to the application, so it is freed with it when nothing deletes it here.
    auto *t = new QTranslator(app);
    // The old translator is already gone at this point, so a failed load leaves no catalogue and
    // an empty installedLocale; a later call for the same language tries again.
    if (!loadCatalogue(*t, locale)) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed() = t;
    installedLocale() = locale;
    return true;
}

QString InstalledQtLocale()
{
    return installedLocale();
}
