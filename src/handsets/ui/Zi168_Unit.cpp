/*
 * Builds the breakfast reader dialog: two pages in a stacked widget, switched by checkable buttons
 * that stand in for tabs. The system page sends the clock, ID, card key and sectors to the reader;
 * the record page collects reader records into the database and shows the stored ones under a date
 * and room filter. ShowPage reloads the reader's status whenever a page is shown, and a one-second
 * timer keeps the time field on the workstation clock. Reader actions do nothing unless present()
 * is true, database actions do nothing without a connection, and Panel1 shows step messages and
 * the row count.
 */
#include "handsets/ui/Zi168_Unit.h"

#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "handsets/HandsetActions.h"
#include "handsets/LA168.h"
#include "handsets/Zi168Records.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// The registered factory makes the form without a reader, so present() is false and the reader
// buttons do nothing there.
LOCKDESK_REGISTER_FORM_WITH(Tfrm_Zi168, [] { return new Tfrm_Zi168(nullptr, nullptr); })

namespace {

// One format for the time field, the date editors and the grid's time column.
const QString ShownFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// autoDefault is off so that pressing Enter in an edit does not click a button of the dialog.
QPushButton *button(const char *name, int tag, const char *text, QWidget *parent)
{
    auto *b = named(new QPushButton(QString::fromUtf8(text), parent), name, tag);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

Tfrm_Zi168::Tfrm_Zi168(TLA168 *reader, QWidget *parent)
    : QDialog(parent)
    , m_reader(reader)
{
    setObjectName(QStringLiteral("frm_Zi168"));
    setWindowTitle(QStringLiteral("早餐机管理"));
    resize(640, 460);

    auto *root = new QVBoxLayout(this);
    auto *pages = new QHBoxLayout;
    auto *system = button("btnSystem", 1001, "系统管理", this);
    auto *records = button("btnRecords", 1002, "记录管理", this);
    // The page buttons stand for the hidden tabs: the current one stays pressed.
    for (QPushButton *b : {system, records}) {
        b->setCheckable(true);
        // Both buttons share this dialog as parent, so auto-exclusive lets only one stay checked.
        b->setAutoExclusive(true);
        pages->addWidget(b);
    }
    pages->addStretch();
    root->addLayout(pages);
    PageControl1 = named(new QStackedWidget(this), "PageControl1");
    PageControl1->addWidget(buildSystemPage());
    PageControl1->addWidget(buildRecordPage());
    root->addWidget(PageControl1, 1);
    Panel1 = named(new QLabel(this), "Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Panel1, 1);
    auto *close = button("btnClose", 1038, "关闭", this);
    close->setAutoDefault(false);
    bottom->addWidget(close);
    root->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    connect(system, &QPushButton::clicked, this, [this] { ShowPage(0); });
    connect(records, &QPushButton::clicked, this, [this] { ShowPage(1); });

    // Every second the time field is overwritten with the workstation clock, so the reader clock
    // shown by ShowPage is replaced within a second.
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this,
            [this] { edtDateTime->setText(QDateTime::currentDateTime().toString(ShownFormat)); });
    Timer1->start();

    TranslateForm(this);
    // Checks btnSystem and loads the reader status, if a reader is present.
    ShowPage(0);
}

QWidget *Tfrm_Zi168::buildSystemPage()
{
    auto *page = named(new QWidget, "TabSheet1");
    auto *form = new QFormLayout(page);

    edtDateTime = named(new QLineEdit(page), "edtDateTime");
    edtDateTime->setReadOnly(true);
    auto *setTime = button("btnSetTime", 1012, "校准时间", page);
    auto *row = new QHBoxLayout;
    row->addWidget(edtDateTime, 1);
    row->addWidget(setTime);
    form->addRow(taggedLabel("Label1", 1011, QStringLiteral("时间"), page), row);

    seID = named(new QSpinBox(page), "seID");
    // The ID must stay between 1 and 255.
    seID->setRange(1, 255);
    auto *setId = button("btnSetID", 1014, "设置", page);
    row = new QHBoxLayout;
    row->addWidget(seID, 1);
    row->addWidget(setId);
    form->addRow(taggedLabel("Label2", 1013, QStringLiteral("早餐机ID"), page), row);

    edtKey = named(new QLineEdit(page), "edtKey");
    edtKey->setMaxLength(8);
    // Accepts up to eight hexadecimal digits, the empty text included.
    edtKey->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), edtKey));
    auto *setKey = button("btnSetKey", 1016, "设置", page);
    row = new QHBoxLayout;
    row->addWidget(edtKey, 1);
    row->addWidget(setKey);
    form->addRow(taggedLabel("Label3", 1015, QStringLiteral("卡片密码"), page), row);

    seHotelSector = named(new QSpinBox(page), "seHotelSector");
    // Both sectors are limited to 1..14; the hotel sector starts at 1 (the range clamps its
    // value), the consumption sector at 2.
    seHotelSector->setRange(1, 14);
    seConsumeSector = named(new QSpinBox(page), "seConsumeSector");
    seConsumeSector->setRange(1, 14);
    seConsumeSector->setValue(2);
    auto *setSector = button("btnSetSector", 1019, "设置", page);
    row = new QHBoxLayout;
    row->addWidget(seHotelSector, 1);
    row->addWidget(taggedLabel("Label5", 1018, QStringLiteral("消费扇区"), page));
    row->addWidget(seConsumeSector, 1);
    row->addWidget(setSector);
    form->addRow(taggedLabel("Label4", 1017, QStringLiteral("酒店扇区"), page), row);

    lbRecordCount = named(new QLabel(page), "lbRecordCount");
    form->addRow(taggedLabel("Label6", 1020, QStringLiteral("记录数"), page), lbRecordCount);
    auto *clearReader = button("btnClearReader", 1021, "清除手持机记录", page);
    form->addRow(clearReader);

    connect(setTime, &QPushButton::clicked, this, &Tfrm_Zi168::btnSetTimeClick);
    connect(setId, &QPushButton::clicked, this, &Tfrm_Zi168::btnSetIDClick);
    connect(setKey, &QPushButton::clicked, this, &Tfrm_Zi168::btnSetKeyClick);
    connect(setSector, &QPushButton::clicked, this, &Tfrm_Zi168::btnSetSectorClick);
    connect(clearReader, &QPushButton::clicked, this, &Tfrm_Zi168::btnClearReaderClick);
    return page;
}

