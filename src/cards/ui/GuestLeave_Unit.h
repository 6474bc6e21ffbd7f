#pragma once

#include "cards/GuestCheckOut.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Guest check-out: with the card on the encoder (erase, receipt, cancel) or
// without it (a card chosen from the list of guest cards in force).
class TGuestLeave_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TGuestLeave_Form(QWidget *parent = nullptr, bool readEncoder = true);

    // Opens the receipt's print preview over the window it is given; the
    // printed layouts live with the reports, so the main window hands it in.
    using TReceiptPreview = std::function<void(QWidget *owner, const TLeaveRoom &receipt)>;

    // The action and the room menu: runs the dialog modally; true when a
    // card was checked out (the board must re-read its rooms).
    static bool Execute(QWidget *parent, const TReceiptPreview &preview);

    // Shows the receipt; the program opens the print preview, tests replace it.
    void setReceiptPrinter(TReceiptPrinter printer) { m_printer = std::move(printer); }

    QLineEdit *Room_Edit = nullptr;
    QTableWidget *GuestInRecord_DBGrid = nullptr;
    QPushButton *CardConfirm_Bt = nullptr;
    QPushButton *NoCardConfirm_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;
    QLabel *Panel1 = nullptr;
    QString FCardNumer;
    bool checkedOut() const { return m_checkedOut; }

public slots:
    void Query_BtClick();
    void CardConfirm_BtClick();
    void NoCardConfirm_BtClick();

private:
    void highlight();
    QVector<TGuestCardLine> m_lines;
    TReceiptPrinter m_printer;
    bool m_checkedOut = false;
};
