#pragma once

#include "cards/GuestCheckIn.h"
#include "cards/LockMake.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

class QSqlQuery;

// Small services every card path of this folder uses.
namespace FunctionCardSupport {

// The data module's connection.
QSqlDatabase db();

// The numbered message of the current language.
QString msg(int position);

// Shows text as information under the program's caption.
void info(const QString &text);

// "what: the database's error", logged and returned for the prompt.
QString dbFailure(const QString &what, const QSqlQuery &q);

// The card type's title in the current language, else its number.
QString cardTypeTitle(int type);

// A card image of that type valid from start to end, with the bits the card
// windows' options set: override, passage mode and deadbolt override.
TLock_Make OptionCardImage(int16_t type, const QDateTime &start, const QDateTime &end, bool override, bool passage,
                           bool deadbolt);

// Puts the common doors into the card image where the installation has them:
// the installation's default doors when autoDoors, else doors.
void PutCommonDoors(TLock_Make &m, bool autoDoors, const TCommonDoorMask &doors);

}  // namespace FunctionCardSupport
