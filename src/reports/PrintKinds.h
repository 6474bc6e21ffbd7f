#pragma once

#include <QString>
#include <QVector>
#include <array>

// The kinds of printed report. Every printed list of the workstation is one of
// these layouts; the numbers are the designed ones (6 is not used).
enum TLockPrint {
    ptOpenDoorRecord = 0,
    ptMakeCard = 1,
    ptGuestInRecord = 2,
    ptNetworkLockOpenDoorRecord = 3,
    ptHolderTop = 4,
    ptCheckOut = 5,
    ptSwitchRecord = 7,
};

// Column captions a caller supplies (the switch log uses the first five).
struct TPrintFeild
{
    std::array<QString, 20> Field;
};

// One printed column: its caption, the field it prints and its share of the
// line's width.
struct PrintColumn
{
    QString caption;
    QString field;
    qreal weight = 1;
};

// How a kind is printed. The captions of the layouts are fixed texts of the
// reports; they are not translated.
struct PrintLayout
{
    enum Output { ModalPreview, NonModalPreview, PrintAtOnce };

    QString heading;
    bool landscape = false;
    bool hotelInHeading = false;
    QVector<PrintColumn> columns;
    Output output = ModalPreview;
};

// The layout of a kind; title and captions are those the caller set (the
// switch log's heading and columns). ptCheckOut has no columns.
PrintLayout LayoutOf(TLockPrint kind, const QString &title = {}, const TPrintFeild &captions = {});
// Every kind, in number order.
QVector<TLockPrint> AllPrintKinds();
