#pragma once

#include "pms/PmsRecord.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>

// Key requests of the PMS over the desk's own card paths: a new key (KR, KT
// N) is a check-in with override, further keys of the request are further
// check-in cards of the same stay, a duplicate key (KT D) is a copy for the
// room's open stay, and a key deletion (KD) is a check-out without the card
// for each key of the room. Everything the check-in decides (card limit,
// validity with TimeTolerance, common doors, records, stays, room states,
// networked locks) is decided there; this file reads the request, checks the
// link operator's permissions and turns what the desk would have shown into
// the answer's clear text.

namespace Pms {

// The record note of a key the PMS asked for (Explain of its records).
QString PmsExplain(const QString &reservation);

// "yyMMdd" of the records (years 2000-2099); invalid when it is not one.
QDate RecordDate(const QString &text);

// Waits for the card of key number `key` (2.. of `keys`) to lie on the
// encoder instead of the card `previousRom`; false when none came.
using NextCard = std::function<bool(int key, int keys, const QString &previousRom)>;

class KeyDesk
{
public:
    // enabledActions: the link operator's actions as Permissions::InitMenuRules
    // gives them; the operator is already in LockSystemInfo.
    KeyDesk(QHash<QString, bool> enabledActions, NextCard nextCard);

    // Serves KR or KD; returns the KA (the card serials as KI, one per key).
    Record serve(const Record &request);

    // The most keys one request may ask for.
    static constexpr int MaxKeys = 9;

private:
    Record newKeys(const Record &r);
    Record duplicateKeys(const Record &r);
    Record deleteKeys(const Record &r);
    bool rooms(const Record &r, QList<int> *out, QString *error) const;
    bool keyCount(const Record &r, int *out, QString *error) const;

    QHash<QString, bool> m_enabled;
    NextCard m_nextCard;
};

}  // namespace Pms
