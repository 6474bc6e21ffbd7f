#pragma once

#include "functioncards/PacketCards.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The packet editor: the packets in a list, the current one's ID, name and
// remarks; add/save and edit/cancel, delete (the packet with its rooms).
class TPacketInfo_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TPacketInfo_Form(QWidget *parent = nullptr, int packetInfoId = 0, bool adding = false);
    static void Execute(QWidget *parent, int packetInfoId = 0, bool adding = false);

    // The packet shown last (0: none).
    int currentPacketInfoId() const;

    QTableWidget *Packet_Grid = nullptr;
    QSpinBox *PacketId_SE = nullptr;
    QLineEdit *PacketName_Edit = nullptr;
    QLineEdit *Remarks_Edit = nullptr;
    QPushButton *Add_Bt = nullptr;
    QPushButton *Edit_Bt = nullptr;
    QPushButton *Save_Bt = nullptr;
    QPushButton *Cancel_Bt = nullptr;
    QPushButton *Delete_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;

public slots:
    void Add_BtClick();
    void Edit_BtClick();
    void Save_BtClick();
    void Cancel_BtClick();
    void Delete_BtClick();

private:
    void reload(int selectInfoId);
    void showCurrent();
    void setEditing(bool editing);

    QVector<TPacketInfo> m_packets;
    bool m_editing = false;
    bool m_adding = false;
};
