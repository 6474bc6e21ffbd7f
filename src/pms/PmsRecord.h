#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// The records the hotel's property-management system (PMS) and LockDesk
// exchange over the link: STX, a two-letter record type, then fields each
// led by '|' and made of a two-character ID and its value, a closing '|' and
// ETX. Example: <STX>KR|RN101|KTN|GNSmith|<ETX>

namespace Pms {

inline constexpr char Stx = '\x02';
inline constexpr char Etx = '\x03';
inline constexpr char Separator = '|';
// A record longer than this between STX and ETX is refused and skipped: the
// longest one the link sends or expects is a few hundred bytes.
inline constexpr int MaxRecordBytes = 4096;

// The record types the link knows.
namespace Type {
inline const QString LinkStart = QStringLiteral("LS");
inline const QString LinkDescription = QStringLiteral("LD");
inline const QString LinkRecord = QStringLiteral("LR");
inline const QString LinkAlive = QStringLiteral("LA");
inline const QString LinkEnd = QStringLiteral("LE");
inline const QString KeyRequest = QStringLiteral("KR");
inline const QString KeyAnswer = QStringLiteral("KA");
inline const QString KeyDelete = QStringLiteral("KD");
}  // namespace Type
bool KnownType(const QString &type);

struct Record
{
    QString Type;
    QVector<QPair<QString, QString>> Fields;  // in the order received

    // The first value of a field; empty when absent.
    QString value(const QString &id) const;
    bool has(const QString &id) const;
    // Every value of a field that may repeat (RN), in order.
    QStringList values(const QString &id) const;
    Record &add(const QString &id, const QString &value);

    // The record on the wire, STX and ETX included. A value cannot carry '|',
    // STX or ETX; they are replaced by a blank.
    QByteArray encode() const;
};

// The text with every control character (a line break among them) turned
// into a blank: one event of the link is one line of its log.
QString OneLine(QString text);

// The body between STX and ETX back to a record; false with *error (a plain
// sentence for the refusal) when it is not a record the link reads: among
// them a body that is not valid UTF-8 and a field holding a control character.
bool ParseRecord(const QByteArray &body, Record *record, QString *error);

// Cuts the byte stream into records. Bytes outside STX..ETX are skipped; a
// record that another STX interrupts (no ETX) or that outgrows
// MaxRecordBytes is reported as an error and dropped, and reading goes on.
class Framer
{
public:
    struct Item
    {
        bool Ok = false;
        Record Rec;
        QString Error;
    };
    // The records (and refusals) completed by these bytes, in order.
    QList<Item> feed(const QByteArray &bytes);
    // True while a record has begun but not ended.
    bool inRecord() const { return m_open; }

private:
    QByteArray m_body;
    bool m_open = false;
    bool m_overflow = false;
};

}  // namespace Pms
