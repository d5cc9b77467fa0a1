#pragma once
// The desktop's opener of documents, folders and web addresses, and the file
// manager's "show this item" request. Both hand the job off and return at once;
// their failures are not reported (nobody reads them).

#include <QString>

class DesktopServices
{
public:
  virtual ~DesktopServices() = default;
  // Opens a file, a folder (showing its content) or a web address with the desktop's default application.
  virtual void OpenItem(const QString& PathOrURL) = 0;
  // Shows the folder that holds Path in the file manager, with Path selected.
  virtual void RevealItem(const QString& Path) = 0;
};

DesktopServices& Desktop();
// Installs Services (not owned); nullptr restores the system one.
void SetDesktopServices(DesktopServices* Services);
