#include "gui/WidgetPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QWidget *parentWindow()
{
    return QApplication::activeWindow();
}

QMessageBox::StandardButtons toStandard(Prompt::Buttons b)
{
    QMessageBox::StandardButtons s;
    if (b & Prompt::Ok) s |= QMessageBox::Ok;
    if (b & Prompt::Cancel) s |= QMessageBox::Cancel;
    if (b & Prompt::Yes) s |= QMessageBox::Yes;
    if (b & Prompt::No) s |= QMessageBox::No;
    if (b & Prompt::Retry) s |= QMessageBox::Retry;
    if (b & Prompt::Abort) s |= QMessageBox::Abort;
    if (b & Prompt::Ignore) s |= QMessageBox::Ignore;
    return s == QMessageBox::StandardButtons() ? QMessageBox::Ok : s;
}

Prompt::Button fromStandard(int s)
{
    switch (s) {
    case QMessageBox::Ok: return Prompt::Ok;
    case QMessageBox::Cancel: return Prompt::Cancel;
    case QMessageBox::Yes: return Prompt::Yes;
    case QMessageBox::No: return Prompt::No;
    case QMessageBox::Retry: return Prompt::Retry;
    case QMessageBox::Abort: return Prompt::Abort;
    case QMessageBox::Ignore: return Prompt::Ignore;
    default: return Prompt::Cancel;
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
    case Information: box.setIcon(QMessageBox::Information); break;
    case Warning: box.setIcon(QMessageBox::Warning); break;
    case Critical: box.setIcon(QMessageBox::Critical); break;
    case Question: box.setIcon(QMessageBox::Question); break;
    case NoIcon: break;
    }
    box.setStandardButtons(toStandard(buttons));
    box.setDefaultButton(QMessageBox::StandardButton(int(toStandard(defaultButton))));
    return fromStandard(box.exec());
}

QString WidgetPrompt::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), caption, dir, filter);
}

QString WidgetPrompt::saveFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), caption, dir, filter);
}

QString WidgetPrompt::existingDirectory(const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parentWindow(), caption, dir);
}

QString WidgetPrompt::text(const QString &caption, const QString &label, bool password, bool *ok)
{
    return QInputDialog::getText(parentWindow(), caption, label, password ? QLineEdit::Password : QLineEdit::Normal,
                                 QString(), ok);
}
