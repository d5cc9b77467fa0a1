#pragma once
// Which platform's outside tools this build drives, where their arguments differ
// (sshfs options, how a terminal window is opened, how thread ids look).

#include <QtGlobal>

enum class TToolForm { MacOS, Linux };

TToolForm BuildToolForm();

// A number that identifies the calling thread in the system log.
qint64 CurrentThreadNumber();
