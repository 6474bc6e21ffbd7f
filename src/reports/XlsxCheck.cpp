/*
 * Checks a just-written .xlsx by reading its zip container directly. findSheet searches the file's
 * tail for the end-of-central-directory record and walks the central directory to the first
 * sheet's entry. CheckXlsxSheet then skips that entry's local header and streams its data, stored
 * or raw-deflated, chunk by chunk through SheetScan. SheetScan keeps a running CRC-32, byte count,
 * row-tag count and the last bytes, so the whole sheet is never held in memory. The totals are
 * compared with the directory's recorded size and checksum and with the expected row count, and
 * every failure returns false with a reason in why.
 */
#include "reports/XlsxCheck.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

namespace {

constexpr quint32 EndOfDirectorySig = 0x06054b50;
constexpr quint32 DirectoryEntrySig = 0x02014b50;
constexpr quint32 LocalHeaderSig = 0x04034b50;
// Fixed sizes of the zip end record, central directory header and local header; names, extra
// fields and comments follow each one.
constexpr int EndOfDirectorySize = 22;
constexpr int DirectoryEntrySize = 46;
constexpr int LocalHeaderSize = 30;
// A zip comment is at most 65535 bytes, so the end record always lies within the last 22 + 65535
// bytes of the file.
constexpr int MaxCommentSize = 0xffff;
constexpr quint16 Stored = 0;
constexpr quint16 Deflated = 8;
// Read and output buffer size, 256 KiB, used for both stored and deflated data.
constexpr qint64 Chunk = 256 * 1024;
// Compared byte for byte with each directory entry's name.
const QByteArray SheetName = QByteArrayLiteral("xl/worksheets/sheet1.xml");
const QByteArray RowTag = QByteArrayLiteral("<row ");
const QByteArray DocumentEnd = QByteArrayLiteral("</worksheet>");

// Zip fields are little-endian whatever the host's byte order.
quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// The sheet entry's central-directory fields: compression method, CRC-32, compressed and
// uncompressed sizes, and the offset of its local header.
struct Entry
{
    quint16 method = 0;
    quint32 crc = 0;
    quint32 packed = 0;
    quint32 size = 0;
    quint32 localOffset = 0;
};

bool findSheet(QFile &f, Entry *e, QString *why)
{
    // A file shorter than the maximum tail is read whole; a 10,000-byte file gives tail 10000 and
    // a seek to 0.
    const qint64 tail = qMin<qint64>(f.size(), EndOfDirectorySize + MaxCommentSize);
    if (!f.seek(f.size() - tail)) {
        *why = f.errorString();
        return false;
    }
    const QByteArray end = f.read(tail);
    qsizetype at = -1;
    // Searches backwards from the last offset where a 22-byte record still fits, so the last
    // signature in the file is taken. A tail shorter than 22 bytes skips the loop and is reported
    // as incomplete.
    for (qsizetype i = end.size() - EndOfDirectorySize; i >= 0; --i)
        if (u32(end.constData() + i) == EndOfDirectorySig) {
            at = i;
            break;
        }
    if (at < 0) {
        *why = QStringLiteral("the file is not a complete workbook");
        return false;
    }
    const char *eocd = end.constData() + at;
    // Offsets 10, 12 and 16 of the end record hold the total entry count, the directory's size and
    // its offset from the start of the file.
    const quint16 entries = u16(eocd + 10);
    const quint32 dirSize = u32(eocd + 12), dirOffset = u32(eocd + 16);
    if (!f.seek(dirOffset)) {
        *why = f.errorString();
        return false;
    }
    const QByteArray dir = f.read(dirSize);
    qsizetype p = 0;
    // The walk stops at the recorded count, or when the next 46-byte header would run past the
    // bytes actually read, so a short read cannot step outside dir.
    for (int i = 0; i < entries && p + DirectoryEntrySize <= dir.size(); ++i) {
        const char *h = dir.constData() + p;
        if (u32(h) != DirectoryEntrySig)
            break;
        // The name, extra field and comment follow the fixed header, and their lengths give the
        // step to the next entry.
        const quint16 nameLen = u16(h + 28), extraLen = u16(h + 30), commentLen = u16(h + 32);
        if (dir.mid(p + DirectoryEntrySize, nameLen) == SheetName) {
            *e = Entry{u16(h + 10), u32(h + 16), u32(h + 20), u32(h + 24), u32(h + 42)};
            return true;
        }
        p += DirectoryEntrySize + nameLen + extraLen + commentLen;
    }
    *why = QStringLiteral("the workbook has no sheet");
    return false;
}

// Counts row tags across the chunks of the inflated sheet.
class SheetScan
{
public:
    // Updates the CRC and byte count, counts row tags, and keeps the bytes needed for the next
    // chunk and for ended().
    void add(const char *data, qsizetype n)
    {
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(data), uInt(n));
        m_size += n;
        // The carried bytes are too few to hold a whole tag, so a tag split
        // over two chunks is counted once, in the window that holds it whole.
        const QByteArray window = m_carry + QByteArray::fromRawData(data, n);
        m_rows += window.count(RowTag);
        // Carries one byte less than the tag, 4 of the 5 bytes of "<row ", so a tag that was
        // already counted can never fall wholly inside the next window.
        m_carry = window.right(RowTag.size() - 1);
        // Keeps the last 28 bytes: the 12 of "</worksheet>" plus 16 for trailing whitespace that
        // ended() trims away.
        m_tail = (m_tail + QByteArray::fromRawData(data, n)).right(DocumentEnd.size() + 16);
    }
    quint32 crc() const { return quint32(m_crc); }
    qint64 size() const { return m_size; }
    qint64 rows() const { return m_rows; }
    bool ended() const { return m_tail.trimmed().endsWith(DocumentEnd); }

private:
    // crc32 called with a null buffer returns zlib's initial CRC value.
    uLong m_crc = crc32(0, nullptr, 0);
    qint64 m_size = 0;
    qint64 m_rows = 0;
    QByteArray m_carry, m_tail;
};

}  // namespace

