/*
 * Shows the rows of an IP-setting run in a read-only list and exports them. The constructor copies
 * the rows, builds the list and buttons, tags them for TranslateForm, and fills the list through
 * FormShow. The rows are not changed afterwards, so IpInfo() returns what was passed in.
 */
#include "network/ui/unt_ipinfo.h"

#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "network/ui/ListExport.h"

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The registry's factory opens the window without a parent and with one sample room row.
LOCKDESK_REGISTER_FORM_WITH(Tfrm_ipinfo, []() -> QWidget * {
    return new Tfrm_ipinfo(
        nullptr, {{TIpTarget::Rooms, 1101, QStringLiteral("192.168.1.101"), QStringLiteral("0A0B1101"), true}});
})

namespace {
constexpr int ListTag = 1001;
constexpr int ExportTag = 1002;
constexpr int CloseTag = 1003;
// Colour of the result text for a device that did not take the address.
const QColor FailedColour(0xE0, 0x40, 0x40);
}  // namespace

Tfrm_ipinfo::Tfrm_ipinfo(QWidget *parent, const QVector<TIpResult> &rows)
    : QDialog(parent)
    , m_rows(rows)
{
    setObjectName(QStringLiteral("frm_ipinfo"));
    setWindowTitle(QStringLiteral("IP 地址设置结果"));
    auto *root = new QVBoxLayout(this);
    lstIpInfo = named(new QTreeWidget(this), "lstIpInfo", ListTag);
    lstIpInfo->setRootIsDecorated(false);
    lstIpInfo->setUniformRowHeights(true);
    lstIpInfo->setHeaderLabels(
        {QStringLiteral("房号"), QStringLiteral("IP 地址"), QStringLiteral("MAC"), QStringLiteral("结果")});
    root->addWidget(lstIpInfo, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn5 = named(new QPushButton(QStringLiteral("导出至EXCEL文件"), this), "BitBtn5", ExportTag);
    auto *close = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", CloseTag);
    buttons->addStretch();
    buttons->addWidget(BitBtn5);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(BitBtn5, &QPushButton::clicked, this, &Tfrm_ipinfo::BitBtn5Click);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    TranslateForm(this);
    FormShow();
    resize(560, 380);
}

void Tfrm_ipinfo::FormShow()
{
    lstIpInfo->clear();
    for (const TIpResult &r : std::as_const(m_rows)) {
        auto *item = new QTreeWidgetItem(lstIpInfo, {QString::number(r.Number), r.IpAddress, r.Mac, IpResultText(r)});
        // Only the result column is coloured, and only in rows whose YesOrNo is false.
        if (!r.YesOrNo)
            item->setForeground(3, QBrush(FailedColour));
    }
    for (int c = 0; c < lstIpInfo->columnCount(); ++c)
        lstIpInfo->resizeColumnToContents(c);
    // Export is off for an empty run. BitBtn5Click checks again because it is public and can be
    // called directly.
    BitBtn5->setEnabled(!m_rows.isEmpty());
}

void Tfrm_ipinfo::BitBtn5Click()
{
    if (m_rows.isEmpty())
        return;
    ExportListToXlsx(lstIpInfo);
}
