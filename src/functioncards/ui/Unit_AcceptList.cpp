/*
 * Shows, once when it opens, the accept list for the given types and date. AcceptList fills
 * m_rows; AcceptListColumns gives the headers and AcceptRowTexts gives each row's cells. Nothing
 * reloads later, so Print hands the same m_rows, through AcceptListTable, to the card-list
 * printer.
 */
#include "functioncards/ui/Unit_AcceptList.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/ui/FunctionCardWindows.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(Tfrm_AcceptList)

Tfrm_AcceptList::Tfrm_AcceptList(QWidget *parent, const QList<int> &types, const QDate &before)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_AcceptList"));
    setWindowTitle(QStringLiteral("Accept list"));
    auto *root = new QVBoxLayout(this);
    const QStringList columns = AcceptListColumns();
    grdList = named(new QTableWidget(0, int(columns.size()), this), "grdList", 1001);
    grdList->setHorizontalHeaderLabels(columns);
    grdList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdList->verticalHeader()->hide();
    root->addWidget(grdList);
    auto *buttons = new QHBoxLayout;
    btnPrint = named(new QPushButton(QStringLiteral("Print(&P)"), this), "btnPrint", 1002);
    btnClose = named(new QPushButton(QStringLiteral("Close"), this), "btnClose", 1003);
    buttons->addStretch();
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    root->addLayout(buttons);
    connect(btnPrint, &QPushButton::clicked, this, &Tfrm_AcceptList::btnPrintClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // When not connected nothing is read, so the grid stays empty and Print stays disabled.
    if (dm().Connected()) {
        QString error;
        if (!AcceptList(types, before, &m_rows, &error))
            Prompt::instance().error(Language().Msg(0), error);
    }
    grdList->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const QStringList texts = AcceptRowTexts(m_rows.at(r));
        // Cells are set only for the texts a row returns, so a shorter row leaves its last columns
        // empty.
        for (int c = 0; c < texts.size(); ++c)
            grdList->setItem(r, c, new QTableWidgetItem(texts.at(c)));
    }
    grdList->resizeColumnsToContents();
    // Printing needs at least one row and a printer set through FunctionCardWindows.
    btnPrint->setEnabled(!m_rows.isEmpty() && FunctionCardWindows::HasCardListPrinter());
    TranslateForm(this);
    resize(900, 460);
}

void Tfrm_AcceptList::btnPrintClick()
{
    // The dialog's current title goes to the printer along with the table built from m_rows.
    FunctionCardWindows::PrintCardList(this, AcceptListTable(m_rows), windowTitle());
}
