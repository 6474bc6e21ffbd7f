#pragma once

#include "masterdata/MasterData.h"

#include <QDialog>

class QPushButton;
class QTableWidget;
class QHBoxLayout;

// The editing pattern the room-type, building and room dialogs share: a
// read-only grid over the table, fields for the current row, one button that
// toggles between add and save (message 1 while browsing, message 2 while
// adding or editing), one that cancels (message 9, enabled only while
// editing), and delete. Typing into a field starts editing the current row;
// closing the dialog drops a pending edit.
class TMasterDataForm : public QDialog
{
    Q_OBJECT
public:
    // Closing (the close button, Escape, the close box).
    void reject() override;
    enum State { Browse, Insert, Edit };
    State state() const { return m_state; }

protected:
    explicit TMasterDataForm(QWidget *parent);

    // Builds the buttons under the fields; the subclass adds its own to the row.
    QHBoxLayout *buildButtons();
    // Each field calls this when the operator changes it.
    void fieldEdited();

    // Reloads the grid and selects the row of `key` (or the nearest row).
    void reload(const QVariant &key = QVariant());
    int currentRow() const;

    // The grid's columns with their untranslated titles (the translator
    // replaces them from the grid's tag).
    void setColumns(const QStringList &titles);

    // What the subclass supplies.
    // Rows of the grid: key (column 0 of the data) and cells.
    struct Row
    {
        QVariant key;
        QVariantList cells;
        int flag = 0;  // rows with a result flag: 1 green, 2 red
    };
    virtual bool loadRows(QVector<Row> *rows, QString *error) = 0;
    virtual void showRow(const QVariant &key) = 0;    // fill the fields from the stored row
    virtual void startInsert() = 0;                   // defaults of a new row, focus the first field
    virtual TMasterDataResult post(bool adding) = 0;  // validate and store the fields
    virtual TMasterDataResult removeCurrent(const QVariant &key) = 0;
    // The delete question (the room dialog deletes without one).
    virtual bool confirmDelete() = 0;
    // Focuses the field a refusal names.
    virtual void focusField(const QString &field) = 0;
    // The building dialog drops the new row after a refusal instead of
    // keeping it in editing.
    virtual bool cancelOnRefusal() const { return false; }
    // Called after the state changes (enable or disable fields).
    virtual void stateChanged() {}

    void setState(State s);
    QVariant currentKey() const;
    // Shows a refusal or failure with caption message 0.
    static void showResult(const TMasterDataResult &r, int icon);

    QTableWidget *Grid = nullptr;
    QPushButton *AddandPost_Bt = nullptr;
    QPushButton *EditandCancel_Bt = nullptr;
    QPushButton *Delete_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;

    // True while fields are filled by code, so that filling them is no edit.
    bool m_loading = false;

private:
    void AddandPost_BtClick();
    void EditandCancel_BtClick();
    void Delete_BtClick();
    void rowChanged();

    State m_state = Browse;
    QVector<Row> m_rows;
};
