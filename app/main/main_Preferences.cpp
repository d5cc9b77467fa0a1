// The preferences page and the administrator lock.

#include "app/log/log.h"
#include "app/main/main.h"
#include "core/vlk_preferences.h"
#include "ui_main.h"

void TVelkaro::SetUpPreferencesPage()
{
}

// Until the system's authorization service is wired in, no request can be granted.
bool TVelkaro::AdminAuthenticate()
{
  LogWindow->AddToLog(QStringLiteral("*** WARNING *** Administrator Authentication FAILED!"), false);
  return false;
}

bool TVelkaro::ShowFormIfAllowed(QWidget* Form)
{
  if (!Preferences.ProtectPreferences || AdminAuthenticate()) {
    Form->show();
    Form->raise();
    Form->activateWindow();
    return true;
  }
  return false;
}
