/*
 * A dialog that lists operators in a grid and edits the selected one in the fields beside it.
 * reload fills the grid from the database and picks a row, and currentChanged copies that row into
 * the fields. setEditing switches between browsing and editing: while editing, the grid is
 * disabled and the add button turns into post. FLoading makes the edit and selection handlers
 * ignore changes the code makes itself. The photo is held in FPhoto as JPEG bytes until a post
 * stores it with the row, and the built-in operator's ID, group, card rule and delete stay locked.
 */
#include "shell/ui/Operator_Unit.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "masterdata/ui/camera_unit.h"
#include "masterdata/ui/dept_unit.h"
#include "shell/ui/unt_groups.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TOperator_Form)

namespace {
// The photo label's fixed size in pixels; showPhoto scales pictures to fit it and keeps their
// aspect ratio.
constexpr int PhotoWidth = 120;
constexpr int PhotoHeight = 150;
// The longest operator ID the code field accepts, in characters.
constexpr int IdWidth = 20;

// Nothing is shown when a read or write left the error text empty.
void showError(const QString &error)
{
    if (!error.isEmpty())
        Prompt::instance().error(Language().GetValue(LogonMsg::Caption), error);
}
}  // namespace

TOperator_Form::TOperator_Form(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Operator_Form"));
    setWindowTitle(QStringLiteral("操作员设置"));
    resize(820, 520);
    auto *root = new QVBoxLayout(this);
    DBGrid1 = named(new QTableWidget(0, 4, this), "DBGrid1", 1001);
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("所属部门"), QStringLiteral("员工编号"),
                                        QStringLiteral("员工姓名"), QStringLiteral("登记时间")});
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    root->addWidget(DBGrid1, 1);

    auto *details = new QHBoxLayout;
    auto *form = new QFormLayout;
    Name_DBEdit = named(new QLineEdit(this), "Name_DBEdit");
    Code_DBEdit = named(new QLineEdit(this), "Code_DBEdit");
    Code_DBEdit->setMaxLength(IdWidth);
    Password_DBEdit = named(new QLineEdit(this), "Password_DBEdit");
    Password_DBEdit->setEchoMode(QLineEdit::Password);
    DBLookupComboBox1 = named(new QComboBox(this), "DBLookupComboBox1");
    Department_DBEdit = named(new QComboBox(this), "Department_DBEdit");
    btnGroups = named(new QPushButton(QStringLiteral("..."), this), "btnGroups");
    auto *btnDept = named(new QPushButton(QStringLiteral("..."), this), "btnDept");
    // Puts a field and its 30-pixel "..." button on one row. Like every button here it has
    // autoDefault off, so it never becomes the dialog's default button for the Enter key.
    auto withButton = [this](QWidget *w, QPushButton *b) {
        auto *row = new QHBoxLayout;
        b->setFixedWidth(30);
        b->setAutoDefault(false);
        row->addWidget(w, 1);
        row->addWidget(b);
        return row;
    };
    dbChkMustHaveCard = named(new QCheckBox(QStringLiteral("必须持有卡片才可以退房"), this), "dbChkMustHaveCard", 1008);
    form->addRow(taggedLabel("Label1", 1002, QStringLiteral("员工姓名"), this), Name_DBEdit);
    form->addRow(taggedLabel("Label2", 1003, QStringLiteral("员工编号"), this), Code_DBEdit);
    form->addRow(taggedLabel("Label3", 1004, QStringLiteral("密码"), this), Password_DBEdit);
    form->addRow(taggedLabel("Label4", 1005, QStringLiteral("权限组"), this), withButton(DBLookupComboBox1, btnGroups));
    form->addRow(taggedLabel("Label5", 1006, QStringLiteral("所属部门"), this), withButton(Department_DBEdit, btnDept));
    form->addRow(dbChkMustHaveCard);
    details->addLayout(form, 1);

    auto *photo = new QVBoxLayout;
    imgPicture = named(new QLabel(this), "imgPicture");
    imgPicture->setFixedSize(PhotoWidth, PhotoHeight);
    imgPicture->setFrameShape(QFrame::StyledPanel);
    imgPicture->setAlignment(Qt::AlignCenter);
    photo->addWidget(imgPicture);
    auto *load = named(new QPushButton(QStringLiteral("添加"), this), "btnLoadPicture", 1009);
    auto *clear = named(new QPushButton(QStringLiteral("清除"), this), "btnClearPicture", 1010);
    auto *camera = named(new QPushButton(QStringLiteral("照相机"), this), "btnCamera", 1011);
    for (QPushButton *b : {load, clear, camera}) {
        b->setAutoDefault(false);
        photo->addWidget(b);
    }
    details->addLayout(photo);
    root->addLayout(details);

    auto *buttons = new QHBoxLayout;
    AddandPost_Bt = named(new QPushButton(this), "AddandPost_Bt");
    EditandCancel_Bt = named(new QPushButton(this), "EditandCancel_Bt");
    Delete_Bt = named(new QPushButton(QStringLiteral("删除"), this), "Delete_Bt", 1012);
    auto *close = named(new QPushButton(QStringLiteral("关闭"), this), "Close_Bt", 1013);
    buttons->addStretch();
    for (QPushButton *b : {AddandPost_Bt, EditandCancel_Bt, Delete_Bt, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    connect(AddandPost_Bt, &QPushButton::clicked, this, &TOperator_Form::AddandPost_BtClick);
    connect(EditandCancel_Bt, &QPushButton::clicked, this, &TOperator_Form::EditandCancel_BtClick);
    connect(Delete_Bt, &QPushButton::clicked, this, &TOperator_Form::Delete_BtClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(load, &QPushButton::clicked, this, &TOperator_Form::loadPictureClick);
    // A photo from the camera window (which says so where there is no camera).
    connect(camera, &QPushButton::clicked, this, [this] {
        // The camera window returns the saved picture's file name, or an empty name when no
        // picture was taken.
        const QString file = Tfrm_camera::Execute(this);
        if (!file.isEmpty())
            loadPictureFile(file);
    });
    // After the department window closes, the lookups are read again and the current row is copied
    // back into the fields, which also discards any unsaved edits.
    connect(btnDept, &QPushButton::clicked, this, [this] {
        Tfrm_dept::Execute(this);
        loadLookups();
        currentChanged();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        FPhoto.clear();
        showPhoto({});
        setEditing(true, FInserting);
    });
    connect(btnGroups, &QPushButton::clicked, this, [this] {
        {
            // The groups dialog is destroyed at the end of this block, before the lookups are read
            // again.
            Tfrm_goups groups(this);
            groups.exec();
        }
        loadLookups();
        currentChanged();
    });
    // Row changes refill the fields only when the user moves. During reload (FLoading) and while
    // editing they are ignored.
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this] {
        if (!FLoading && !FEditing)
            currentChanged();
    });
    // Any user change to a field enters edit mode and keeps the current insert flag. textEdited
    // and activated fire only for user actions, and FLoading also covers the checkbox's clicked
    // signal.
    auto edited = [this] {
        if (!FLoading)
            setEditing(true, FInserting);
    };
    for (QLineEdit *e : {Name_DBEdit, Code_DBEdit, Password_DBEdit})
        connect(e, &QLineEdit::textEdited, this, edited);
    connect(DBLookupComboBox1, &QComboBox::activated, this, edited);
    connect(Department_DBEdit, &QComboBox::activated, this, edited);
    connect(dbChkMustHaveCard, &QCheckBox::clicked, this, edited);

    TranslateForm(this);
    EditandCancel_Bt->setText(Language().GetValue(LogonMsg::EditCaption));
    // The lookups must be filled before reload, because reload maps each row's department through
    // the department combo.
    loadLookups();
    reload(QString());
}

