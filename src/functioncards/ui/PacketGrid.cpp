/*
 * Builds the read-only, whole-row packet grid that both packet dialogs use, fills it from the
 * database, and maps its current row back to a packet_info_id. FillPacketGrid returns the packets
 * in row order; callers keep that vector and pass it to CurrentPacketInfoId, so the two must be
 * replaced together.
 */
#include "functioncards/ui/PacketGrid.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

QTableWidget *NewPacketGrid(QWidget *owner, int tag)
{
    auto *grid = named(new QTableWidget(0, 3, owner), "Packet_Grid", tag);
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Packet ID"), QStringLiteral("Packet name"), QStringLiteral("Remarks")});
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    return grid;
}

QVector<TPacketInfo> FillPacketGrid(QTableWidget *grid, int selectInfoId)
{
    QVector<TPacketInfo> packets;
    if (dm().Connected()) {
        QString error;
        if (!ReadPackets(&packets, &error))
            Prompt::instance().error(Language().Msg(0), error);
    }
    // Without this, each setItem and setCurrentCell would fire currentCellChanged while the caller
    // still holds the old vector.
    const QSignalBlocker block(grid);
    grid->setRowCount(int(packets.size()));
    // Example: selectInfoId 7 found on row 2 selects row 2; no match selects row 0; an empty list
    // gives -1, so no cell is current.
    int select = packets.isEmpty() ? -1 : 0;
    for (int i = 0; i < packets.size(); ++i) {
        const TPacketInfo &p = packets.at(i);
        grid->setItem(i, 0, new QTableWidgetItem(QString::number(p.packet_id)));
        grid->setItem(i, 1, new QTableWidgetItem(p.packet_name));
        grid->setItem(i, 2, new QTableWidgetItem(p.Remarks));
        if (p.packet_info_id == selectInfoId)
            select = i;
    }
    grid->setCurrentCell(select, 0);
    return packets;
}

int CurrentPacketInfoId(const QTableWidget *grid, const QVector<TPacketInfo> &packets)
{
    const int row = grid->currentRow();
    // An out-of-range row, including -1 from an empty grid, gives 0, which callers treat as no
    // packet.
    return row >= 0 && row < packets.size() ? packets.at(row).packet_info_id : 0;
}
