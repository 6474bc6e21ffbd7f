/*
 * Lists the packets in the shared packet grid, shows the current packet's rooms, and encodes one
 * card from the validity editors, the mode check boxes and the door and lift choices. m_packets
 * holds the grid's rows in the same order, so currentPacketInfoId turns the grid's current row
 * into a packet_info_id. Every change of packet or rooms ends in ReloadPackets or showRooms, which
 * read the rooms again and recompute which buttons are enabled. Room and packet changes go to the
 * core calls and to TPacketInfo_Form. Encode passes request() to MakePacketCard and keeps the
 * outcome in m_last.
 */
#include "functioncards/ui/PacketCard_Unit.h"

#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/BackupPacketMessages.h"
#include "functioncards/ui/CardOptionControls.h"
#include "functioncards/ui/FunctionCardWindows.h"
#include "functioncards/ui/MakeCard_Unit.h"
#include "functioncards/ui/PacketGrid.h"
#include "functioncards/ui/PacketInfo_Unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TPacketCard_Form)

TPacketCard_Form::TPacketCard_Form(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PacketCard_Form"));
    setWindowTitle(QStringLiteral("Packet Card"));
    auto *root = new QVBoxLayout(this);

    auto *search = new QHBoxLayout;
    SearchId_Edit = named(new QLineEdit(this), "SearchId_Edit");
    SearchName_Edit = named(new QLineEdit(this), "SearchName_Edit");
    Search_Bt = named(new QPushButton(QStringLiteral("Search"), this), "Search_Bt", 1003);
    search->addWidget(taggedLabel("SearchId_L", 1001, QStringLiteral("Packet ID:"), this));
    search->addWidget(SearchId_Edit);
    search->addWidget(taggedLabel("SearchName_L", 1002, QStringLiteral("Packet name:"), this));
    search->addWidget(SearchName_Edit);
    search->addWidget(Search_Bt);
    root->addLayout(search);

    auto *lists = new QHBoxLayout;
    Packet_Grid = NewPacketGrid(this, 1004);
    auto *packetSide = new QVBoxLayout;
    packetSide->addWidget(Packet_Grid);
    auto *packetButtons = new QHBoxLayout;
    AddPacket_Bt = named(new QPushButton(QStringLiteral("Add Packet"), this), "AddPacket_Bt", 1005);
    ModifyPacket_Bt = named(new QPushButton(QStringLiteral("Modify Packet"), this), "ModifyPacket_Bt", 1006);
    DeletePacket_Bt = named(new QPushButton(QStringLiteral("Delete packet"), this), "DeletePacket_Bt", 1007);
    packetButtons->addWidget(AddPacket_Bt);
    packetButtons->addWidget(ModifyPacket_Bt);
    packetButtons->addWidget(DeletePacket_Bt);
    packetButtons->addStretch();
    packetSide->addLayout(packetButtons);
    lists->addLayout(packetSide, 3);

    auto *roomSide = new QVBoxLayout;
    roomSide->addWidget(taggedLabel("Rooms_L", 1008, QStringLiteral("Rooms:"), this));
    Rooms_List = named(new QListWidget(this), "Rooms_List");
    roomSide->addWidget(Rooms_List);
    AddRoom_Bt = named(new QPushButton(QStringLiteral("Add room(s)"), this), "AddRoom_Bt", 1009);
    DeleteRoom_Bt = named(new QPushButton(QStringLiteral("Delete room"), this), "DeleteRoom_Bt", 1010);
    auto *roomButtons = new QHBoxLayout;
    roomButtons->addWidget(AddRoom_Bt);
    roomButtons->addWidget(DeleteRoom_Bt);
    roomSide->addLayout(roomButtons);
    lists->addLayout(roomSide, 2);
    root->addLayout(lists);

    auto *g = new QGridLayout;
    // NewValidityEditors sets the four validity editor pointers through their addresses, so it
    // must run before the grid below adds those editors.
    NewValidityEditors(this, &StartDate_Dtp, &StartTime_Dtp, &EndDate_Dtp, &EndTime_Dtp);
    g->addWidget(taggedLabel("Start_L", 1011, QStringLiteral("Start:"), this), 0, 0);
    g->addWidget(StartDate_Dtp, 0, 1);
    g->addWidget(StartTime_Dtp, 0, 2);
    g->addWidget(taggedLabel("End_L", 1012, QStringLiteral("End:"), this), 1, 0);
    g->addWidget(EndDate_Dtp, 1, 1);
    g->addWidget(EndTime_Dtp, 1, 2);
    Override_CB = named(new QCheckBox(QStringLiteral("Override"), this), "Override_CB", 1013);
    Passage_CB = named(new QCheckBox(QStringLiteral("Passagemode"), this), "Passage_CB", 1014);
    Deadbolt_CB = named(new QCheckBox(QStringLiteral("DeadboltOverride"), this), "Deadbolt_CB", 1015);
    auto *modes = new QHBoxLayout;
    modes->addWidget(Override_CB);
    modes->addWidget(Passage_CB);
    modes->addWidget(Deadbolt_CB);
    modes->addStretch();
    g->addLayout(modes, 2, 1, 1, 3);
    root->addLayout(g);

    auto *options = new QHBoxLayout;
    DefaultCommondoors_CB =
        named(new QCheckBox(QStringLiteral("Auto Common Doors"), this), "DefaultCommondoors_CB", 1016);
    CommonDoor_Bt = named(new QPushButton(QStringLiteral("Common doors..."), this), "CommonDoor_Bt", 1017);
    Lift_Bt = named(new QPushButton(QStringLiteral("Elevator..."), this), "Lift_Bt", 1018);
    options->addWidget(DefaultCommondoors_CB);
    options->addWidget(CommonDoor_Bt);
    options->addWidget(Lift_Bt);
    options->addStretch();
    Encode_Bt = named(new QPushButton(QStringLiteral("Encode(&E)"), this), "Encode_Bt", 1019);
    Close_Bt = named(new QPushButton(QStringLiteral("Close"), this), "Close_Bt", 1020);
    options->addWidget(Encode_Bt);
    options->addWidget(Close_Bt);
    root->addLayout(options);
    // Dialog push buttons are auto-default, so Enter in the search fields would press one of them;
    // turning this off keeps Enter from starting a search, delete or encode.
    for (QPushButton *b : {Search_Bt, AddPacket_Bt, ModifyPacket_Bt, DeletePacket_Bt, AddRoom_Bt, DeleteRoom_Bt,
                           CommonDoor_Bt, Lift_Bt, Encode_Bt, Close_Bt})
        b->setAutoDefault(false);

    connect(Search_Bt, &QPushButton::clicked, this, &TPacketCard_Form::Search_BtClick);
    connect(AddRoom_Bt, &QPushButton::clicked, this, &TPacketCard_Form::AddRoom_BtClick);
    connect(DeleteRoom_Bt, &QPushButton::clicked, this, &TPacketCard_Form::DeleteRoom_BtClick);
    connect(AddPacket_Bt, &QPushButton::clicked, this, &TPacketCard_Form::AddPacket_BtClick);
    connect(ModifyPacket_Bt, &QPushButton::clicked, this, &TPacketCard_Form::ModifyPacket_BtClick);
    connect(DeletePacket_Bt, &QPushButton::clicked, this, &TPacketCard_Form::DeletePacket_BtClick);
    connect(Encode_Bt, &QPushButton::clicked, this, &TPacketCard_Form::Encode_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::accept);
    // Each change of current packet by the user reloads the rooms. FillPacketGrid blocks this
    // signal while it refills, which is why ReloadPackets calls showRooms itself.
    connect(Packet_Grid, &QTableWidget::currentCellChanged, this, &TPacketCard_Form::showRooms);

    // Gets the option controls and the addresses of m_doors and m_lift, which request() later
    // copies into the request.
    SetUpCardOptionControls(this, Passage_CB, Deadbolt_CB, DefaultCommondoors_CB, CommonDoor_Bt, Lift_Bt, &m_doors,
                            &m_lift);
    // The validity editors start from the core's packet-card defaults, split into date and time.
    const TPacketCardDefaults d = PacketCardDefaults();
    StartDate_Dtp->setDate(d.Start.date());
    StartTime_Dtp->setTime(d.Start.time());
    EndDate_Dtp->setDate(d.End.date());
    EndTime_Dtp->setTime(d.End.time());

    TranslateForm(this);
    // With 0 the first packet, if any, becomes current, and showRooms sets the room list and
    // buttons for it.
    ReloadPackets(0);
    resize(760, 520);
}

