#pragma once

#include "masterdata/Staff.h"
#include "masterdata/ui/MasterDataForm.h"

class QLineEdit;

// The department dialog: one name per department.
class Tfrm_dept : public TMasterDataForm
{
    Q_OBJECT
public:
    explicit Tfrm_dept(QWidget *parent = nullptr);

    // Opens the dialog modally (the main window's A_Dept, the staff dialog's "...").
    static void Execute(QWidget *parent);

protected:
    bool loadRows(QVector<Row> *rows, QString *error) override;
    void showRow(const QVariant &key) override;
    void startInsert() override;
    TMasterDataResult post(bool adding) override;
    TMasterDataResult removeCurrent(const QVariant &key) override;
    bool confirmDelete() override;
    void focusField(const QString &field) override;

private:
    QVector<TDeptRow> m_depts;
    QLineEdit *Description_Edit;
};
