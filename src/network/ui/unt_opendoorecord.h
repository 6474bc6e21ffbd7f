#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class QDateEdit;
class QLabel;
class QPushButton;
class Tfrm_readcontroldata;

// The board's "开门记录" for networked locks: the picked rooms that have a
// networked lock and a date range; "查询" searches their collected records in
// the collection window, shown without its collection panel.
class Tfrm_opendoorecord : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_opendoorecord(const QList<int> &rooms, QWidget *parent = nullptr);

    // The picked rooms whose lock is networked, in the order given; empty
    // when there is none (then the window is not opened) or on a database
    // error (shown).
    static QList<int> NetworkedRooms(const QList<int> &picked);

    void btnQueryClick();

    // Called with the collection window just before it is shown (tests look
    // at it there instead of a modal loop).
    void setBeforeShow(std::function<void(Tfrm_readcontroldata &)> hook) { m_beforeShow = std::move(hook); }

    QLabel *lbRooms = nullptr;
    QDateEdit *dtpBegin = nullptr;
    QDateEdit *dtpEnd = nullptr;
    QPushButton *btnQuery = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QList<int> m_rooms;
    std::function<void(Tfrm_readcontroldata &)> m_beforeShow;
};
