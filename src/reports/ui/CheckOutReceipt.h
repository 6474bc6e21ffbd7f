#pragma once

#include "cards/GuestCheckOut.h"

class QPainter;
class QPrinter;
class QWidget;

// The check-out receipt: one A4 page with the hotel name, the title and the
// six caption/value pairs in boxes.
void PaintCheckOutReceipt(QPainter &painter, const QRectF &page, const QString &hotelName, const TLeaveRoom &receipt);
// Prints the receipt to the printer (a PDF file in tests) through the print
// routine (ptCheckOut).
bool PrintCheckOutReceipt(QPrinter &printer, const QString &hotelName, const TLeaveRoom &receipt);
// The modal print preview the operator prints from.
void PreviewCheckOutReceipt(QWidget *parent, const QString &hotelName, const TLeaveRoom &receipt);
