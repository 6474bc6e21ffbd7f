/*
 * A guest check-out dialog. Query_BtClick loads the guest card lines for the typed room into
 * m_lines and rebuilds the grid row for row from them. FCardNumer names the card to highlight. It
 * comes from the encoder read at construction, from a clicked row, or from the card a with-card
 * check-out handled. A check-out with the card goes through CheckOutWithCard and the receipt
 * printer. A check-out without the card uses the selected row's card number. Both then query
 * again. m_checkedOut stays true once any check-out succeeds, and Execute returns it.
 */
#include "cards/ui/GuestLeave_Unit.h"

#include "cards/Encoder.h"
#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

// The registry factory skips the encoder read, but the constructor still queries when the database
// is connected.
LOCKDESK_REGISTER_FORM_WITH(TGuestLeave_Form, []() -> QWidget * { return new TGuestLeave_Form(nullptr, false); })

namespace {
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");
// The background for every row whose card number equals FCardNumer.
const QColor HighlightColour(0xFF, 0xE0, 0x80);
// After a check-out without the card: "Room %s is checked out ..."
constexpr int MsgCheckedOutWithoutCard = 261;
}  // namespace

TGuestLeave_Form::TGuestLeave_Form(QWidget *parent, bool readEncoder)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GuestLeave_Form"));
    setWindowTitle(QStringLiteral("宾客退房"));
    auto *root = new QVBoxLayout(this);
    auto *filter = new QHBoxLayout;
    Room_Edit = named(new QLineEdit(this), "Room_Edit");
    // Only up to nine digits are accepted, so toInt() cannot overflow; empty text reaches the
    // query as room 0.
    Room_Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), Room_Edit));
    Room_Edit->setMaximumWidth(120);
    auto *query = named(new QPushButton(QStringLiteral("查询"), this), "Query_Bt", 1002);
    query->setAutoDefault(false);
    filter->addWidget(taggedLabel("Label1", 1001, QStringLiteral("房号："), this));
    filter->addWidget(Room_Edit);
    filter->addWidget(query);
    filter->addStretch();
    root->addLayout(filter);

    // The seven columns match the order of the cells built in Query_BtClick.
    GuestInRecord_DBGrid = named(new QTableWidget(this), "GuestInRecord_DBGrid", 1006);
    GuestInRecord_DBGrid->setColumnCount(7);
    GuestInRecord_DBGrid->setHorizontalHeaderLabels(
        {QStringLiteral("卡号"), QStringLiteral("房号"), QStringLiteral("持卡人"), QStringLiteral("证件号码"),
         QStringLiteral("入住时间"), QStringLiteral("离店时间"), QStringLiteral("操作员")});
    GuestInRecord_DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    GuestInRecord_DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    GuestInRecord_DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GuestInRecord_DBGrid->verticalHeader()->hide();
    GuestInRecord_DBGrid->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(GuestInRecord_DBGrid);

    auto *buttons = new QHBoxLayout;
    CardConfirm_Bt = named(new QPushButton(QStringLiteral("有卡退房(&O)"), this), "CardConfirm_Bt", 1003);
    NoCardConfirm_Bt = named(new QPushButton(QStringLiteral("无卡退房(&U)"), this), "NoCardConfirm_Bt", 1004);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1005);
    for (QPushButton *b : {CardConfirm_Bt, NoCardConfirm_Bt, Close_Bt})
        b->setAutoDefault(false);
    // The no-card check-out is unavailable when the system requires the card for check-out.
    NoCardConfirm_Bt->setEnabled(!LockSystemInfo.MustHaveCardOut);
    buttons->addStretch();
    buttons->addWidget(CardConfirm_Bt);
    buttons->addWidget(NoCardConfirm_Bt);
    buttons->addWidget(Close_Bt);
    root->addLayout(buttons);
    Panel1 = named(new QLabel(this), "Panel1");
    root->addWidget(Panel1);

    connect(query, &QPushButton::clicked, this, &TGuestLeave_Form::Query_BtClick);
    connect(Room_Edit, &QLineEdit::returnPressed, this, &TGuestLeave_Form::Query_BtClick);
    connect(CardConfirm_Bt, &QPushButton::clicked, this, &TGuestLeave_Form::CardConfirm_BtClick);
    connect(NoCardConfirm_Bt, &QPushButton::clicked, this, &TGuestLeave_Form::NoCardConfirm_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    // Row indices are checked against m_lines because the grid's rows are rebuilt from it on each
    // query.
    connect(GuestInRecord_DBGrid, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row >= 0 && row < m_lines.size()) {
            FCardNumer = m_lines.at(row).Rom;
            highlight();
        }
    });
    TranslateForm(this);
    resize(760, 420);

    // The card is read before the first query, so the highlight applied there already marks it.
    if (readEncoder) {
        TLock_Make card;
        if (Encoder::ReadCard(card) == KW_Done)
            FCardNumer = RomText(card);
    }
    // Without a database connection the grid starts empty.
    if (dm().Connected())
        Query_BtClick();
}

