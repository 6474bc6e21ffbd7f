#pragma once

// The simulated encoder's settings, read from the workstation's settings file
// (the path handed to EncodeInit) at every call, so that placing or removing a
// card with the card tool takes effect at once.

#include <cstdint>
#include <string>

namespace kwsim {

struct Settings
{
    std::string cardFolder;    // [Encoder] CardFolder, default <settings folder>/cards
    std::string currentCard;   // [Encoder] CurrentCard, empty: no card on the encoder
    bool connected = true;     // [Encoder] Connected
    bool unitAttached = true;  // [Encoder] ProgrammingUnit
    std::string unitFile;      // [Encoder] ProgrammingUnitFile, default <card folder>/programming-unit.pdu
    bool hotelValid = true;    // [SystemInfo] Pass: the hotel code, hex; missing = 00000000
    uint32_t hotel = 0;
    int lockSector = 1;  // [Config] Sector: the sector that holds the lock data
};

// Reads an INI file the way the workstation does: section and key names
// without regard to case, the first of duplicates counts, values trimmed and
// unquoted. A missing file gives the defaults.
class IniReader
{
public:
    explicit IniReader(const std::string &fileName);
    std::string value(const std::string &section, const std::string &key, const std::string &def = {}) const;
    int integer(const std::string &section, const std::string &key, int def) const;

private:
    std::string m_text;
};

Settings readSettings(const std::string &iniPath);

// Folder part of a path ("." when there is none).
std::string folderOf(const std::string &path);

}  // namespace kwsim
