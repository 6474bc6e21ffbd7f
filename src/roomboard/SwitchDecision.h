#pragma once

#include "roomboard/RoomModel.h"

#include <cstdint>

// What the status listener does with one power-switch report, decided from
// the report and what the board knows about the switch. No side effects: the
// listener carries out the result in the order of its fields.
struct TSwitchSituation
{
    bool onBoard = false;    // the switch's room is on the board
    bool hasSwitch = false;  // ... and has a switch object
    TCommandState mode = csAutoOperator;
    TSwitchState state = ssDisconnect;  // the switch object's state
    bool hasTimeInfo = false;           // the switch-state list knows the MAC
    TSwitchState timeInfoState = ssDisconnect;
    uint8_t status = 0;      // 1 offline, 2 no card, 3 card inserted
    uint8_t circuitry1 = 0;  // 1 = power on now
    bool cardValid = false;  // IsCardValidAtSwitch of the inserted card
};

struct TSwitchDecision
{
    enum Power { NoPower, PowerOn, PowerOff };
    Power power = NoPower;  // message 9049 to send first
    bool setState = false;  // then the switch's new state
    TSwitchState newState = ssDisconnect;
    bool writeLog = false;        // "automatic power on" into the switch log
    bool writeFailedLog = false;  // "automatic power on failed" into the switch log
    bool storeCard = false;       // keep door contact, alarm and card number
    bool clearCard = false;       // forget the card number
    bool repaintGrid = false;

    bool operator==(const TSwitchDecision &) const = default;
};

TSwitchDecision DecideSwitch(const TSwitchSituation &s);

// The decision once its power command is through: a command the switch did
// not take leaves the switch as it reports itself (not as the command would
// have left it) and the log tells of the failure instead of a power-on.
TSwitchDecision AfterPowerCommand(TSwitchDecision d, const TSwitchSituation &s, bool taken);
