#include "platform/LoginPrompt.h"

#include <QMutex>

namespace {

QMutex HookLock;
LoginPromptHook TheHook;

} // namespace

void SetLoginPromptHook(LoginPromptHook Hook)
{
  QMutexLocker L(&HookLock);
  TheHook = std::move(Hook);
}

bool LoginPromptAvailable()
{
  QMutexLocker L(&HookLock);
  return bool(TheHook);
}

std::optional<LoginPromptAnswer> AskForLogin(const LoginPromptRequest& Request)
{
  LoginPromptHook Hook;
  {
    // Not held while the window is open: other mounts may ask at the same time.
    QMutexLocker L(&HookLock);
    Hook = TheHook;
  }
  if (!Hook)
    return std::nullopt;
  return Hook(Request);
}
