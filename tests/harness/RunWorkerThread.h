#pragma once
// Runs a mount or unmount thread the way the main window does and waits for its report.

#include <QPointer>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include "core/vlk_networkshares.h"

// The last status text the thread showed; a failure when it does not end within TimeoutMS.
template <typename Thread> QString RunThread(const TNetworkShare& Share, int TimeoutMS = 30000)
{
  auto* T = new Thread(true);
  QPointer<Thread> Watch(T);
  T->Share = Share;
  QString Status;
  T->OnShowStatus = [&](const QString& S) { Status = S; };
  T->Start();
  if (!QTest::qWaitFor([&] { return Watch.isNull(); }, TimeoutMS))
    ADD_FAILURE() << "the thread did not end";
  return Status;
}
