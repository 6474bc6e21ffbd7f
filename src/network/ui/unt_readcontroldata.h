#pragma once

#include "network/Collection.h"
#include "reports/PrintKinds.h"
#include "reports/ReportTable.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// How the windows of this file print a list: the main window installs the
// reports' print routine (a window does not include another area's windows).
using RecordListPrinter = std::function<void(QWidget *parent, TLockPrint kind, const ReportTable &rows,
                                             const QString &title, const TPrintFeild &captions)>;
void SetRecordListPrinter(RecordListPrinter printer);

// The record collection window: rooms with networked locks are ticked, their
// stored records collected by a TReadControlRecord, shown as they come and
// stored; the stored records are searched by day and room, printed and
// exported. Every decision is in network/Collection.h.
class Tfrm_readcontroldata : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_readcontroldata(QWidget *parent = nullptr);
    ~Tfrm_readcontroldata() override;

    // For searching only (the record search of the reports): no room list is
    // loaded on show and the collection group is hidden.
    void setNoInit(bool noInit);
    bool NoInit() const { return m_noInit; }
    // Appends a ticked room.
    void AddRoom(int room);
    // Loads the rooms with networked locks now and ticks those of the list
    // (the board's "开门记录").
    void TickRooms(const QList<int> &rooms);
    // The same as "开始采集".
    void StartReadData();
    void LoadLockRooms(const QString &filter);

    void atn_getdataExecute();
    void atn_stopgetdataExecute();
    void atn_cleardataExecute();
    void atn_searchExecute();
    void atn_printExecute();
    void atn_exportExecute();
    void SelectAll(int how);  // 0 tick all, 1 untick all, 2 invert

    bool collecting() const { return m_collector != nullptr; }
    // The rows of the last search.
    const QVector<TCollectedRecord> &searchResult() const { return m_found; }

    QTreeWidget *lv1 = nullptr;
    QTreeWidget *lvt = nullptr;
    QPlainTextEdit *mem_resultdata = nullptr;
    QLineEdit *edt_rooms = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QDateEdit *dtp1 = nullptr;
    QDateEdit *dtp2 = nullptr;
    QLabel *Panel9 = nullptr;
    QLabel *Panel0 = nullptr;
    QWidget *Panel14 = nullptr;
    QPushButton *btnGetData = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    void CollectionFinished();
    void ShowRecord(const TCollectedRecord &r, bool atTop);
    void memo(const QString &line);
    QList<int> tickedRooms() const;
    void setCollecting(bool on);

    bool m_noInit = false;
    bool m_shown = false;
    QPointer<TReadControlRecord> m_collector;
    QVector<TCollectedRecord> m_found;
};

// The power switch log: the operations of the days chosen, of one room or all.
class Tfrm_SwitchOperatorRecord : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_SwitchOperatorRecord(QWidget *parent = nullptr);

    void BitBtn1Click();  // search
    void BitBtn4Click();  // print
    void BitBtn3Click();  // export
    const QVector<TSwitchLogRow> &result() const { return m_rows; }

    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QTreeWidget *DBGrid1 = nullptr;
    QLabel *Panel3 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *btnClose = nullptr;

private:
    QVector<TSwitchLogRow> m_rows;
};
