// The system's sounds: where nothing can play a sound, a beep is silent on standard
// error as well.

#include <QFile>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "platform/SoundPlayer.h"

TEST(SoundPlayer_System, BeepsPrintNothingOnStandardError)
{
  TemporaryHome Home;
  SetSoundPlayer(nullptr); // the system's own
  QTemporaryFile Errors;
  ASSERT_TRUE(Errors.open());
  std::fflush(stderr);
  const int Saved = ::dup(2);
  ASSERT_GE(Saved, 0);
  ::dup2(Errors.handle(), 2);
  Sounds().PlayAlertSound();
  Sounds().PlayFile(Home.Path() + QStringLiteral("/missing.oga"));
  Sounds().PlayAlertSound();
  std::fflush(stderr);
  ::dup2(Saved, 2);
  ::close(Saved);
  QFile Written(Errors.fileName());
  ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
  EXPECT_EQ(Written.readAll(), QByteArray());
}
