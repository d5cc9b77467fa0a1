#pragma once
// The system's sounds: the user's alert sound and sound files. Both start the
// sound and return at once; a sound that cannot be played is simply not heard.

#include <QString>

class SoundPlayer
{
public:
  virtual ~SoundPlayer() = default;
  // The alert sound the user chose for the desktop.
  virtual void PlayAlertSound() = 0;
  // The sound in FileName, once, as an alert.
  virtual void PlayFile(const QString& FileName) = 0;
};

SoundPlayer& Sounds();
// Installs Player (not owned); nullptr restores the system one.
void SetSoundPlayer(SoundPlayer* Player);
