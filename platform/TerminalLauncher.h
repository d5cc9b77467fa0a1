#pragma once
// Runs a script in a new window of the desktop's terminal program.

#include <QString>

class TerminalLauncher
{
public:
  virtual ~TerminalLauncher() = default;
  // Starts the terminal with Script, without waiting for it. False when no terminal could be started.
  virtual bool RunScript(const QString& Script) = 0;
};

TerminalLauncher& Terminal();
void SetTerminalLauncher(TerminalLauncher* Launcher);
