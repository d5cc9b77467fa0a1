/*
 * Installs itself as the desktop services while it lives and appends one line per request to
 * Calls, such as "reveal /a/b"; nothing is opened.
 */
#pragma once
// Records what would have been opened or revealed.

#include <QStringList>

#include "platform/DesktopServices.h"

class FakeDesktopServices : public DesktopServices
{
public:
  FakeDesktopServices() { SetDesktopServices(this); }
  ~FakeDesktopServices() override { SetDesktopServices(nullptr); }
  void OpenItem(const QString& PathOrURL) override { Calls << QStringLiteral("open ") + PathOrURL; }
  void RevealItem(const QString& Path) override { Calls << QStringLiteral("reveal ") + Path; }
  QStringList Calls;
};
