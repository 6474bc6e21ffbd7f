#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

// The card-path journal (table cardintent). Every path that writes a card
// records the card's rows in force and one intent row in the same
// transaction, commits, and only then lets the encoder write. When the write
// ends (written, or failed and undone) the intent row goes. An intent row
// that is still there at the next start belongs to a path that was cut off
// (power cut, killed process): the card may or may not carry the data, so its
// records stay in force and only the intent row is settled. See
// docs/card-recording.md.

// What a card path is about to write.
struct CardIntent
{
    QString Rom;
    int CardType = 0;
    QList<int> Rooms;
    QString Operation;  // "checkin", ... (which card path)
};

// Creates the journal table when the database has none yet (databases made
// before it existed). Run outside a transaction.
bool EnsureCardIntentTable(QString *error);

// Inserts the intent row; runs inside the caller's transaction, so it lands
// together with the card's records. Returns the row's ID, or -1 with *error.
qint64 RecordCardIntent(const CardIntent &intent, QString *error);

// Removes the intent row once its card path has ended. The caller's
// transaction (if any) carries it; on its own it commits at once.
bool ForgetCardIntent(qint64 id, QString *error);

// One intent row settled at start.
struct SettledCardIntent
{
    qint64 ID = 0;
    QString Rom;
    int CardType = 0;
    QString Rooms;
    QString Operation;
    QString MakeUser;
    QString Station;
    QDateTime InputTime;
    bool InForce = false;  // the card still has records in force
};

// Which intent rows a settle takes: those this computer left behind by a
// process that no longer runs (what start-up does), or every row (an
// operator who knows no desk is writing a card).
enum class SettleScope { ThisStation, All };

// Settles the intent rows left by card paths that were cut off: their
// records stay in force (the card may have been written and must stay
// cancellable) and the rows are removed, all in one transaction. False with
// *error when the database refused; nothing is settled then.
bool SettleCardIntents(QVector<SettledCardIntent> *settled, QString *error,
                       SettleScope scope = SettleScope::ThisStation);

// What the operator is told about settled intents, one line per card (empty
// when nothing was settled).
QString SettledCardIntentsText(const QVector<SettledCardIntent> &settled);

// Start-up step: settles this station's intents and, when there were any,
// shows the text through the prompt service (an error shown likewise).
// Returns the text shown (empty when there was nothing to tell).
QString SettleCardIntentsAtStart();
