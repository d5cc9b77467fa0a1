#pragma once
// The login window a mount may need: the platform's mount service asks for a login through a
// hook that the application registers; it is called from the mounting thread and blocks it
// until the person has answered. Nothing that is typed there is kept.

#include <QString>
#include <functional>
#include <optional>

struct LoginPromptRequest
{
  QString Message; // what the server asks for, as the mount service puts it
  QString User;
  QString Domain;
  QString Password; // the share's own, when it has one
  bool AskDomain = false;
};

struct LoginPromptAnswer
{
  QString User;
  QString Domain;
  QString Password;
};

// Empty optional: the person cancelled.
using LoginPromptHook = std::function<std::optional<LoginPromptAnswer>(const LoginPromptRequest&)>;

void SetLoginPromptHook(LoginPromptHook Hook);
bool LoginPromptAvailable();
// Empty when cancelled or when no hook is registered.
std::optional<LoginPromptAnswer> AskForLogin(const LoginPromptRequest& Request);
