#pragma once
// Administrator authorization: asks the system whether the user may act as the
// administrator (the system shows its own password dialog). Every request is a fresh
// question; no grant is kept. GUI thread: the call waits for the user's answer.

#include <QString>

class Authorization
{
public:
  struct Answer
  {
    bool Granted = false;
    // Why it was not granted, for the log; empty when granted.
    QString Reason;
  };
  virtual ~Authorization() = default;
  virtual Answer RequestAdminRights() = 0;
};

Authorization& AdminAuthorization();
// Installs Auth (not owned); nullptr restores the system's.
void SetAdminAuthorization(Authorization* Auth);
