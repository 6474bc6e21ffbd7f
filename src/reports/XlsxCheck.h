#pragma once

#include <QString>

// Reads back the first sheet of a workbook just written and checks that it
// is whole: the zip entry inflates to its recorded size and checksum, holds
// `rows` rows (those with a cell, the title row included) and ends its document. The writing
// library does not notice when its temporary sheet file could not be written
// (a full disk) and would otherwise hand over a cut-off sheet as finished.
bool CheckXlsxSheet(const QString &fileName, qint64 rows, QString *why);
