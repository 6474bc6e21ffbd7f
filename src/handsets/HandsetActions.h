#pragma once

#include <QDateTime>
#include <QString>

class Prompt;
class TLA168;
class TLMA;

// What the buttons of the handset page and of the breakfast reader window
// do; each shows its result with the handset event text and returns the
// device state (nothing happens, and -1 comes back, without a device).

// "发送时间": the handset's clock to `now`.
int SendHandsetTime(TLMA &lma, const QDateTime &now);
// "设置" beside the hotel number: the hotel code and the card sector
// ([Config] Sector). A hotel code that is not 8 hex digits shows message 221.
int SendHandsetHotel(TLMA &lma, const QString &hotelCode, int sector, Prompt &prompt);
// "设置" beside the password: empty sends the empty password; otherwise the
// trimmed text must be 4 hex digits, else message 6 and nothing is sent.
int SendHandsetPassword(TLMA &lma, const QString &text, Prompt &prompt);
// The card sector the handset gets with the hotel number.
int HandsetSector();

// The reader's ID, clock and record count, read when a page of the window is shown.
struct TReaderStatus
{
    bool present = false;
    int id = 0;
    QDateTime clock;
    int recordCount = 0;
};
TReaderStatus ReadReaderStatus(TLA168 &reader);

// Key "设置": an empty key shows message 131 and returns false without sending.
bool SetReaderKey(TLA168 &reader, const QString &key, Prompt &prompt, int *state = nullptr);
// Sector "设置": equal sectors show message 133 and nothing is sent.
bool SetReaderSectors(TLA168 &reader, int hotelSector, int consumptionSector, Prompt &prompt, int *state = nullptr);
