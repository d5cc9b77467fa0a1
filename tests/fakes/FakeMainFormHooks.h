/*
 * Keeps what the hook calls would change in plain fields that a test can set beforehand and read
 * afterwards. Actions are logged in Calls in order, warnings go to Warnings as caption|text, and
 * the queries IsLoginItem and WindowRect leave no trace.
 */
#pragma once
// Stands in for the main form's hooks: records the calls, answers login-item
// questions from a settable state, and installs itself for its lifetime.

#include <QMap>
#include <QStringList>

#include "core/vlk_MainFormHooks.h"

class FakeMainFormHooks : public TMainFormHooks
{
public:
  FakeMainFormHooks() { SetMainFormHooks(this); }
  ~FakeMainFormHooks() override { SetMainFormHooks(nullptr); }

  void PreferencesToControls() override { Calls << QStringLiteral("PreferencesToControls"); }
  void SetNotificationsBeep(bool On) override
  {
    // A bool is written as 1 or 0, for example SetNotificationsBeep(1).
    Calls << QStringLiteral("SetNotificationsBeep(%1)").arg(On);
    Beep = On;
  }
  bool IsLoginItem() override { return LoginItem; }
  void AddLoginItem() override
  {
    Calls << QStringLiteral("AddLoginItem");
    // When LoginItemsWork is false, the item is absent afterwards whatever it was before;
    // RemoveLoginItem mirrors this and leaves it present.
    LoginItem = LoginItemsWork;
  }
  void RemoveLoginItem() override
  {
    Calls << QStringLiteral("RemoveLoginItem");
    LoginItem = !LoginItemsWork;
  }
  // A window without a stored rectangle gets a null QRect, and asking adds no entry.
  QRect WindowRect(TFormWindow Window) override { return Rects.value(Window); }
  void SetWindowRect(TFormWindow Window, const QRect& Rect) override
  {
    Calls << QStringLiteral("SetWindowRect(%1)").arg(Window == TFormWindow::Main ? "Main" : "Log");
    Rects[Window] = Rect;
  }
  void SetMainWindowPlacement(bool Designed) override
  {
    Calls << QStringLiteral("SetMainWindowPlacement(%1)").arg(Designed);
  }
  void UpdateMountOnAppearList() override { Calls << QStringLiteral("UpdateMountOnAppearList"); }
  void SharesLoaded() override { Calls << QStringLiteral("SharesLoaded"); }
  void SharesImported() override { Calls << QStringLiteral("SharesImported"); }
  void ShowWarning(const QString& Caption, const QString& Text) override { Warnings << Caption + u'|' + Text; }

  QStringList Calls;
  QStringList Warnings;
  QMap<TFormWindow, QRect> Rects;
  bool LoginItem = false;
  bool LoginItemsWork = true;
  bool Beep = false;
};
