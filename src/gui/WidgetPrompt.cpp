#include "gui/WidgetPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QInputDialog>
#include <QMessageBox>
#include <QTemporaryDir>

namespace {
QWidget *parentWindow()
{
    return QApplication::activeWindow();
}

QMessageBox::StandardButtons toStandard(Prompt::Buttons b)
{
    QMessageBox::StandardButtons s;
    if (b & Prompt::Ok)
        s |= QMessageBox::Ok;
    if (b & Prompt::Cancel)
        s |= QMessageBox::Cancel;
    if (b & Prompt::Yes)
        s |= QMessageBox::Yes;
    if (b & Prompt::No)
        s |= QMessageBox::No;
    if (b & Prompt::Retry)
        s |= QMessageBox::Retry;
    if (b & Prompt::Abort)
        s |= QMessageBox::Abort;
    if (b & Prompt::Ignore)
        s |= QMessageBox::Ignore;
    return s == QMessageBox::StandardButtons() ? QMessageBox::Ok : s;
}

Prompt::Button fromStandard(int s)
{
    switch (s) {
    case QMessageBox::Ok:
        return Prompt::Ok;
    case QMessageBox::Cancel:
        return Prompt::Cancel;
    case QMessageBox::Yes:
        return Prompt::Yes;
    case QMessageBox::No:
        return Prompt::No;
    case QMessageBox::Retry:
        return Prompt::Retry;
    case QMessageBox::Abort:
        return Prompt::Abort;
    case QMessageBox::Ignore:
        return Prompt::Ignore;
    default:
        return Prompt::Cancel;
    }
}
}  // namespace

Prompt::Button WidgetPrompt::message(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                                     Button defaultButton)
{
    QMessageBox box(parentWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Question:
        box.setIcon(QMessageBox::Question);
        break;
    case NoIcon:
        break;
    }
    box.setStandardButtons(toStandard(buttons));
    box.setDefaultButton(QMessageBox::StandardButton(int(toStandard(defaultButton))));
    return fromStandard(box.exec());
}

namespace {

// Icons and type names from the entry's kind and name alone. Qt's own
// provider reads the first bytes of every file it lists to guess its type;
// for the database, its -wal and -shm files that open and close would drop
// the engine's locks on them, and the next program to open the database
// would think it alone and remove the log under the running one.
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    NameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override { return QFileIconProvider::icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("Folder");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("File") : QStringLiteral("%1 File").arg(suffix);
    }
};

// Qt's own chooser, never the desktop's (that one looks into files too).
// The dialog lists the folder it is built with at once, on a thread of its
// own, with Qt's provider; it is built over an empty folder and only turned
// to the wanted one once it uses the provider above.
QString chooseFile(const QString &caption, const QString &start, const QString &filter, QFileDialog::AcceptMode accept,
                   QFileDialog::FileMode mode)
{
    QString folder = start;
    QString name;
    const QFileInfo startInfo(start);
    if (!start.isEmpty() && !startInfo.isDir()) {
        folder = startInfo.absolutePath();
        name = startInfo.fileName();
    }
    NameOnlyIconProvider icons;
    const QTemporaryDir empty;
    QFileDialog dialog(parentWindow(), caption, empty.isValid() ? empty.path() : QDir::rootPath(), filter);
    dialog.setObjectName(QStringLiteral("FileChooser"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(folder.isEmpty() ? QDir::homePath() : folder);
    if (!name.isEmpty())
        dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

}  // namespace

QString WidgetPrompt::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return chooseFile(caption, dir, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString WidgetPrompt::saveFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return chooseFile(caption, dir, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString WidgetPrompt::existingDirectory(const QString &caption, const QString &dir)
{
    return chooseFile(caption, dir, QString(), QFileDialog::AcceptOpen, QFileDialog::Directory);
}

QString WidgetPrompt::text(const QString &caption, const QString &label, bool password, bool *ok)
{
    return QInputDialog::getText(parentWindow(), caption, label, password ? QLineEdit::Password : QLineEdit::Normal,
                                 QString(), ok);
}
