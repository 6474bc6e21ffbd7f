#pragma once

#include "core/Dialect.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

class Prompt;
class QSqlQuery;
struct TLockSystemInfo;

// Pieces the room-type, building and room logic share: the message
// positions they show, the outcome of a save, and the few settings that
// steer them.

namespace MasterDataMsg {
inline constexpr int Caption = 0;
inline constexpr int AddCaption = 1;     // the add/save button while browsing
inline constexpr int PostCaption = 2;    // ... while adding or editing
inline constexpr int CancelCaption = 9;  // the edit/cancel button
inline constexpr int DeleteSelected = 10;
inline constexpr int DeleteConfirm = 11;
inline constexpr int ShortCodeEmpty = 12;
inline constexpr int IpEmpty = 13;
inline constexpr int MacEmpty = 14;
inline constexpr int DoorDelayRange = 15;
inline constexpr int IpInvalid = 16;
inline constexpr int InvalidCardRange = 17;
inline constexpr int SwitchCodeLength = 18;
inline constexpr int SharedIp = 26;
inline constexpr int SharedMac = 27;
inline constexpr int DeviceListSent = 28;
inline constexpr int BuildingExists = 147;
inline constexpr int BuildingNameEmpty = 148;
inline constexpr int SaveFailed = 153;
inline constexpr int RoomNumberEmpty = 154;
inline constexpr int AutoNumberFailed = 155;
inline constexpr int RoomNotOnCard = 162;       // %s = the room number
inline constexpr int BuildingOutOfRange = 434;  // %s = the building number
}  // namespace MasterDataMsg

// Caption of the delete question of the room-type and building dialogs.
inline const QString DeleteQuestionCaption = QStringLiteral("MBWT");

// Lock types of table locktype.
namespace LockKind {
inline constexpr int Offline = 0;
inline constexpr int Networked = 1;      // a networked lock with an IP address of its own
inline constexpr int NetworkedNoIp = 2;  // a networked device without one
}  // namespace LockKind

// What a save or delete came to. A refusal carries the message position it
// showed (or would show) and the field to go back to; a database failure
// carries the engine's text as well.
struct TMasterDataResult
{
    enum Kind { Done, Refused, Cancelled, Failed };
    Kind kind = Done;
    int message = -1;  // message position of the language message list
    QString field;     // designed field (column) name to focus
    QString detail;    // database error or the reason of a width refusal
    int id = 0;        // key of the row written (room types, rooms)
    QString arg;       // fills the message's placeholder, when it has one

    bool ok() const { return kind == Done; }
    static TMasterDataResult refused(int msg, const QString &field, const QString &detail = QString())
    {
        return {Refused, msg, field, detail, 0, {}};
    }
    static TMasterDataResult failed(int msg, const QString &detail) { return {Failed, msg, QString(), detail, 0, {}}; }
    // The text shown for it: the message, and the engine's reason beneath.
    QString text() const;
};

// The settings the room logic reads (section SystemInfo of Tamberlyn.ini).
struct TRoomSettings
{
    bool NetWorkLock = false;
    bool NetWorkSwitch = false;
    int DoorDelayTime = 0;
    int DataSaveMode = 0;
    int HostilityBrushCard = 0;
    bool UseRoomID = false;  // cards carry roominfo IDs instead of room numbers

    static TRoomSettings from(const TLockSystemInfo &info);
};

namespace MasterData {

// Shows a result through the prompt with caption message 0 (nothing for Done
// and Cancelled).
void show(const TMasterDataResult &r, Prompt &prompt, int icon);

// A text longer than its column is refused (message 153) on both engines
// alike instead of being cut or stored on one and refused by the other.
bool fitsColumn(const QString &value, int width);
TMasterDataResult widthRefusal(const QString &field, int width);

// The key of a row just inserted: PostgreSQL hands it back from the insert
// itself (append returningId() to the statement), SQLite from the connection.
QString returningId(const Dialect &d);
int insertedId(QSqlQuery &insert, const Dialect &d);

// The engine's own words for a failed statement.
QString sqlErrorText(const class QSqlError &e);

// A delete the database refused because other rows still use the record
// (rooms in a building, rooms of a room type): the operator is shown the
// designed message alone, not the engine's words.
bool isStillInUse(const class QSqlError &e);
TMasterDataResult deleteFailure(const class QSqlError &e);

}  // namespace MasterData
