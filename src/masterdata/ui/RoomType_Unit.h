/*
 * Declares the room types dialog, which fills in the master-data form's hooks. loadRows reads the
 * rows once into m_types, showRow looks them up there, and post and removeCurrent go straight to
 * the database.
 */
#pragma once

#include "masterdata/RoomTypes.h"
#include "masterdata/ui/MasterDataForm.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

// The room types dialog ("客房类型").
class TRoomType_Form : public TMasterDataForm
{
    Q_OBJECT
public:
    explicit TRoomType_Form(QWidget *parent = nullptr);

    // Opens the dialog modally (the main window's A_RoomType).
    static void Execute(QWidget *parent);

protected:
    bool loadRows(QVector<Row> *rows, QString *error) override;
    void showRow(const QVariant &key) override;
    void startInsert() override;
    TMasterDataResult post(bool adding) override;
    TMasterDataResult removeCurrent(const QVariant &key) override;
    bool confirmDelete() override;
    void focusField(const QString &field) override;
    void stateChanged() override;

private:
    // Types from the last loadRows; showRow searches it by ID.
    QVector<TRoomTypeRow> m_types;
    QLineEdit *Title_Edit;
    QLineEdit *Logogram_Edit;
    QSpinBox *GuestCount_Edit;
    QLineEdit *Price_Edit;
    QCheckBox *Limit_Chk;
    QSpinBox *CardQty_Edit;
};
