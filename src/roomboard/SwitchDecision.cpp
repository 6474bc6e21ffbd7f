/*
 * Turns one power-switch report, together with what the board knows about the switch, into a
 * TSwitchDecision without touching anything. DecideSwitch picks the case. A room off the board
 * only gets power on or off according to card validity, a room without a switch object gets
 * nothing, automatic mode follows the reported status, and hand mode follows the switch-state
 * list. AfterPowerCommand then revises a decision whose power command the switch did not take.
 */
#include "roomboard/SwitchDecision.h"

namespace {
// Values of TSwitchSituation::status.
constexpr uint8_t StatusOffline = 1;
constexpr uint8_t StatusNoCard = 2;
constexpr uint8_t StatusCardInserted = 3;
}  // namespace

TSwitchDecision DecideSwitch(const TSwitchSituation &s)
{
    TSwitchDecision d;
    // A circuitry1 value other than 0 or 1 is neither powered nor unpowered, so no power command
    // follows from it.
    const bool powered = s.circuitry1 == 1;
    const bool unpowered = s.circuitry1 == 0;

    if (!s.onBoard) {
        // A room outside the board is still powered by a valid card.
        if (s.status == StatusCardInserted) {
            if (s.cardValid && unpowered)
                d.power = TSwitchDecision::PowerOn;
            else if (!s.cardValid && powered)
                d.power = TSwitchDecision::PowerOff;
        }
        return d;
    }
    if (!s.hasSwitch)
        return d;

    // Flags a change only when the state differs. For example, a switch already ssOFF that reports
    // no card gets clearCard, but setState stays false.
    auto setState = [&](TSwitchState st) {
        if (st != s.state) {
            d.setState = true;
            d.newState = st;
        }
    };

    if (s.mode == csAutoOperator) {
        switch (s.status) {
        case StatusOffline:
            setState(ssDisconnect);
            d.clearCard = true;
            break;
        case StatusNoCard:
            if (powered)
                d.power = TSwitchDecision::PowerOff;
            setState(ssOFF);
            d.clearCard = true;
            break;
        case StatusCardInserted:
            if (s.cardValid) {
                if (unpowered)
                    d.power = TSwitchDecision::PowerOn;
                // The log is written only when the switch was not already ssON, so repeated
                // card-inserted reports log a single power-on.
                if (s.state != ssON) {
                    setState(ssON);
                    d.writeLog = true;
                }
                d.storeCard = true;
            } else {
                if (powered)
                    d.power = TSwitchDecision::PowerOff;
                setState(ssOFF);
                d.clearCard = true;
            }
            break;
        default:
            break;
        }
        return d;
    }

    // Hand operation: the operator's last command (kept in the switch-state
    // list) wins over what the switch reports.
    const TSwitchState expected = powered ? ssON : unpowered ? ssOFF : ssDisconnect;
    if (s.status == StatusOffline) {
        setState(ssDisconnect);
    } else if ((s.status == StatusNoCard || s.status == StatusCardInserted) && s.hasTimeInfo) {
        if (s.timeInfoState == ssOFF && powered) {
            d.power = TSwitchDecision::PowerOff;
            setState(ssOFF);
            d.repaintGrid = true;
        } else if (s.timeInfoState == ssON && unpowered) {
            d.power = TSwitchDecision::PowerOn;
            setState(ssON);
            d.repaintGrid = true;
        } else {
            setState(expected);
        }
    }
    return d;
}

TSwitchDecision AfterPowerCommand(TSwitchDecision d, const TSwitchSituation &s, bool taken)
{
    if (taken || d.power == TSwitchDecision::NoPower)
        return d;
    // For example, a PowerOn not taken while the switch reports circuitry1 0 and its state is
    // ssOFF leaves setState false and turns writeLog into writeFailedLog. storeCard, clearCard and
    // repaintGrid keep their values.
    const TSwitchState reported = s.circuitry1 == 1 ? ssON : s.circuitry1 == 0 ? ssOFF : ssDisconnect;
    if (!s.onBoard || !s.hasSwitch)
        return d;
    d.setState = reported != s.state;
    d.newState = reported;
    if (d.writeLog) {
        d.writeLog = false;
        d.writeFailedLog = true;
    }
    return d;
}
