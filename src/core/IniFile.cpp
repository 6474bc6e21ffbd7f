/*
 * Reads and edits INI files while keeping every untouched line byte for byte, including its
 * encoding and line ending. A file is loaded into a Snapshot of Lines: each line is classified as
 * a section header, a key, or other text, and keeps its original bytes. Reads look up the snapshot
 * held since construction. Each write reloads the file from disk, edits that copy with setKey,
 * writes it through save to a temporary file that is renamed over the original, and adopts the
 * copy only when the save succeeds.
 */
#include "core/IniFile.h"
#include "core/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

// The whole file is read once, here. Reads never touch the disk again, so changes made by others
// show up only after this object writes or a new IniFile is built.
IniFile::IniFile(const QString &fileName, bool privateFile)
    : m_fileName(fileName)
    , m_private(privateFile)
    , m_snap(load(fileName))
{}

bool IniFile::exists() const
{
    return QFileInfo::exists(m_fileName);
}

// kind 0 is blank, comment or unparsable text, kind 1 is a section header and kind 2 is a key. raw
// always keeps the decoded text for lines built in memory.
IniFile::Line IniFile::parseLine(const QString &raw)
{
    Line l;
    l.raw = raw;
    const QString t = raw.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return l;
    if (t.startsWith(QLatin1Char('['))) {
        const int close = t.indexOf(QLatin1Char(']'));
        // "[]" has its ']' at index 1 and stays kind 0, like any line with no closing bracket.
        if (close > 1) {
            l.kind = 1;
            l.name = t.mid(1, close - 1).trimmed();
        }
        return l;
    }
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return l;  // no key name: not a setting, kept as it is
    l.kind = 2;
    l.name = t.left(eq).trimmed();
    QString v = t.mid(eq + 1).trimmed();
    // Surrounding quotes are stripped only when both ends match, so "abc" becomes abc while "abc'
    // stays as it is.
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                          (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        v = v.mid(1, v.size() - 2);
    l.value = v;
    return l;
}

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless decoding of one line only; an incomplete sequence at its end counts as an error.
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = d.decode(bytes);
    Q_UNUSED(text);
    return !d.hasError();
}

// GB18030 through glibc's iconv when this Qt was built without the codec.
QByteArray iconvBytes(const QByteArray &in, const char *to, const char *from, bool *ok)
{
    *ok = false;
    iconv_t cd = ::iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    QByteArray source = in;
    // Four output bytes per input byte plus slack. If the output still does not fit, or the input
    // is invalid, iconv fails and the result is empty with *ok false.
    QByteArray out(in.size() * 4 + 16, '\0');
    char *src = source.data();
    size_t srcLeft = size_t(source.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    const size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    ::iconv_close(cd);
    if (r == size_t(-1))
        return {};
    // dstLeft is the unused tail of the buffer; cutting it off leaves exactly the converted bytes.
    out.truncate(out.size() - qsizetype(dstLeft));
    *ok = true;
    return out;
}

QString decodeGb18030(const QByteArray &bytes)
{
    QStringDecoder d("GB18030", QStringDecoder::Flag::Stateless);
    if (d.isValid())
        return d.decode(bytes);
    bool ok = false;
    const QByteArray utf8 = iconvBytes(bytes, "UTF-8", "GB18030", &ok);
    // If neither Qt nor iconv can convert, the line is read as Latin-1 so its text is not lost,
    // though it will not match the intended characters.
    return ok ? QString::fromUtf8(utf8) : QString::fromLatin1(bytes);
}

QByteArray encodeGb18030(const QString &text, bool *ok)
{
    QStringEncoder e("GB18030", QStringEncoder::Flag::Stateless);
    if (e.isValid()) {
        *ok = true;
        return e.encode(text);
    }
    return iconvBytes(text.toUtf8(), "GB18030", "UTF-8", ok);
}

}  // namespace

