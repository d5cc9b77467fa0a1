#pragma once
// Helpers of the end-to-end tests that drive the main window to real mounts.

#include <QString>
#include <functional>

class TVelkaro;

// Detaches whatever is still mounted below Folder when the test ends, failed or not.
struct MountSweeper
{
  QString Folder;
  ~MountSweeper();
};

// Empty when sshfs, sshpass and /dev/fuse are there, else what is missing.
QString SSHFSFacilitiesMissing();

// Waits while the GUI runs until Done, asking Form's status thread for a report now and then.
bool WaitWithStatusReports(TVelkaro& Form, const std::function<bool()>& Done, int TimeoutMS = 30000);
