/*
 * Maintains the hotel's guest groups in a grid with an edit form beneath it, driven by a
 * three-state machine. In Browse the edits are read-only and follow the selected row through
 * showCurrent. Add moves to Inserting with blank edits and Edit moves to Editing; in either state
 * the same two buttons act as post and cancel, and the grid is disabled. post writes through
 * AddGuestGroup or ChangeGuestGroup, returns to Browse and reloads with the saved group selected.
 * In pick mode, OK or a double-click accepts the dialog, and Pick hands back the selected group.
 */
#include "cards/ui/GroupInfo_Unit.h"

#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Forms made through the registry open in normal mode, not pick mode.
LOCKDESK_REGISTER_FORM_WITH(TGroupInfo_Form, []() -> QWidget * { return new TGroupInfo_Form(nullptr, false); })

namespace {
// Captions of the toggling buttons (numbered messages).
constexpr int MsgAddCaption = 1;
constexpr int MsgPostCaption = 2;
constexpr int MsgEditCaption = 3;
constexpr int MsgDeleteCaption = 7;
constexpr int MsgCancelCaption = 9;
constexpr int MsgRecordWillBeDeleted = 10;
constexpr int MsgReallyDelete = 11;
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");
}  // namespace

TGroupInfo_Form::TGroupInfo_Form(QWidget *parent, bool pickMode)
    : QDialog(parent)
    , m_pick(pickMode)
{
    setObjectName(QStringLiteral("GroupInfo_Form"));
    setWindowTitle(QStringLiteral("团队设置"));
    auto *root = new QVBoxLayout(this);
    GroupInfo_DBGrid = named(new QTableWidget(this), "GroupInfo_DBGrid", 1010);
    GroupInfo_DBGrid->setColumnCount(7);
    GroupInfo_DBGrid->setHorizontalHeaderLabels(
        {QStringLiteral("团队编号"), QStringLiteral("团队名称"), QStringLiteral("联系人"), QStringLiteral("电话"),
         QStringLiteral("国家"), QStringLiteral("登记时间"), QStringLiteral("操作员")});
    GroupInfo_DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    GroupInfo_DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    GroupInfo_DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GroupInfo_DBGrid->verticalHeader()->hide();
    GroupInfo_DBGrid->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(GroupInfo_DBGrid, 1);

    auto *fields = new QFormLayout;
    // Each field gets a length cap from its width constant and a tagged label in the form layout.
    auto edit = [this, fields](QLineEdit *&e, const char *name, const char *label, int tag, const QString &text,
                               int width) {
        e = named(new QLineEdit(this), name);
        e->setMaxLength(width);
        fields->addRow(taggedLabel(label, tag, text, this), e);
    };
    edit(GroupName_Edit, "GroupName_Edit", "Label1", 1001, QStringLiteral("团队名称："), GroupHolderWidth);
    edit(Contact_Edit, "Contact_Edit", "Label2", 1002, QStringLiteral("联系人："), GroupFieldWidth);
    edit(Phone_Edit, "Phone_Edit", "Label3", 1003, QStringLiteral("电话："), GroupFieldWidth);
    edit(Country_Edit, "Country_Edit", "Label4", 1004, QStringLiteral("国家："), GroupFieldWidth);
    edit(Address_Edit, "Address_Edit", "Label5", 1005, QStringLiteral("地址："), GroupAddressWidth);
    edit(Fax_Edit, "Fax_Edit", "Label6", 1006, QStringLiteral("传真："), GroupFieldWidth);
    edit(PostCode_Edit, "PostCode_Edit", "Label7", 1007, QStringLiteral("邮编："), GroupPostCodeWidth);
    root->addLayout(fields);

    auto *buttons = new QHBoxLayout;
    Add_Bt = named(new QPushButton(this), "Add_Bt");
    Edit_Bt = named(new QPushButton(this), "Edit_Bt");
    Delete_Bt = named(new QPushButton(this), "Delete_Bt");
    Ok_Bt = named(new QPushButton(QStringLiteral("确定(&Y)"), this), "Ok_Bt", 1008);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1009);
    Ok_Bt->setVisible(pickMode);
    buttons->addWidget(Add_Bt);
    buttons->addWidget(Edit_Bt);
    buttons->addWidget(Delete_Bt);
    buttons->addStretch();
    buttons->addWidget(Ok_Bt);
    buttons->addWidget(Close_Bt);
    for (QPushButton *b : {Add_Bt, Edit_Bt, Delete_Bt, Ok_Bt, Close_Bt})
        b->setAutoDefault(false);
    root->addLayout(buttons);

    connect(Add_Bt, &QPushButton::clicked, this, &TGroupInfo_Form::Add_BtClick);
    connect(Edit_Bt, &QPushButton::clicked, this, &TGroupInfo_Form::Edit_BtClick);
    connect(Delete_Bt, &QPushButton::clicked, this, &TGroupInfo_Form::Delete_BtClick);
    // Accepting needs a real group, so OK on an empty list does nothing.
    connect(Ok_Bt, &QPushButton::clicked, this, [this] {
        if (current().GroupID != 0)
            accept();
    });
    connect(Close_Bt, &QPushButton::clicked, this, &TGroupInfo_Form::reject);
    // The edits follow the selection only while browsing.
    connect(GroupInfo_DBGrid, &QTableWidget::itemSelectionChanged, this, [this] {
        if (m_state == State::Browse)
            showCurrent();
    });
    // A double-click accepts only in pick mode, while browsing, and on a real group.
    connect(GroupInfo_DBGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        if (m_pick && m_state == State::Browse && current().GroupID != 0)
            accept();
    });
    TranslateForm(this);
    resize(640, 480);
    // setState gives Add, Edit and Delete their captions, since they are created without text, and
    // makes the edits read-only.
    setState(State::Browse);
    // Without a connection the grid stays empty.
    if (dm().Connected())
        reload();
}

