/*
 * Holds the room picker and card-list printer in function-local statics built on first use. The
 * setters replace them, and every other call checks the stored function first, so with none set
 * PickRooms returns an empty list and PrintCardList does nothing.
 */
#include "functioncards/ui/FunctionCardWindows.h"

namespace FunctionCardWindows {

namespace {
TRoomPicker &roomPicker()
{
    static TRoomPicker p;
    return p;
}
TCardListPrinter &cardListPrinter()
{
    static TCardListPrinter p;
    return p;
}
}  // namespace

void SetRoomPicker(TRoomPicker picker)
{
    roomPicker() = std::move(picker);
}
bool HasRoomPicker()
{
    return bool(roomPicker());
}
QList<int> PickRooms(QWidget *owner, bool multiSelect)
{
    return roomPicker() ? roomPicker()(owner, multiSelect) : QList<int>();
}

void SetCardListPrinter(TCardListPrinter printer)
{
    cardListPrinter() = std::move(printer);
}
bool HasCardListPrinter()
{
    return bool(cardListPrinter());
}
void PrintCardList(QWidget *owner, const ReportTable &rows, const QString &title)
{
    if (cardListPrinter())
        cardListPrinter()(owner, rows, title);
}

}  // namespace FunctionCardWindows