void TPacketCard_Form::Execute(QWidget *parent)
{
    // Modal and on the stack: the form and its choices end when the dialog closes.
    TPacketCard_Form form(parent);
    form.exec();
}

int TPacketCard_Form::currentPacketInfoId() const
{
    return CurrentPacketInfoId(Packet_Grid, m_packets);
}

void TPacketCard_Form::selectPacketRow(int row)
{
    Packet_Grid->setCurrentCell(row, 0);
}

void TPacketCard_Form::ReloadPackets(int selectInfoId)
{
    m_packets = FillPacketGrid(Packet_Grid, selectInfoId);
    showRooms();
}

// Rebuilds the room list for the current packet and derives every button's state from it. For
// example, a current packet with no rooms leaves Encode, Lift and Delete room disabled, while Add
// room depends only on a current packet and a room picker.
void TPacketCard_Form::showRooms()
{
    // Cleared first so that, with no current packet, the list shows nothing and the buttons treat
    // the packet as empty.
    m_rooms.clear();
    const int id = currentPacketInfoId();
    if (id != 0) {
        QString error;
        if (!ReadPacketRooms(id, &m_rooms, &error))
            Prompt::instance().error(Language().Msg(0), error);
    }
    Rooms_List->clear();
    for (int room : m_rooms)
        Rooms_List->addItem(QString::number(room));
    // The first room becomes current so Delete room has a target without a click.
    if (!m_rooms.isEmpty())
        Rooms_List->setCurrentRow(0);
    const bool connected = dm().Connected();
    // Encode and the lift only while the packet has rooms.
    Encode_Bt->setEnabled(connected && !m_rooms.isEmpty());
    // The lift button also needs a lift chooser set by the main window.
    Lift_Bt->setEnabled(!m_rooms.isEmpty() && TMakeCard_Form::HasLiftChooser());
    AddRoom_Bt->setEnabled(id != 0 && FunctionCardWindows::HasRoomPicker());
    DeleteRoom_Bt->setEnabled(!m_rooms.isEmpty());
    ModifyPacket_Bt->setEnabled(id != 0);
    DeletePacket_Bt->setEnabled(id != 0);
    // A new packet can be added while connected even when none exists yet.
    AddPacket_Bt->setEnabled(connected);
}

