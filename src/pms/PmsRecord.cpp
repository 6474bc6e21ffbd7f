/*
 * Reads and writes the PMS link's records. Framer cuts an incoming byte stream at STX and ETX and
 * passes each body to ParseRecord. ParseRecord checks the UTF-8, the record type and every field
 * before it fills a Record. Record::encode turns a record back into bytes and blanks the
 * characters in its values that would break the frame. A refusal comes back as a plain sentence in
 * a Framer item, so a bad record costs only itself and reading goes on.
 */
#include "PmsRecord.h"

#include <QStringDecoder>

#include <algorithm>

namespace Pms {

namespace {

// Record types and field IDs are made of two of these characters: capitals, digits or '#'.
bool isIdChar(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           c == QLatin1Char('#');
}

// Covers the C0 controls, DEL and the C1 range 0x80 to 0x9F, so a tab or a line break counts as a
// control.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0);
}

// Example: the value "A|B" goes out as "A B", so a value can never end its field or the frame
// early.
QString cleanValue(QString v)
{
    for (QChar &c : v)
        if (c == QLatin1Char(Separator) || c == QLatin1Char(Stx) || c == QLatin1Char(Etx) || isControl(c))
            c = QLatin1Char(' ');
    return v;
}

}  // namespace

QString OneLine(QString text)
{
    for (QChar &c : text)
        if (isControl(c))
            c = QLatin1Char(' ');
    return text;
}

bool KnownType(const QString &type)
{
    static const QStringList known{Type::LinkStart, Type::LinkDescription, Type::LinkRecord, Type::LinkAlive,
                                   Type::LinkEnd,   Type::KeyRequest,      Type::KeyAnswer,  Type::KeyDelete};
    return known.contains(type);
}

// A linear search over the fields in the order they were received, so a repeated ID yields its
// first value.
QString Record::value(const QString &id) const
{
    for (const auto &f : Fields)
        if (f.first == id)
            return f.second;
    return {};
}

bool Record::has(const QString &id) const
{
    for (const auto &f : Fields)
        if (f.first == id)
            return true;
    return false;
}

QStringList Record::values(const QString &id) const
{
    QStringList out;
    for (const auto &f : Fields)
        if (f.first == id)
            out << f.second;
    return out;
}

Record &Record::add(const QString &id, const QString &value)
{
    Fields.append({id, value});
    return *this;
}

// The type and IDs go out as Latin-1 and values as UTF-8. Each field is followed by the separator,
// so the frame always has a closing '|' before ETX.
QByteArray Record::encode() const
{
    QByteArray out;
    out += Stx;
    out += Type.toLatin1();
    out += Separator;
    for (const auto &f : Fields) {
        out += f.first.toLatin1();
        out += cleanValue(f.second).toUtf8();
        out += Separator;
    }
    out += Etx;
    return out;
}

bool ParseRecord(const QByteArray &body, Record *record, QString *error)
{
    if (body.size() > MaxRecordBytes) {
        *error = QStringLiteral("The record is longer than %1 bytes.").arg(MaxRecordBytes);
        return false;
    }
    // A name the link cannot read is refused, not stored as replacement
    // characters on a key.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    if (utf8.hasError()) {
        *error = QStringLiteral("The record is not valid UTF-8.");
        return false;
    }
    // Example: "KR|RN101|KTN|" splits into KR, RN101, KTN and a trailing empty piece. A body
    // without any '|' is a record with no fields.
    const QStringList parts = text.split(QLatin1Char(Separator));
    const QString type = parts.first();
    if (type.size() != 2 || !isIdChar(type.at(0)) || !isIdChar(type.at(1))) {
        *error = QStringLiteral("The record has no record type.");
        return false;
    }
    if (!KnownType(type)) {
        *error = QStringLiteral("The record type %1 is not supported.").arg(type);
        return false;
    }
    Record r;
    r.Type = type;
    for (int i = 1; i < parts.size(); ++i) {
        const QString &p = parts.at(i);
        if (p.isEmpty()) {
            // Only the closing separator leaves an empty piece behind.
            if (i == parts.size() - 1)
                continue;
            *error = QStringLiteral("The record has an empty field.");
            return false;
        }
        const QString id = p.left(2);
        if (id.size() != 2 || !isIdChar(id.at(0)) || !isIdChar(id.at(1))) {
            *error = QStringLiteral("The field \"%1\" has no valid field ID.").arg(p.left(8));
            return false;
        }
        // Example: a lone "RN" is refused, while "RN1" gives field RN with value 1.
        if (p.size() == 2) {
            *error = QStringLiteral("The field %1 has no value.").arg(id);
            return false;
        }
        if (std::any_of(p.cbegin(), p.cend(), isControl)) {
            *error = QStringLiteral("The field %1 holds a control character.").arg(id);
            return false;
        }
        // The value is everything after the two-character ID. A repeated ID is kept as another
        // field, in order.
        r.Fields.append({id, p.mid(2)});
    }
    *record = r;
    return true;
}

QList<Framer::Item> Framer::feed(const QByteArray &bytes)
{
    QList<Item> out;
    for (const char c : bytes) {
        // An STX always starts a fresh record. An open record it interrupts is reported, unless it
        // was already refused as too long.
        if (c == Stx) {
            if (m_open && !m_overflow)
                out.append({false, {}, QStringLiteral("A record ended without ETX.")});
            m_open = true;
            m_overflow = false;
            m_body.clear();
            continue;
        }
        if (!m_open)
            continue;
        if (c == Etx) {
            m_open = false;
            // An overlong record was reported when it outgrew the limit, so its ETX only closes it
            // quietly.
            if (m_overflow) {
                m_overflow = false;
                continue;
            }
            Item item;
            item.Ok = ParseRecord(m_body, &item.Rec, &item.Error);
            out.append(item);
            m_body.clear();
            continue;
        }
        if (m_overflow)
            continue;
        // A body may reach exactly MaxRecordBytes bytes. The next byte before ETX is what trips
        // the limit.
        if (m_body.size() >= MaxRecordBytes) {
            // Refused once, then skipped up to its ETX (or the next STX).
            m_overflow = true;
            m_body.clear();
            out.append({false, {}, QStringLiteral("The record is longer than %1 bytes.").arg(MaxRecordBytes)});
            continue;
        }
        m_body += c;
    }
    return out;
}

}  // namespace Pms
