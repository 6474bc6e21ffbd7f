#pragma once

#include "core/Info_Unit.h"

#include <QEvent>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

class QObject;

// The language object: knows the current language, hands out the numbered
// messages of section String_Common (message 0 is the caption of message
// boxes), the named lists and the event texts of the language files in
// Language/ below the program folder. One process-wide instance: Language().
//
// Form translation over widgets (SetForm / LoadForm) lives in the ui layer
// (shell/ui/FormLanguage.h); this object holds everything that needs no widget.
// Its methods may be called from any thread.
class TxLanguage
{
public:
    TxLanguage();

    // Switches language; the same identifier again does nothing.
    void SetLanguageID(int id);
    int LanguageID() const;
    QString LanguageFileName() const;
    QString LanguageDir() const;
    bool LanguageFileExists() const;

    // Message N of the current language; empty when N is out of range.
    QString GetValue(int position) const;
    // Shorthand used everywhere: message N.
    QString Msg(int position) const { return GetValue(position); }

    // Named lists, re-read from the file at every call.
    QStringList GetAlarmDetect();
    QStringList GetCardType();
    QStringList GetDataSaveMode();
    QStringList GetKeykind();
    QStringList GetLeaveRoom();
    QStringList GetLocktype();
    QStringList GetMoreRoomCardType();
    QStringList GetNetworkDevice();
    QStringList GetRoomState();
    QStringList GetRoomType();
    QStringList GetSortRoomType();
    QStringList GetSwitchRecord();
    QStringList GetSystemMenu();

    // Identifiers (decimal text) of the language files whose LanguageInfo/ID
    // matches their name, in directory order.
    QStringList GetLanguageList();
    // Display name of a language identifier ("English", "中文(简体)").
    static QString GetLanguageExt(int id);
    // Three-letter file name of a language identifier; empty when unknown.
    static QString LanguageAbbreviation(int id);

    // Event texts. MakeCardMsgBox and HandsetEvtMsg also show their text to the
    // operator (MakeCardMsgBox waits until it is acknowledged).
    QString MakeCardMsgBox(int16_t code);
    // The text of an encoder status, without showing it.
    QString MakeCardText(int16_t code) const;
    QString HandsetEvtMsg(int16_t code);
    QString CardEvtMsg(int16_t code) const;
    QString ControlMsg(int16_t code) const;

    // Fills the first printf-style %s or %d of a message with a value (the
    // language texts keep the placeholders of their long history).
    static QString FormatMessage(QString text, const QString &value);

    // Reads the value of one key of the current language file.
    QString ReadKey(const QString &section, const QString &key) const;

    // Forgets the current language and looks up the language folder again
    // (after the program folder changed); the next SetLanguageID reloads.
    void Reset();

    // Replaces list by the values of section in file order when the language
    // file exists; otherwise list keeps what it had. Returns the list.
    QStringList LoadSectionValues(const QString &section, QStringList &list) const;

private:
    // The device threads read event texts while the main thread may switch
    // the language.
    mutable QRecursiveMutex FLock;
    QString FLanguageDir;
    QString FLanguageFileName;
    QStringList FMessageValueList;
    int FLanguageID = -1;
    QStringList FLanguageList;
    QStringList FSortRoomType, FDataSaveMode, FCardType, FRoomState, FRoomType, FLocktype, FKeykind, FAlarmDetect,
        FNetworkDevice, FSystemMenu, FLeaveRoom, FMoreRoomCardType, FSwitchRecord;
};

// The process-wide language object (created on first use with language 2052).
TxLanguage &Language();

// Room-state names of the current language (section RoomState).
TRoomStateNames ReadRoomStateNames();

// Caption of the boxes that show encoder and handset results.
inline const QString ApplicationTitle = QStringLiteral("LockDesk");

// Message 9052: a text the main window shows in a box captioned with the
// application title. HandsetEvtMsg posts it so that the handset code does not
// wait for the operator. The main window registers itself as the receiver;
// while nobody is registered the text is shown through Prompt at once.
class TShowMessageEvent : public QEvent
{
public:
    static constexpr int MessageNumber = 9052;
    static constexpr int ErrorIconFlag = 16;
    static constexpr int InformationIconFlag = 64;

    explicit TShowMessageEvent(const QString &text, int flags = InformationIconFlag)
        : QEvent(eventType())
        , m_text(text)
        , m_flags(flags)
    {}
    static QEvent::Type eventType();

    QString text() const { return m_text; }
    int flags() const { return m_flags; }

private:
    QString m_text;
    int m_flags;
};

// The main window registers itself (a QPointer is kept: a window that goes
// away stops receiving) and shows each TShowMessageEvent with ShowPostedMessage.
void SetMessageBoxReceiver(QObject *receiver);
QObject *MessageBoxReceiver();
// Shows the text through Prompt under the application title, with the error
// icon for ErrorIconFlag and the information icon otherwise.
void ShowPostedMessage(const TShowMessageEvent &event);

// The language menu. One entry per available language, in the order of
// GetLanguageList(); the menu item of entry i carries tag i + 1.
struct TLanguageMenuEntry
{
    int Tag = 0;
    int ID = 0;
    QString Caption;
    bool Checked = false;
};
QVector<TLanguageMenuEntry> LanguageSelectMenu();

// Applies the choice of the menu item with this tag (0 = the system's language).
// Choosing the active language changes nothing and writes nothing. Otherwise
// the language is switched and copied into LockSystemInfo.LanguageID, and a
// positive identifier is written as LanguageID into Tamberlyn.ini. Returns true
// when the language changed and the main window must be built again.
bool LanguageMenuClick(int tag);

// The hidden capture prompt: its access code is the setting CaptureCode of
// section SystemInfo in Tamberlyn.ini. The comparison takes the same time
// whatever the entered text is.
inline const QString DefaultCaptureCode = QStringLiteral("vrimq");
QString CaptureCode();
bool CaptureCodeMatches(const QString &entered);

// The language identifier matching the operating system's locale (1033 when
// the table has no entry for it).
int SystemLanguageID();
