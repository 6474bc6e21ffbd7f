#pragma once

#include "cards/GuestCheckOut.h"
#include "reports/PrintKinds.h"
#include "reports/ReportTable.h"

#include <QDateTime>
#include <QString>

class QPagedPaintDevice;
class QWidget;

// Lists longer than this many rows are printed only after the operator
// agrees: laying out thousands of pages keeps the window busy a while.
inline constexpr qint64 LongPrintRows = 5000;
// True when a list of `rows` may be printed (asked through the prompt
// service when it is long).
bool ConfirmLongPrint(qint64 rows);

// The one print routine: a caller sets the kind and the rows (and whatever
// else the kind needs) and calls Print, which opens the kind's preview or
// prints at once. The object keeps copies of the rows, and a preview that
// stays open after the caller is done keeps its own copy.
class TPrint
{
public:
    void setPrintType(TLockPrint t) { m_type = t; }
    void setRecordset(const ReportTable &t) { m_rows = t; }
    // Master-detail (the guest ranking): the master rows and the rows of
    // each, matched on MasterFields = IndexFieldNames.
    void setMasterRecordset(const ReportTable &t) { m_master = t; }
    void setSubRecordset(const ReportTable &t) { m_sub = t; }
    void setMasterFields(const QString &f) { m_masterFields = f; }
    void setIndexFieldNames(const QString &f) { m_indexFieldNames = f; }
    void setHotelName(const QString &n) { m_hotelName = n; }
    void setFieldCaption(const TLeaveRoom &r) { m_receipt = r; }
    void setPrintFeild(const TPrintFeild &f) { m_captions = f; }
    void setTitle(const QString &t) { m_title = t; }
    // The time the footer shows; now unless set.
    void setPrintTime(const QDateTime &t) { m_printTime = t; }

    TLockPrint PrintType() const { return m_type; }
    PrintLayout Layout() const { return LayoutOf(m_type, m_title, m_captions); }

    // Preview (modal or not, as the kind is designed) or print at once.
    // Problems are shown through the prompt service.
    void Print(QWidget *parent = nullptr) const;
    // The same layout as a PDF file, written aside and renamed when complete.
    bool PrintToPdf(const QString &fileName, QString *error) const;
    // Paints every page on the device; the number of pages, or -1 when the
    // device could not be painted on.
    int Render(QPagedPaintDevice &device) const;

private:
    TLockPrint m_type = ptMakeCard;
    ReportTable m_rows, m_master, m_sub;
    QString m_masterFields, m_indexFieldNames, m_hotelName, m_title;
    TLeaveRoom m_receipt;
    TPrintFeild m_captions;
    QDateTime m_printTime;
};
