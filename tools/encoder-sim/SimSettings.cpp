/*
 * Reads the simulated encoder's settings from an INI text. IniReader loads the whole file once, up
 * to a size cap, and drops a UTF-8 byte-order mark; each value() call then rescans that text line
 * by line for the requested section and key. integer() adds decimal parsing on top of value().
 * readSettings() pulls each setting with its default and resolves relative folder and file paths
 * against the settings file's own folder. The card folder is resolved before the unit file,
 * because the unit file's default lies inside it.
 */
#include "SimSettings.h"

#include "CardImage.h"

#include <cstdlib>
#include <sstream>
#include <strings.h>

namespace kwsim {

namespace {

// A settings file is small; anything larger is not read at all.
constexpr size_t MaxIniSize = 4 * 1024 * 1024;

std::string trim(const std::string &s)
{
    // Strips spaces, tabs, CR and LF at both ends, e.g. "  a b \r" gives b=2, e=4 and returns "a
    // b"; an all-blank line returns an empty string.
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool sameName(const std::string &a, const std::string &b)
{
    // Comparing lengths first lets strncasecmp over a.size() cover all of b, so "encoder" matches
    // "Encoder" but not "Encoders".
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

IniReader::IniReader(const std::string &fileName)
{
    std::vector<uint8_t> bytes;
    // On any read failure or an oversized file, m_text stays empty and every lookup returns its
    // default.
    if (readWholeFile(fileName, bytes, MaxIniSize) == FileResult::Ok)
        m_text.assign(bytes.begin(), bytes.end());
    // Without removing the byte-order mark, a header on the first line would not start with '['
    // and its section would be missed.
    if (m_text.size() >= 3 && m_text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        m_text.erase(0, 3);
}

std::string IniReader::value(const std::string &section, const std::string &key, const std::string &def) const
{
    std::istringstream in(m_text);
    std::string line;
    bool inSection = false;
    bool sectionSeen = false;
    // Nothing is cached; every lookup walks the text from the top.
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[' && t.back() == ']') {
            // Only the first section of a name counts.
            const bool match = sameName(trim(t.substr(1, t.size() - 2)), section);
            // Reaching any header while inside the wanted section ends the search with the
            // default, so a key that appears only in a later section of the same name is never
            // used.
            if (inSection || (match && sectionSeen))
                return def;
            inSection = match;
            sectionSeen = sectionSeen || match;
            continue;
        }
        if (!inSection)
            continue;
        // Lines without '=' are skipped. Only the first '=' splits key from value, so values may
        // themselves contain '='.
        const auto eq = t.find('=');
        if (eq == std::string::npos || !sameName(trim(t.substr(0, eq)), key))
            continue;
        std::string v = trim(t.substr(eq + 1));
        // Only one pair of surrounding double quotes is removed, e.g. "\"a b\"" gives "a b"; a
        // lone quote character is kept.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        // The first matching key in the section wins over later duplicates.
        return v;
    }
    return def;
}

int IniReader::integer(const std::string &section, const std::string &key, int def) const
{
    // A missing key and a key with an empty value both give def.
    const std::string v = value(section, key);
    if (v.empty())
        return def;
    char *end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // Any character left after the digits rejects the whole value: "12" gives 12, "1x" gives def.
    return (end && *end == '\0') ? int(n) : def;
}

std::string folderOf(const std::string &path)
{
    // "dir/Tamberlyn.ini" gives "dir", "/x.ini" gives "/", and "x.ini" gives ".".
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

Settings readSettings(const std::string &iniPath)
{
    const IniReader ini(iniPath);
    const std::string home = folderOf(iniPath);
    Settings s;
    s.cardFolder = ini.value("Encoder", "CardFolder", "cards");
    // A relative or empty folder is joined to the settings folder, e.g. "cards" next to
    // "/opt/p/Tamberlyn.ini" becomes "/opt/p/cards"; an empty value becomes "/opt/p/".
    if (s.cardFolder.empty() || s.cardFolder[0] != '/')
        s.cardFolder = home + "/" + s.cardFolder;
    s.currentCard = ini.value("Encoder", "CurrentCard");
    // Any non-zero number counts as true; a missing or unparsable value falls back to 1, which is
    // also true.
    s.connected = ini.integer("Encoder", "Connected", 1) != 0;
    s.unitAttached = ini.integer("Encoder", "ProgrammingUnit", 1) != 0;
    s.unitFile = ini.value("Encoder", "ProgrammingUnitFile");
    // The default unit file sits in the already resolved card folder; a given relative name is
    // joined to the settings folder instead.
    if (s.unitFile.empty())
        s.unitFile = s.cardFolder + "/programming-unit.pdu";
    else if (s.unitFile[0] != '/')
        s.unitFile = home + "/" + s.unitFile;
    const std::string pass = ini.value("SystemInfo", "Pass");
    s.hotel = 0;
    // A missing Pass gives hotel 0 and counts as valid; a present one must parse as a hotel code,
    // or hotelValid is false.
    s.hotelValid = pass.empty() || parseHotelCode(pass, &s.hotel);
    s.lockSector = ini.integer("Config", "Sector", 1);
    return s;
}

}  // namespace kwsim
