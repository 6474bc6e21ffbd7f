#pragma once

#include "network/TNetworkLockInfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <memory>

// The one way a card window hands networked devices a command: 1040 (load
// card users), 1041 (delete card users), 1043 (set the time) and 1049
// (common doors), with the entries and the window that receives the
// command's progress messages. Commands go out only with NetWorkLock = 1.
//
// Until a device command thread is installed, the recorder takes every
// command: it keeps the entries (tests and lockdeskctl read them back) and
// tells the operator that the networked locks were not updated.

// One command as it was handed on.
struct THandedCardCommand
{
    int Command = 0;  // LockControlMessage::AdderUser ...
    TTCPIPLockInfos Entries;
    QPointer<QObject> Receiver;  // the window that gets the progress messages; may be null
};

// What takes the commands: the device command thread, or the recorder.
class CardCommandSink
{
public:
    virtual ~CardCommandSink() = default;
    // 1 when the command was taken (at least one device will get it), 0 when
    // nothing goes out.
    virtual int send(const THandedCardCommand &command) = 0;
};

// True for the four commands a card window may hand on.
bool IsCardCommand(int command);

// Hands the command on. Nothing is handed, and 0 returned, when NetWorkLock
// is not 1, the list is empty or the command is not a card command.
int SendCardCommand(int command, const TTCPIPLockInfos &entries, QObject *receiver = nullptr);

// Installs the sink that takes the commands; returns the previous one.
// nullptr puts the recorder back.
std::shared_ptr<CardCommandSink> InstallCardCommandSink(std::shared_ptr<CardCommandSink> sink);

// The commands the recorder took, oldest first, and forgetting them.
QVector<THandedCardCommand> HandedCardCommands();
void ClearHandedCardCommands();

// Puts the previous sink back when the scope ends.
class ScopedCardCommandSink
{
public:
    explicit ScopedCardCommandSink(std::shared_ptr<CardCommandSink> sink)
        : m_previous(InstallCardCommandSink(std::move(sink)))
    {}
    ~ScopedCardCommandSink() { InstallCardCommandSink(m_previous); }
    ScopedCardCommandSink(const ScopedCardCommandSink &) = delete;
    ScopedCardCommandSink &operator=(const ScopedCardCommandSink &) = delete;

private:
    std::shared_ptr<CardCommandSink> m_previous;
};

// A sink that keeps what it was given and answers as told; for callers that
// want to see the entries without the recorder's note to the operator.
class CollectingCardCommandSink : public CardCommandSink
{
public:
    int send(const THandedCardCommand &command) override
    {
        Sent.append(command);
        return Answer;
    }
    QVector<THandedCardCommand> Sent;
    int Answer = 1;
};
