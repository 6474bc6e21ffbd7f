#pragma once

#include "reports/ReportTable.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

// Windows of other areas that the backup, packet and renewal windows use,
// set by the main window: the room picker (the rooms chosen, empty when none
// was) and the printer of a card list.
namespace FunctionCardWindows {

using TRoomPicker = std::function<QList<int>(QWidget *owner, bool multiSelect)>;
void SetRoomPicker(TRoomPicker picker);
bool HasRoomPicker();
QList<int> PickRooms(QWidget *owner, bool multiSelect);

using TCardListPrinter = std::function<void(QWidget *owner, const ReportTable &rows, const QString &title)>;
void SetCardListPrinter(TCardListPrinter printer);
bool HasCardListPrinter();
void PrintCardList(QWidget *owner, const ReportTable &rows, const QString &title);

}  // namespace FunctionCardWindows
