/*
 * Checks which sound a beep plays, using a fake player that records "alert" or "file" with the
 * path instead of sounding.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "fakes/FakeSoundPlayer.h"
#include "support/qnh_SoundHelper.h"

TEST(qnh_SoundHelper_Beep, AlertSoundOrTheCustomFile)
{
  TemporaryHome Home;
  FakeSoundPlayer Player;
  const QString Sound = Home.Path() + "/ding.oga";
  // Opening for writing creates an empty file, enough for a check that the path exists.
  QFile(Sound).open(QIODevice::WriteOnly);

  Beep();
  StandardBeep(); // the program-wide beep sounds the same
  EXPECT_EQ(Player.Played, (QStringList{"alert", "alert"}));

  Player.Played.clear();
  SetBeepSoundFile(Sound);
  EXPECT_EQ(GetBeepSoundFile(), Sound);
  Beep();
  StandardBeep();
  EXPECT_EQ(Player.Played, (QStringList{"file " + Sound, "file " + Sound}));

  // A custom file that has gone is silent: no alert sound in its place.
  Player.Played.clear();
  QFile::remove(Sound);
  Beep();
  EXPECT_TRUE(Player.Played.isEmpty());

  // A valid sound is set before each bad path, so the empty result proves that an empty text, a
  // missing file or a folder resets the setting.
  for (const QString& Bad : {QString(), Home.Path() + "/missing.oga", Home.Path()}) {
    QFile(Sound).open(QIODevice::WriteOnly);
    SetBeepSoundFile(Sound);
    SetBeepSoundFile(Bad);
    EXPECT_EQ(GetBeepSoundFile(), QString()) << qPrintable(Bad);
  }
  Player.Played.clear();
  Beep();
  PlaySoundFile("");
  PlaySoundFile(Home.Path() + "/missing.oga");
  EXPECT_EQ(Player.Played, QStringList{"alert"});
}