bool TGuestLeave_Form::Execute(QWidget *parent, const TReceiptPreview &preview)
{
    TGuestLeave_Form form(parent);
    // The preview becomes the receipt printer, with the form as owner; the lambda holds the form
    // by reference, which stays valid while exec() runs.
    if (preview)
        form.setReceiptPrinter([&form, preview](const TLeaveRoom &receipt) { preview(&form, receipt); });
    form.exec();
    // True if any check-out succeeded during this session of the dialog.
    return form.checkedOut();
}

void TGuestLeave_Form::Query_BtClick()
{
    QString error;
    // On a failed query the error is shown and the grid is not rebuilt.
    if (!GuestCardLines(Room_Edit->text().toInt(), &m_lines, &error)) {
        Prompt::instance().error(Language().GetValue(0), error);
        return;
    }
    // The row count follows m_lines, and every cell gets a new item, so highlight() can rely on
    // item(r, c) existing.
    GuestInRecord_DBGrid->setRowCount(int(m_lines.size()));
    for (int r = 0; r < m_lines.size(); ++r) {
        const TGuestCardLine &l = m_lines.at(r);
        const QStringList cells{l.Rom,
                                QString::number(l.Room),
                                l.Holder,
                                l.GuestCode,
                                l.StartTime.toString(DateTimeFormat),
                                l.EndTime.toString(DateTimeFormat),
                                l.MakeUser};
        for (int c = 0; c < cells.size(); ++c)
            GuestInRecord_DBGrid->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    GuestInRecord_DBGrid->resizeColumnsToContents();
    // The highlight is reapplied because the new items have default backgrounds.
    highlight();
}

void TGuestLeave_Form::highlight()
{
    for (int r = 0; r < m_lines.size(); ++r) {
        // An empty FCardNumer marks no row; if several rows share the card, all are coloured and
        // the last one ends up selected under single selection.
        const bool mine = !FCardNumer.isEmpty() && m_lines.at(r).Rom == FCardNumer;
        for (int c = 0; c < GuestInRecord_DBGrid->columnCount(); ++c)
            GuestInRecord_DBGrid->item(r, c)->setBackground(mine ? QBrush(HighlightColour) : QBrush());
        if (mine)
            GuestInRecord_DBGrid->selectRow(r);
    }
}

void TGuestLeave_Form::CardConfirm_BtClick()
{
    // Only a non-empty card number from the result replaces FCardNumer, so a failed read keeps the
    // previous highlight.
    const TCheckOutResult r = CheckOutWithCard(m_printer, this);
    if (!r.Rom.isEmpty())
        FCardNumer = r.Rom;
    // The flag is OR-ed so a later failure cannot clear an earlier success.
    m_checkedOut = m_checkedOut || r.CheckedOut;
    // The query runs again so that lines closed by the check-out drop out of the grid.
    Query_BtClick();
}

void TGuestLeave_Form::NoCardConfirm_BtClick()
{
    // The grid's current row picks the card; with no rows or no selection nothing happens.
    const int row = GuestInRecord_DBGrid->currentRow();
    if (m_lines.isEmpty() || row < 0 || row >= m_lines.size())
        return;
    // The card number is taken before Query_BtClick replaces m_lines.
    const TCheckOutResult r = CheckOutWithoutCard(m_lines.at(row).Rom, this);
    m_checkedOut = m_checkedOut || r.CheckedOut;
    Query_BtClick();
    // Nothing is written to a card here, so the operator is told in words
    // that the stay has ended.
    if (r.CheckedOut) {
        // The rooms of the result are joined with commas into the message, e.g. "101,102".
        QStringList rooms;
        for (int room : r.Rooms)
            rooms << QString::number(room);
        Prompt::instance().inform(
            Language().GetValue(0),
            TxLanguage::FormatMessage(Language().GetValue(MsgCheckedOutWithoutCard), rooms.join(QLatin1Char(','))));
    }
}
