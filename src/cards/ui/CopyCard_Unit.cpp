/*
 * Lists the open stays for a room number and makes a copy card for the chosen one. Query_BtClick
 * loads m_lines through OpenStayLines and writes them into the grid row by row, keeping grid row
 * and list index equal. MakeCard_BtClick passes the current line and the override check box to
 * MakeCopyCard. The make-card button follows the grid selection and is disabled while nothing is
 * listed.
 */
#include "cards/ui/CopyCard_Unit.h"

#include "cards/Encoder.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

// The registry builds the window with load false, so its grid stays empty until a query runs.
LOCKDESK_REGISTER_FORM_WITH(TCopyCard_Form, []() -> QWidget * { return new TCopyCard_Form(nullptr, false); })

namespace {
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");
}  // namespace

TCopyCard_Form::TCopyCard_Form(QWidget *parent, bool load)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CopyCard_Form"));
    setWindowTitle(QStringLiteral("复制宾客卡"));
    auto *root = new QVBoxLayout(this);
    auto *filter = new QHBoxLayout;
    Room_Edit = named(new QLineEdit(this), "Room_Edit");
    // At most nine digits can be typed, so toInt stays below 1,000,000,000 and fits an int. An
    // empty field queries room 0.
    Room_Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), Room_Edit));
    Room_Edit->setMaximumWidth(120);
    Query_Bt = named(new QPushButton(QStringLiteral("查询(&Q)"), this), "Query_Bt", 1002);
    Query_Bt->setAutoDefault(false);
    filter->addWidget(taggedLabel("Label1", 1001, QStringLiteral("房号："), this));
    filter->addWidget(Room_Edit);
    filter->addWidget(Query_Bt);
    filter->addStretch();
    root->addLayout(filter);

    GuestInRecord_DBGrid = named(new QTableWidget(this), "GuestInRecord_DBGrid", 1003);
    GuestInRecord_DBGrid->setColumnCount(9);
    GuestInRecord_DBGrid->setHorizontalHeaderLabels(
        {QStringLiteral("房号"), QStringLiteral("楼栋"), QStringLiteral("楼层"), QStringLiteral("房型"),
         QStringLiteral("房态"), QStringLiteral("卡号"), QStringLiteral("宾客"), QStringLiteral("入住时间"),
         QStringLiteral("离店时间")});
    GuestInRecord_DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    GuestInRecord_DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    GuestInRecord_DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GuestInRecord_DBGrid->verticalHeader()->hide();
    GuestInRecord_DBGrid->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(GuestInRecord_DBGrid);

    auto *buttons = new QHBoxLayout;
    EnOverride_CheckBox = named(new QCheckBox(QStringLiteral("应用挂失"), this), "EnOverride_CheckBox", 1004);
    MakeCard_Bt = named(new QPushButton(QStringLiteral("制卡(&M)"), this), "MakeCard_Bt", 1005);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1006);
    // With auto-default off, Return in Room_Edit runs only the query connected below, not a
    // button.
    for (QPushButton *b : {MakeCard_Bt, Close_Bt})
        b->setAutoDefault(false);
    buttons->addWidget(EnOverride_CheckBox);
    buttons->addStretch();
    buttons->addWidget(MakeCard_Bt);
    buttons->addWidget(Close_Bt);
    root->addLayout(buttons);

    connect(Query_Bt, &QPushButton::clicked, this, &TCopyCard_Form::Query_BtClick);
    connect(Room_Edit, &QLineEdit::returnPressed, this, &TCopyCard_Form::Query_BtClick);
    connect(MakeCard_Bt, &QPushButton::clicked, this, &TCopyCard_Form::MakeCard_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    connect(GuestInRecord_DBGrid, &QTableWidget::itemSelectionChanged, this,
            [this] { MakeCard_Bt->setEnabled(GuestInRecord_DBGrid->currentRow() >= 0); });
    TranslateForm(this);
    resize(820, 420);
    // Starts disabled; a query with results, or a later selection, enables it.
    MakeCard_Bt->setEnabled(false);
    if (load)
        Query_BtClick();
}

void TCopyCard_Form::Execute(QWidget *parent)
{
    TCopyCard_Form form(parent);
    form.exec();
}

void TCopyCard_Form::Query_BtClick()
{
    QString error;
    // On failure the error is shown and the list is cleared, so the grid is emptied and the
    // make-card button disabled.
    if (!OpenStayLines(Room_Edit->text().toInt(), &m_lines, &error)) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        m_lines.clear();
    }
    GuestInRecord_DBGrid->setRowCount(int(m_lines.size()));
    for (int row = 0; row < m_lines.size(); ++row) {
        const TOpenStayLine &l = m_lines.at(row);
        const QStringList cells{QString::number(l.Room),
                                QString::number(l.Building),
                                QString::number(l.Floor),
                                l.RoomTypeTitle,
                                l.RoomState,
                                l.Rom,
                                l.GuestName,
                                l.GuestInTime.toString(DateTimeFormat),
                                l.GuestLeaveTime.toString(DateTimeFormat)};
        for (int c = 0; c < cells.size(); ++c)
            GuestInRecord_DBGrid->setItem(row, c, new QTableWidgetItem(cells.at(c)));
    }
    GuestInRecord_DBGrid->resizeColumnsToContents();
    // Selecting row 0 makes it current, so MakeCard_BtClick has a line to use at once.
    if (!m_lines.isEmpty())
        GuestInRecord_DBGrid->selectRow(0);
    MakeCard_Bt->setEnabled(!m_lines.isEmpty());
}

// The guard covers a grid with no current row and a row outside m_lines.
void TCopyCard_Form::MakeCard_BtClick()
{
    const int row = GuestInRecord_DBGrid->currentRow();
    if (row < 0 || row >= m_lines.size())
        return;
    MakeCopyCard(m_lines.at(row), EnOverride_CheckBox->isChecked(), this);
}
