#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Staff photos are stored as JPEG. A picture file (JPEG or BMP, from the file
// chooser or the camera) is decoded first, so a file that is no picture is
// refused instead of being stored as a broken photo.

// The file re-encoded as JPEG; false with message 238 in *error when the file
// is no picture this program can read.
bool PhotoFileToJpeg(const QString &fileName, QByteArray *jpeg, QString *error);
// The image as JPEG (empty for a null image).
QByteArray PhotoToJpeg(const QImage &image);
// A stored photo; a null image when the bytes are no picture.
QImage PhotoFromJpeg(const QByteArray &jpeg);
