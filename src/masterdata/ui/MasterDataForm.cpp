/*
 * Implements the browse, insert and edit cycle shared by the master-data dialogs. reload asks the
 * subclass for rows, rebuilds the grid with signals blocked and then calls rowChanged once, which
 * fills the fields through showRow and returns to Browse. The add/save button calls startInsert
 * while browsing and post otherwise, and the result decides whether the grid reloads, the row
 * stays in editing or the edit is dropped. setState is where buttons and the grid get enabled, so
 * buildButtons must run before the first setState or reload.
 */
#include "masterdata/ui/MasterDataForm.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "gui/FormHelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {
// Colours of the rows whose IP assignment succeeded or failed.
const QColor FlagSucceeded(Qt::darkGreen);
// Flag 1 paints a row's cells dark green and flag 2 red, both with white text; any other flag
// keeps the default colours.
const QColor FlagFailed(Qt::red);
constexpr int FlagOk = 1;
constexpr int FlagFail = 2;
}  // namespace

TMasterDataForm::TMasterDataForm(QWidget *parent)
    : QDialog(parent)
{
    Grid = named(new QTableWidget(this), "DBGrid1");
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    // Columns as wide as their title and values in either language, so no
    // title is cut; the last one takes the rest of the width.
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Grid->horizontalHeader()->setStretchLastSection(true);
    // Moving between columns of the same row is ignored, so only a new row refills the fields and
    // ends editing.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row != previous)
            rowChanged();
    });
}

