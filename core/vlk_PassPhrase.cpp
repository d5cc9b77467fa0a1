#include "core/vlk_PassPhrase.h"

namespace {

// Built-in value (26 printable ASCII characters). Changing it makes every stored
// secret of existing settings files unreadable.
QString& PassPhraseSetting()
{
  static QString Value = QStringLiteral("Qv7#Lm2@Xr9!Tz4$Nw8%Kp3&Hd");
  return Value;
}

} // namespace

const QString& ProgramPassPhrase()
{
  return PassPhraseSetting();
}

void SetProgramPassPhrase(const QString& PassPhrase)
{
  if (!PassPhrase.isEmpty())
    PassPhraseSetting() = PassPhrase;
}
