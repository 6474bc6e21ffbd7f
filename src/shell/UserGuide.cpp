/*
 * Finds the user guide's start page for a language identifier. It tries that language's folder
 * first and then the English one, checks each candidate on disk, and returns the first page that
 * exists.
 */
#include "shell/UserGuide.h"

#include "core/ProgramPaths.h"

#include <QFileInfo>

namespace {
const QString StartPage = QStringLiteral("index.html");
constexpr int EnglishGuide = 1033;
}  // namespace

QString UserGuideFolder()
{
    return ProgramPaths::path(QStringLiteral("Doc"));
}

QString UserGuideFile(int languageId)
{
    for (int id : {languageId, EnglishGuide}) {
        const QString page = UserGuideFolder() + QStringLiteral("/%1/").arg(id) + StartPage;
        if (QFileInfo(page).isFile())
            return page;
    }
    return {};
}
