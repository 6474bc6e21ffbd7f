/*
 * Maintains the staff register: a grid of members, an editor for the selected member with a photo,
 * and, on networked locks, a list of the member's room access. reload reads all members into
 * m_rows, which StafferModel shows by reference. showCurrent copies the selected row into the
 * fields and reads that member's photo and access rows. User edits move m_state from Browse to
 * Edit, and Add moves it to Insert. post saves through SaveStafferWithAccess and sends the
 * resulting lock changes with SendStaffAccess. Device progress arrives as window-message events,
 * and while a command runs the dialog refuses to close.
 */
#include "masterdata/ui/staffer_unit.h"

#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "masterdata/ui/StaffPhoto.h"
#include "masterdata/ui/camera_unit.h"
#include "masterdata/ui/dept_unit.h"
#include "masterdata/ui/roomlist_unit.h"
#include "network/unt_controls.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(Tfrm_staffer)

// The grid over the register. It shows only the text columns: photos stay
// in the database until their member is shown.
class StafferModel : public QAbstractTableModel
{
public:
    // The model keeps a reference to the dialog's m_rows and never copies it. After that vector is
    // refilled, reset must be called so the views read it again.
    explicit StafferModel(const QVector<TStafferRow> &rows, QObject *parent)
        : QAbstractTableModel(parent)
        , m_rows(rows)
        , m_titles{QStringLiteral("姓名"), QStringLiteral("入职日期"), QStringLiteral("职务"),
                   QStringLiteral("电话"), QStringLiteral("卡号"),     QStringLiteral("地址")}
    {}
    // There is nothing between begin and end because the rows were already replaced outside the
    // model; attached views drop and reread everything.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    // The model is flat: every valid parent has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_titles.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row check stops an out-of-range row from indexing m_rows.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
            return {};
        const TStafferRow &r = m_rows[index.row()];
        switch (index.column()) {
        case 0:
            return r.staffername;
        case 1:
            // Only the date part is shown; the time is dropped.
            return r.InputDateTime.date().toString(QStringLiteral("yyyy-MM-dd"));
        case 2:
            return r.duty;
        case 3:
            return r.phone;
        case 4:
            return r.cardnumber;
        default:
            return r.address;
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
            return m_titles[section];
        return QAbstractTableModel::headerData(section, o, role);
    }
    // Only horizontal sections in range with EditRole can be retitled. The signal makes attached
    // views repaint that header.
    bool setHeaderData(int section, Qt::Orientation o, const QVariant &value, int role) override
    {
        if (o != Qt::Horizontal || section < 0 || section >= m_titles.size() || role != Qt::EditRole)
            return false;
        m_titles[section] = value.toString();
        emit headerDataChanged(o, section, section);
        return true;
    }

private:
    const QVector<TStafferRow> &m_rows;
    QStringList m_titles;
};

namespace {
// The photo label's fixed size; pictures are scaled into it keeping their aspect ratio.
constexpr int PhotoWidth = 150;
constexpr int PhotoHeight = 180;

// An invalid date-time gives an empty cell.
QString dateText(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(Dialect::dateFormat()) : QString();
}
QString caption()
{
    return Language().GetValue(MasterDataMsg::Caption);
}
}  // namespace

