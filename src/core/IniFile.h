#pragma once

#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>

// An INI file as the hotel's installations have always written them:
//  - section and key names are compared without regard to letter case;
//  - a missing key gives the caller's default; the first of duplicated
//    sections or keys is the one that counts;
//  - integers are decimal ("$1F" and "0x1F" are also read as hexadecimal),
//    Booleans are 0/1, times are "hh:mm:ss";
//  - every write goes to the disk at once and atomically (a temporary file in
//    the same folder, flushed, then renamed over the old one), so a crash never
//    leaves half a file; all other sections, keys, comments and their order
//    are kept;
//  - text is UTF-8; lines end in CR LF unless the file already uses LF.
//    A file carried over from a Windows installation is read as it is: a
//    UTF-8 byte-order mark is accepted and kept, a line that is not valid
//    UTF-8 is read as GB18030 (the Chinese ANSI code page), also among UTF-8
//    lines. Lines a write does not change go back byte for byte; a changed
//    or new line is written in the encoding most of the file's non-ASCII
//    lines have, so the old installation can still read a file of its own.
//
// An object reads the file once when it is created; reads come from that
// snapshot, writes re-read the file, change the one line and save it. Create
// one for each piece of work, as a reader or writer function does.
class IniFile
{
public:
    // privateFile: the file holds a secret and is kept at mode 0600.
    explicit IniFile(const QString &fileName, bool privateFile = false);

    const QString &fileName() const { return m_fileName; }
    bool exists() const;

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    bool readBool(const QString &section, const QString &key, bool def = false) const;
    QTime readTime(const QString &section, const QString &key, const QTime &def) const;
    bool valueExists(const QString &section, const QString &key) const;
    bool sectionExists(const QString &section) const;

    // Key names of a section in file order (the first spelling of each key).
    QStringList readSection(const QString &section) const;
    // "key=value" pairs of a section in file order.
    QVector<QPair<QString, QString>> readSectionValues(const QString &section) const;
    QStringList sections() const;

    // Writers return false and fill lastError() when the file cannot be written;
    // the file on disk is then unchanged.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool writeTime(const QString &section, const QString &key, const QTime &value);
    bool deleteKey(const QString &section, const QString &key);
    bool eraseSection(const QString &section);
    // Several keys of one section in one atomic write.
    bool writeStrings(const QString &section, const QVector<QPair<QString, QString>> &values);

    QString lastError() const { return m_lastError; }

    // Parsing helpers shared with other readers of the same conventions.
    static bool parseInteger(const QString &text, int *out);
    static QString formatTime(const QTime &t);
    static bool parseTime(const QString &text, QTime *out);

    // Files larger than this are not read at all (they cannot be a settings file).
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

private:
    enum class Encoding { Utf8, Gb18030 };
    struct Line
    {
        QString raw;  // the line's text, without the line end
        bool fromFile = false;
        QByteArray bytes;   // for a line read from the file: its bytes, unchanged
        QByteArray ending;  // and its own line end ("" for a last line without one)
        int kind = 0;       // 0 other, 1 section header, 2 key=value
        QString name;       // section or key name as spelled
        QString value;      // for key lines: the value, trimmed, quotes removed
    };
    struct Snapshot
    {
        QVector<Line> lines;
        bool crlf = true;
        bool finalNewline = true;
        Encoding encoding = Encoding::Utf8;
        bool byteOrderMark = false;
    };

    static Snapshot load(const QString &fileName);
    static Line parseLine(const QString &raw);
    static int findSection(const Snapshot &s, const QString &section);
    static int sectionEnd(const Snapshot &s, int header);
    static int findKey(const Snapshot &s, int header, const QString &key);
    const Line *lookup(const QString &section, const QString &key) const;
    bool save(const Snapshot &s);
    static void setKey(Snapshot &s, const QString &section, const QString &key, const QString &value);

    QString m_fileName;
    bool m_private = false;
    Snapshot m_snap;
    QString m_lastError;
};
