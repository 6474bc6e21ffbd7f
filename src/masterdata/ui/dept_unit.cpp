/*
 * Edits the department list through the shared master-data form: one grid column and one name box.
 * loadRows reads every department into m_depts and turns each into a grid row keyed by its ID.
 * showRow later looks names up in that same cache, so it reflects the last load. post saves
 * through SaveDept, and removeCurrent deletes through DeleteDept; both return the result to the
 * base form.
 */
#include "masterdata/ui/dept_unit.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(Tfrm_dept)

Tfrm_dept::Tfrm_dept(QWidget *parent)
    : TMasterDataForm(parent)
{
    setObjectName(QStringLiteral("frm_dept"));
    setWindowTitle(QStringLiteral("部门资料"));
    Grid->setProperty("tag", 1001);
    setColumns({QStringLiteral("部门")});

    auto *root = new QVBoxLayout(this);
    root->addWidget(Grid);
    auto *form = new QFormLayout;
    Description_Edit = named(new QLineEdit(this), "Description_Edit");
    // The box cannot take a name longer than the department column width.
    Description_Edit->setMaxLength(StaffColumn::DeptWidth);
    form->addRow(taggedLabel("Label1", 1011, QStringLiteral("部门名称"), this), Description_Edit);
    root->addLayout(form);
    root->addLayout(buildButtons());
    // textEdited fires only on user typing, not on setText in showRow, so showing a row does not
    // count as an edit.
    connect(Description_Edit, &QLineEdit::textEdited, this, &Tfrm_dept::fieldEdited);
    // Enter in the name box saves, as the add button does while editing.
    connect(Description_Edit, &QLineEdit::returnPressed, this, [this] {
        if (state() != Browse)
            AddandPost_Bt->click();
    });

    TranslateForm(this);
    resize(380, 360);
    // Without an open connection nothing is read, and the form just settles in Browse with an
    // empty grid.
    if (dm().conn().isOpen())
        reload();
    else
        setState(Browse);
}

void Tfrm_dept::Execute(QWidget *parent)
{
    Tfrm_dept f(parent);
    f.exec();
}

bool Tfrm_dept::loadRows(QVector<Row> *rows, QString *error)
{
    // On failure the error is passed back and rows is left as it was.
    if (!ReadDepts(dm().conn(), &m_depts, error))
        return false;
    for (const TDeptRow &d : std::as_const(m_depts))
        rows->append({d.ID, {d.description}, 0});
    return true;
}

void Tfrm_dept::showRow(const QVariant &key)
{
    QString name;
    // A linear search over the cached rows; an invalid key or an ID not in the cache leaves the
    // box empty.
    for (const TDeptRow &d : std::as_const(m_depts))
        if (key.isValid() && d.ID == key.toInt())
            name = d.description;
    Description_Edit->setText(name);
}

void Tfrm_dept::startInsert()
{
    Description_Edit->clear();
    Description_Edit->setFocus();
}

TMasterDataResult Tfrm_dept::post(bool adding)
{
    // A new department goes in with ID 0, and an edit passes the current grid key as its ID.
    return SaveDept(dm().conn(), Description_Edit->text(), adding, adding ? 0 : currentKey().toInt());
}

TMasterDataResult Tfrm_dept::removeCurrent(const QVariant &key)
{
    return DeleteDept(dm().conn(), key.toInt());
}

bool Tfrm_dept::confirmDelete()
{
    // Only Ok confirms; Cancel or closing the prompt returns false.
    return Prompt::instance().message(DeleteQuestionCaption, Language().GetValue(MasterDataMsg::DeleteConfirm),
                                      Prompt::Critical, Prompt::Ok | Prompt::Cancel, Prompt::Ok) == Prompt::Ok;
}

void Tfrm_dept::focusField(const QString &)
{
    // The form has a single field, so whatever field is named, the focus goes to the name box.
    Description_Edit->setFocus();
}