Tfrm_staffer::Tfrm_staffer(QWidget *parent)
    : QDialog(parent)
    , m_model(new StafferModel(m_rows, this))
{
    setObjectName(QStringLiteral("frm_staffer"));
    setWindowTitle(QStringLiteral("员工管理"));
    auto *root = new QVBoxLayout(this);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    auto *listPage = named(new QWidget, "TabSheet1", 1002);
    auto *listLayout = new QVBoxLayout(listPage);
    DBGrid1 = named(new QTableView(listPage), "DBGrid1", 1001);
    DBGrid1->setModel(m_model);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    listLayout->addWidget(DBGrid1);
    PageControl1->addTab(listPage, QStringLiteral("员工列表"));

    auto *accessPage = named(new QWidget, "TabSheet2", 1003);
    auto *accessLayout = new QVBoxLayout(accessPage);
    lvStafferRoom = named(new QTreeWidget(accessPage), "lvStafferRoom", 1004);
    lvStafferRoom->setColumnCount(4);
    lvStafferRoom->setHeaderLabels(
        {QStringLiteral("房号"), QStringLiteral("开始日期"), QStringLiteral("结束日期"), QStringLiteral("反锁开门")});
    lvStafferRoom->setRootIsDecorated(false);
    lvStafferRoom->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    accessLayout->addWidget(lvStafferRoom);
    auto *accessButtons = new QHBoxLayout;
    atnAddRoom = named(new QPushButton(QStringLiteral("添加"), accessPage), "atnAddRoom", 1041);
    atnDelRoom = named(new QPushButton(QStringLiteral("删除"), accessPage), "atnDelRoom", 1042);
    atnDown = named(new QPushButton(QStringLiteral("下载"), accessPage), "atnDown", 1043);
    for (QPushButton *b : {atnAddRoom, atnDelRoom, atnDown}) {
        b->setAutoDefault(false);
        accessButtons->addWidget(b);
    }
    accessButtons->addStretch();
    accessLayout->addLayout(accessButtons);
    PageControl1->addTab(accessPage, QStringLiteral("出入权限"));
    // The access list lives on networked locks only.
    if (LockSystemInfo.NetWorkLock != 1)
        PageControl1->removeTab(1);
    root->addWidget(PageControl1, 1);

    // The member's fields and photo.
    auto *details = new QHBoxLayout;
    auto *fields = new QGridLayout;
    edName = named(new QLineEdit(this), "edName");
    edName->setMaxLength(StaffColumn::NameWidth);
    cbSex = named(new QComboBox(this), "cbSex");
    cbSex->addItems({Language().GetValue(StaffMsg::SexMale), Language().GetValue(StaffMsg::SexFemale)});
    dtpInput = named(new QDateTimeEdit(QDateTime::currentDateTime(), this), "dtpInput");
    dtpInput->setCalendarPopup(true);
    dtpInput->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    cbDept = named(new QComboBox(this), "cbDept");
    SpeedButton2 = named(new QPushButton(QStringLiteral("..."), this), "SpeedButton2");
    edDuty = named(new QLineEdit(this), "edDuty");
    edDuty->setMaxLength(StaffColumn::DutyWidth);
    edPhone = named(new QLineEdit(this), "edPhone");
    edPhone->setMaxLength(StaffColumn::PhoneWidth);
    // The validator rejects any Latin letter but allows digits, spaces and punctuation.
    edPhone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[^A-Za-z]*$")), edPhone));
    edAddress = named(new QLineEdit(this), "edAddress");
    edAddress->setMaxLength(StaffColumn::AddressWidth);
    edCardNumber = named(new QLineEdit(this), "edCardNumber");
    edCardNumber->setMaxLength(StaffColumn::CardDigits);
    spdCardNumber = named(new QPushButton(QStringLiteral("..."), this), "spdCardNumber");
    edEmail = named(new QLineEdit(this), "edEmail");
    edEmail->setMaxLength(StaffColumn::EmailWidth);
    edRemark = named(new QLineEdit(this), "edRemark");
    edRemark->setMaxLength(StaffColumn::RemarkWidth);
    // With auto-default off, pressing Enter in a field does not press these buttons.
    for (QPushButton *b : {SpeedButton2, spdCardNumber}) {
        b->setAutoDefault(false);
        b->setFixedWidth(32);
    }
    // Puts a field and its "..." button in a margin-free box, with the field taking the spare
    // width.
    const auto withButton = [this](QWidget *w, QPushButton *b) {
        auto *box = new QWidget(this);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(w, 1);
        l->addWidget(b);
        return box;
    };
    const struct
    {
        const char *name;
        int tag;
        const char *text;
        QWidget *field;
    } rows[] = {
        {"Label1", 1011, "姓名", edName},       {"Label2", 1012, "性别", cbSex},
        {"Label3", 1013, "入职日期", dtpInput}, {"Label4", 1014, "部门", withButton(cbDept, SpeedButton2)},
        {"Label5", 1015, "职务", edDuty},       {"Label6", 1016, "电话", edPhone},
        {"Label7", 1017, "地址", edAddress},    {"Label8", 1018, "卡号", withButton(edCardNumber, spdCardNumber)},
        {"Label9", 1019, "电子邮件", edEmail},  {"Label10", 1020, "备注", edRemark}};
    // Two label/field pairs go on each grid row. For example, entry 3 (Label4) lands in grid row
    // 1, with its label in column 2 and its field in column 3.
    int at = 0;
    for (const auto &r : rows) {
        fields->addWidget(taggedLabel(r.name, r.tag, QString::fromUtf8(r.text), this), at / 2, (at % 2) * 2);
        fields->addWidget(r.field, at / 2, (at % 2) * 2 + 1);
        ++at;
    }
    details->addLayout(fields, 1);
    auto *photo = new QVBoxLayout;
    imgPicture = named(new QLabel(this), "imgPicture");
    imgPicture->setFixedSize(PhotoWidth, PhotoHeight);
    imgPicture->setFrameShape(QFrame::StyledPanel);
    imgPicture->setAlignment(Qt::AlignCenter);
    photo->addWidget(imgPicture);
    auto *photoButtons = new QHBoxLayout;
    atnAddPhoto = named(new QPushButton(QStringLiteral("添加"), this), "atnAddPhoto", 1051);
    atnDelPhoto = named(new QPushButton(QStringLiteral("删除"), this), "atnDelPhoto", 1052);
    atnCamera = named(new QPushButton(QStringLiteral("照相机"), this), "atnCamera", 1053);
    for (QPushButton *b : {atnAddPhoto, atnDelPhoto, atnCamera}) {
        b->setAutoDefault(false);
        photoButtons->addWidget(b);
    }
    photo->addLayout(photoButtons);
    details->addLayout(photo);
    root->addLayout(details);

    auto *buttons = new QHBoxLayout;
    btnAdd = named(new QPushButton(Language().GetValue(MasterDataMsg::AddCaption), this), "btnAdd");
    btnCancel = named(new QPushButton(QStringLiteral("取消"), this), "btnCancel", 1061);
    atnDel = named(new QPushButton(QStringLiteral("删除"), this), "atnDel", 1062);
    BitBtn3 = named(new QPushButton(QStringLiteral("上一条"), this), "BitBtn3", 1063);
    BitBtn4 = named(new QPushButton(QStringLiteral("下一条"), this), "BitBtn4", 1064);
    atnClose = named(new QPushButton(QStringLiteral("关闭"), this), "atnClose", 1065);
    for (QPushButton *b : {btnAdd, btnCancel, atnDel, BitBtn3, BitBtn4, atnClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    root->addLayout(buttons);
    Panel10 = named(new QLabel(this), "Panel10");
    Panel10->setFrameShape(QFrame::StyledPanel);
    root->addWidget(Panel10);

    // Changing the grid row shows that member only in Browse; in other states the grid is
    // disabled.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_state == Browse)
            showCurrent();
    });
    // textEdited and activated come only from the user. dateTimeChanged also fires on setDateTime,
    // which is why fieldEdited checks m_loading.
    for (QLineEdit *e : {edName, edDuty, edPhone, edAddress, edCardNumber, edEmail, edRemark})
        connect(e, &QLineEdit::textEdited, this, &Tfrm_staffer::fieldEdited);
    connect(cbSex, &QComboBox::activated, this, &Tfrm_staffer::fieldEdited);
    connect(cbDept, &QComboBox::activated, this, &Tfrm_staffer::fieldEdited);
    connect(dtpInput, &QDateTimeEdit::dateTimeChanged, this, &Tfrm_staffer::fieldEdited);
    connect(btnAdd, &QPushButton::clicked, this, &Tfrm_staffer::btnAddClick);
    connect(btnCancel, &QPushButton::clicked, this, &Tfrm_staffer::btnCancelClick);
    connect(atnDel, &QPushButton::clicked, this, &Tfrm_staffer::atnDelClick);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { move(-1); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { move(1); });
    connect(atnClose, &QPushButton::clicked, this, &Tfrm_staffer::reject);
    connect(atnAddPhoto, &QPushButton::clicked, this, &Tfrm_staffer::atnAddPhotoClick);
    connect(atnDelPhoto, &QPushButton::clicked, this, &Tfrm_staffer::atnDelPhotoClick);
    connect(atnCamera, &QPushButton::clicked, this, &Tfrm_staffer::atnCameraClick);
    connect(spdCardNumber, &QPushButton::clicked, this, &Tfrm_staffer::spdCardNumberClick);
    connect(SpeedButton2, &QPushButton::clicked, this, &Tfrm_staffer::SpeedButton2Click);
    connect(atnAddRoom, &QPushButton::clicked, this, &Tfrm_staffer::atnAddRoomClick);
    connect(atnDelRoom, &QPushButton::clicked, this, &Tfrm_staffer::atnDelRoomClick);
    connect(atnDown, &QPushButton::clicked, this, &Tfrm_staffer::atnDownClick);

    TranslateForm(this);
    resize(820, 620);
    // Departments are filled before reload so showCurrent can find each member's deptid in cbDept.
    if (dm().conn().isOpen()) {
        fillDepts();
        reload();
    } else {
        setState(Browse);
    }
}