IniFile::Snapshot IniFile::load(const QString &fileName)
{
    Snapshot s;
    QFile f(fileName);
    // An oversized or unreadable file gives an empty snapshot, so every read returns its default.
    if (f.size() > MaxFileSize || !f.open(QIODevice::ReadOnly))
        return s;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith(Utf8Bom)) {
        s.byteOrderMark = true;
        bytes.remove(0, Utf8Bom.size());
    }
    if (bytes.isEmpty())
        return s;
    // Each line is read in its own encoding: a UTF-8 file carried over and
    // edited with an ANSI editor holds single GB18030 lines among UTF-8 ones.
    // New and changed lines are written in the encoding most of the file's
    // non-ASCII lines use (UTF-8 when none has one).
    int utf8Lines = 0, gbLines = 0;
    // New lines use CRLF when the file has any CRLF or no newline at all; for example, a one-line
    // file without a newline gets CRLF.
    s.crlf = bytes.contains("\r\n") || !bytes.contains('\n');
    s.finalNewline = bytes.endsWith('\n');
    // Both encodings keep '\n' and '\r' single bytes that no other character
    // contains, so the file splits into lines before it is decoded.
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        Line l;
        if (end < 0) {
            l.bytes = bytes.mid(start);
            end = bytes.size();
        } else {
            l.bytes = bytes.mid(start, end - start);
            l.ending = "\n";
        }
        // A '\r' before '\n' belongs to the ending, not the content, so a CRLF line is written
        // back with CRLF.
        if (l.bytes.endsWith('\r')) {
            l.bytes.chop(1);
            l.ending.prepend('\r');
        }
        bool ascii = true;
        for (const char c : std::as_const(l.bytes))
            ascii = ascii && uchar(c) < 0x80;
        // A line that is valid UTF-8 is read as UTF-8. Only non-ASCII lines are counted, because
        // pure ASCII reads the same in both encodings.
        const bool utf8 = ascii || isValidUtf8(l.bytes);
        if (!ascii)
            ++(utf8 ? utf8Lines : gbLines);
        const QString text = utf8 ? QString::fromUtf8(l.bytes) : decodeGb18030(l.bytes);
        Line parsed = parseLine(text);
        parsed.fromFile = true;
        parsed.bytes = l.bytes;
        parsed.ending = l.ending;
        s.lines.append(parsed);
        // A final '\n' moves start to bytes.size(), so no empty trailing line is added.
        start = end + 1;
    }
    // With three GB18030 lines and two UTF-8 lines, new lines are written in GB18030. A tie, or a
    // byte-order mark, keeps UTF-8.
    if (!s.byteOrderMark && gbLines > utf8Lines)
        s.encoding = Encoding::Gb18030;
    return s;
}

