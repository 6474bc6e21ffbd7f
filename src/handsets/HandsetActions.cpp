/*
 * Wraps TLMA and TLA168 calls for the handset and reader buttons. Each action first checks that a
 * device is present, then validates its input and warns through the Prompt when it is wrong. Only
 * after that does it send, passing the resulting state through shown so that the handset event
 * text appears. The optional int* state outputs give callers the raw device state alongside the
 * boolean.
 */
#include "handsets/HandsetActions.h"

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/MessagePositions.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "handsets/LA168.h"
#include "handsets/LMA.h"

#include <QRegularExpression>

namespace {

// The message position used when the password is not 4 hex digits.
constexpr int MsgHandsetPasswordLength = 6;

bool hexText(const QString &s, int length)
{
    // The pattern alone accepts any hex string; the length test fixes the size. For example,
    // "1A2B" passes with length 4, and "1A2G" fails.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    return s.size() == length && hex.match(s).hasMatch();
}

int shown(int state)
{
    // Returns the state unchanged, so a device call can be wrapped in place.
    Language().HandsetEvtMsg(int16_t(state));
    return state;
}

}  // namespace

int HandsetSector()
{
    // A missing key gives sector 0.
    return IniFile(ProgramPaths::iniFile(), true).readInteger(IniSection::Config, QStringLiteral("Sector"), 0);
}

int SendHandsetTime(TLMA &lma, const QDateTime &now)
{
    if (!lma.HasHandset())
        return HandsetState::NoAnswer;
    int state = HandsetState::NoAnswer;
    lma.SetHandsetTime(&state, now);
    return shown(state);
}

int SendHandsetHotel(TLMA &lma, const QString &hotelCode, int sector, Prompt &prompt)
{
    if (!lma.HasHandset())
        return HandsetState::NoAnswer;
    // The code is tested trimmed and also sent trimmed, so surrounding spaces do no harm.
    if (!hexText(hotelCode.trimmed(), 8)) {
        prompt.warn(Language().GetValue(MsgCaption), Language().GetValue(MsgHandsetHotelNumber));
        return HandsetState::InvalidParameter;
    }
    lma.SetHotelNumber(hotelCode.trimmed());
    lma.SetSector(int16_t(sector));
    int state = HandsetState::NoAnswer;
    lma.SetSystemParameter(&state);
    return shown(state);
}

int SendHandsetPassword(TLMA &lma, const QString &text, Prompt &prompt)
{
    if (!lma.HasHandset())
        return HandsetState::NoAnswer;
    const QString password = text.trimmed();
    // This tests the untrimmed text. Text made only of spaces is not empty: it trims to "" and
    // fails the 4-digit check, so it warns instead of sending the empty password.
    if (text.isEmpty()) {
        lma.SetEmpPassword(true);
    } else {
        if (!hexText(password, 4)) {
            prompt.message(Language().GetValue(MsgCaption), Language().GetValue(MsgHandsetPasswordLength),
                           Prompt::Warning, Prompt::Ok, Prompt::Ok);
            return HandsetState::InvalidParameter;
        }
        lma.SetEmpPassword(false);
        lma.SetHandsetPassword(password);
    }
    int state = HandsetState::NoAnswer;
    lma.SetSystemPassword(&state);
    return shown(state);
}

TReaderStatus ReadReaderStatus(TLA168 &reader)
{
    TReaderStatus s;
    s.present = reader.HasHandset();
    // Without a reader, id, clock and count keep their defaults: 0, a null QDateTime and 0.
    if (!s.present)
        return s;
    s.id = reader.GetZI168ID();
    s.clock = reader.GetDeviceDateTime();
    s.recordCount = reader.GetRecordCount();
    return s;
}

bool SetReaderKey(TLA168 &reader, const QString &key, Prompt &prompt, int *state)
{
    if (!reader.HasHandset())
        return false;
    if (key.isEmpty()) {
        prompt.inform(QStringLiteral("Information"), Language().GetValue(MsgReaderKeyEmpty));
        return false;
    }
    // shown displays whatever the reader call returns, including its refusal of a key that is not
    // 8 hex digits.
    const int s = shown(reader.SetMifareCardPassword(key));
    if (state)
        *state = s;
    // Both early returns above leave *state untouched.
    return s == HandsetState::Done;
}

bool SetReaderSectors(TLA168 &reader, int hotelSector, int consumptionSector, Prompt &prompt, int *state)
{
    if (!reader.HasHandset())
        return false;
    if (hotelSector == consumptionSector) {
        prompt.warn(Language().GetValue(MsgCaption), Language().GetValue(MsgReaderSectorsEqual));
        return false;
    }
    const int s = shown(reader.SetSector(hotelSector, consumptionSector));
    if (state)
        *state = s;
    return s == HandsetState::Done;
}
