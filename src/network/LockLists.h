#pragma once

#include "network/TNetworkLockInfo.h"

#include <QList>
#include <QString>

// Work lists of networked locks for the device commands: one entry per room
// of roominfo, in room order, with CardType 4 and DoorNumber 1, the room's
// lock type, address, MAC, subnet mask and gateway, and the card number
// given (the decimal card number of networked locks; empty for commands
// without a card). A database failure gives an empty list, logs the error
// and, when error is given, says why there.
//
// Scope lists take their numbers as the card holds them (up to four); zero
// and negative values stand for "none" and are left out, so a list without
// a number gives no entries.

// Every room with a networked lock (lock type 1).
TTCPIPLockInfos AllTCPLocks(const QString &cardNumber = {}, QString *error = nullptr);

// The rooms of one building on the given floors (127 = ground floor), with
// any lock (lock type not 0).
TTCPIPLockInfos LocksOfFloors(int building, const QList<int> &floors, const QString &cardNumber = {},
                              QString *error = nullptr);

// The rooms of the given buildings, with any lock.
TTCPIPLockInfos LocksOfBuildings(const QList<int> &buildings, const QString &cardNumber = {}, QString *error = nullptr);

// The rooms of the given districts, with any lock.
TTCPIPLockInfos LocksOfDistricts(const QList<int> &districts, const QString &cardNumber = {}, QString *error = nullptr);

// The rooms of the list that have a lock (lock type not 0), in room order.
TTCPIPLockInfos LocksOfRooms(const QList<int> &rooms, const QString &cardNumber = {}, QString *error = nullptr);

// The power switches of the rooms of the list (device type 3, the room's
// switch MAC, no IP), in room order; rooms without a switch give no entry.
TTCPIPLockInfos SwitchesOfRooms(const QList<int> &rooms, QString *error = nullptr);
