#pragma once

#include "cards/LockMake.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// Rewriting a card that lies on the encoder with a changed image (stay
// extension, card modification): the card is erased and written; when that
// fails, it is written back as it was read. The caller records the change
// before and takes it back when the card turns out not to carry it.

// Whether two images carry the same card serial.
bool SameCardSerial(const TLock_Make &a, const TLock_Make &b);

struct TCardRewrite
{
    int16_t Status = 0;   // KW_Done, or the encoder's status of the step that failed
    bool AsRead = false;  // failed, and the card is known to be as it was read again
    bool Erased = false;  // failed, and the card was found blank afterwards
    // The card carries nothing of the change: its records go back.
    bool TakeBack() const { return Status != KW_Done && (AsRead || Erased); }
};

// lying is the card as it lies now, changed the image to write and read the
// card as read before. writeChanged writes the changed image (and whatever
// belongs to it), writeBack the image read; matchesRead tells whether a card
// read back afterwards is the one read.
TCardRewrite RewriteCardOnEncoder(const TLock_Make &lying, const TLock_Make &changed, const TLock_Make &read,
                                  const std::function<int16_t(TLock_Make &)> &writeChanged,
                                  const std::function<int16_t(TLock_Make &)> &writeBack,
                                  const std::function<bool(const TLock_Make &)> &matchesRead);

// Sets one stay's leave time (a date value of the dialect) when a rewrite
// changes the card's end or takes that change back. False with *error.
bool SetStayLeaveTime(qlonglong stayId, const QVariant &leave, QString *error);

// A rewrite through the card pipeline (stay extension, card modification,
// expiry renewal): the rows changed while the rooms are held, after it was
// checked again that the card's records are still in force (and a guest
// card's stay still open); then the card rewritten as above; then the rows
// put back when the card carries nothing of the change.
namespace RewriteStop {
// The card's records were cancelled meanwhile (another desk's check-out, the
// PMS link, a lost card): nothing was changed, on the card or in the records.
inline constexpr int RecordsGone = -151;
}  // namespace RewriteStop

struct CardRewriteSteps
{
    QString Operation;  // the journal's operation
    QString Rom;
    int CardType = 0;
    QList<int> Rooms;  // held while the rows change
    TLock_Make Lying;  // the card as it lies now, before it is erased
    TLock_Make Changed;
    TLock_Make Read;  // the card as read when the change began
    std::function<int16_t(TLock_Make &)> WriteChanged;
    std::function<int16_t(TLock_Make &)> WriteBack;
    std::function<bool(const TLock_Make &)> MatchesRead;
    // Inside the pipeline's transaction: changes the rows (mark: the highest
    // record ID before) and writes into *undo how to put them back, in the
    // form UndoCardRewrite reads.
    std::function<bool(qint64 mark, QJsonObject *undo, QString *error)> Record;
};

struct CardRewriteOutcome
{
    // KW_Done; RewriteStop::RecordsGone; CardWriteStop::NotRecorded; or the
    // encoder's status of a failed write.
    int Status = 0;
    bool AsRead = false;     // failed, and the card is as it was read again
    bool TakenBack = false;  // failed, and the rows are as they were
    QString Error;
};

CardRewriteOutcome RewriteCardThroughPipeline(const CardRewriteSteps &steps);

// Undo entries of a row: its ID and a date value, as UndoCardRewrite reads them.
QJsonArray UndoEntry(qint64 id, const QVariant &date);