Tfrm_staffer::~Tfrm_staffer() = default;

void Tfrm_staffer::Execute(QWidget *parent)
{
    Tfrm_staffer f(parent);
    f.exec();
}

// Returns 0 while inserting or when no valid row is current; otherwise it returns the current
// row's ID.
int Tfrm_staffer::currentId() const
{
    const int r = DBGrid1->currentIndex().row();
    return m_state != Insert && r >= 0 && r < m_rows.size() ? m_rows[r].ID : 0;
}

void Tfrm_staffer::fillDepts()
{
    QVector<TDeptRow> depts;
    QString error;
    // A failed read is reported, and the combo is still rebuilt with only the blank entry.
    if (!ReadDepts(dm().conn(), &depts, &error))
        Prompt::instance().error(caption(), error);
    // keep holds the selected department ID across the rebuild. If that ID is gone, findData gives
    // -1 and the selection falls to the blank item at 0.
    const QSignalBlocker block(cbDept);
    const int keep = cbDept->currentData().toInt();
    cbDept->clear();
    // The blank item carries 0, which post stores as the member's deptid.
    cbDept->addItem(QString(), 0);
    for (const TDeptRow &d : std::as_const(depts))
        cbDept->addItem(d.description, d.ID);
    cbDept->setCurrentIndex(std::max(0, cbDept->findData(keep)));
}