void TGroupInfo_Form::Execute(QWidget *parent)
{
    TGroupInfo_Form form(parent);
    form.exec();
}

GuestGroup TGroupInfo_Form::Pick(QWidget *parent)
{
    TGroupInfo_Form form(parent, true);
    // current() is read after exec returns, while the form still exists. A cancel yields a default
    // GuestGroup.
    return form.exec() == QDialog::Accepted ? form.current() : GuestGroup();
}

GuestGroup TGroupInfo_Form::current() const
{
    const int row = GroupInfo_DBGrid->currentRow();
    // A default GuestGroup stands for no selection, and callers test its GroupID for 0.
    return row >= 0 && row < m_groups.size() ? m_groups.at(row) : GuestGroup();
}

void TGroupInfo_Form::reload(int selectID)
{
    QString error;
    // A fetch error empties the list, and through showCurrent the edits as well.
    if (!GuestGroups(&m_groups, &error)) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        m_groups.clear();
    }
    GroupInfo_DBGrid->setRowCount(int(m_groups.size()));
    // The row whose GroupID equals selectID is selected, otherwise the first row. After adding
    // group 12 its row is selected; after a delete, which passes no ID, row 0 is selected.
    int select = m_groups.isEmpty() ? -1 : 0;
    for (int row = 0; row < m_groups.size(); ++row) {
        const GuestGroup &g = m_groups.at(row);
        const QStringList cells{QString::number(g.GroupID),       g.Name,   g.Contact, g.Phone, g.Country,
                                g.AddDt.toString(DateTimeFormat), g.AddUser};
        for (int c = 0; c < cells.size(); ++c)
            GroupInfo_DBGrid->setItem(row, c, new QTableWidgetItem(cells.at(c)));
        if (g.GroupID == selectID)
            select = row;
    }
    GroupInfo_DBGrid->resizeColumnsToContents();
    if (select >= 0)
        GroupInfo_DBGrid->selectRow(select);
    // showCurrent is also called directly, so the edits refresh even when the list is empty or the
    // selected row did not change.
    showCurrent();
}

