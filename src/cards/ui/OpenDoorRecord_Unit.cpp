/*
 * Lists stored door-opening records in a paged table and lets the operator read new ones from the
 * handset or data cards, filter them by date, print, clear the store and erase data-card memory.
 * The form turns the date controls into an OpenDoorFilter and hands it to OpenDoorRecordModel. The
 * model counts the matches, loads the first PageSize rows, and gives the view further pages
 * through canFetchMore and fetchMore as it scrolls. Reading, clearing and the first showing of the
 * form all end by running the search again, so the grid follows the store. Printing goes through
 * one process-wide callback installed with SetPrinter.
 */
#include "cards/ui/OpenDoorRecord_Unit.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "handsets/LMA.h"
#include "reports/ReportTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

// The registered factory builds the form with no handset and no parent.
LOCKDESK_REGISTER_FORM_WITH(TOpenDoorRecord_Form, [] { return new TOpenDoorRecord_Form(nullptr, nullptr); })

namespace {

const QString ShownFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A function-local static shared by every form; it stays empty until SetPrinter is called.
TOpenDoorRecord_Form::Printer &printer()
{
    static TOpenDoorRecord_Form::Printer p;
    return p;
}

QPushButton *button(const char *name, int tag, const char *text, QWidget *parent)
{
    auto *b = named(new QPushButton(QString::fromUtf8(text), parent), name, tag);
    b->setAutoDefault(false);
    return b;
}

// Keeps the hourglass up while a read runs.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// All work happens inside a model reset, so views drop the old rows. A negative count means
// failure. On any failure the total is 0 and no rows are kept, so canFetchMore is false. With a
// count of 450, the first 200 rows load here and the view later fetches 200 and then 50.
bool OpenDoorRecordModel::setFilter(const OpenDoorFilter &filter, QString *error)
{
    beginResetModel();
    m_filter = filter;
    m_rows.clear();
    m_total = CountOpenDoorRecords(filter, error);
    bool ok = m_total >= 0;
    if (ok)
        ok = FetchOpenDoorRecords(filter, 0, PageSize, &m_rows, error);
    if (!ok)
        m_total = 0;
    endResetModel();
    return ok;
}

// Only horizontal EditRole titles for the four existing columns are stored; anything else is
// refused.
bool OpenDoorRecordModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::EditRole || section < 0 || section >= columnCount())
        return false;
    m_titles[section] = value.toString();
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

int OpenDoorRecordModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int OpenDoorRecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant OpenDoorRecordModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const OpenDoorListRow &r = m_rows[index.row()];
    switch (index.column()) {
    case 0:
        return r.Room;
    case 1:
        return r.OpenTime.toString(ShownFormat);
    case 2:
        // Shows the key kind text when there is one, and otherwise the numeric key ID.
        return r.KeyKind.isEmpty() ? QString::number(r.KeyID) : r.KeyKind;
    default:
        // Column 3, and any higher column, shows Rom.
        return r.Rom;
    }
}

QVariant OpenDoorRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // m_titles.value gives an empty string for a section with no title.
    return m_titles.value(section);
}

bool OpenDoorRecordModel::canFetchMore(const QModelIndex &parent) const
{
    // More rows exist while fewer than the counted total are loaded.
    return !parent.isValid() && m_rows.size() < m_total;
}

void OpenDoorRecordModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    QVector<OpenDoorListRow> more;
    QString error;
    // The next page starts at the number of rows already loaded. A failed query and an empty page
    // both end paging here, because the total shrinks to what is loaded.
    if (!FetchOpenDoorRecords(m_filter, int(m_rows.size()), PageSize, &more, &error) || more.isEmpty()) {
        // Rows deleted meanwhile: stop asking for what is no longer there.
        m_total = int(m_rows.size());
        return;
    }
    // With 200 rows loaded and 200 more fetched, this announces rows 200 to 399 before appending
    // them.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + more.size()) - 1);
    m_rows += more;
    endInsertRows();
}

