#pragma once

#include "cards/CardInspection.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class TRadioGroup;

// The card window: reads whatever card lies on the encoder, explains it field
// by field and voids it. Every decision is CardInspection's; the window shows
// the view and follows the progress messages of the device commands.
class TCheckCardForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCheckCardForm(QWidget *parent = nullptr);

    // The menu, the tool bar and the check-in window: runs it modally.
    static void Execute(QWidget *parent);

    const TCardView &view() const { return m_view; }
    const TCardVoidResult &lastVoid() const { return m_lastVoid; }
    // A device command runs: the window cannot be closed.
    bool commandRunning() const { return m_commandRunning; }

    QLabel *Heading_Label = nullptr;
    QLineEdit *Rom_Edit = nullptr;
    QLineEdit *CardHolder_Edit = nullptr;
    QLineEdit *CardType_Edit = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *Building_Edit = nullptr;
    QLineEdit *Floor_Edit = nullptr;
    QLineEdit *RoomNo_Edit = nullptr;
    QLineEdit *StartTime_Edit = nullptr;
    QLineEdit *EndTime_Edit = nullptr;
    QLineEdit *edLostReportInfo = nullptr;
    QCheckBox *cbOverride = nullptr;
    QCheckBox *cbDeadboltOverride = nullptr;
    QCheckBox *cbPassage = nullptr;
    TRadioGroup *Override_RG = nullptr;
    QTimeEdit *TS_Building_Dtp = nullptr;
    QTimeEdit *TE_Building_Dtp = nullptr;
    QPushButton *CommonDoor_Bt = nullptr;
    QPushButton *ReadCard_Bt = nullptr;
    QPushButton *Register_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;
    QLabel *Panel1 = nullptr;

public slots:
    void ReadCard_BtClick();
    void Register_BtClick();
    void CommonDoor_BtClick();
    void reject() override;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showView();
    void cardUserDelete(int step, int code);
    void cardUserListEnd();
    void setCommandRunning(bool running);

    TCardView m_view;
    TCardVoidResult m_lastVoid;
    QString m_buildingCaption;  // Label8 as translated
    bool m_commandRunning = false;
    bool m_readOnShow = true;
};