QWidget *Tfrm_Zi168::buildRecordPage()
{
    auto *page = named(new QWidget, "TabSheet2");
    auto *v = new QVBoxLayout(page);
    auto *filter = new QGridLayout;
    chkDate = named(new QCheckBox(QStringLiteral("日期查询"), page), "chkDate", 1031);
    const QDate today = QDate::currentDate();
    // The defaults run from today 00:00 to tomorrow 00:00; with the filter excluding its upper
    // bound, this covers exactly today.
    dtpBegin = named(new QDateTimeEdit(QDateTime(today, QTime(0, 0)), page), "dtpBegin");
    dtpEnd = named(new QDateTimeEdit(QDateTime(today.addDays(1), QTime(0, 0)), page), "dtpEnd");
    for (QDateTimeEdit *e : {dtpBegin, dtpEnd}) {
        e->setDisplayFormat(ShownFormat);
        e->setCalendarPopup(true);
    }
    edtRoom = named(new QLineEdit(page), "edtRoom");
    // Nine digits keep the room text within int for toInt: 999999999 is below 2^31.
    edtRoom->setMaxLength(9);
    filter->addWidget(chkDate, 0, 0);
    filter->addWidget(dtpBegin, 0, 1);
    filter->addWidget(taggedLabel("Label12", 1032, QStringLiteral("至"), page), 0, 2);
    filter->addWidget(dtpEnd, 0, 3);
    filter->addWidget(taggedLabel("Label13", 1033, QStringLiteral("房号"), page), 1, 0);
    filter->addWidget(edtRoom, 1, 1);
    v->addLayout(filter);
    auto *buttons = new QHBoxLayout;
    auto *query = button("btnQuery", 1034, "查询", page);
    auto *read = button("btnRead", 1035, "读取记录", page);
    auto *clear = button("btnClear", 1036, "清除记录", page);
    buttons->addWidget(query);
    buttons->addWidget(read);
    buttons->addStretch();
    buttons->addWidget(clear);
    v->addLayout(buttons);
    // The columns follow the order of the cells filled in btnQueryClick.
    DBGrid1 = named(new QTableWidget(0, 4, page), "DBGrid1", 1037);
    DBGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("房号"), QStringLiteral("卡号"), QStringLiteral("早餐机ID")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    v->addWidget(DBGrid1, 1);

    connect(query, &QPushButton::clicked, this, &Tfrm_Zi168::btnQueryClick);
    connect(read, &QPushButton::clicked, this, &Tfrm_Zi168::btnReadClick);
    connect(clear, &QPushButton::clicked, this, &Tfrm_Zi168::btnClearClick);
    return page;
}

