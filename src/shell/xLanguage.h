#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The language object: knows the current language, hands out the numbered
// messages of section String_Common (message 0 is the caption of message
// boxes), the named lists and the event texts of the language files in
// Language/ below the program folder. One process-wide instance: Language().
//
// Form translation over widgets (SetForm / LoadForm) lives in the ui layer
// (shell/ui/FormLanguage.h); this object holds everything that needs no widget.
class TxLanguage
{
public:
    TxLanguage();

    // Switches language; the same identifier again does nothing.
    void SetLanguageID(int id);
    int LanguageID() const { return FLanguageID; }
    QString LanguageFileName() const { return FLanguageFileName; }
    QString LanguageDir() const { return FLanguageDir; }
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
    QString HandsetEvtMsg(int16_t code);
    QString CardEvtMsg(int16_t code) const;
    QString ControlMsg(int16_t code) const;

    // Reads the value of one key of the current language file.
    QString ReadKey(const QString &section, const QString &key) const;

private:
    QStringList LoadSectionValues(const QString &section, QStringList &list) const;

    QString FLanguageDir;
    QString FLanguageFileName;
    QStringList FMessageValueList;
    int FLanguageID = -1;
    QStringList FLanguageList;
    QStringList FSortRoomType, FDataSaveMode, FCardType, FRoomState, FRoomType, FLocktype, FKeykind,
        FAlarmDetect, FNetworkDevice, FSystemMenu, FLeaveRoom, FMoreRoomCardType, FSwitchRecord;
};

// The process-wide language object (created on first use with language 2052).
TxLanguage &Language();
