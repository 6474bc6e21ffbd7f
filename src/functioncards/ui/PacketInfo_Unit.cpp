/*
 * Edits packets in one dialog that switches between browsing and editing through setEditing. While
 * browsing, the grid drives the fields via showCurrent; while editing, the grid and Close are
 * disabled and only Save or Cancel leave that state. m_adding decides whether Save creates a
 * packet (id 0) or updates the current one. The adding argument starts in add mode, which is how
 * the packet-card window's Add button opens it.
 */
#include "functioncards/ui/PacketInfo_Unit.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/ui/PacketGrid.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TPacketInfo_Form)

TPacketInfo_Form::TPacketInfo_Form(QWidget *parent, int packetInfoId, bool adding)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PacketInfo_Form"));
    setWindowTitle(QStringLiteral("Packet info"));
    auto *root = new QVBoxLayout(this);
    Packet_Grid = NewPacketGrid(this, 1001);
    root->addWidget(Packet_Grid);

    auto *g = new QGridLayout;
    PacketId_SE = named(new QSpinBox(this), "PacketId_SE");
    // Limits the ID to the core's PacketIdMax, and the name and remarks below to PacketTextWidth
    // characters.
    PacketId_SE->setRange(0, PacketIdMax);
    PacketName_Edit = named(new QLineEdit(this), "PacketName_Edit");
    PacketName_Edit->setMaxLength(PacketTextWidth);
    Remarks_Edit = named(new QLineEdit(this), "Remarks_Edit");
    Remarks_Edit->setMaxLength(PacketTextWidth);
    g->addWidget(taggedLabel("PacketId_L", 1002, QStringLiteral("Packet ID:"), this), 0, 0);
    g->addWidget(PacketId_SE, 0, 1);
    g->addWidget(taggedLabel("PacketName_L", 1003, QStringLiteral("Packet name:"), this), 1, 0);
    g->addWidget(PacketName_Edit, 1, 1);
    g->addWidget(taggedLabel("Remarks_L", 1004, QStringLiteral("Remarks:"), this), 2, 0);
    g->addWidget(Remarks_Edit, 2, 1);
    root->addLayout(g);

    auto *buttons = new QHBoxLayout;
    Add_Bt = named(new QPushButton(QStringLiteral("Add"), this), "Add_Bt", 1005);
    Edit_Bt = named(new QPushButton(QStringLiteral("Edit"), this), "Edit_Bt", 1006);
    Save_Bt = named(new QPushButton(QStringLiteral("Save"), this), "Save_Bt", 1007);
    Cancel_Bt = named(new QPushButton(QStringLiteral("Cancel"), this), "Cancel_Bt", 1008);
    Delete_Bt = named(new QPushButton(QStringLiteral("Delete"), this), "Delete_Bt", 1009);
    Close_Bt = named(new QPushButton(QStringLiteral("Close"), this), "Close_Bt", 1010);
    for (QPushButton *b : {Add_Bt, Edit_Bt, Save_Bt, Cancel_Bt, Delete_Bt, Close_Bt}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    connect(Add_Bt, &QPushButton::clicked, this, &TPacketInfo_Form::Add_BtClick);
    connect(Edit_Bt, &QPushButton::clicked, this, &TPacketInfo_Form::Edit_BtClick);
    connect(Save_Bt, &QPushButton::clicked, this, &TPacketInfo_Form::Save_BtClick);
    connect(Cancel_Bt, &QPushButton::clicked, this, &TPacketInfo_Form::Cancel_BtClick);
    connect(Delete_Bt, &QPushButton::clicked, this, &TPacketInfo_Form::Delete_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::accept);
    // Ignores row changes while editing, so typed values are not overwritten.
    connect(Packet_Grid, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_editing)
            showCurrent();
    });

    TranslateForm(this);
    // Reload before setEditing, because setEditing reads the current packet to enable Edit and
    // Delete; add mode comes last so it clears the fields reload filled.
    reload(packetInfoId);
    setEditing(false);
    if (adding)
        Add_BtClick();
    resize(560, 420);
}

void TPacketInfo_Form::Execute(QWidget *parent, int packetInfoId, bool adding)
{
    TPacketInfo_Form form(parent, packetInfoId, adding);
    form.exec();
}

int TPacketInfo_Form::currentPacketInfoId() const
{
    return CurrentPacketInfoId(Packet_Grid, m_packets);
}

void TPacketInfo_Form::reload(int selectInfoId)
{
    m_packets = FillPacketGrid(Packet_Grid, selectInfoId);
    showCurrent();
}

void TPacketInfo_Form::showCurrent()
{
    const int row = Packet_Grid->currentRow();
    // With no valid row the fields show 0 and empty text instead of a stale packet.
    const bool any = row >= 0 && row < m_packets.size();
    PacketId_SE->setValue(any ? m_packets.at(row).packet_id : 0);
    PacketName_Edit->setText(any ? m_packets.at(row).packet_name : QString());
    Remarks_Edit->setText(any ? m_packets.at(row).Remarks : QString());
    Edit_Bt->setEnabled(any && !m_editing);
    Delete_Bt->setEnabled(any && !m_editing);
}

void TPacketInfo_Form::setEditing(bool editing)
{
    m_editing = editing;
    for (QWidget *w : std::initializer_list<QWidget *>{PacketId_SE, PacketName_Edit, Remarks_Edit})
        w->setEnabled(editing);
    Save_Bt->setEnabled(editing);
    Cancel_Bt->setEnabled(editing);
    Add_Bt->setEnabled(!editing && dm().Connected());
    Packet_Grid->setEnabled(!editing);
    Close_Bt->setEnabled(!editing);
    // Edit and Delete need a current packet and are never enabled while editing.
    const bool any = currentPacketInfoId() != 0;
    Edit_Bt->setEnabled(!editing && any);
    Delete_Bt->setEnabled(!editing && any);
}

void TPacketInfo_Form::Add_BtClick()
{
    // Set before the fields are cleared so Save knows to create; the grid keeps its current row
    // underneath.
    m_adding = true;
    setEditing(true);
    PacketId_SE->setValue(0);
    PacketName_Edit->clear();
    Remarks_Edit->clear();
    PacketId_SE->setFocus();
}

void TPacketInfo_Form::Edit_BtClick()
{
    if (currentPacketInfoId() == 0)
        return;
    m_adding = false;
    setEditing(true);
    PacketName_Edit->setFocus();
}

void TPacketInfo_Form::Save_BtClick()
{
    TPacketInfo p;
    // A new packet is sent with id 0; an update uses the current row's id.
    p.packet_info_id = m_adding ? 0 : currentPacketInfoId();
    p.packet_id = PacketId_SE->value();
    p.packet_name = PacketName_Edit->text();
    p.Remarks = Remarks_Edit->text();
    // On refusal the dialog stays in edit mode with the typed values, so they can be corrected.
    if (!SavePacket(&p))
        return;
    m_adding = false;
    setEditing(false);
    // SavePacket takes p by address; the grid then selects p.packet_info_id as it stands after the
    // call, or the first row when that id is not found.
    reload(p.packet_info_id);
}

void TPacketInfo_Form::Cancel_BtClick()
{
    m_adding = false;
    setEditing(false);
    // Reloading the fields from m_packets discards the typed values.
    showCurrent();
}

void TPacketInfo_Form::Delete_BtClick()
{
    const int id = currentPacketInfoId();
    if (id == 0 || !DeletePacket(id))
        return;
    // Reload first so setEditing sees the new current row when it enables Edit and Delete.
    reload(0);
    setEditing(false);
}