TOpenDoorRecord_Form::TOpenDoorRecord_Form(TLMA *handset, QWidget *parent)
    : QDialog(parent)
    , m_handset(handset)
{
    setObjectName(QStringLiteral("OpenDoorRecord_Form"));
    setWindowTitle(QStringLiteral("Pickup open record"));
    resize(720, 480);

    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    btnRead = button("btnRead", 1001, "Read(&R)", this);
    btnSearch = button("btnSearch", 1002, "Search(&S)", this);
    btnPrint = button("btnPrint", 1003, "Print(&P)", this);
    btnClear = button("btnClear", 1004, "Clear(&C)", this);
    btnErase = button("btnErase", 1005, "Erase Memory", this);
    auto *close = button("btnClose", 1006, "Close", this);
    for (QPushButton *b : {btnRead, btnSearch, btnPrint, btnClear, btnErase})
        top->addWidget(b);
    top->addStretch();
    top->addWidget(close);
    root->addLayout(top);

    auto *range = new QHBoxLayout;
    chkTime = named(new QCheckBox(QStringLiteral("Time from"), this), "chkTime", 1007);
    // Both date edits start disabled; the chkTime handler enables them together.
    dtpBegin = named(new QDateEdit(QDate::currentDate(), this), "dtpBegin");
    dtpEnd = named(new QDateEdit(QDate::currentDate(), this), "dtpEnd");
    for (QDateEdit *d : {dtpBegin, dtpEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setEnabled(false);
    }
    range->addWidget(chkTime);
    range->addWidget(dtpBegin);
    range->addWidget(taggedLabel("Label1", 1008, QStringLiteral("to"), this));
    range->addWidget(dtpEnd);
    range->addStretch();
    root->addLayout(range);

    Model = new OpenDoorRecordModel(this);
    DBGrid1 = named(new QTableView(this), "DBGrid1", 1009);
    DBGrid1->setModel(Model);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 8);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // The column widths are set after setModel so the view has columns to size.
    DBGrid1->setColumnWidth(1, 170);
    DBGrid1->setColumnWidth(2, 160);
    root->addWidget(DBGrid1, 1);

    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    root->addWidget(ProgressBar1);
    StatusBar1 = named(new QLabel(this), "StatusBar1");
    StatusBar1->setFrameShape(QFrame::Panel);
    StatusBar1->setFrameShadow(QFrame::Sunken);
    root->addWidget(StatusBar1);

    connect(chkTime, &QCheckBox::toggled, this, [this](bool on) {
        dtpBegin->setEnabled(on);
        dtpEnd->setEnabled(on);
    });
    connect(btnRead, &QPushButton::clicked, this, &TOpenDoorRecord_Form::btnReadClick);
    connect(btnSearch, &QPushButton::clicked, this, &TOpenDoorRecord_Form::btnSearchClick);
    connect(btnClear, &QPushButton::clicked, this, &TOpenDoorRecord_Form::btnClearClick);
    connect(btnErase, &QPushButton::clicked, this, &TOpenDoorRecord_Form::btnEraseClick);
    connect(btnPrint, &QPushButton::clicked, this, &TOpenDoorRecord_Form::btnPrintClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The position text updates on scrolling and after the model is reset or grows.
    connect(DBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, &TOpenDoorRecord_Form::showPosition);
    connect(Model, &QAbstractItemModel::modelReset, this, &TOpenDoorRecord_Form::showPosition);
    connect(Model, &QAbstractItemModel::rowsInserted, this, &TOpenDoorRecord_Form::showPosition);

    TranslateForm(this);
    showPosition();
}

// Spontaneous shows come from the window system, for example restoring a minimised window. Only
// the show from opening the form runs the search, so restoring does not reload the list.
void TOpenDoorRecord_Form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        btnSearchClick();
}

void TOpenDoorRecord_Form::Execute(TLMA *handset, QWidget *parent)
{
    TOpenDoorRecord_Form form(handset, parent);
    form.exec();
}

void TOpenDoorRecord_Form::SetPrinter(Printer p)
{
    printer() = std::move(p);
}

// rowAt(0) is the row at the top of the viewport, shown 1-based. If no row sits there while
// records exist, it shows 1; an empty result shows 0. With the top row at index 49 of 450, the
// text is " 50 / 450".
void TOpenDoorRecord_Form::showPosition()
{
    const int top = DBGrid1->rowAt(0);
    const int current = Model->totalCount() == 0 ? 0 : (top < 0 ? 1 : top + 1);
    StatusBar1->setText(QStringLiteral(" %1 / %2").arg(current).arg(Model->totalCount()));
}

void TOpenDoorRecord_Form::btnReadClick()
{
    WaitCursor wait;
    Prompt &prompt = Prompt::instance();
    // Busy while the records come (their number is known only at the end),
    // then full: the read is over.
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 0);
    // m_handset is a QPointer, so it reads null once the handset is gone. In that case, or when
    // HasHandset is false, data cards are read instead.
    if (m_handset && m_handset->HasHandset()) {
        // Handles pending events, except user input, while the read reports progress, so the
        // window repaints and the busy bar moves but clicks are not acted on mid-read. The
        // callback is cleared afterwards so the handset keeps no hook into this form.
        m_handset->SetOnChange([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
        ReadHandsetOpenings(*m_handset, prompt);
        m_handset->SetOnChange({});
    } else {
        ReadDataCardOpenings(prompt, [](int) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    }
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(1);
    ProgressBar1->setTextVisible(true);
    btnSearchClick();
}

// The dates go into the filter only when chkTime is checked.
void TOpenDoorRecord_Form::btnSearchClick()
{
    OpenDoorFilter f;
    if (chkTime->isChecked()) {
        f.UseRange = true;
        f.From = dtpBegin->date();
        f.To = dtpEnd->date();
    }
    QString error;
    if (!Model->setFilter(f, &error))
        Prompt::instance().error(Language().GetValue(0), error);
}

void TOpenDoorRecord_Form::btnClearClick()
{
    // The list is refreshed only when ClearOpenDoorRecords reports success.
    if (ClearOpenDoorRecords(Prompt::instance()))
        btnSearchClick();
}

void TOpenDoorRecord_Form::btnEraseClick()
{
    EraseDataCardMemory(Prompt::instance());
}

// Does nothing without a printer or with no matches. It fetches every row of the current filter in
// one call, from offset 0 for totalCount rows, not only the pages loaded in the view. Column 2
// follows the same rule as the model's data().
void TOpenDoorRecord_Form::btnPrintClick()
{
    if (!printer() || Model->totalCount() == 0)
        return;
    QVector<OpenDoorListRow> rows;
    QString error;
    if (!FetchOpenDoorRecords(Model->filter(), 0, Model->totalCount(), &rows, &error)) {
        Prompt::instance().error(Language().GetValue(0), error);
        return;
    }
    ReportTable t;
    t.columns = {{QStringLiteral("Room"), QStringLiteral("Room"), CellKind::Number},
                 {QStringLiteral("OpenTime"), QStringLiteral("OpenTime"), CellKind::DateTime},
                 {QStringLiteral("KeyKind"), QStringLiteral("KeyKind")},
                 {QStringLiteral("Rom"), QStringLiteral("Rom")}};
    for (const OpenDoorListRow &r : rows)
        t.rows.append({r.Room, r.OpenTime, r.KeyKind.isEmpty() ? QString::number(r.KeyID) : r.KeyKind, r.Rom});
    printer()(this, t);
}
