#pragma once

#include "functioncards/FunctionCards.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class TRadioGroup;

// The function cards: one page per card kind (time, check-out, data, master,
// district, building, floor, long-open, emergency, lost), each with its
// holder, validity and loss-report box; the authorisation card from its
// button. Every decision is the core's (IssueFunctionCard); the window
// collects the input and shows the device progress.
class TMakeCard_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TMakeCard_Form(QWidget *parent = nullptr, int page = 0);

    // The main window's function-card actions: the dialog on that page, modal.
    static void Execute(QWidget *parent, int page);

    // Windows of other areas reach this one through the main window, which
    // sets these: the common-door choice (true and the doors when chosen),
    // the lift ranges (true and the rows when closed), the card window, and
    // the staff window (the holder lists are read again after it).
    using TCommonDoorChooser = std::function<bool(QWidget *owner, TCommonDoorMask &doors)>;
    using TLiftChooser = std::function<bool(QWidget *owner, TLiftEntries &entries)>;
    using TWindowOpener = std::function<void(QWidget *owner)>;
    static void SetCommonDoorChooser(TCommonDoorChooser chooser);
    static void SetLiftChooser(TLiftChooser chooser);
    static void SetCardWindowOpener(TWindowOpener opener);
    static void SetStaffWindowOpener(TWindowOpener opener);
    // The issued-card list in picker mode: the number of the card chosen,
    // empty when none was.
    using TCardNumberPicker = std::function<QString(QWidget *owner)>;
    static void SetCardNumberPicker(TCardNumberPicker picker);
    // What the authorisation-card button does once the code was taken: the
    // main window ends the program. Without it the dialog only closes.
    static void SetProgramEnd(std::function<void()> end);

    // The same choosers and windows for the backup and packet dialogs; false
    // (or nothing) when the main window set none.
    static bool ChooseCommonDoors(QWidget *owner, TCommonDoorMask &doors);
    static bool ChooseLift(QWidget *owner, TLiftEntries &entries);
    static bool HasLiftChooser();
    static bool HasCommonDoorChooser();
    static bool HasCardWindow();
    static void OpenCardWindow(QWidget *owner);
    static bool HasStaffWindow();
    static void OpenStaffWindow(QWidget *owner);

    // Voiding backup cards: the lost-card page with "By card type" on the
    // backup card, the validity given and the encode button enabled.
    void PresetBackupVoiding(const QDateTime &start, const QDateTime &end);
    static void ExecuteBackupVoiding(QWidget *parent, const QDateTime &start, const QDateTime &end);

    // The request the current page's controls describe.
    TFunctionCardRequest request() const;
    TFunctionCardKind currentKind() const;
    const TFunctionCardResult &lastResult() const { return m_last; }

    QTabWidget *PageControl1 = nullptr;
    QComboBox *Holder_CB[FunctionCardKinds] = {};
    QPushButton *Staff_Bt[FunctionCardKinds] = {};
    QDateEdit *StartDate_Dtp[FunctionCardKinds] = {};
    QTimeEdit *StartTime_Dtp[FunctionCardKinds] = {};
    QDateEdit *EndDate_Dtp[FunctionCardKinds] = {};
    QTimeEdit *EndTime_Dtp[FunctionCardKinds] = {};
    QCheckBox *Override_CB[FunctionCardKinds] = {};
    // District, building and floor pages (index 0, 1, 2).
    QTimeEdit *WindowStart_Dtp[3] = {};
    QTimeEdit *WindowEnd_Dtp[3] = {};
    QCheckBox *Passage_CB[3] = {};
    QCheckBox *Deadbolt_CB[3] = {};
    QSpinBox *District_SE[ScopeSlots] = {};
    QComboBox *Building_CB[ScopeSlots] = {};
    QComboBox *FloorBuilding_CB = nullptr;
    QComboBox *Floor_CB[ScopeSlots] = {};
    // Lost card.
    TRadioGroup *LossBy_RG = nullptr;
    QComboBox *LossType_CB = nullptr;
    QLineEdit *LostCardNumber_Edit = nullptr;
    QPushButton *CardNumber_Bt = nullptr;
    TRadioGroup *Void_RG = nullptr;
    // Shared.
    QPushButton *CommonDoor_Bt = nullptr;
    QCheckBox *DefaultCommondoors_CB = nullptr;
    QPushButton *Lift_Bt = nullptr;
    QPushButton *ReadChiefCard_Bt = nullptr;
    QPushButton *CheckCard_Bt = nullptr;
    QPushButton *MakeCard_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;
    QLabel *pl2 = nullptr;

public slots:
    void MakeCard_BtClick();
    void ReadChiefCard_BtClick();
    void PageControl1Change();
    void CommonDoor_BtClick();
    void Lift_BtClick();
    void CheckCard_BtClick();
    void CardNumber_BtClick();
    void reject() override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPage(int page);
    void fillLists();
    void fillHolders();
    void setDefaults();
    void setBusy(bool busy);
    void deviceProgress(int number, int wParam, int lParam);

    TCommonDoorMask m_doors{};
    TLiftEntries m_lift{};
    QVector<QPair<int, QString>> m_buildings;
    QVector<QPair<int, QString>> m_lossTypes;
    TFunctionCardResult m_last;
    bool m_busy = false;
};
