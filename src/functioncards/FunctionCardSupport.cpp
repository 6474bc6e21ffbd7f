/*
 * Small helpers every card path of this folder uses: the data module's connection, numbered
 * messages of the current language, error logging, type titles, and the card image built from the
 * options shared by the card windows.
 */
#include "functioncards/FunctionCardSupport.h"

#include "cards/CardTypes.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/FunctionCards.h"

#include <QSqlError>
#include <QSqlQuery>

namespace FunctionCardSupport {

QSqlDatabase db()
{
    return dm().conn();
}

QString msg(int position)
{
    return Language().GetValue(position);
}

void info(const QString &text)
{
    Prompt::instance().message(msg(MsgCaption), text, Prompt::Information, Prompt::Ok, Prompt::Ok);
}

QString dbFailure(const QString &what, const QSqlQuery &q)
{
    const QString text = what + QStringLiteral(": ") + q.lastError().text();
    DebugLog().SaveError(text);
    return text;
}

QString cardTypeTitle(int type)
{
    const QString title = dm().GetCardTypeTitle(type);
    // An empty title falls back to the number, so type 5 with no title shows as "5".
    return title.isEmpty() ? QString::number(type) : title;
}

TLock_Make OptionCardImage(int16_t type, const QDateTime &start, const QDateTime &end, bool override, bool passage,
                           bool deadbolt)
{
    TLock_Make m;
    const TValidity v = FunctionCardValidity(start, end);
    m.StartTime = ToEncoderDateTime(v.Start);
    m.EndTime = ToEncoderDateTime(v.End);
    // The override pair is kept opposite: override true gives enOverride 0 and rOverride 1.
    // Passage and deadbolt are stored twice, as bits of FlagBit[1] and as the r-fields.
    m.enOverride = override ? 0 : 1;
    m.FlagBit[0] = type;
    m.FlagBit[1] = int16_t((passage ? CardFlag::Passage : 0) | (deadbolt ? CardFlag::DeadboltOverride : 0));
    m.rOverride = override ? 1 : 0;
    m.rPasswordmode = passage ? 1 : 0;
    m.rDeadboltoverride = deadbolt ? 1 : 0;
    return m;
}

void PutCommonDoors(TLock_Make &m, bool autoDoors, const TCommonDoorMask &doors)
{
    constexpr int ByteMax = 255;
    // Only installations with DataExtension 1 carry common doors; otherwise the image is left as
    // it was.
    if (LockSystemInfo.DataExtension != 1)
        return;
    const TCommonDoorMask put = autoDoors ? ReadDefaultCommonDoors() : doors;
    for (int i = 0; i < int(put.size()); ++i)
        m.Room[size_t(CardRoom::CommonDoorBytes + i)] = int16_t(put[size_t(i)] & ByteMax);
}

}  // namespace FunctionCardSupport
