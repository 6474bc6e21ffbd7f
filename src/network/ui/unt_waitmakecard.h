#pragma once

#include "network/PendingCards.h"

#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;

// The pending card list: card users still to be added to, or removed from,
// networked locks; or, handed a result list of the device command thread,
// the outcome of its last add or delete command.
class Tfrm_waitmakecard : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_waitmakecard(QWidget *parent = nullptr);

    // A result list of the command thread to show instead of the table's
    // pending rows (its rows are added to those shown).
    void SetWaitMakeCardList(const TWaitMakeCardList &list) { FWaitMakeCardList = list; }
    // Adds the rows of the supplied list, or of the table's pending rows.
    void AddWaitMakeCardDataToList();

    void btnExecuteClick();
    void ReadCard_BtClick();

    // The result path: an open result window takes the list; otherwise one
    // is opened modally over parent (without "execute" when hideExecute).
    static void ShowResults(QWidget *parent, const TWaitMakeCardList &list, bool hideExecute);
    // The open pending list (opened by the result path or from the menu),
    // null when none is open.
    static Tfrm_waitmakecard *ResultWindow();

    QTreeWidget *ListView1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *btnExecute = nullptr;
    QPushButton *ReadCard_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;
    // What the last "execute" did, room by room.
    QLabel *lblOutcome = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateLabel();

    std::optional<TWaitMakeCardList> FWaitMakeCardList;
    bool m_filled = false;
    // "Execute" runs: the thread's result list comes to this window and is
    // shown as the outcome, not in a second window.
    bool m_executing = false;
    TWaitMakeCardList m_executed;
};
