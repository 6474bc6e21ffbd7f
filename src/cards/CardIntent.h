#pragma once

#include <QDateTime>
#include <QJsonObject>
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
    // What the card will carry (CardImageFingerprint): at the next start a
    // card of the serial on the encoder that carries it keeps its rows.
    QString Written;
    // A rewrite's way back to the rows as they were (JSON; empty for a card
    // written afresh, whose rows after RecordMark are simply taken back).
    QString Undo;
    qint64 RecordMark = 0;  // set by the pipeline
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

// Removes the intent row of a card that was written, without waiting for
// the disk: a row lost to a power cut is settled at the next start by
// reading the card.
bool SettleCardIntentQuickly(qint64 id, QString *error);

// Puts a rewrite's rows back as the undo text of its journal row says
// (kind "end": rows changed in place; kind "replace": rows replaced by new
// ones after mark). Runs in the caller's transaction.
bool UndoCardRewrite(const QString &rom, qint64 mark, const QJsonObject &undo, QString *error);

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
    bool InForce = false;    // the card still has records in force
    bool TakenBack = false;  // the card lay on the encoder without the data: its rows went back
};

// Which intent rows a settle takes: those this computer left behind by a
// process that no longer runs (what start-up does), or every row (an
// operator who knows no desk is writing a card).
enum class SettleScope { ThisStation, All };

// Settles the intent rows left by card paths that were cut off. When the
// card a row names lies on the encoder, the card decides: blank, or without
// the data that was being written, its rows are taken back (as a failed
// write does); carrying the data, they stay. A card that is not there or
// cannot be read keeps its records in force (it may have been written and
// must stay cancellable). The rows are removed, all in one transaction. False with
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
