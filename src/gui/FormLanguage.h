#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QWidget;

// Translation of forms from the current language file (Language()).
//
// A form's texts live in the section named like the form's objectName() (the
// designed name without the leading T: TMainForm -> "MainForm"). Its window
// title is key "Title". Every widget or action whose integer property "tag"
// lies in 1000..9999 takes its texts from keys made of the tag:
//   "<tag>C"  the caption: text of a button, check box, radio button, label or
//             action; title of a group box or menu; the tab text of a page of a
//             QTabWidget (the tag sits on the page widget);
//   "<tag>T"  comma-separated column titles of a QTableView / QTreeView (also
//             QTableWidget / QTreeWidget), or the texts of the QLabel panels of
//             a QStatusBar; with fewer parts than columns the remaining
//             columns get the last part;
//   "<tag>S"  comma-separated items of a QComboBox, a QListWidget, a
//             TRadioGroup or a QGroupBox holding QRadioButtons (which also
//             takes "<tag>C" as its title), or the tab texts of a QTabWidget.
// A missing key gives the empty text, which is assigned as well, so every tag
// a form uses must have its keys in every language file (the language-file
// test checks this for the registered forms, see FormRegistry.h).

// Translates form. When the language file does not exist, shows "Language
// file not exist" and ends the program (through the handler below); returns
// false then.
bool SetForm(QWidget *form);

// What a form's creation handler runs: nothing while LockSystemInfo.LSet is
// false; otherwise switches to LockSystemInfo.LanguageID and runs SetForm.
bool TranslateForm(QWidget *form);

// Writes the form's current texts under its keys into the current language
// file (the capture that produces translations). Writes nothing and returns
// false when the file does not exist or cannot be written.
bool LoadForm(QWidget *form);

// The keys a form's texts use, in the order LoadForm writes them, with the
// form's current texts: ("Title", title), ("1234C", caption), ...
QVector<QPair<QString, QString>> FormLanguageValues(QWidget *form);
// Section of the language file that holds a form's texts.
QString FormLanguageSection(const QWidget *form);

// What happens after "Language file not exist". The program ends by default;
// tests install their own handler. Returns the previous handler.
using TerminateHandler = std::function<void()>;
TerminateHandler SetLanguageFileMissingHandler(TerminateHandler handler);

// Ctrl+Alt+F12 in any window opens the hidden capture prompt: a warning box,
// then the access code; when it matches the setting CaptureCode, LoadForm runs
// on the active window. The program's main installs one filter on the
// application: qApp->installEventFilter(new TCaptureShortcut(qApp)).
class TCaptureShortcut : public QObject
{
    Q_OBJECT
public:
    explicit TCaptureShortcut(QObject *parent = nullptr)
        : QObject(parent)
    {}

    // Runs the prompt for window; returns true when LoadForm wrote the file.
    static bool RunCapture(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
