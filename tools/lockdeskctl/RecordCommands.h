#pragma once

#include "Args.h"

#include <QSet>
#include <functional>

// records read|list|clear|erase-card: the openings of offline locks brought
// back on a data card or by the handset, through the same core as the
// "Pickup open record" window. Plain "records [ROOM...]" stays the networked
// locks' collected records.

bool IsRecordCommand(const Args &args);
int RunRecordCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon);
QString RecordCommandsUsage();
QSet<QString> RecordCommandFlags();
QSet<QString> RecordCommandValued();
