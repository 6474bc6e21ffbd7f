#include "cards/ui/CommonDoor_Unit.h"

#include "core/Info_Unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TCommonDoor_Form)

namespace {
constexpr int MaxCommonDoors = 32;
constexpr int EnabledColumn = 3;
constexpr int CommonDoor_GridTag = 1004;
const QColor EnabledColour(0x90, 0xEE, 0x90);
}  // namespace

TCommonDoor_Form::TCommonDoor_Form(QWidget *parent, int dataMode, const TCommonDoorMask &doors)
    : QDialog(parent)
    , m_mode(dataMode)
    , m_doors(doors)
{
    setObjectName(QStringLiteral("CommonDoor_Form"));
    setWindowTitle(QStringLiteral("Common doors"));
    auto *root = new QVBoxLayout(this);
    Hint_Label =
        named(new QLabel(QStringLiteral("Please select default(auto) common doors"), this), "Hint_Label", 1001);
    Hint_Label->setVisible(m_mode == ModeChoose);
    root->addWidget(Hint_Label);
    CommonDoor_DBGrid = named(new QTableWidget(this), "CommonDoor_DBGrid", CommonDoor_GridTag);
    const bool network = LockSystemInfo.NetWorkLock == 1;
    CommonDoor_DBGrid->setColumnCount(network ? 6 : 4);
    QStringList headers{QStringLiteral("ID"), QStringLiteral("名称"), QStringLiteral("描述"), QStringLiteral("启用")};
    if (network)
        headers << QStringLiteral("IP") << QStringLiteral("MAC");
    CommonDoor_DBGrid->setHorizontalHeaderLabels(headers);
    CommonDoor_DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    CommonDoor_DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CommonDoor_DBGrid->verticalHeader()->hide();
    root->addWidget(CommonDoor_DBGrid);
    auto *buttons = new QHBoxLayout;
    Ok_Bt = named(new QPushButton(QStringLiteral("Ok"), this), "Ok_Bt", 1002);
    auto *close = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1003);
    Ok_Bt->setEnabled(m_mode != ModeViewOnly);
    buttons->addStretch();
    buttons->addWidget(Ok_Bt);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(Ok_Bt, &QPushButton::clicked, this, &TCommonDoor_Form::Ok_BtClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(CommonDoor_DBGrid, &QTableWidget::cellClicked, this,
            [this](int row, int) { CommonDoor_DBGridCellClick(row); });
    TranslateForm(this);

    m_rows = CommonDoorRows();
    CommonDoor_DBGrid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TCommonDoorRow &d = m_rows.at(r);
        QStringList cells{QString::number(d.ID), d.Title, d.Describe, QString()};
        if (network)
            cells << d.IpAddress << d.Mac;
        for (int c = 0; c < cells.size(); ++c)
            CommonDoor_DBGrid->setItem(r, c, new QTableWidgetItem(cells.at(c)));
        paintRow(r);
    }
    CommonDoor_DBGrid->resizeColumnsToContents();
    resize(520, 360);
}

void TCommonDoor_Form::paintRow(int row)
{
    const bool chosen = row < MaxCommonDoors && CommonDoorChosen(m_doors, row + 1);
    CommonDoor_DBGrid->item(row, EnabledColumn)->setText(chosen ? QStringLiteral("✔") : QString());
    for (int c = 0; c < CommonDoor_DBGrid->columnCount(); ++c)
        CommonDoor_DBGrid->item(row, c)->setBackground(chosen ? QBrush(EnabledColour) : QBrush());
}

void TCommonDoor_Form::CommonDoor_DBGridCellClick(int row)
{
    // Only the choosing window flips doors; the view modes only show them.
    if (m_mode == ModeView || m_mode == ModeEdit || m_mode == ModeViewOnly || row < 0 || row >= MaxCommonDoors ||
        row >= m_rows.size())
        return;
    SetCommonDoorChosen(m_doors, row + 1, !CommonDoorChosen(m_doors, row + 1));
    paintRow(row);
}

void TCommonDoor_Form::Ok_BtClick()
{
    m_locks = CommonDoorLocksOfRows(m_rows, m_doors, QString());
    accept();
}