bool CheckXlsxSheet(const QString &fileName, qint64 rows, QString *why)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return false;
    }
    Entry e;
    if (!findSheet(f, &e, why))
        return false;
    if (!f.seek(e.localOffset)) {
        *why = f.errorString();
        return false;
    }
    const QByteArray local = f.read(LocalHeaderSize);
    // The local header carries its own name and extra-field lengths at offsets 26 and 28. These
    // can differ from the directory's, so the data start is computed from the local copy.
    if (local.size() < LocalHeaderSize || u32(local.constData()) != LocalHeaderSig ||
        !f.seek(e.localOffset + LocalHeaderSize + u16(local.constData() + 26) + u16(local.constData() + 28))) {
        *why = QStringLiteral("the workbook's sheet cannot be read");
        return false;
    }

    SheetScan scan;
    // Reading is capped at the compressed size so that the next entry's bytes are never scanned.
    qint64 left = e.packed;
    if (e.method == Stored) {
        while (left > 0) {
            const QByteArray in = f.read(qMin(left, Chunk));
            // An early end of file leaves the loop, and the size check below then reports damage.
            if (in.isEmpty())
                break;
            scan.add(in.constData(), in.size());
            left -= in.size();
        }
    } else if (e.method == Deflated) {
        z_stream z{};
        // A negative window size makes zlib accept raw deflate data without a zlib header, which
        // is how zip entries store it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            *why = QStringLiteral("out of memory");
            return false;
        }
        QByteArray out(int(Chunk), Qt::Uninitialized);
        int rc = Z_OK;
        // Also stops at the stream end, so bytes left over after the deflate stream are not fed to
        // inflate.
        while (rc != Z_STREAM_END && left > 0) {
            QByteArray in = f.read(qMin(left, Chunk));
            if (in.isEmpty())
                break;
            left -= in.size();
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = uInt(in.size());
            // One input chunk can inflate to more than out can hold. inflate is therefore repeated
            // until the chunk is used up, and each batch is scanned before the buffer is reused.
            while (z.avail_in > 0 && rc != Z_STREAM_END) {
                z.next_out = reinterpret_cast<Bytef *>(out.data());
                z.avail_out = uInt(out.size());
                rc = inflate(&z, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END) {
                    inflateEnd(&z);
                    *why = QStringLiteral("the workbook's sheet is damaged");
                    return false;
                }
                scan.add(out.constData(), out.size() - qsizetype(z.avail_out));
            }
        }
        inflateEnd(&z);
    } else {
        *why = QStringLiteral("the workbook's sheet is packed in an unknown way");
        return false;
    }
    // A cut-off or corrupt sheet fails here, because the inflated length or CRC then differs from
    // the directory's.
    if (scan.size() != qint64(e.size) || scan.crc() != e.crc) {
        *why = QStringLiteral("the workbook's sheet is damaged");
        return false;
    }
    // Both counts in the message drop the title row. With rows 101 and 40 tags found it reads "39
    // of 100", and qMax shows 0 when no tag was found.
    if (scan.rows() != rows || !scan.ended()) {
        *why = QStringLiteral("only part of the sheet was written (%1 of %2 rows); the disk may be full")
                   .arg(qMax<qint64>(0, scan.rows() - 1))
                   .arg(rows - 1);
        return false;
    }
    return true;
}