void Tfrm_staffer::reload(int selectId)
{
    // With no current row (-1) the clamp starts from row 0.
    const int oldRow = std::max(0, DBGrid1->currentIndex().row());
    QString error;
    if (!ReadStaffers(dm().conn(), &m_rows, &error)) {
        Prompt::instance().error(caption(), error);
        m_rows.clear();
    }
    m_model->reset();
    // The old row number is kept but clamped to the new last row; for example, row 5 with 3
    // members left becomes row 2. A found selectId takes precedence.
    int select = m_rows.isEmpty() ? -1 : std::min<int>(oldRow, int(m_rows.size()) - 1);
    for (int r = 0; selectId && r < m_rows.size(); ++r)
        if (m_rows[r].ID == selectId)
            select = r;
    // The state is set to Browse and selection signals are blocked, so showCurrent runs exactly
    // once below and not again from currentRowChanged.
    m_state = Browse;
    {
        const QSignalBlocker block(DBGrid1->selectionModel());
        if (select >= 0)
            DBGrid1->setCurrentIndex(m_model->index(select, 0));
    }
    showCurrent();
    Panel10->setText(
        TxLanguage::FormatMessage(Language().GetValue(StaffMsg::StaffCount), QString::number(m_rows.size())));
}

void Tfrm_staffer::showCurrent()
{
    // While m_loading is true, fieldEdited ignores the change signals these setters emit.
    m_loading = true;
    const int r = DBGrid1->currentIndex().row();
    const bool found = r >= 0 && r < m_rows.size();
    // With no current row, a default-built row clears every field.
    const TStafferRow row = found ? m_rows[r] : TStafferRow();
    edName->setText(row.staffername);
    // A stored sex of 1 selects the second item; any other value selects the first.
    cbSex->setCurrentIndex(row.sex == 1 ? 1 : 0);
    // With no row or an invalid stored date, the field shows the current time.
    dtpInput->setDateTime(found && row.InputDateTime.isValid() ? row.InputDateTime : QDateTime::currentDateTime());
    // An unknown deptid falls back to the blank department.
    cbDept->setCurrentIndex(std::max(0, cbDept->findData(row.deptid)));
    edDuty->setText(row.duty);
    edPhone->setText(row.phone);
    edAddress->setText(row.address);
    edCardNumber->setText(row.cardnumber);
    edEmail->setText(row.email);
    edRemark->setText(row.remark);
    // Only the shown member's photo is read and decoded.
    m_photoJpeg.clear();
    if (found && row.hasPhoto) {
        QString error;
        if (!ReadStafferPhoto(dm().conn(), row.ID, &m_photoJpeg, &error))
            Panel10->setText(error);
    }
    m_photo = PhotoFromJpeg(m_photoJpeg);
    // The freshly loaded photo counts as untouched, so a later post of an edit sends no photo
    // unless one of the photo actions sets this flag.
    m_photoTouched = false;
    showPhoto();
    m_loading = false;
    // setState runs last so that the access buttons see the current member's ID.
    refreshAccess();
    setState(Browse);
}

