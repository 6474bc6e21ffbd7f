/*
 * SendCardCommand passes on only a card command with entries, and only in network mode, packing it
 * into a THandedCardCommand for the current sink. The sink is a global shared_ptr guarded by a
 * mutex; while it is empty, every command goes to a single process-wide recorder. The recorder
 * keeps each command under its own mutex, logs it and warns the operator, then answers 1.
 * InstallCardCommandSink swaps the global and returns the old one. HandedCardCommands and
 * ClearHandedCardCommands reach only the recorder.
 */
#include "network/CardCommands.h"

#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Takes every command while no device command thread is installed: keeps it
// and tells the operator plainly that the locks did not learn it.
class CardCommandRecorder : public CardCommandSink
{
public:
    // The list is appended inside its own scope, so the mutex is released before the log and the
    // modal warning. The message is formatted twice: the first substitution takes the entry count,
    // the second the command number.
    int send(const THandedCardCommand &command) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_handed.append(command);
        }
        const QString text = TxLanguage::FormatMessage(
            TxLanguage::FormatMessage(Language().GetValue(MsgLocksNotUpdated), QString::number(command.Entries.size())),
            QString::number(command.Command));
        DebugLog().SaveError(text);
        Prompt::instance().warn(Language().GetValue(MsgCaption), text);
        // Taken: the card work goes on, and the operator knows the locks
        // still have to learn it.
        return 1;
    }

    QVector<THandedCardCommand> handed() const
    {
        QMutexLocker lock(&m_mutex);
        return m_handed;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_handed.clear();
    }

private:
    mutable QMutex m_mutex;
    QVector<THandedCardCommand> m_handed;
};

// A function-local static is built once on first use, so every caller shares the same recorder and
// what it has kept.
std::shared_ptr<CardCommandRecorder> recorder()
{
    static const auto r = std::make_shared<CardCommandRecorder>();
    return r;
}

QMutex g_sinkMutex;
std::shared_ptr<CardCommandSink> g_sink;

std::shared_ptr<CardCommandSink> currentSink()
{
    QMutexLocker lock(&g_sinkMutex);
    // The pointer is copied under the lock, so send runs outside it. That copy keeps the sink
    // alive even if another thread installs a new one meanwhile.
    return g_sink ? g_sink : recorder();
}

}  // namespace

bool IsCardCommand(int command)
{
    return command == LockControlMessage::AdderUser || command == LockControlMessage::DeleteUser ||
           command == LockControlMessage::AdjustDateTime || command == LockControlMessage::AddCommonDoor;
}

int SendCardCommand(int command, const TTCPIPLockInfos &entries, QObject *receiver)
{
    // Any of these cases returns 0 without reaching a sink, so the recorder keeps nothing and the
    // operator is not warned.
    if (LockSystemInfo.NetWorkLock != 1 || entries.isEmpty() || !IsCardCommand(command))
        return 0;
    THandedCardCommand handed;
    handed.Command = command;
    handed.Entries = entries;
    handed.Receiver = receiver;
    return currentSink()->send(handed);
}

std::shared_ptr<CardCommandSink> InstallCardCommandSink(std::shared_ptr<CardCommandSink> sink)
{
    QMutexLocker lock(&g_sinkMutex);
    // Moving out leaves the global empty before it is assigned, so installing nullptr leaves it
    // empty and currentSink falls back to the recorder.
    std::shared_ptr<CardCommandSink> previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

// Only commands the recorder took are listed; an installed sink's commands never appear here.
QVector<THandedCardCommand> HandedCardCommands()
{
    return recorder()->handed();
}

void ClearHandedCardCommands()
{
    recorder()->clear();
}