QString TOperator_Form::currentId() const
{
    const int row = DBGrid1->currentRow();
    // Grid rows follow FRows one to one, so a row index outside FRows (or -1 for no current row)
    // gives an empty ID.
    return row >= 0 && row < FRows.size() ? FRows.at(row).ID : QString();
}

void TOperator_Form::loadLookups()
{
    // Without a database connection, the combos keep what they already hold.
    if (!dm().Connected())
        return;
    QString error;
    DBLookupComboBox1->clear();
    for (const TGroupInfo &g : ReadGroups(dm().conn(), &error))
        DBLookupComboBox1->addItem(g.groupname, g.ID);
    Department_DBEdit->clear();
    // Index 0 is an empty item that means no department. reload, currentChanged and the post all
    // treat index 0, or a department that is not found, as none.
    Department_DBEdit->addItem(QString());
    for (const auto &d : ReadDepartments(dm().conn(), &error))
        Department_DBEdit->addItem(d.second, d.first);
    showError(error);
}

void TOperator_Form::reload(const QString &selectId)
{
    // FLoading keeps the setCurrentCell below from calling currentChanged through the grid
    // handler. currentChanged is called once, explicitly, at the end.
    FLoading = true;
    QString error;
    FRows = dm().Connected() ? ReadOperators(dm().conn(), &error) : QVector<TOperatorRow>();
    showError(error);
    DBGrid1->setRowCount(int(FRows.size()));
    int select = 0;
    for (int i = 0; i < FRows.size(); ++i) {
        const TOperatorRow &r = FRows.at(i);
        // A null Branch looks up -1, which is never found. For example, Branch 3 stored at combo
        // index 2 shows that item's text, while a null Branch, or one not found, leaves the cell
        // empty.
        const int dept = Department_DBEdit->findData(r.Branch.isValid() ? r.Branch.toInt() : -1);
        DBGrid1->setItem(i, 0, new QTableWidgetItem(dept > 0 ? Department_DBEdit->itemText(dept) : QString()));
        DBGrid1->setItem(i, 1, new QTableWidgetItem(r.ID));
        DBGrid1->setItem(i, 2, new QTableWidgetItem(r.Staffer));
        DBGrid1->setItem(i, 3, new QTableWidgetItem(r.theTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        // When no row has selectId (including an empty selectId), row 0 is selected.
        if (r.ID == selectId)
            select = i;
    }
    // An empty list leaves no current row, so currentChanged fills the fields from an empty
    // TOperatorRow.
    if (!FRows.isEmpty())
        DBGrid1->setCurrentCell(select, 0);
    FLoading = false;
    currentChanged();
}

void TOperator_Form::currentChanged()
{
    FLoading = true;
    const int row = DBGrid1->currentRow();
    const TOperatorRow r = row >= 0 && row < FRows.size() ? FRows.at(row) : TOperatorRow();
    Name_DBEdit->setText(r.Staffer);
    Code_DBEdit->setText(r.ID);
    // The stored password is never shown. Leaving the field empty on an edit keeps the password
    // unchanged (see AddandPost_BtClick).
    Password_DBEdit->clear();
    // A group that no longer exists gives -1, which leaves the group combo blank.
    DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->findData(r.GroupID));
    Department_DBEdit->setCurrentIndex(
        qMax(0, Department_DBEdit->findData(r.Branch.isValid() ? r.Branch.toInt() : -1)));
    dbChkMustHaveCard->setChecked(r.MustHaveCard);
    FPhoto = r.Photo;
    showPhoto(FPhoto);
    // The built-in operator keeps its ID, group and card rule, and stays.
    const bool system = r.ID == Permissions::SystemOperatorID;
    for (QWidget *w :
         std::initializer_list<QWidget *>{Code_DBEdit, DBLookupComboBox1, Delete_Bt, btnGroups, dbChkMustHaveCard})
        w->setEnabled(!system);
    FLoading = false;
    // Every refill of the fields ends in browse mode and drops any edit or insert in progress.
    setEditing(false, false);
}

void TOperator_Form::showPhoto(const QByteArray &jpeg)
{
    QImage image;
    // Bytes that cannot be decoded clear the label, the same as an empty photo.
    if (!jpeg.isEmpty() && image.loadFromData(jpeg))
        imgPicture->setPixmap(
            QPixmap::fromImage(image).scaled(imgPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        imgPicture->clear();
}

void TOperator_Form::setEditing(bool editing, bool inserting)
{
    FEditing = editing;
    FInserting = inserting;
    AddandPost_Bt->setText(Language().GetValue(editing ? LogonMsg::PostCaption : LogonMsg::AddCaption));
    // Cancel is enabled only while editing, and the grid is disabled then, so the selection cannot
    // move under unsaved fields.
    EditandCancel_Bt->setEnabled(editing);
    DBGrid1->setEnabled(!editing);
}

void TOperator_Form::loadPictureClick()
{
    const QString file = Prompt::instance().openFileName(
        windowTitle(), QString(), QStringLiteral("JPEG (*.jpg *.JPG *.jpeg);;BMP (*.bmp *.BMP)"));
    if (!file.isEmpty())
        loadPictureFile(file);
}

bool TOperator_Form::loadPictureFile(const QString &file)
{
    // Any format QImageReader can read is accepted, then encoded again as JPEG into FPhoto. The
    // stored photo is therefore JPEG whatever the source file was.
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) {
        showError(reader.errorString());
        return false;
    }
    // FPhoto is cleared before the buffer opens, so the new image replaces the old bytes instead
    // of adding to them.
    QBuffer buffer(&FPhoto);
    FPhoto.clear();
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    showPhoto(FPhoto);
    setEditing(true, FInserting);
    return true;
}

void TOperator_Form::AddandPost_BtClick()
{
    // The button works in two steps. A click while browsing clears the fields for a new operator
    // and unlocks the controls a system row would have locked. A click while editing posts the
    // fields.
    if (!FEditing) {
        FLoading = true;
        DBGrid1->clearSelection();
        for (QLineEdit *e : {Name_DBEdit, Code_DBEdit, Password_DBEdit})
            e->clear();
        for (QWidget *w :
             std::initializer_list<QWidget *>{Code_DBEdit, DBLookupComboBox1, Delete_Bt, btnGroups, dbChkMustHaveCard})
            w->setEnabled(true);
        // A new operator starts with the card rule checked.
        dbChkMustHaveCard->setChecked(true);
        FPhoto.clear();
        showPhoto({});
        FLoading = false;
        setEditing(true, true);
        Name_DBEdit->setFocus();
        return;
    }
    TOperatorRow row;
    // The ID is trimmed but the name is stored as typed.
    row.ID = Code_DBEdit->text().trimmed();
    row.Staffer = Name_DBEdit->text();
    // With no group selected, the invalid data converts to 0.
    row.GroupID = DBLookupComboBox1->currentData().toInt();
    // The empty department item stores a null Branch.
    row.Branch = Department_DBEdit->currentIndex() > 0 ? Department_DBEdit->currentData() : QVariant();
    row.MustHaveCard = dbChkMustHaveCard->isChecked();
    row.Photo = FPhoto;
    QString error;
    bool ok = false;
    // An insert passes the password as typed, even when empty. An update passes nullopt for an
    // empty field, so the stored password stays, and it finds the operator by the selected grid
    // row's ID instead of the code field.
    if (FInserting) {
        ok = InsertOperator(dm().conn(), row, Password_DBEdit->text(), &error);
    } else {
        const QString password = Password_DBEdit->text();
        ok = UpdateOperator(dm().conn(), currentId(), row,
                            password.isEmpty() ? std::nullopt : std::optional<QString>(password), &error);
    }
    // On failure the dialog stays in edit mode with the fields intact, so they can be corrected
    // and posted again.
    if (!ok) {
        showError(error);
        return;
    }
    // The grid is reloaded with the posted ID selected.
    reload(row.ID);
}

void TOperator_Form::EditandCancel_BtClick()
{
    // An edit is kept (as the dialog always did); a new row is discarded.
    if (FEditing && !FInserting) {
        AddandPost_BtClick();
        return;
    }
    // An insert, or a click while browsing, refills the fields from the grid's current row and
    // discards what was typed.
    reload(currentId());
}

void TOperator_Form::Delete_BtClick()
{
    const QString id = currentId();
    // Nothing happens when there is no current row or the row is the built-in operator.
    if (id.isEmpty() || id == Permissions::SystemOperatorID)
        return;
    // The confirmation defaults to Cancel, and anything but Ok leaves the row in place.
    if (Prompt::instance().message(Language().GetValue(LogonMsg::Caption), Language().GetValue(LogonMsg::ConfirmDelete),
                                   Prompt::Critical, Prompt::Ok | Prompt::Cancel, Prompt::Cancel) != Prompt::Ok)
        return;
    QString error;
    if (!DeleteOperator(dm().conn(), id, &error))
        showError(error);
    // The grid is reloaded even after a failed delete and selects the first row.
    reload(QString());
}
