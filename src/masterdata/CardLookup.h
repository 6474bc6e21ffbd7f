#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// Read-only views of issued cards and stays for lockdeskctl: the list of
// issued cards, the history of one card serial, and a room with its open
// stays and the cards in force for it.

struct TIssuedCard
{
    int ID = 0;
    QString rom;  // card serial, eight hex digits
    int room = 0;
    QString room_str;
    int cardtype = 0;
    QString cardTypeTitle;
    QString holder;
    QDateTime starttime;
    QDateTime endtime;
    QDateTime inputtime;
    int cardstatus = 0;  // 0 in force, 1 cancelled
    QString makeuser;
};

struct TOpenStay
{
    QString guestname;
    QString guestid;
    QString rom;
    QDateTime guestintime;
    QDateTime guestleaveTime;
    QString inputuser;
};

namespace CardLookup {

inline constexpr int InForce = 0;

// Issued cards, newest first; only those in force unless `all`.
bool IssuedCards(const QSqlDatabase &db, bool all, QVector<TIssuedCard> *out, QString *error);
// Every record of one serial (serials are stored upper-case; the one asked
// for is upper-cased too), newest first.
bool CardsBySerial(const QSqlDatabase &db, const QString &rom, QVector<TIssuedCard> *out, QString *error);
// The cards in force for one room, newest first.
bool CardsOfRoom(const QSqlDatabase &db, int room, QVector<TIssuedCard> *out, QString *error);
// The room's stays not closed yet.
bool OpenStays(const QSqlDatabase &db, int room, QVector<TOpenStay> *out, QString *error);

}  // namespace CardLookup