void TPacketCard_Form::Search_BtClick()
{
    // SearchPacket returns a row of m_packets, which matches the grid row, or a negative value
    // when nothing matches, in which case the selection stays.
    const int row = SearchPacket(m_packets, SearchId_Edit->text(), SearchName_Edit->text());
    if (row >= 0)
        selectPacketRow(row);
}

void TPacketCard_Form::AddRoom_BtClick()
{
    const int id = currentPacketInfoId();
    if (id == 0)
        return;
    // Checked before the picker opens, so a full packet never shows it.
    if (m_rooms.size() >= PacketRoomsMax) {
        Prompt::instance().inform(Language().Msg(0), Language().Msg(MsgPacketFull));
        return;
    }
    // Rooms are added one at a time; the first Full or Failed result stops the loop, so rooms
    // added before it stay and later picks are not tried.
    for (int room : FunctionCardWindows::PickRooms(this, true)) {
        const TPacketRoomAdd added = AddPacketRoom(id, room);
        if (added == TPacketRoomAdd::Full || added == TPacketRoomAdd::Failed)
            break;
    }
    // Reread even after a stop, so the list shows what the core actually stored.
    showRooms();
}

void TPacketCard_Form::DeleteRoom_BtClick()
{
    const int row = Rooms_List->currentRow();
    // Rooms_List and m_rooms are filled in the same order by showRooms, so the list row indexes
    // m_rooms directly.
    if (row < 0 || row >= m_rooms.size())
        return;
    RemovePacketRoom(currentPacketInfoId(), m_rooms.at(row));
    showRooms();
}

void TPacketCard_Form::AddPacket_BtClick()
{
    // Opens the editor already in add mode; afterwards this grid is reloaded with the packet that
    // was current in the editor, so a packet just saved there becomes current here.
    TPacketInfo_Form form(this, 0, true);
    form.exec();
    ReloadPackets(form.currentPacketInfoId());
}

void TPacketCard_Form::ModifyPacket_BtClick()
{
    TPacketInfo_Form form(this, currentPacketInfoId(), false);
    form.exec();
    ReloadPackets(form.currentPacketInfoId());
}

void TPacketCard_Form::DeletePacket_BtClick()
{
    const int id = currentPacketInfoId();
    // The grid is only reloaded when the core reports the packet deleted; the first remaining
    // packet then becomes current.
    if (id != 0 && DeletePacket(id))
        ReloadPackets(0);
}

TPacketCardRequest TPacketCard_Form::request() const
{
    TPacketCardRequest r;
    r.PacketInfoID = currentPacketInfoId();
    r.Start = QDateTime(StartDate_Dtp->date(), StartTime_Dtp->time());
    r.End = QDateTime(EndDate_Dtp->date(), EndTime_Dtp->time());
    r.Override = Override_CB->isChecked();
    // A hidden Passage box counts as unchecked even if it was ticked earlier.
    r.Passage = !Passage_CB->isHidden() && Passage_CB->isChecked();
    r.Deadbolt = Deadbolt_CB->isChecked();
    r.AutoCommonDoors = DefaultCommondoors_CB->isChecked();
    r.CommonDoors = m_doors;
    r.Lift = m_lift;
    return r;
}

void TPacketCard_Form::Encode_BtClick()
{
    // Disabled while MakePacketCard runs, then enabled again only when the packet still has rooms.
    Encode_Bt->setEnabled(false);
    m_last = MakePacketCard(request(), this);
    Encode_Bt->setEnabled(!m_rooms.isEmpty());
}
