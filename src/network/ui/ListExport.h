#pragma once

class QTreeWidget;

// Asks for an .xlsx file and writes the list into it: the headings, then one
// row per item, as shown. Does nothing for an empty list; a failed write is
// shown with its reason.
void ExportListToXlsx(const QTreeWidget *list);
