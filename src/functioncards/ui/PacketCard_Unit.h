#pragma once

#include "functioncards/PacketCards.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimeEdit;

// Packet cards: the packets and the current one's rooms, the search, the
// packet editor's buttons, and "Encode" for one card that opens every room
// of the packet. Every decision is the core's (MakePacketCard, AddPacketRoom
// ...); the window collects the input.
class TPacketCard_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TPacketCard_Form(QWidget *parent = nullptr);
    static void Execute(QWidget *parent);

    TPacketCardRequest request() const;
    const TPacketCardResult &lastResult() const { return m_last; }
    int currentPacketInfoId() const;
    // Makes the packet with that row current (tests, after a search).
    void selectPacketRow(int row);

    QTableWidget *Packet_Grid = nullptr;
    QListWidget *Rooms_List = nullptr;
    QLineEdit *SearchId_Edit = nullptr;
    QLineEdit *SearchName_Edit = nullptr;
    QPushButton *Search_Bt = nullptr;
    QPushButton *AddRoom_Bt = nullptr;
    QPushButton *DeleteRoom_Bt = nullptr;
    QPushButton *AddPacket_Bt = nullptr;
    QPushButton *ModifyPacket_Bt = nullptr;
    QPushButton *DeletePacket_Bt = nullptr;
    QDateEdit *StartDate_Dtp = nullptr;
    QTimeEdit *StartTime_Dtp = nullptr;
    QDateEdit *EndDate_Dtp = nullptr;
    QTimeEdit *EndTime_Dtp = nullptr;
    QCheckBox *Override_CB = nullptr;
    QCheckBox *Passage_CB = nullptr;
    QCheckBox *Deadbolt_CB = nullptr;
    QCheckBox *DefaultCommondoors_CB = nullptr;
    QPushButton *CommonDoor_Bt = nullptr;
    QPushButton *Lift_Bt = nullptr;
    QPushButton *Encode_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;

public slots:
    void Search_BtClick();
    void AddRoom_BtClick();
    void DeleteRoom_BtClick();
    void AddPacket_BtClick();
    void ModifyPacket_BtClick();
    void DeletePacket_BtClick();
    void Encode_BtClick();
    void ReloadPackets(int selectInfoId);

private:
    void showRooms();

    QVector<TPacketInfo> m_packets;
    QList<int> m_rooms;
    TCommonDoorMask m_doors{};
    TLiftEntries m_lift{};
    TPacketCardResult m_last;
};
