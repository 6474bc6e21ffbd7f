#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class ReportGrid;
class TRadioGroup;

// Two ready-made lists for export: the rooms, and the guests whose cards are
// in force.
class TDataExport_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TDataExport_Form(QWidget *parent = nullptr);

    TRadioGroup *RadioGroup1 = nullptr;
    ReportGrid *DBGrid1 = nullptr;
    ReportGrid *DBGrid2 = nullptr;
    QPushButton *BtnExportToExcel = nullptr;
    QPushButton *btnClose = nullptr;
    QLabel *StatusPanel = nullptr;
    // The grid the export button writes.
    ReportGrid *exportGrid() const { return m_exportGrid; }

public slots:
    void RadioGroup1Click();
    void BtnExportToExcelClick();

private:
    ReportGrid *m_exportGrid = nullptr;
};
