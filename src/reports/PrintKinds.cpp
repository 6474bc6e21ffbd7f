/*
 * Maps each kind of printed report to a fixed layout: heading, page orientation, output mode and
 * weighted columns, and lists the kinds that exist. LayoutOf starts from a default PrintLayout,
 * and each case overrides only what differs for its kind. Only the switch-record kind uses the
 * caller's captions, merging them with built-in defaults held in three parallel arrays. The
 * check-out kind takes its heading from the caller and has no columns. AllPrintKinds returns the
 * seven kinds LayoutOf handles, in enum order.
 */
#include "reports/PrintKinds.h"

namespace {
// The three arrays are parallel by index: entry i gives the default caption, the field read and
// the width share of the i-th switch-log column, so all three must keep five entries to match the
// loop below.
const char *const SwitchCaptions[] = {"房号", "操作时间", "姓名", "操作模式", "卡号"};
const char *const SwitchFields[] = {"Room", "OperatorTime", "Holder", "OperatorMode", "Rom"};
// Weights are relative shares that sum to 7.1 here, so the first column gets 0.8 / 7.1, about 11%
// of the line.
const qreal SwitchWeights[] = {0.8, 2, 1.5, 1.6, 1.2};
}  // namespace

PrintLayout LayoutOf(TLockPrint kind, const QString &title, const TPrintFeild &captions)
{
    // Fields a case does not set keep the PrintLayout defaults: portrait, modal preview, no hotel
    // name in the heading, no columns.
    PrintLayout l;
    switch (kind) {
    case ptOpenDoorRecord:
        l.heading = QStringLiteral("Lock events record");
        l.columns = {{QStringLiteral("Room"), QStringLiteral("Room"), 1},
                     {QStringLiteral("Unlocking time"), QStringLiteral("OpenTime"), 2},
                     {QStringLiteral("Card type"), QStringLiteral("KeyKind"), 2},
                     {QStringLiteral("Card No."), QStringLiteral("Rom"), 1.5}};
        break;
    case ptMakeCard:
        l.heading = QStringLiteral("Card issue record");
        // Card issue is the only landscape kind; it needs the width for its nine columns.
        l.landscape = true;
        l.hotelInHeading = true;
        l.columns = {{QStringLiteral("Card type"), QStringLiteral("C_Title"), 1.5},
                     {QStringLiteral("Card No."), QStringLiteral("Rom"), 1.2},
                     {QStringLiteral("Holder's name"), QStringLiteral("Holder"), 1.5},
                     {QStringLiteral("Operator"), QStringLiteral("MakeUser"), 1},
                     {QStringLiteral("Room"), QStringLiteral("room"), 0.8},
                     {QStringLiteral("Operating time"), QStringLiteral("InputTime"), 1.9},
                     {QStringLiteral("Check-In Date"), QStringLiteral("StartTime"), 1.9},
                     {QStringLiteral("Check-Out Date"), QStringLiteral("EndTime"), 1.9},
                     {QStringLiteral("Summary"), QStringLiteral("Explain"), 2}};
        break;
    case ptGuestInRecord:
        l.heading = QStringLiteral("Guest Search");
        l.columns = {{QStringLiteral("Guest"), QStringLiteral("GuestName"), 1.5},
                     {QStringLiteral("Room"), QStringLiteral("Room"), 0.8},
                     {QStringLiteral("Card No."), QStringLiteral("Rom"), 1.2},
                     {QStringLiteral("Check-In Date"), QStringLiteral("GuestInTime"), 2},
                     {QStringLiteral("Check-Out Date"), QStringLiteral("LeaveTime"), 2},
                     {QStringLiteral("Operator"), QStringLiteral("InputUser"), 1}};
        break;
    case ptNetworkLockOpenDoorRecord:
        l.heading = QStringLiteral("TCP/IP lock events record");
        // Network lock events skip the preview and go straight to the printer.
        l.output = PrintLayout::PrintAtOnce;
        l.columns = {{QStringLiteral("Time"), QStringLiteral("brushcardtime"), 2},
                     {QStringLiteral("Room"), QStringLiteral("Room"), 0.8},
                     {QStringLiteral("Card No."), QStringLiteral("cardno"), 1.5},
                     {QStringLiteral("Card type"), QStringLiteral("cardtype"), 1.2},
                     {QStringLiteral("Event"), QStringLiteral("eventtype"), 2.5}};
        break;
    case ptHolderTop:
        l.heading = QStringLiteral("VIP Guest");
        l.hotelInHeading = true;
        // The VIP list previews without blocking the window that asked for it.
        l.output = PrintLayout::NonModalPreview;
        l.columns = {{QStringLiteral("Holder"), QStringLiteral("holder"), 1.5},
                     {QStringLiteral("Passport"), QStringLiteral("GuestCode"), 1.5},
                     {QStringLiteral("Room"), QStringLiteral("Room"), 0.8},
                     {QStringLiteral("Check-In Date"), QStringLiteral("StartTime"), 2},
                     {QStringLiteral("Check-Out Date"), QStringLiteral("EndTime"), 2}};
        break;
    case ptCheckOut:
        // The caller's title is used as it is, even when empty, and columns stay empty.
        l.heading = title;
        l.hotelInHeading = true;
        break;
    case ptSwitchRecord:
        // An empty title falls back to the built-in heading; any other title replaces it.
        l.heading = title.isEmpty() ? QStringLiteral("联网开关操作日志") : title;
        for (int i = 0; i < 5; ++i) {
            // A caller caption replaces its default only when non-empty. For example, with only
            // Field[2] set to "Guest", columns 0, 1, 3 and 4 keep their defaults and column 2
            // reads "Guest". Field names and weights never come from the caller.
            const QString c = captions.Field[size_t(i)];
            l.columns.append({c.isEmpty() ? QString::fromUtf8(SwitchCaptions[i]) : c, QLatin1String(SwitchFields[i]),
                              SwitchWeights[i]});
        }
        break;
    }
    return l;
}

// The enum has no value 6, so the list goes from 5 to 7.
QVector<TLockPrint> AllPrintKinds()
{
    return {ptOpenDoorRecord, ptMakeCard, ptGuestInRecord, ptNetworkLockOpenDoorRecord,
            ptHolderTop,      ptCheckOut, ptSwitchRecord};
}
