/*
 * Writes and reads the Mifare common-data and display sectors that go with the lock data. Each
 * call reads the sector numbers again from section [Config] of the settings file, so a change
 * there applies to the next call. The writers put the sector number in word 0 before handing the
 * block to the encoder, and when a sector is not configured they return KW_Done without touching
 * the card.
 */
#include "cards/MifareSectors.h"

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"

namespace {

constexpr int DisplaySectorFirst = 1;
constexpr int DisplaySectorLast = 14;
constexpr int DisplayChars = 15;

struct SectorSettings
{
    int lockType = 0;
    int commonDataSector = 0;
    int displaySector = 0;
    int lockSector = 0;
};

SectorSettings readSectorSettings()
{
    const IniFile ini(ProgramPaths::iniFile(), true);
    const QString &S = IniSection::Config;
    SectorSettings s;
    s.lockType = ini.readInteger(S, QStringLiteral("LockType"), 0);
    s.commonDataSector = ini.readInteger(S, QStringLiteral("M1CommonDataSector"), 0);
    s.displaySector = ini.readInteger(S, QStringLiteral("M1LCDDataSector"), 0);
    s.lockSector = ini.readInteger(S, QStringLiteral("Sector"), 0);
    return s;
}

}  // namespace

int16_t WriteM1CommonData(Encoder::TM1Block &block)
{
    const SectorSettings s = readSectorSettings();
    // Word 0 is set even when the sector is 0, but in that case nothing is written.
    block[0] = int16_t(s.commonDataSector);
    if (s.commonDataSector == 0)
        return KW_Done;
    return Encoder::M1WriteCommonData(block);
}

int16_t ReadM1CommonData(Encoder::TM1Block &block)
{
    const SectorSettings s = readSectorSettings();
    // Clearing the block first means that the no-sector case hands back zeros and not the caller's
    // old words.
    block = {};
    if (s.commonDataSector == 0)
        return KW_Done;
    block[0] = int16_t(s.commonDataSector);
    return Encoder::M1ReadCommonData(block);
}

int16_t WriteM1LCDData(Encoder::TM1Block &block)
{
    const SectorSettings s = readSectorSettings();
    if (s.lockType != CardTechnology::Mifare || s.displaySector == s.lockSector ||
        s.displaySector < DisplaySectorFirst || s.displaySector > DisplaySectorLast)
        return KW_Done;
    block[0] = int16_t(s.displaySector);
    return Encoder::M1WriteLCDData(block);
}

int16_t ClearM1CommonData()
{
    const SectorSettings s = readSectorSettings();
    if (s.lockType != CardTechnology::Mifare || s.commonDataSector == 0)
        return KW_Done;
    Encoder::TM1Block block{};
    block[0] = int16_t(s.commonDataSector);
    return Encoder::M1WriteCommonData(block);
}

Encoder::TM1Block M1DisplayBlock(const QString &name)
{
    Encoder::TM1Block block{};
    const QString text = name.left(DisplayChars);
    // Characters after the fifteenth are dropped. Each word holds one UTF-16 code unit, and word 0
    // stays 0 until WriteM1LCDData puts the sector there.
    for (int i = 0; i < text.size(); ++i)
        block[size_t(i + 1)] = int16_t(text.at(i).unicode());
    return block;
}
