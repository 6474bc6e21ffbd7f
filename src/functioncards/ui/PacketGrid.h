#pragma once

#include "functioncards/PacketCards.h"

#include <QVector>

class QTableWidget;
class QWidget;

// The list of packets both packet windows show: ID, name and remarks, one
// row a packet, chosen by whole rows and not edited in place.
QTableWidget *NewPacketGrid(QWidget *owner, int tag);

// Reads the packets (a database refusal is shown) and lists them in grid
// without its signals; the packet with selectInfoId becomes current, else
// the first. Returns the packets in the grid's order.
QVector<TPacketInfo> FillPacketGrid(QTableWidget *grid, int selectInfoId);

// The packet_info_id of the grid's current row, 0 when no packet is current.
int CurrentPacketInfoId(const QTableWidget *grid, const QVector<TPacketInfo> &packets);