QHBoxLayout *TMasterDataForm::buildButtons()
{
    auto *row = new QHBoxLayout;
    AddandPost_Bt = named(new QPushButton(Language().GetValue(MasterDataMsg::AddCaption), this), "AddandPost_Bt");
    EditandCancel_Bt =
        named(new QPushButton(Language().GetValue(MasterDataMsg::CancelCaption), this), "EditandCancel_Bt");
    // Delete and Close carry tags 1901 and 1902 for the translator; the add and cancel captions
    // come from the message list and setState resets them.
    Delete_Bt = named(new QPushButton(QStringLiteral("删除(&D)"), this), "Delete_Bt", 1901);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1902);
    for (QPushButton *b : {AddandPost_Bt, EditandCancel_Bt, Delete_Bt, Close_Bt}) {
        // Not auto-default, so Enter in a field does not press a button.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    row->addStretch();
    connect(AddandPost_Bt, &QPushButton::clicked, this, &TMasterDataForm::AddandPost_BtClick);
    connect(EditandCancel_Bt, &QPushButton::clicked, this, &TMasterDataForm::EditandCancel_BtClick);
    connect(Delete_Bt, &QPushButton::clicked, this, &TMasterDataForm::Delete_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    return row;
}

void TMasterDataForm::setColumns(const QStringList &titles)
{
    Grid->setColumnCount(int(titles.size()));
    Grid->setHorizontalHeaderLabels(titles);
}

void TMasterDataForm::setState(State s)
{
    m_state = s;
    // The captions come from the message list, so they follow the language
    // without a tag of their own.
    AddandPost_Bt->setText(Language().GetValue(s == Browse ? MasterDataMsg::AddCaption : MasterDataMsg::PostCaption));
    EditandCancel_Bt->setText(Language().GetValue(MasterDataMsg::CancelCaption));
    // Delete needs Browse and a selected row, and the grid is disabled while adding or editing so
    // the selection cannot move away from unsaved fields.
    EditandCancel_Bt->setEnabled(s != Browse);
    Delete_Bt->setEnabled(s == Browse && currentRow() >= 0);
    Grid->setEnabled(s == Browse);
    stateChanged();
}

void TMasterDataForm::fieldEdited()
{
    if (m_loading || m_state != Browse)
        return;
    // With no selected row the typed text is overwritten by showRow's blank fields, with m_loading
    // set so that refill is not taken as another edit.
    if (currentRow() < 0) {
        // Nothing to edit: typing into an empty dialog does not make a row.
        m_loading = true;
        showRow(QVariant());
        m_loading = false;
        return;
    }
    setState(Edit);
}

int TMasterDataForm::currentRow() const
{
    // Grid->currentRow() is -1 with no selection, which gives -1 here too; a grid row beyond
    // m_rows also gives -1.
    return Grid->currentRow() < m_rows.size() ? Grid->currentRow() : -1;
}

QVariant TMasterDataForm::currentKey() const
{
    const int r = currentRow();
    return r >= 0 ? m_rows[r].key : QVariant();
}

void TMasterDataForm::reload(const QVariant &key)
{
    // Clamped to 0, so a grid with no selection gets row 0 after the reload.
    const int oldRow = std::max(0, currentRow());
    QString error;
    QVector<Row> rows;
    if (!loadRows(&rows, &error)) {
        Prompt::instance().error(Language().GetValue(MasterDataMsg::Caption), error);
        // A failed load shows the error and leaves an empty grid rather than stale rows.
        rows.clear();
    }
    m_rows = rows;
    // Signals stay blocked while the rows are rebuilt so currentCellChanged cannot call rowChanged
    // on a half-filled grid; rowChanged runs once after unblocking, even when the index did not
    // change.
    QSignalBlocker block(Grid);
    Grid->clearContents();
    Grid->setRowCount(int(rows.size()));
    // The old index is kept but clamped to the new last row: deleting row 4 of 5 selects row 3 of
    // the remaining 4; a row matching key below overrides it.
    int select = rows.isEmpty() ? -1 : std::min<int>(oldRow, int(rows.size()) - 1);
    for (int r = 0; r < rows.size(); ++r) {
        if (key.isValid() && rows[r].key == key)
            select = r;
        for (int c = 0; c < rows[r].cells.size(); ++c) {
            auto *item = new QTableWidgetItem(rows[r].cells[c].toString());
            if (rows[r].flag == FlagOk || rows[r].flag == FlagFail) {
                item->setBackground(rows[r].flag == FlagOk ? FlagSucceeded : FlagFailed);
                item->setForeground(Qt::white);
            }
            Grid->setItem(r, c, item);
        }
    }
    Grid->setCurrentCell(select, 0);
    block.unblock();
    rowChanged();
}

void TMasterDataForm::rowChanged()
{
    m_loading = true;
    showRow(currentKey());
    m_loading = false;
    // Any change of row ends adding or editing, and unsaved field text is lost.
    setState(Browse);
}

void TMasterDataForm::showResult(const TMasterDataResult &r, int icon)
{
    MasterData::show(r, Prompt::instance(), icon);
}

void TMasterDataForm::AddandPost_BtClick()
{
    if (m_state == Browse) {
        m_loading = true;
        startInsert();
        m_loading = false;
        setState(Insert);
        return;
    }
    const bool adding = m_state == Insert;
    const TMasterDataResult r = post(adding);
    // A cancelled post reloads, which through rowChanged also leaves editing.
    if (r.kind == TMasterDataResult::Cancelled) {
        reload();
        return;
    }
    if (!r.ok()) {
        showResult(r, Prompt::Information);
        // With cancelOnRefusal the pending row is dropped and the grid reloaded; otherwise the
        // state stays Insert or Edit and the field the refusal names gets focus.
        if (cancelOnRefusal()) {
            m_state = Browse;
            reload();
            return;
        }
        focusField(r.field);
        return;
    }
    m_state = Browse;
    // A nonzero result id selects that row after the reload; an id of 0 keeps the current key.
    reload(r.id ? QVariant(r.id) : currentKey());
}

void TMasterDataForm::EditandCancel_BtClick()
{
    if (m_state == Browse)
        return;
    m_state = Browse;
    // Refilling from the stored row discards the typed values.
    rowChanged();
}

void TMasterDataForm::Delete_BtClick()
{
    const QVariant key = currentKey();
    if (m_state != Browse || !key.isValid() || !confirmDelete())
        return;
    const TMasterDataResult r = removeCurrent(key);
    if (!r.ok())
        showResult(r, Prompt::Critical);
    // The grid reloads even after a failed delete.
    reload();
}

void TMasterDataForm::reject()
{
    // Closing drops a pending edit.
    m_state = Browse;
    QDialog::reject();
}
