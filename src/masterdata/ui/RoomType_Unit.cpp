/*
 * Room types dialog built on the shared master-data form, with the grid above and an edit form
 * below. loadRows reads every type into m_types and turns each one into a grid row; showRow copies
 * the matching cached type into the editors; post reads the editors back into a row and hands it
 * to SaveRoomType. The unlimited-cards check box disables the card-count box, and the
 * constructor's toggle handler, showRow and stateChanged each reapply that rule. Every editor
 * change is passed to the base form through fieldEdited.
 */
#include "masterdata/ui/RoomType_Unit.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <limits>

LOCKDESK_REGISTER_FORM(TRoomType_Form)

namespace {
// Upper bound for the guest and card-count spin boxes, which both start at zero.
constexpr int MaxCount = 9999;
}

TRoomType_Form::TRoomType_Form(QWidget *parent)
    : TMasterDataForm(parent)
{
    setObjectName(QStringLiteral("RoomType_Form"));
    setWindowTitle(QStringLiteral("客房类型"));
    Grid->setProperty("tag", 1001);
    setColumns({QStringLiteral("类型名称"), QStringLiteral("简称"), QStringLiteral("人数"), QStringLiteral("价格"),
                QStringLiteral("每房卡数")});

    auto *root = new QVBoxLayout(this);
    root->addWidget(Grid);
    auto *form = new QFormLayout;
    Title_Edit = named(new QLineEdit(this), "Title_Edit");
    Title_Edit->setMaxLength(RoomTypeColumn::TitleWidth);
    Logogram_Edit = named(new QLineEdit(this), "Logogram_Edit");
    Logogram_Edit->setMaxLength(RoomTypeColumn::LogogramWidth);
    GuestCount_Edit = named(new QSpinBox(this), "GuestCount_Edit");
    GuestCount_Edit->setRange(0, MaxCount);
    Price_Edit = named(new QLineEdit(this), "Price_Edit");
    // Accepts up to 15 integer digits with an optional point and up to 4 decimals, so 12.5 passes
    // and 12.34567 is refused; an empty field also passes.
    Price_Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,15}(\\.\\d{0,4})?$")), Price_Edit));
    Limit_Chk = named(new QCheckBox(QStringLiteral("不限制卡数"), this), "Limit_Chk", 1017);
    CardQty_Edit = named(new QSpinBox(this), "CardQty_Edit");
    CardQty_Edit->setRange(0, MaxCount);
    form->addRow(taggedLabel("Label1", 1011, QStringLiteral("类型名称"), this), Title_Edit);
    form->addRow(taggedLabel("Label2", 1012, QStringLiteral("简称"), this), Logogram_Edit);
    form->addRow(taggedLabel("Label3", 1013, QStringLiteral("人数"), this), GuestCount_Edit);
    form->addRow(taggedLabel("Label4", 1014, QStringLiteral("价格"), this), Price_Edit);
    form->addRow(QString(), Limit_Chk);
    form->addRow(taggedLabel("Label5", 1015, QStringLiteral("每房卡数"), this), CardQty_Edit);
    root->addLayout(form);
    root->addLayout(buildButtons());

    for (QLineEdit *e : {Title_Edit, Logogram_Edit, Price_Edit})
        connect(e, &QLineEdit::textEdited, this, &TRoomType_Form::fieldEdited);
    // Unlike textEdited, valueChanged also fires when showRow calls setValue, and toggled below
    // also fires on setChecked, so loading a row reaches fieldEdited too.
    for (QSpinBox *s : {GuestCount_Edit, CardQty_Edit})
        connect(s, &QSpinBox::valueChanged, this, &TRoomType_Form::fieldEdited);
    connect(Limit_Chk, &QCheckBox::toggled, this, [this] {
        CardQty_Edit->setEnabled(!Limit_Chk->isChecked());
        fieldEdited();
    });

    TranslateForm(this);
    resize(560, 420);
    // Without an open connection no rows are read, and the grid stays empty in Browse state.
    if (dm().conn().isOpen())
        reload();
    else
        setState(Browse);
}

void TRoomType_Form::Execute(QWidget *parent)
{
    TRoomType_Form f(parent);
    f.exec();
}

bool TRoomType_Form::loadRows(QVector<Row> *rows, QString *error)
{
    if (!ReadRoomTypes(dm().conn(), dm().dialect(), &m_types, error))
        return false;
    // The card-count cell is left blank for unlimited types, so Limit true with cardqty 3 shows an
    // empty cell.
    for (const TRoomTypeRow &t : std::as_const(m_types))
        rows->append(
            {t.ID, {t.Title, t.logogram, t.guest_count, t.Price, t.Limit ? QVariant() : QVariant(t.cardqty)}, 0});
    return true;
}

void TRoomType_Form::showRow(const QVariant &key)
{
    // Stays default-constructed when key is invalid or matches no cached type, which blanks the
    // editors; if IDs repeat, the last match wins.
    TRoomTypeRow shown;
    for (const TRoomTypeRow &t : std::as_const(m_types))
        if (key.isValid() && t.ID == key.toInt())
            shown = t;
    Title_Edit->setText(shown.Title);
    Logogram_Edit->setText(shown.logogram);
    GuestCount_Edit->setValue(shown.guest_count);
    Price_Edit->setText(shown.Price);
    Limit_Chk->setChecked(shown.Limit);
    CardQty_Edit->setValue(shown.cardqty);
    CardQty_Edit->setEnabled(!shown.Limit);
}

void TRoomType_Form::startInsert()
{
    // An invalid key makes showRow reset every editor before input starts.
    showRow(QVariant());
    Title_Edit->setFocus();
}

TMasterDataResult TRoomType_Form::post(bool adding)
{
    TRoomTypeRow row;
    // A new row goes out with ID 0, and an edit keeps the grid's current key.
    row.ID = adding ? 0 : currentKey().toInt();
    row.Title = Title_Edit->text();
    row.logogram = Logogram_Edit->text();
    row.guest_count = GuestCount_Edit->value();
    row.Price = Price_Edit->text();
    row.Limit = Limit_Chk->isChecked();
    // The card count is saved even when unlimited is checked and the box is disabled.
    row.cardqty = CardQty_Edit->value();
    return SaveRoomType(dm().conn(), dm().dialect(), row, adding);
}

TMasterDataResult TRoomType_Form::removeCurrent(const QVariant &key)
{
    return DeleteRoomType(dm().conn(), key.toInt());
}

bool TRoomType_Form::confirmDelete()
{
    // True only when the answer is Ok.
    return Prompt::instance().message(DeleteQuestionCaption,
                                      Language().GetValue(MasterDataMsg::DeleteSelected) + QStringLiteral("\n\n") +
                                          Language().GetValue(MasterDataMsg::DeleteConfirm),
                                      Prompt::Critical, Prompt::Ok | Prompt::Cancel, Prompt::Ok) == Prompt::Ok;
}

void TRoomType_Form::focusField(const QString &field)
{
    // logogram and Price focus their own editors, and any other field name falls back to the
    // title.
    if (field == QLatin1String("logogram"))
        Logogram_Edit->setFocus();
    else if (field == QLatin1String("Price"))
        Price_Edit->setFocus();
    else
        Title_Edit->setFocus();
}

void TRoomType_Form::stateChanged()
{
    // Reapplies the unlimited rule after each state change, so the card-count box stays disabled
    // while the box is checked.
    CardQty_Edit->setEnabled(!Limit_Chk->isChecked());
}
