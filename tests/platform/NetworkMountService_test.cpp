/*
 * Drives the network mount service against a shell script that stands in for mount.davfs, so
 * nothing is really mounted. The script is found through PATH and leaves a record of what it was
 * given, and the tests compare that record and the returned status with what each request should
 * cause. The script's answer travels through process-wide environment variables, which the helper
 * object sets and takes back when it is destroyed. A FakeMountTable takes part in each test.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "fakes/FakePlatform.h"
#include "platform/NetworkMountService.h"

namespace {

// A mount.davfs first on PATH that records its arguments, its configuration and secrets
// files and their permissions, then answers with VLK_DAV_MESSAGE and VLK_DAV_EXIT.
class FakeDavfs
{
public:
  // Changes PATH for the whole process until destruction. The folder must outlive this object, so
  // the tests declare it after their TemporaryHome.
  explicit FakeDavfs(const QString& Folder) : FBin(Folder + "/bin"), FRecord(Folder + "/record")
  {
    QDir().mkpath(FBin);
    QFile F(FBin + "/mount.davfs");
    F.open(QIODevice::WriteOnly);
    // The fourth argument is the option list after the URL, the folder and -o. The script cuts the
    // conf= path out of it, then reads the secrets path from that file, so the record holds the
    // ARG lines first and then a MODE line before each file's content. It has to copy the files
    // during its run, as the test looks only afterwards.
    F.write(
        "#!/bin/sh\n"
        "{ for a in \"$@\"; do echo \"ARG $a\"; done\n"
        "  conf=$(echo \"$4\" | sed -n 's/.*conf=\\([^,]*\\).*/\\1/p')\n"
        "  [ -n \"$conf\" ] && { stat -c 'MODE %a' \"$conf\"; cat \"$conf\";\n"
        "    sec=$(sed -n 's/^secrets \"\\(.*\\)\"$/\\1/p' \"$conf\"); stat -c 'MODE %a' \"$sec\"; cat \"$sec\"; }\n"
        "} > \"$VLK_DAV_RECORD\"\n"
        "echo \"$VLK_DAV_MESSAGE\" >&2\n"
        "exit ${VLK_DAV_EXIT:-0}\n");
    F.close();
    // Without the execute bit the PATH search would pass over the script.
    F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FOldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(FBin) + ":" + FOldPath);
    qputenv("VLK_DAV_RECORD", QFile::encodeName(FRecord));
  }
  ~FakeDavfs()
  {
    // Put back so that later tests do not search this folder or inherit an old answer.
    qputenv("PATH", FOldPath);
    qunsetenv("VLK_DAV_RECORD");
    qunsetenv("VLK_DAV_MESSAGE");
    qunsetenv("VLK_DAV_EXIT");
  }
  void Answer(int Exit, const QByteArray& Message)
  {
    // The script inherits these values when it is started, so an answer counts for every later run
    // until it is changed. With none set the script exits with 0.
    qputenv("VLK_DAV_EXIT", QByteArray::number(Exit));
    qputenv("VLK_DAV_MESSAGE", Message);
  }
  QString Record() const
  {
    QFile F(FRecord);
    // An empty result means that the script has not run yet. Each run overwrites the record, but a
    // run that never happens leaves the previous one in place.
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
  }

private:
  QString FBin, FRecord;
  QByteArray FOldPath;
};

} // namespace

TEST(NetworkMountService_Linux, SchemesWithoutHelperAndBadURLs)
{
  TemporaryHome Home;
  FakeMountTable Table;
  struct Case
  {
    QString URL;
    qint32 Status;
  };
  // A well-formed URL whose scheme has no helper here gives NotSupported; a space in the host, an
  // empty URL or a missing host gives InvalidArgument.
  const Case Cases[] = {
      {"afp://192.168.1.20/Public", NetworkMountStatus::NotSupported},
      {"ftp://127.0.0.1:2121/pub", NetworkMountStatus::NotSupported},
      {"smb://my nas/Public", NetworkMountStatus::InvalidArgument},
      {"", NetworkMountStatus::InvalidArgument},
      {"http:///nohost", NetworkMountStatus::InvalidArgument},
  };
  for (const Case& C : Cases) {
    NetworkMountRequest R;
    R.URL = C.URL;
    EXPECT_EQ(NetworkMounts().MountURLSync(R), C.Status) << qPrintable(C.URL);
  }
}

