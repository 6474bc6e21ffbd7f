#pragma once

#include "handsets/unt_Handset.h"

#include <QDateTime>

// The breakfast counter's record reader: guests present their room cards and
// the reader logs when, which reader, which room and which card.

struct TLA168Record
{
    QDateTime DateTime;
    int HandsetID = 0;
    int RoomNumber = 0;
    QString CardNumber;  // 8 hex digits
};

class TLA168 : public TDeviceHandset
{
    Q_OBJECT
public:
    static constexpr uint16_t VendorID = 0x1981;
    static constexpr uint16_t ProductID = 0x0001;

    // Scans for the reader at once.
    explicit TLA168(HidTransport *transport = nullptr, QObject *parent = nullptr);

    // Every operation leaves the device state read after it in DeviceState().
    int ClearRecord();
    // 1900-01-01 00:00 when the reader gives no valid answer.
    QDateTime GetDeviceDateTime();
    // 0 on failure.
    int GetZI168ID();
    // 0 on failure; also FRecordCount.
    int GetRecordCount();
    // Reads every record; ends at the first one after which the state is not 0.
    void ReadRecordToList(QList<TLA168Record> *list);
    int SetDeviceDateTime(const QDateTime &time);
    int SetZI168ID(int id);
    // 3 without sending anything when the key is not 8 hex digits.
    int SetMifareCardPassword(const QString &key);
    int SetSector(int hotelSector, int consumptionSector);

    int RecordCount() const { return FRecordCount; }

    static QDateTime NoDateTime() { return QDateTime(QDate(1900, 1, 1), QTime(0, 0)); }
    // The record of an answer to "read record"; false when its date is not a date.
    static bool DecodeRecord(const uint8_t *answer, TLA168Record *record);

private:
    // Writes once; on success reads the answer into FReadBuffer. True when
    // the answer's status is 0 or 2. Then the device state is read.
    bool singleAnswer();
    int sendWithAttempts(int attempts);
    int busy();
    int recordCount();

    int FRecordCount = 0;
    QDateTime FHandsetTime;
    int FLA168ID = 0;
};
