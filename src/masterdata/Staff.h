#pragma once

#include "masterdata/MasterData.h"
#include "masterdata/StaffMessagePositions.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// Departments (table dept) and the staff register (table staffer).

struct TDeptRow
{
    int ID = 0;
    QString description;
};

namespace StaffColumn {
inline constexpr int DeptWidth = 50;
// A staff name becomes the holder of the member's cards; the card records'
// holder column is the narrower one, so it is the limit.
inline constexpr int NameWidth = 20;
inline constexpr int DutyWidth = 18;
inline constexpr int PhoneWidth = 18;
inline constexpr int AddressWidth = 100;
inline constexpr int EmailWidth = 50;
inline constexpr int RemarkWidth = 200;
// Card serials are eight hex digits; the locks know the last six.
inline constexpr int CardDigits = 8;
}  // namespace StaffColumn

// Every department in ID order.
bool ReadDepts(const QSqlDatabase &db, QVector<TDeptRow> *out, QString *error);
// Adds (adding) or renames the department id; an empty name is message 38.
TMasterDataResult SaveDept(QSqlDatabase db, const QString &name, bool adding, int id = 0);
// Deletes a department; staff rows keep its number.
TMasterDataResult DeleteDept(QSqlDatabase db, int id);

// One staff member as the grid shows it. The photo stays in the database
// until the row is shown (hasPhoto says whether there is one), so a grid of
// thousands of members reads and decodes only the picture on screen.
struct TStafferRow
{
    int ID = 0;
    QString staffername;
    int sex = 0;  // 0 male, 1 female: the position in the sex list
    QDateTime InputDateTime;
    int deptid = 0;
    QString deptName;  // read only: the department's description
    QString duty;
    QString phone;
    QString address;
    QString cardnumber;
    QString email;
    QString remark;
    bool hasPhoto = false;
};

// Every member in ID order, without photos.
bool ReadStaffers(const QSqlDatabase &db, QVector<TStafferRow> *out, QString *error);
bool ReadStaffer(const QSqlDatabase &db, int id, TStafferRow *out, QString *error);
// The stored photo (JPEG) of one member; empty when there is none.
bool ReadStafferPhoto(const QSqlDatabase &db, int id, QByteArray *jpeg, QString *error);

// Writes a photo the camera took (its image file's bytes) to file: aside and
// renamed, and readable by the operators alone (the private mode of the
// folder) from its first byte, as a photo of a person must be. The folder is
// made when missing. False with *error when it cannot be written.
bool SaveCameraPhoto(const QString &file, const QByteArray &image, QString *error);
// The member of that ID or, failing that, of that exact name.
bool FindStaffer(const QSqlDatabase &db, const QString &idOrName, TStafferRow *out, QString *error);

// A typed or read card number: blank, or one to eight hex digits (upper
// case on return); anything else is refused with message 237.
bool NormaliseStaffCardNumber(const QString &text, QString *out);
// The number the locks know: the last six hex digits in decimal; empty when
// the card number is blank or no hex number.
QString LockCardNumberOf(const QString &cardNumber);

// Validates and stores a member. photo: nullptr keeps the stored one, an
// empty array removes it, otherwise the JPEG bytes are stored. The new ID is
// in the result's id.
TMasterDataResult SaveStaffer(QSqlDatabase db, const TStafferRow &row, const QByteArray *photo, bool adding);

// Reads the card lying on the encoder (ReadCardSnEx) and gives its number as
// six hex digits; empty, with the encoder's result in *result, when no card
// was read.
QString ReadStaffCardNumber(int *result = nullptr);
