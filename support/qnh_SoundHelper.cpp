#include "support/qnh_SoundHelper.h"

#include <QApplication>

#include "platform/SoundPlayer.h"
#include "support/qnh_FileUtils.h"

namespace {

QString CustomSoundFile;
void (*BeepHandler)() = nullptr;

// The handler is installed as soon as the program starts, as the runtime's would be.
struct InstallAtStart
{
  InstallAtStart() { InstallBeepHandler(); }
} Installer;

} // namespace

void Beep()
{
  if (!CustomSoundFile.isEmpty())
    PlaySoundFile(CustomSoundFile); // a custom file that has gone stays silent
  else
    Sounds().PlayAlertSound();
}

void SetBeepSoundFile(const QString& FileName)
{
  CustomSoundFile = !FileName.isEmpty() && FileExists(FileName) ? FileName : QString();
}

QString GetBeepSoundFile()
{
  return CustomSoundFile;
}

void InstallBeepHandler()
{
  BeepHandler = &Beep;
}

void PlaySoundFile(const QString& FileName)
{
  if (FileName.isEmpty() || !FileExists(FileName))
    return;
  Sounds().PlayFile(ToSystemPath(FileName));
}

void StandardBeep()
{
  if (BeepHandler)
    BeepHandler();
  else
    QApplication::beep();
}
