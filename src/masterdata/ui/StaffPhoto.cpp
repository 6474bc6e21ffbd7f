/*
 * Converts staff photos between picture files, images and stored JPEG bytes: PhotoFileToJpeg
 * decodes a file and passes the image to PhotoToJpeg, and PhotoFromJpeg turns the stored bytes
 * back into an image.
 */
#include "masterdata/ui/StaffPhoto.h"

#include "core/xLanguage.h"
#include "masterdata/StaffMessagePositions.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

bool PhotoFileToJpeg(const QString &fileName, QByteArray *jpeg, QString *error)
{
    QImageReader reader(fileName.trimmed());
    // Applies the file's orientation metadata so the stored photo stands upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // The message names the file without its folder and adds the reader's own reason on a second
    // line.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        *error = TxLanguage::FormatMessage(Language().GetValue(StaffMsg::PhotoNotImage),
                                           QFileInfo(fileName.trimmed()).fileName()) +
                 QStringLiteral("\n") + reader.errorString();
        return false;
    }
    *jpeg = PhotoToJpeg(image);
    return true;
}

QByteArray PhotoToJpeg(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG quality 90 on Qt's 0 to 100 scale.
    image.save(&buffer, "JPG", 90);
    return bytes;
}

QImage PhotoFromJpeg(const QByteArray &jpeg)
{
    QImage image;
    if (!jpeg.isEmpty())
        image.loadFromData(jpeg);
    return image;
}