TEST(NetworkMountService_Linux, DavfsHelperGetsLoginThroughOwnerOnlyFiles)
{
  QFile Filesystems("/proc/filesystems");
  if (!Filesystems.open(QIODevice::ReadOnly) || !Filesystems.readAll().contains("fuse"))
    GTEST_SKIP() << "no FUSE in this kernel";
  TemporaryHome Home;
  FakeMountTable Table;
  FakeDavfs Dav(Home.Path());
  const QString Base = Home.Path() + "/mnt";
  NetworkMountRequest R;
  R.URL = "https://127.0.0.1:8443/dav/Fotos%202024";
  R.User = "me";
  // Holds a dollar sign, a space, a quote and a backslash, to show what the secrets file must
  // escape.
  R.Password = "pa$$ \"w\\rd";
  R.MountPath = Base;
  // With false the share gets a folder of its own below MountPath, named after the decoded last
  // part of the URL: "Fotos%202024" becomes "Fotos 2024". The 1 puts ro in front of conf=. With
  // true, as further down, MountPath itself is the target.
  R.MountOptions = NetworkMountOptions{false, 1};
  Dav.Answer(0, "");
  EXPECT_EQ(NetworkMounts().MountURLSync(R), NetworkMountStatus::Success);
  const QString Record = Dav.Record();
  const QString Target = Base + "/Fotos 2024";
  EXPECT_TRUE(
      Record.startsWith("ARG https://127.0.0.1:8443/dav/Fotos%202024\nARG " + Target + "\nARG -o\nARG ro,conf="))
      << qPrintable(Record);
  // Everything before the first MODE is the argument list, which other users of the machine could
  // read in the process list.
  EXPECT_FALSE(Record.section("MODE", 0, 0).contains("pa$$")) << "password on the command line";
  // One MODE line belongs to the configuration file and one to the secrets file; 600 lets only the
  // owner read and write.
  EXPECT_EQ(Record.count("MODE 600"), 2) << qPrintable(Record);
  EXPECT_TRUE(Record.contains("\"https://127.0.0.1:8443/dav/Fotos%202024\" \"me\" \"pa$$ \\\"w\\\\rd\"\n"))
      << qPrintable(Record);
  EXPECT_TRUE(QFileInfo(Target).isDir());

  // A second mount while a folder of that name holds files gets a numbered folder.
  QFile(Target + "/x").open(QIODevice::WriteOnly);
  R.MountOptions = NetworkMountOptions{true, {}};
  EXPECT_EQ(NetworkMounts().MountURLSync(R), NetworkMountStatus::Success);
  EXPECT_TRUE(Dav.Record().contains("\nARG " + Base + "\nARG -o\nARG conf=")) << qPrintable(Dav.Record());

  // Failures by the helper's words; a folder made for the attempt goes again.
  struct Case
  {
    QByteArray Message;
    qint32 Status;
  };
  // The exit code is 1 each time, so the status comes from the message alone. Words that fit no
  // special status end as MountFailed.
  const Case Cases[] = {
      {"mount.davfs: Could not authenticate to server: rejected Basic challenge", NetworkMountStatus::BadLogin},
      {"mount.davfs: connection timed out two times;\ntrying one last time", NetworkMountStatus::Unreachable},
      {"mount.davfs: Could not resolve hostname", NetworkMountStatus::Unreachable},
      {"mount.davfs: Connection refused", NetworkMountStatus::Unreachable},
      {"mount.davfs: the server does not support WebDAV", NetworkMountStatus::MountFailed},
      {"mount.davfs: " + QFile::encodeName(Base) + " is already mounted", NetworkMountStatus::AlreadyMounted},
  };
  R.MountOptions = NetworkMountOptions{false, {}};
  R.URL = "http://127.0.0.1/other";
  for (const Case& C : Cases) {
    Dav.Answer(1, C.Message);
    EXPECT_EQ(NetworkMounts().MountURLSync(R), C.Status) << C.Message.constData();
    EXPECT_FALSE(QFileInfo::exists(Base + "/other")) << C.Message.constData();
  }

  // A share that is mounted already is not mounted twice.
  Table.Add("http://127.0.0.1/other", Home.Path() + "/elsewhere", "fuse");
  // The helper would now report success, so AlreadyMounted can only come from the entry in the
  // table.
  Dav.Answer(0, "");
  EXPECT_EQ(NetworkMounts().MountURLSync(R), NetworkMountStatus::AlreadyMounted);
}

// Hostile logins and paths: a line break never reaches the line-based secrets file, a host
// that begins with "-" never reaches a helper, and a path ending in ".." names no folder.
TEST(NetworkMountService_Linux, HostileLoginsAndPaths)
{
  QFile Filesystems("/proc/filesystems");
  if (!Filesystems.open(QIODevice::ReadOnly) || !Filesystems.readAll().contains("fuse"))
    VELKARO_E2E_SKIP(QStringLiteral("no FUSE in this kernel"));
  TemporaryHome Home;
  FakeMountTable Table;
  FakeDavfs Dav(Home.Path());
  Dav.Answer(0, "");
  const QString Base = Home.Path() + "/mnt";
  // Each pair has a line break in one field, as \n or \r. Written unchanged, the first user name
  // would add a complete second entry to the secrets file.
  struct Login
  {
    const char* User;
    const char* Password;
  };
  for (const Login& L :
       {Login{"me\n\"http://other/\" \"u\" \"p\"", "pw"}, Login{"me", "pw\r\nx"}, Login{"\n", ""}, Login{"", "\r"}}) {
    NetworkMountRequest R;
    R.URL = "http://127.0.0.1/dav";
    R.User = L.User;
    R.Password = L.Password;
    R.MountPath = Base;
    EXPECT_EQ(NetworkMounts().MountURLSync(R), NetworkMountStatus::InvalidArgument) << L.User << L.Password;
    // This proves something only while no earlier mount in this test has run the script, since an
    // old record would remain.
    EXPECT_EQ(Dav.Record(), "") << "the helper ran";
  }
  NetworkMountRequest Option;
  Option.URL = "http://-oexec/dav";
  EXPECT_EQ(NetworkMounts().MountURLSync(Option), NetworkMountStatus::InvalidArgument);
  EXPECT_EQ(Dav.Record(), "");

  for (const char* URL : {"http://127.0.0.1/dav/..", "http://127.0.0.1/dav/%2E%2E", "http://127.0.0.1/."}) {
    NetworkMountRequest R;
    R.URL = URL;
    R.MountPath = Base;
    R.MountOptions = NetworkMountOptions{false, {}};
    EXPECT_EQ(NetworkMounts().MountURLSync(R), NetworkMountStatus::Success) << URL;
    // The last part of each path is a dot name, plain or percent-encoded, and would lead to Base
    // or its parent. The host name is used for the folder instead.
    EXPECT_TRUE(Dav.Record().contains("\nARG " + Base + "/127.0.0.1\n")) << URL << qPrintable(Dav.Record());
    // All three URLs lead to the same folder name, so each starts without a folder left by the one
    // before.
    QDir(Base + "/127.0.0.1").removeRecursively();
  }
}