// Returns the first matching header, ignoring case; keys under a later header with the same name
// are never found.
int IniFile::findSection(const Snapshot &s, const QString &section)
{
    const QString want = section.trimmed();
    for (int i = 0; i < s.lines.size(); ++i)
        if (s.lines[i].kind == 1 && s.lines[i].name.compare(want, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// One past the section's last line: the next header, or the end of the file.
int IniFile::sectionEnd(const Snapshot &s, int header)
{
    int i = header + 1;
    while (i < s.lines.size() && s.lines[i].kind != 1)
        ++i;
    return i;
}

int IniFile::findKey(const Snapshot &s, int header, const QString &key)
{
    const QString want = key.trimmed();
    const int end = sectionEnd(s, header);
    for (int i = header + 1; i < end; ++i)
        if (s.lines[i].kind == 2 && s.lines[i].name.compare(want, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const IniFile::Line *IniFile::lookup(const QString &section, const QString &key) const
{
    const int h = findSection(m_snap, section);
    if (h < 0)
        return nullptr;
    const int k = findKey(m_snap, h, key);
    return k < 0 ? nullptr : &m_snap.lines[k];
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Line *l = lookup(section, key);
    return l ? l->value : def;
}

// Accepts an optional sign, then decimal, "$hex" or "0xhex". Hex may reach 0xFFFFFFFF and wraps
// into 32 bits, so "$FFFFFFFF" gives -1. Decimal must fit in int, so "3000000000" fails and the
// reader's default is used.
bool IniFile::parseInteger(const QString &text, int *out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qlonglong signedV = negative ? -v : v;
    if (base == 10 && (signedV < INT_MIN || signedV > INT_MAX))
        return false;
    if (base == 16 && v > 0xFFFFFFFFLL)
        return false;
    *out = static_cast<int>(static_cast<qint32>(signedV));
    return true;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const Line *l = lookup(section, key);
    int v = 0;
    return (l && parseInteger(l->value, &v)) ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Any nonzero integer is true. Text such as "yes" does not parse and yields the default.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

QString IniFile::formatTime(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

bool IniFile::parseTime(const QString &text, QTime *out)
{
    const QString t = text.trimmed();
    // Formats are tried in order: "13:00:05" matches the first, "13:00" the second. Hours may have
    // one or two digits.
    for (const char *fmt : {"H:mm:ss", "H:mm", "H:mm:ss.zzz"}) {
        const QTime v = QTime::fromString(t, QLatin1String(fmt));
        if (v.isValid()) {
            *out = v;
            return true;
        }
    }
    return false;
}

QTime IniFile::readTime(const QString &section, const QString &key, const QTime &def) const
{
    const Line *l = lookup(section, key);
    QTime v;
    return (l && parseTime(l->value, &v)) ? v : def;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return lookup(section, key) != nullptr;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(m_snap, section) >= 0;
}

QStringList IniFile::readSection(const QString &section) const
{
    QStringList keys;
    for (const auto &kv : readSectionValues(section))
        keys << kv.first;
    return keys;
}

// Keys in file order; for duplicate names, compared without case, only the first is kept, matching
// what readString returns.
QVector<QPair<QString, QString>> IniFile::readSectionValues(const QString &section) const
{
    QVector<QPair<QString, QString>> out;
    const int h = findSection(m_snap, section);
    if (h < 0)
        return out;
    const int end = sectionEnd(m_snap, h);
    QStringList seen;
    for (int i = h + 1; i < end; ++i) {
        const Line &l = m_snap.lines[i];
        if (l.kind != 2)
            continue;
        bool dup = false;
        for (const QString &s : seen)
            if (s.compare(l.name, Qt::CaseInsensitive) == 0) {
                dup = true;
                break;
            }
        if (dup)
            continue;
        seen << l.name;
        out.append({l.name, l.value});
    }
    return out;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line &l : m_snap.lines) {
        if (l.kind != 1)
            continue;
        bool dup = false;
        for (const QString &s : out)
            dup = dup || s.compare(l.name, Qt::CaseInsensitive) == 0;
        if (!dup)
            out << l.name;
    }
    return out;
}

void IniFile::setKey(Snapshot &s, const QString &section, const QString &key, const QString &value)
{
    // A value with leading or trailing blanks or quotes would not read back as written.
    QString stored = value;
    stored.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Quoting also protects values that already start and end with the same quote, so the stored
    // text "x" (with its quotes) is written as ""x"" and reads back as "x".
    if (stored != stored.trimmed() ||
        (stored.size() >= 2 && (stored.startsWith(QLatin1Char('"')) || stored.startsWith(QLatin1Char('\''))) &&
         stored.endsWith(stored.at(0))))
        stored = QLatin1Char('"') + stored + QLatin1Char('"');

    int h = findSection(s, section);
    if (h < 0) {
        // A new section gets a blank separator line unless the file already ends with one.
        if (!s.lines.isEmpty() && !s.lines.last().raw.trimmed().isEmpty())
            s.lines.append(parseLine(QString()));
        s.lines.append(parseLine(QLatin1Char('[') + section.trimmed() + QLatin1Char(']')));
        s.lines.append(parseLine(key.trimmed() + QLatin1Char('=') + stored));
        return;
    }
    const int k = findKey(s, h, key);
    if (k >= 0) {
        // The key keeps the spelling already in the file. The rebuilt line is no longer fromFile,
        // so save re-encodes it and gives it the file's line ending.
        s.lines[k] = parseLine(s.lines[k].name + QLatin1Char('=') + stored);
        return;
    }
    // New key: after the last non-blank line of the section.
    int at = sectionEnd(s, h);
    // Blank lines at the end of the section stay below the new key, so the gap before the next
    // header is kept.
    while (at - 1 > h && s.lines[at - 1].raw.trimmed().isEmpty())
        --at;
    s.lines.insert(at, parseLine(key.trimmed() + QLatin1Char('=') + stored));
}

bool IniFile::writeStrings(const QString &section, const QVector<QPair<QString, QString>> &values)
{
    // Editing a fresh copy from disk keeps changes made by others since this object loaded. m_snap
    // changes only after the save succeeds.
    Snapshot s = load(m_fileName);
    for (const auto &kv : values)
        setKey(s, section, kv.first, kv.second);
    if (!save(s))
        return false;
    m_snap = s;
    return true;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    return writeStrings(section, {{key, value}});
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeTime(const QString &section, const QString &key, const QTime &value)
{
    return writeString(section, key, formatTime(value));
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    Snapshot s = load(m_fileName);
    const int h = findSection(s, section);
    // Nothing to delete counts as success, and the file is not rewritten.
    if (h < 0)
        return true;
    const int k = findKey(s, h, key);
    if (k < 0)
        return true;
    s.lines.remove(k);
    if (!save(s))
        return false;
    m_snap = s;
    return true;
}

bool IniFile::eraseSection(const QString &section)
{
    Snapshot s = load(m_fileName);
    const int h = findSection(s, section);
    if (h < 0)
        return true;
    // Removes the header and every line up to the next header, including comments and blank lines.
    s.lines.remove(h, sectionEnd(s, h) - h);
    if (!save(s))
        return false;
    m_snap = s;
    return true;
}

bool IniFile::save(const Snapshot &s)
{
    const QByteArray eol = s.crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray bytes;
    if (s.byteOrderMark)
        bytes += Utf8Bom;
    for (const Line &l : s.lines) {
        // Unchanged lines go back as their original bytes and ending. A last line that had no
        // newline gets the file's ending.
        if (l.fromFile) {
            bytes += l.bytes;
            bytes += l.ending.isEmpty() ? eol : l.ending;
            continue;
        }
        if (s.encoding == Encoding::Gb18030) {
            bool ok = false;
            bytes += encodeGb18030(l.raw, &ok);
            if (!ok) {
                m_lastError = QStringLiteral("cannot write %1: no GB18030 converter").arg(m_fileName);
                return false;
            }
        } else {
            bytes += l.raw.toUtf8();
        }
        bytes += eol;
    }

    const QFileInfo info(m_fileName);
    const QString dir = info.absolutePath();
    if (!QDir().mkpath(dir)) {
        m_lastError = QStringLiteral("cannot create the folder %1").arg(dir);
        return false;
    }
    // In a folder that a group of operators shares, the group reads and
    // writes the file as well (see ProgramPaths::privateFileMode).
    mode_t mode = ProgramPaths::plainFileMode(dir);
    struct stat st = {};
    // An existing file keeps its permission bits. A private file always gets privateFileMode,
    // whatever it had before.
    if (::stat(QFile::encodeName(m_fileName).constData(), &st) == 0)
        mode = st.st_mode & 07777;
    if (m_private)
        mode = ProgramPaths::privateFileMode(dir);

    // The temporary file sits in the same folder so that rename replaces the target in one step.
    // The leading dot keeps it hidden from plain listings.
    QByteArray tmpl = QFile::encodeName(dir + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        m_lastError =
            QStringLiteral("cannot write %1: %2").arg(m_fileName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        m_lastError = QStringLiteral("cannot write %1: %2").arg(m_fileName, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    };
    // Sets the chosen mode explicitly instead of keeping the mode mkstemp created the file with.
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    qsizetype done = 0;
    // write may store fewer bytes than asked or be interrupted; the loop resumes from done until
    // all bytes are written.
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += w;
    }
    // The data must reach the disk before the rename makes it the live file, or a crash could
    // leave an empty or partial file under the real name.
    if (::fsync(fd) != 0)
        return fail(errno);
    // The descriptor is already released here, so only the temporary file is removed; calling fail
    // would close it a second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        m_lastError = QStringLiteral("cannot write %1: %2").arg(m_fileName, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    if (::rename(tmpl.constData(), QFile::encodeName(m_fileName).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        m_lastError =
            QStringLiteral("cannot replace %1: %2").arg(m_fileName, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    // The rename itself must survive a power cut too.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    m_lastError.clear();
    return true;
}
