#pragma once

#include "cards/OpenDoorRecords.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class TLMA;
struct ReportTable;

// The stored openings of one filter, fetched a page at a time as the list
// is scrolled: the count is asked apart, rows arrive when they are shown.
class OpenDoorRecordModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int PageSize = 200;

    using QAbstractTableModel::QAbstractTableModel;
    // Runs the filter again; false with *error when the database failed.
    bool setFilter(const OpenDoorFilter &filter, QString *error);
    int totalCount() const { return m_total; }
    const OpenDoorFilter &filter() const { return m_filter; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The form translation sets the column titles here.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    OpenDoorFilter m_filter;
    QVector<OpenDoorListRow> m_rows;
    QStringList m_titles{QStringLiteral("Room"), QStringLiteral("Open time"), QStringLiteral("Card type"),
                         QStringLiteral("Card No.")};
    int m_total = 0;
};

// "Pickup open record": reads data cards and the handset into the stored
// openings, and lists, prints and clears them.
class TOpenDoorRecord_Form : public QDialog
{
    Q_OBJECT
public:
    // handset: the program's handset (may be null or absent).
    explicit TOpenDoorRecord_Form(TLMA *handset = nullptr, QWidget *parent = nullptr);
    static void Execute(TLMA *handset, QWidget *parent);

    // Prints the list (set by the main window, which owns the report printer).
    using Printer = std::function<void(QWidget *parent, const ReportTable &rows)>;
    static void SetPrinter(Printer printer);

    QPushButton *btnRead = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnErase = nullptr;
    QPushButton *btnPrint = nullptr;
    QCheckBox *chkTime = nullptr;
    QDateEdit *dtpBegin = nullptr;
    QDateEdit *dtpEnd = nullptr;
    QTableView *DBGrid1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *StatusBar1 = nullptr;
    OpenDoorRecordModel *Model = nullptr;

public slots:
    void btnReadClick();
    void btnSearchClick();
    void btnClearClick();
    void btnEraseClick();
    void btnPrintClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showPosition();

    QPointer<TLMA> m_handset;
};
