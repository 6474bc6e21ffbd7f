/*
 * Edits the building table in a dialog built on TMasterDataForm. The constructor lays out the grid
 * and three fields, loadRows reads the buildings into m_buildings and the grid, and showRow fills
 * the fields from that cached copy by key. Saving and deleting go through SaveBuilding and
 * DeleteBuilding with the field texts as typed; the TMasterDataResult they return is shown and
 * acted on by the base class. Because cancelOnRefusal is true, a refused save drops the pending
 * row and reloads the grid.
 */
#include "masterdata/ui/BuildingInfo_Unit.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TBuildingInfo_Form)

TBuildingInfo_Form::TBuildingInfo_Form(QWidget *parent)
    : TMasterDataForm(parent)
{
    setObjectName(QStringLiteral("BuildingInfo_Form"));
    setWindowTitle(QStringLiteral("Building info"));
    Grid->setProperty("tag", 1001);
    setColumns({QStringLiteral("楼栋编号"), QStringLiteral("楼栋名称"), QStringLiteral("描述")});

    auto *root = new QVBoxLayout(this);
    root->addWidget(Grid);
    auto *form = new QFormLayout;
    BuildingID_Edit = named(new QLineEdit(this), "BuildingID_Edit");
    // The ID field takes an optional minus sign and at most nine digits, e.g. "-12" or
    // "123456789"; an empty text also passes, so SaveBuilding gets whatever is left in it.
    BuildingID_Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?\\d{0,9}$")), BuildingID_Edit));
    BuildingName_Edit = named(new QLineEdit(this), "BuildingName_Edit");
    BuildingName_Edit->setMaxLength(BuildingColumn::NameWidth);
    BuildingDesc_Edit = named(new QLineEdit(this), "BuildingDesc_Edit");
    BuildingDesc_Edit->setMaxLength(BuildingColumn::DescWidth);
    form->addRow(taggedLabel("Label1", 1011, QStringLiteral("楼栋编号"), this), BuildingID_Edit);
    form->addRow(taggedLabel("Label2", 1012, QStringLiteral("楼栋名称"), this), BuildingName_Edit);
    form->addRow(taggedLabel("Label3", 1013, QStringLiteral("描述"), this), BuildingDesc_Edit);
    root->addLayout(form);
    root->addLayout(buildButtons());
    // Only textEdited starts editing; it comes from typing, and the setText calls in showRow do
    // not emit it.
    for (QLineEdit *e : {BuildingID_Edit, BuildingName_Edit, BuildingDesc_Edit})
        connect(e, &QLineEdit::textEdited, this, &TBuildingInfo_Form::fieldEdited);

    TranslateForm(this);
    resize(520, 400);
    // Without an open connection nothing is loaded, but setState still sets the button captions
    // and enabling for the empty grid.
    if (dm().conn().isOpen())
        reload();
    else
        setState(Browse);
}

void TBuildingInfo_Form::Execute(QWidget *parent)
{
    TBuildingInfo_Form f(parent);
    f.exec();
}

bool TBuildingInfo_Form::loadRows(QVector<Row> *rows, QString *error)
{
    // The building ID is both the row key and the first cell; m_buildings keeps the rows read for
    // showRow.
    if (!ReadBuildings(dm().conn(), &m_buildings, error))
        return false;
    for (const TBuildingRow &b : std::as_const(m_buildings))
        rows->append({b.building_id, {b.building_id, b.building_name, b.building_desc}, 0});
    return true;
}

void TBuildingInfo_Form::showRow(const QVariant &key)
{
    TBuildingRow shown;
    bool found = false;
    // A linear scan with no break, so with duplicate IDs the last one wins; an invalid key or no
    // match leaves the default-constructed row and a blank ID field.
    for (const TBuildingRow &b : std::as_const(m_buildings))
        if (key.isValid() && b.building_id == key.toInt()) {
            shown = b;
            found = true;
        }
    BuildingID_Edit->setText(found ? QString::number(shown.building_id) : QString());
    BuildingName_Edit->setText(shown.building_name);
    BuildingDesc_Edit->setText(shown.building_desc);
}

void TBuildingInfo_Form::startInsert()
{
    showRow(QVariant());
    BuildingID_Edit->setFocus();
}

TMasterDataResult TBuildingInfo_Form::post(bool adding)
{
    // On insert the key passed is 0; on edit it is the selected grid row's key, passed separately
    // from the ID field's text.
    return SaveBuilding(dm().conn(), BuildingID_Edit->text(), BuildingName_Edit->text(), BuildingDesc_Edit->text(),
                        adding, adding ? 0 : currentKey().toInt());
}

TMasterDataResult TBuildingInfo_Form::removeCurrent(const QVariant &key)
{
    return DeleteBuilding(dm().conn(), key.toInt());
}

bool TBuildingInfo_Form::confirmDelete()
{
    // True only when Ok is pressed; any other answer keeps the row.
    return Prompt::instance().message(DeleteQuestionCaption,
                                      Language().GetValue(MasterDataMsg::DeleteSelected) + QStringLiteral("\n\n") +
                                          Language().GetValue(MasterDataMsg::DeleteConfirm),
                                      Prompt::Question, Prompt::Ok | Prompt::Cancel, Prompt::Ok) == Prompt::Ok;
}

void TBuildingInfo_Form::focusField(const QString &field)
{
    // Only building_name has its own field; any other name, including an empty one, focuses the ID
    // field.
    if (field == QLatin1String("building_name"))
        BuildingName_Edit->setFocus();
    else
        BuildingID_Edit->setFocus();
}
