/*
 * Takes the sound player's place while it exists and keeps one text per request, in order:
 * "alert", or "file " followed by the name.
 */
#pragma once
// Records the sounds that would have been played.

#include <QStringList>

#include "platform/SoundPlayer.h"

class FakeSoundPlayer : public SoundPlayer
{
public:
  FakeSoundPlayer() { SetSoundPlayer(this); }
  ~FakeSoundPlayer() override { SetSoundPlayer(nullptr); }
  void PlayAlertSound() override { Played << QStringLiteral("alert"); }
  void PlayFile(const QString& FileName) override { Played << QStringLiteral("file ") + FileName; }
  QStringList Played;
};
