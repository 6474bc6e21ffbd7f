#pragma once

#include "functioncards/RenewExpiry.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

// The cards in force of the ticked types that are due ("Expiry before"),
// and their printout.
class Tfrm_AcceptList : public QDialog
{
    Q_OBJECT

public:
    Tfrm_AcceptList(QWidget *parent = nullptr, const QList<int> &types = {}, const QDate &before = {});

    const QVector<TAcceptRow> &rows() const { return m_rows; }

    QTableWidget *grdList = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnClose = nullptr;

public slots:
    void btnPrintClick();

private:
    QVector<TAcceptRow> m_rows;
};
