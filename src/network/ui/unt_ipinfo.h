#pragma once

#include "network/DeviceSetup.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

// The result of setting the IP addresses of the networked locks or common
// doors: one row per device with its room (or door), IP, MAC and whether it
// took the address; the list can be exported to a spreadsheet.
class Tfrm_ipinfo : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_ipinfo(QWidget *parent = nullptr, const QVector<TIpResult> &rows = {});

    const QVector<TIpResult> &IpInfo() const { return m_rows; }
    void BitBtn5Click();  // "导出至EXCEL文件"

    QTreeWidget *lstIpInfo = nullptr;
    QPushButton *BitBtn5 = nullptr;

private:
    void FormShow();
    QVector<TIpResult> m_rows;
};
