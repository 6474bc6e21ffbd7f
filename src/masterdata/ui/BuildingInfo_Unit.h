/*
 * Declares the building dialog, which fills TMasterDataForm's hooks from a cached list of building
 * rows.
 */
#pragma once

#include "masterdata/Buildings.h"
#include "masterdata/ui/MasterDataForm.h"

class QLineEdit;

// The buildings dialog ("Building info").
class TBuildingInfo_Form : public TMasterDataForm
{
    Q_OBJECT
public:
    explicit TBuildingInfo_Form(QWidget *parent = nullptr);

    // Opens the dialog modally (the main window's BuildingInfo_Menu).
    static void Execute(QWidget *parent);

protected:
    bool loadRows(QVector<Row> *rows, QString *error) override;
    void showRow(const QVariant &key) override;
    void startInsert() override;
    TMasterDataResult post(bool adding) override;
    TMasterDataResult removeCurrent(const QVariant &key) override;
    bool confirmDelete() override;
    void focusField(const QString &field) override;
    bool cancelOnRefusal() const override { return true; }

private:
    // The rows of the last load; showRow searches them by building ID.
    QVector<TBuildingRow> m_buildings;
    QLineEdit *BuildingID_Edit;
    QLineEdit *BuildingName_Edit;
    QLineEdit *BuildingDesc_Edit;
};