void TGroupInfo_Form::setState(State s)
{
    m_state = s;
    const bool browsing = s == State::Browse;
    Add_Bt->setText(Language().GetValue(browsing ? MsgAddCaption : MsgPostCaption));
    Edit_Bt->setText(Language().GetValue(browsing ? MsgEditCaption : MsgCancelCaption));
    Delete_Bt->setText(Language().GetValue(MsgDeleteCaption));
    Delete_Bt->setEnabled(browsing);
    // Outside Browse this button is Cancel, so it stays enabled even with no group selected.
    Edit_Bt->setEnabled(!browsing || current().GroupID != 0);
    Ok_Bt->setEnabled(browsing);
    // Disabling the grid outside Browse keeps the current row fixed, which fromEdits relies on to
    // know which group is being edited.
    GroupInfo_DBGrid->setEnabled(browsing);
    for (QLineEdit *e : {GroupName_Edit, Contact_Edit, Phone_Edit, Country_Edit, Address_Edit, Fax_Edit, PostCode_Edit})
        e->setReadOnly(browsing);
    if (!browsing)
        GroupName_Edit->setFocus();
}

void TGroupInfo_Form::showCurrent()
{
    const GuestGroup g = current();
    GroupName_Edit->setText(g.Name);
    Contact_Edit->setText(g.Contact);
    Phone_Edit->setText(g.Phone);
    Country_Edit->setText(g.Country);
    Address_Edit->setText(g.Address);
    Fax_Edit->setText(g.Fax);
    PostCode_Edit->setText(g.PostCode);
    // These repeat setState's enable rules, because the selected group may have changed.
    Edit_Bt->setEnabled(m_state != State::Browse || g.GroupID != 0);
    Delete_Bt->setEnabled(m_state == State::Browse && g.GroupID != 0);
}

GuestGroup TGroupInfo_Form::fromEdits() const
{
    // Editing starts from the selected group, so its GroupID and the fields without an edit, such
    // as AddDt and AddUser, pass through to ChangeGuestGroup. Inserting starts from an empty
    // group.
    GuestGroup g = m_state == State::Editing ? current() : GuestGroup();
    g.Name = GroupName_Edit->text();
    g.Contact = Contact_Edit->text();
    g.Phone = Phone_Edit->text();
    g.Country = Country_Edit->text();
    g.Address = Address_Edit->text();
    g.Fax = Fax_Edit->text();
    g.PostCode = PostCode_Edit->text();
    return g;
}

bool TGroupInfo_Form::post()
{
    const GuestGroup g = fromEdits();
    QString error;
    if (m_state == State::Inserting) {
        const int id = AddGuestGroup(g, &error);
        // Only a positive ID counts as a new group. On failure the state and the typed values are
        // kept so the user can post again.
        if (id <= 0)
            return false;
        setState(State::Browse);
        reload(id);
        return true;
    }
    if (!ChangeGuestGroup(g, &error))
        return false;
    setState(State::Browse);
    reload(g.GroupID);
    return true;
}

void TGroupInfo_Form::Add_BtClick()
{
    // Outside Browse this button posts the edits.
    if (m_state != State::Browse) {
        post();
        return;
    }
    setState(State::Inserting);
    for (QLineEdit *e : {GroupName_Edit, Contact_Edit, Phone_Edit, Country_Edit, Address_Edit, Fax_Edit, PostCode_Edit})
        e->clear();
}

void TGroupInfo_Form::Edit_BtClick()
{
    // Outside Browse this button cancels: it returns to Browse and restores the edits from the
    // selected row.
    if (m_state != State::Browse) {
        setState(State::Browse);
        showCurrent();
        return;
    }
    if (current().GroupID != 0)
        setState(State::Editing);
}

void TGroupInfo_Form::Delete_BtClick()
{
    const GuestGroup g = current();
    if (g.GroupID == 0)
        return;
    const QString text =
        Language().GetValue(MsgRecordWillBeDeleted) + QStringLiteral("\n\n") + Language().GetValue(MsgReallyDelete);
    // Cancelling the warning leaves the group untouched.
    if (!Prompt::instance().askOkCancel(Language().GetValue(MsgCaption), text, Prompt::Warning))
        return;
    QString error;
    if (DeleteGuestGroup(g.GroupID, &error))
        reload();
}

void TGroupInfo_Form::reject()
{
    // Closing drops an edit that was not posted.
    if (m_state != State::Browse) {
        setState(State::Browse);
        showCurrent();
    }
    QDialog::reject();
}