// The dialog lives on the stack and is destroyed when the modal exec returns.
void Tfrm_Zi168::Execute(TLA168 *reader, QWidget *parent)
{
    Tfrm_Zi168 form(reader, parent);
    form.exec();
}

bool Tfrm_Zi168::present() const
{
    // m_reader is a QPointer, so it reads as null once the reader object is destroyed.
    return m_reader && m_reader->HasHandset();
}

void Tfrm_Zi168::ShowPage(int page)
{
    PageControl1->setCurrentIndex(page);
    if (auto *b = findChild<QPushButton *>(page == 0 ? QStringLiteral("btnSystem") : QStringLiteral("btnRecords")))
        b->setChecked(true);
    // Without a reader the fields keep their earlier values and page 1 is not queried
    // automatically; 查询 must be pressed.
    if (!present())
        return;
    edtKey->setText(LockSystemInfo.Pass);
    const TReaderStatus s = ReadReaderStatus(*m_reader);
    // An ID below 1 leaves the spin box at its current value.
    if (s.id >= 1)
        seID->setValue(s.id);
    edtDateTime->setText(s.clock.toString(ShownFormat));
    lbRecordCount->setText(QString::number(s.recordCount));
    if (page == 1)
        btnQueryClick();
}

void Tfrm_Zi168::btnSetTimeClick()
{
    // Sends the workstation's current time and shows the handset text for the returned state.
    if (present())
        Language().HandsetEvtMsg(int16_t(m_reader->SetDeviceDateTime(QDateTime::currentDateTime())));
}

void Tfrm_Zi168::btnSetIDClick()
{
    if (present())
        Language().HandsetEvtMsg(int16_t(m_reader->SetZI168ID(seID->value())));
}

void Tfrm_Zi168::btnSetKeyClick()
{
    if (!present())
        return;
    // Focus goes back to the key field only when setting failed and the field is empty.
    if (!SetReaderKey(*m_reader, edtKey->text(), Prompt::instance()) && edtKey->text().isEmpty())
        edtKey->setFocus();
}

void Tfrm_Zi168::btnSetSectorClick()
{
    if (present())
        SetReaderSectors(*m_reader, seHotelSector->value(), seConsumeSector->value(), Prompt::instance());
}

void Tfrm_Zi168::btnClearReaderClick()
{
    if (!present())
        return;
    // Empties the reader without storing its records first, then reads the count back from the
    // reader.
    Language().HandsetEvtMsg(int16_t(m_reader->ClearRecord()));
    lbRecordCount->setText(QString::number(m_reader->GetRecordCount()));
}

void Tfrm_Zi168::btnReadClick()
{
    if (!present())
        return;
    // The whole dialog is disabled during the collect, so no second click can start another run
    // before it returns.
    setEnabled(false);
    const TZi168Collect r = CollectZi168Records(*m_reader, dm().conn(), dm().dialect(), Prompt::instance(),
                                                [this](int message) { Panel1->setText(Language().GetValue(message)); });
    setEnabled(true);
    Panel1->clear();
    // The grid is reloaded only when the records were read and stored.
    if (r.done)
        btnQueryClick();
}

void Tfrm_Zi168::btnQueryClick()
{
    if (!dm().Connected())
        return;
    TZi168Filter f;
    f.byDate = chkDate->isChecked();
    f.from = dtpBegin->dateTime();
    f.to = dtpEnd->dateTime();
    f.roomText = edtRoom->text();
    QVector<TZi168Row> rows;
    QString error;
    if (!ListZi168Records(dm().conn(), dm().dialect(), f, &rows, &error)) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        return;
    }
    // The table takes ownership of each item created below.
    DBGrid1->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const TZi168Row &r = rows.at(i);
        const QStringList cells = {r.BrushCardDate.toString(ShownFormat), QString::number(r.Room), r.Rom,
                                   QString::number(r.Zi168ID)};
        for (int c = 0; c < cells.size(); ++c)
            DBGrid1->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
    // The shown count is that of the filtered rows, not of the whole table.
    Panel1->setText(Language().GetValue(MsgReaderRecordCount) + QString::number(rows.size()));
}

void Tfrm_Zi168::btnClearClick()
{
    if (!dm().Connected())
        return;
    // The grid is reloaded after a confirmed, successful delete.
    if (ClearZi168Records(dm().conn(), dm().dialect(), Prompt::instance()))
        btnQueryClick();
}
