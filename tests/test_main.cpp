// Test entry: a QApplication on the offscreen platform unless a display was asked for,
// with a runtime folder of the tests' own.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Sockets and files of the user's session never meet the tests, and the run has no
  // warnings about a missing runtime folder. QTemporaryDir makes it owner-only (0700).
  // A test run as a throw-away desktop user keeps that user's session.
  QTemporaryDir Runtime;
  if (Runtime.isValid() && qgetenv("VELKARO_DESKTOP_SESSION") != "1")
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
  ::testing::InitGoogleMock(&argc, argv);
  QApplication App(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