void Tfrm_staffer::showPhoto()
{
    if (m_photo.isNull())
        imgPicture->clear();
    else
        imgPicture->setPixmap(
            QPixmap::fromImage(m_photo.scaled(imgPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    atnDelPhoto->setEnabled(!m_photo.isNull());
}

void Tfrm_staffer::setState(State s)
{
    m_state = s;
    const bool hasRows = !m_rows.isEmpty();
    // In Edit or Insert the add button becomes the post button.
    btnAdd->setText(Language().GetValue(s == Browse ? MasterDataMsg::AddCaption : MasterDataMsg::PostCaption));
    btnCancel->setEnabled(s != Browse);
    atnDel->setEnabled(hasRows && s != Insert);
    BitBtn3->setEnabled(hasRows && s != Insert);
    BitBtn4->setEnabled(hasRows && s != Insert);
    // The grid is disabled outside Browse, so the current row cannot change under an edit.
    DBGrid1->setEnabled(s == Browse);
    // The access buttons need a member that has already been saved.
    const bool member = currentId() > 0;
    atnAddRoom->setEnabled(member && s == Browse);
    atnDelRoom->setEnabled(member && s == Browse);
    atnDown->setEnabled(member && s == Browse);
}

void Tfrm_staffer::fieldEdited()
{
    if (m_loading || m_state != Browse)
        return;
    // With an empty register there is no row to edit, so showCurrent puts the fields back.
    if (m_rows.isEmpty()) {
        // Nothing to edit: the fields of an empty register make no row.
        showCurrent();
        return;
    }
    setState(Edit);
}

bool Tfrm_staffer::post()
{
    const bool adding = m_state == Insert;
    const int r = DBGrid1->currentIndex().row();
    // Editing starts from the current row so that values this form does not show, such as the ID,
    // carry into the save; inserting starts from a blank row.
    TStafferRow row = !adding && r >= 0 && r < m_rows.size() ? m_rows[r] : TStafferRow();
    row.staffername = edName->text();
    // Sex is stored as the combo index, 0 or 1, matching the mapping in showCurrent.
    row.sex = cbSex->currentIndex();
    row.InputDateTime = dtpInput->dateTime();
    row.deptid = cbDept->currentData().toInt();
    row.duty = edDuty->text();
    row.phone = edPhone->text();
    row.address = edAddress->text();
    row.cardnumber = edCardNumber->text();
    row.email = edEmail->text();
    row.remark = edRemark->text();
    // The photo bytes are passed only when the photo was changed or the member is new; otherwise
    // the pointer is null.
    const TStafferSave saved =
        SaveStafferWithAccess(dm().conn(), row, m_photoTouched || adding ? &m_photoJpeg : nullptr, adding);
    const TMasterDataResult &result = saved.result;
    if (!result.ok()) {
        MasterData::show(result, Prompt::instance(),
                         result.kind == TMasterDataResult::Refused ? Prompt::Information : Prompt::Critical);
        // When the result names the card number, focus goes to the card field; any other failure
        // focuses the name.
        if (result.field == QLatin1String("cardnumber"))
            edCardNumber->setFocus();
        else
            edName->setFocus();
        return false;
    }
    // A new card number replaces the old card in the locks of the access rows.
    if (!saved.withdrawn.isEmpty())
        SendStaffAccess(LockControlMessage::DeleteUser, saved.withdrawn, this);
    if (!saved.loaded.isEmpty())
        SendStaffAccess(LockControlMessage::AdderUser, saved.loaded, this);
    // reload selects the saved member by result.id, which also selects a newly inserted member.
    reload(result.id);
    return true;
}

void Tfrm_staffer::btnAddClick()
{
    // In Edit or Insert the button saves instead of starting a new member.
    if (m_state != Browse) {
        post();
        return;
    }
    m_state = Insert;
    m_loading = true;
    for (QLineEdit *e : {edName, edDuty, edPhone, edAddress, edCardNumber, edEmail, edRemark})
        e->clear();
    cbSex->setCurrentIndex(0);
    cbDept->setCurrentIndex(0);
    dtpInput->setDateTime(QDateTime::currentDateTime());
    m_photo = QImage();
    m_photoJpeg.clear();
    // A new member counts as photo-touched, so post always sends its (possibly empty) photo.
    m_photoTouched = true;
    showPhoto();
    // A new member has no access rows yet.
    lvStafferRoom->clear();
    m_loading = false;
    setState(Insert);
    edName->setFocus();
}

void Tfrm_staffer::btnCancelClick()
{
    // An edited member whose name is valid keeps the changes; a new one is dropped.
    if (m_state == Edit && !edName->text().trimmed().isEmpty()) {
        post();
        return;
    }
    // Otherwise the edits are dropped by showing the current row again.
    m_state = Browse;
    showCurrent();
}

void Tfrm_staffer::atnDelClick()
{
    // Nothing happens with no saved member selected or while inserting.
    const int id = currentId();
    if (id <= 0)
        return;
    QVector<TStafferRoomRow> rooms;
    QString error;
    // A failed read leaves rooms empty, so the prompt then asks only the plain delete question.
    ReadStafferRooms(dm().conn(), id, &rooms, &error);
    QString question = Language().GetValue(MasterDataMsg::DeleteConfirm);
    // When the member has access rows, their count is put ahead of the question.
    if (!rooms.isEmpty())
        question =
            TxLanguage::FormatMessage(Language().GetValue(StaffMsg::DeleteWithdraws), QString::number(rooms.size())) +
            QStringLiteral("\n\n") + question;
    if (Prompt::instance().message(DeleteQuestionCaption, question, Prompt::Critical, Prompt::Ok | Prompt::Cancel,
                                   Prompt::Ok) != Prompt::Ok)
        return;
    const TStafferRevoke deleted = DeleteStafferWithAccess(dm().conn(), id);
    if (!deleted.result.ok()) {
        MasterData::show(deleted.result, Prompt::instance(), Prompt::Critical);
        return;
    }
    // The grid is reloaded before the lock messages so it no longer lists the deleted member.
    reload();
    if (deleted.locksUnchanged > 0)
        Prompt::instance().inform(caption(), Language().GetValue(StaffMsg::LocksNotChanged));
    if (!deleted.entries.isEmpty())
        SendStaffAccess(LockControlMessage::DeleteUser, deleted.entries, this);
}

void Tfrm_staffer::move(int step)
{
    // Leaving Edit or Insert saves first, and a failed save keeps the user on the current row.
    if (m_state != Browse && !post())
        return;
    // A step past either end of the grid does nothing.
    const int r = DBGrid1->currentIndex().row() + step;
    if (r >= 0 && r < m_rows.size())
        DBGrid1->setCurrentIndex(m_model->index(r, 0));
}

bool Tfrm_staffer::loadPhotoFile(const QString &fileName)
{
    QByteArray jpeg;
    QString error;
    // If the file cannot be converted, a warning is shown and the current photo stays.
    if (!PhotoFileToJpeg(fileName, &jpeg, &error)) {
        Prompt::instance().warn(caption(), error);
        return false;
    }
    m_photoJpeg = jpeg;
    m_photo = PhotoFromJpeg(jpeg);
    m_photoTouched = true;
    showPhoto();
    // In Browse with members present, a new photo moves the form to Edit so it can be posted.
    if (m_state == Browse) {
        if (m_rows.isEmpty())
            btnAddClick();
        else
            setState(Edit);
    }
    return true;
}

void Tfrm_staffer::atnAddPhotoClick()
{
    // The name is trimmed, and an empty result means the picker was cancelled.
    const QString file = Prompt::instance()
                             .openFileName(atnAddPhoto->text(), QString(),
                                           QStringLiteral("JPEG (*.jpg *.jpeg *.JPG);;BMP (*.bmp *.BMP)"))
                             .trimmed();
    if (!file.isEmpty())
        loadPhotoFile(file);
}

void Tfrm_staffer::atnDelPhotoClick()
{
    m_photo = QImage();
    m_photoJpeg.clear();
    // Marking the photo as touched makes post send the empty JPEG.
    m_photoTouched = true;
    showPhoto();
    if (m_state == Browse && !m_rows.isEmpty())
        setState(Edit);
}

void Tfrm_staffer::atnCameraClick()
{
    // Tfrm_camera::Execute returns a file only after OK; otherwise it returns an empty string.
    const QString file = Tfrm_camera::Execute(this);
    if (!file.isEmpty())
        loadPhotoFile(file);
}

void Tfrm_staffer::spdCardNumberClick()
{
    // The field is cleared first, so a failed read leaves it blank. The status panel then shows
    // MakeCardText's wording of the result code.
    edCardNumber->clear();
    int result = 0;
    const QString number = ReadStaffCardNumber(&result);
    edCardNumber->setText(number);
    Panel10->setText(number.isEmpty() ? Language().MakeCardText(int16_t(result)) : QString());
    if (m_state == Browse && !m_rows.isEmpty())
        setState(Edit);
}

void Tfrm_staffer::SpeedButton2Click()
{
    Tfrm_dept::Execute(this);
    // The combo is refilled after the department dialog so added or renamed departments appear,
    // keeping the selection when its ID still exists.
    fillDepts();
}

void Tfrm_staffer::refreshAccess()
{
    lvStafferRoom->clear();
    const int id = currentId();
    // With no saved member, or when locks are not networked, the list stays empty.
    if (id <= 0 || LockSystemInfo.NetWorkLock != 1)
        return;
    QVector<TStafferRoomRow> rows;
    QString error;
    if (!ReadStafferRooms(dm().conn(), id, &rows, &error)) {
        Panel10->setText(error);
        return;
    }
    for (const TStafferRoomRow &r : std::as_const(rows)) {
        auto *item = new QTreeWidgetItem(lvStafferRoom,
                                         {QString::number(r.room), dateText(r.begdatetime), dateText(r.enddatetime),
                                          r.ReverseLock ? QStringLiteral("√") : QString()});
        item->setData(0, Qt::UserRole, r.room);
        // The check box marks the row for atnDelRoomClick; the room number is kept in UserRole.
        item->setCheckState(0, Qt::Unchecked);
    }
}

void Tfrm_staffer::atnAddRoomClick()
{
    const int id = currentId();
    if (id <= 0)
        return;
    QVector<TRoomGrant> grants;
    // If the chooser is cancelled or no room is ticked, nothing is saved.
    if (!Tfrm_roomlist::Execute(this, id, &grants) || grants.isEmpty())
        return;
    const TMasterDataResult r = GrantStafferRooms(dm().conn(), id, grants);
    if (!r.ok())
        MasterData::show(r, Prompt::instance(),
                         r.kind == TMasterDataResult::Refused ? Prompt::Information : Prompt::Critical);
    // The list is refreshed even after a failed grant, so it shows what is actually stored.
    refreshAccess();
}

void Tfrm_staffer::atnDelRoomClick()
{
    const int id = currentId();
    QList<int> rooms;
    for (int i = 0; i < lvStafferRoom->topLevelItemCount(); ++i)
        if (lvStafferRoom->topLevelItem(i)->checkState(0) == Qt::Checked)
            rooms << lvStafferRoom->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    if (id <= 0 || rooms.isEmpty())
        return;
    QString card;
    // The card number is taken from the field as it stands and normalised; if it is invalid,
    // nothing is revoked.
    if (!NormaliseStaffCardNumber(edCardNumber->text(), &card)) {
        Prompt::instance().inform(caption(), Language().GetValue(StaffMsg::CardNumberInvalid));
        edCardNumber->setFocus();
        return;
    }
    const TStafferRevoke revoked = RevokeStafferRooms(dm().conn(), id, rooms, card);
    // The list is refreshed before the result is shown, whether or not the revoke succeeded.
    refreshAccess();
    if (!revoked.result.ok()) {
        MasterData::show(revoked.result, Prompt::instance(), Prompt::Critical);
        return;
    }
    if (revoked.locksUnchanged > 0)
        Prompt::instance().inform(caption(), Language().GetValue(StaffMsg::LocksNotChanged));
    if (!revoked.entries.isEmpty())
        SendStaffAccess(LockControlMessage::DeleteUser, revoked.entries, this);
}

void Tfrm_staffer::atnDownClick()
{
    const int id = currentId();
    if (id <= 0)
        return;
    QString card;
    if (!NormaliseStaffCardNumber(edCardNumber->text(), &card)) {
        Prompt::instance().inform(caption(), Language().GetValue(StaffMsg::CardNumberInvalid));
        edCardNumber->setFocus();
        return;
    }
    // A valid but empty card number only shows a status message and sends nothing.
    if (card.isEmpty()) {
        Panel10->setText(Language().GetValue(StaffMsg::NoCardNumber));
        return;
    }
    QString error;
    const TTCPIPLockInfos entries = StafferDownloadEntries(dm().conn(), id, card, &error);
    // A non-empty error counts as failure, and any entries returned are then not sent.
    if (!error.isEmpty()) {
        Prompt::instance().error(caption(), error);
        return;
    }
    if (!entries.isEmpty())
        SendStaffAccess(LockControlMessage::AdderUser, entries, this);
}

void Tfrm_staffer::setCommandRunning(bool running)
{
    // While a command runs, the close button is disabled, and reject and closeEvent both refuse to
    // close.
    m_commandRunning = running;
    atnClose->setEnabled(!running);
}

void Tfrm_staffer::deviceProgress(int message, int wParam, int lParam, int room)
{
    // The list-end message clears the running state and shows no text.
    if (message == WindowMessage::CardUserListEnd) {
        setCommandRunning(false);
        return;
    }
    // An add or delete message starts the running state only when both parameters are 0.
    if ((message == WindowMessage::CardUserAdd || message == WindowMessage::CardUserDelete) && wParam == 0 &&
        lParam == 0)
        setCommandRunning(true);
    // An empty progress text leaves the status panel as it was.
    const QString text = StaffProgressText(message, wParam, lParam, room);
    if (!text.isEmpty())
        Panel10->setText(text);
}

bool Tfrm_staffer::event(QEvent *e)
{
    // Every window-message event is handled here. Only a device-progress event carries a room; any
    // other message passes room 0.
    if (e->type() == TWindowMessageEvent::eventType()) {
        const auto *m = static_cast<TWindowMessageEvent *>(e);
        const auto *p = dynamic_cast<const TDeviceProgressEvent *>(m);
        deviceProgress(m->number(), m->wParam().toInt(), m->lParam().toInt(), p ? p->room() : 0);
        return true;
    }
    return QDialog::event(e);
}

void Tfrm_staffer::reject()
{
    // While a device command runs the dialog stays, as its close item is greyed.
    if (m_commandRunning)
        return;
    // Closing drops any unsaved edit without posting it.
    m_state = Browse;
    QDialog::reject();
}

// The title-bar close is refused too while a command runs.
void Tfrm_staffer::closeEvent(QCloseEvent *e)
{
    if (m_commandRunning) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
