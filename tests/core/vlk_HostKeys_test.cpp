// A server's host key against the user's known hosts, through a fake ssh-keygen and
// ssh-keyscan, and the accepted key added to the known-hosts file.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "core/vlk_HostKeys.h"
#include "fakes/FakeProcessRunner.h"

namespace {

class vlk_HostKeys : public ::testing::Test
{
protected:
  TemporaryHome Home;
  FakeProcessRunner Runner;
  QStringList KnownLookups; // "name file" of each ssh-keygen -F
  QString FoundIn;          // the file that has the server, empty for none
  QString SSHConfig;        // what ssh -G prints (nothing: ssh's configuration adds nothing)
  QStringList ConfigAsked;
  QString ScanOutput = QStringLiteral("# nas:2222 SSH-2.0-OpenSSH_9.2p1\n"
                                      "[nas]:2222 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOPPXdES5gEk\n"
                                      "[nas]:2222 ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTI=\n"
                                      "[nas]:2222 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOPPXdES5gEk\n"
                                      "nas; rm -rf ~ ssh-rsa AAAA\n");

  void SetUp() override
  {
    Runner.SetHandler([this](const FakeProcessRunner::Call& C, ProcessResult& R) {
      R.Started = true;
      R.ExitCode = 0;
      if (C.Program == "ssh-keygen" && C.Arguments.value(0) == "-F") {
        KnownLookups << C.Arguments.value(1) + u' ' + C.Arguments.value(3);
        const bool Found = C.Arguments.value(3) == FoundIn;
        R.ExitCode = Found ? 0 : 1;
        R.Output = Found ? "# Host found: line 3\n" : "";
        return true;
      }
      if (C.Program == "ssh" && C.Arguments.value(0) == "-G") {
        ConfigAsked << C.Arguments.join(u' ');
        R.Output = SSHConfig;
        return true;
      }
      if (C.Program == "ssh-keyscan") {
        R.Output = ScanOutput;
        return true;
      }
      if (C.Program == "ssh-keygen" && C.Arguments.value(0) == "-l") {
        QFile Keys(C.Arguments.last());
        if (!Keys.open(QIODevice::ReadOnly))
          return true;
        // One fingerprint per line, as the real tool gives them.
        for (const QByteArray& Line : Keys.readAll().split('\n'))
          if (!Line.isEmpty())
            R.Output += QStringLiteral("256 SHA256:%1 %2 (%3)\n")
                            .arg(QString::number(qHash(Line), 16), QString::fromUtf8(Line.split(' ')[0]),
                                 Line.contains("ed25519") ? QStringLiteral("ED25519") : QStringLiteral("ECDSA"));
        return true;
      }
      return false;
    });
  }
  QString UserFile() const { return Home.Path() + "/.ssh/known_hosts"; }
};

TEST_F(vlk_HostKeys, WhereAndUnderWhichNameTheKeyIsLookedFor)
{
  const struct
  {
    const char* Name;
    qint32 Port;
    QString Options, FoundIn;
    bool Known;
    QStringList Lookups;
    QString HostName, File;
  } Cases[] = {
      {"default files, port 22",
       22,
       "",
       "/etc/ssh/ssh_known_hosts",
       true,
       {"nas %H/.ssh/known_hosts", "nas %H/.ssh/known_hosts2", "nas /etc/ssh/ssh_known_hosts"},
       "nas",
       "%H/.ssh/known_hosts"},
      {"another port",
       2222,
       "",
       "%H/.ssh/known_hosts",
       true,
       {"[nas]:2222 %H/.ssh/known_hosts"},
       "[nas]:2222",
       "%H/.ssh/known_hosts"},
      {"the share's own files and alias",
       2222,
       "-o follow_symlinks -o UserKnownHostsFile=~/kh,HostKeyAlias=box -oGlobalKnownHostsFile=/etc/kh",
       "/etc/kh",
       true,
       {"box %H/kh", "box /etc/kh"},
       "box",
       "%H/kh"},
      {"the user's own word", 2222, "-o StrictHostKeyChecking=no", "", true, {}, "[nas]:2222", "%H/.ssh/known_hosts"},
      {"accept-new is the user's word too",
       2222,
       "-o StrictHostKeyChecking=accept-new",
       "",
       true,
       {},
       "[nas]:2222",
       "%H/.ssh/known_hosts"},
      {"nowhere",
       2222,
       "-o StrictHostKeyChecking=yes",
       "",
       false,
       {"[nas]:2222 %H/.ssh/known_hosts", "[nas]:2222 %H/.ssh/known_hosts2", "[nas]:2222 /etc/ssh/ssh_known_hosts",
        "[nas]:2222 /etc/ssh/ssh_known_hosts2"},
       "[nas]:2222",
       "%H/.ssh/known_hosts"},
  };
  for (const auto& C : Cases) {
    KnownLookups.clear();
    FoundIn = QString(C.FoundIn).replace("%H", Home.Path());
    const THostKeyCheck R = CheckHostKey("nas", C.Port, C.Options);
    QStringList Lookups = C.Lookups;
    Lookups.replaceInStrings("%H", Home.Path());
    EXPECT_EQ(R.Known, C.Known) << C.Name;
    EXPECT_EQ(KnownLookups, Lookups) << C.Name;
    EXPECT_EQ(R.HostName, C.HostName) << C.Name;
    EXPECT_EQ(R.KnownHostsFile, QString(C.File).replace("%H", Home.Path())) << C.Name;
    EXPECT_EQ(R.KeyLines.isEmpty(), C.Known) << C.Name;
  }
}

// ssh's own configuration has the last word: a Host entry's name, port, alias and files.
TEST_F(vlk_HostKeys, WhatSSHsConfigurationSays)
{
  SSHConfig = "user me\nhostname 192.0.2.5\nport 2200\nhostkeyalias none\n"
              "userknownhostsfile /home/me/.ssh/kh /home/me/.ssh/kh2\nglobalknownhostsfile /etc/ssh/kh\n"
              "stricthostkeychecking ask\n";
  FoundIn = "/etc/ssh/kh";
  THostKeyCheck R = CheckHostKey("nas", 22, "-o follow_symlinks,StrictHostKeyChecking=ask");
  EXPECT_EQ(ConfigAsked, QStringList{"-G -p 22 -o stricthostkeychecking=ask nas"});
  EXPECT_TRUE(R.Known);
  EXPECT_EQ(R.HostName, "[192.0.2.5]:2200");
  EXPECT_EQ(KnownLookups, (QStringList{"[192.0.2.5]:2200 /home/me/.ssh/kh", "[192.0.2.5]:2200 /home/me/.ssh/kh2",
                                       "[192.0.2.5]:2200 /etc/ssh/kh"}));
  EXPECT_EQ(R.KnownHostsFile, "/home/me/.ssh/kh");

  // Not known: the server ssh will reach is the one scanned.
  FoundIn.clear();
  Runner.ClearCalls();
  R = CheckHostKey("nas", 22);
  EXPECT_FALSE(R.Known);
  bool Scanned = false;
  for (const auto& Call : Runner.Calls())
    if (Call.Program == "ssh-keyscan") {
      Scanned = true;
      EXPECT_EQ(Call.Arguments, (QStringList{"-T", "5", "-p", "2200", "192.0.2.5"}));
    }
  EXPECT_TRUE(Scanned);

  // Checking switched off in the user's own configuration is the user's word.
  SSHConfig = "hostname nas\nport 22\nstricthostkeychecking false\n";
  EXPECT_TRUE(CheckHostKey("nas", 22).Known);
}

TEST_F(vlk_HostKeys, UnknownServersKeysWithTheirFingerprints)
{
  THostKeyCheck R = CheckHostKey("nas", 2222, "-o HostKeyAlias=box");
  ASSERT_FALSE(R.Known);
  // Well-formed key lines only, once each, under the name ssh looks up.
  EXPECT_EQ(R.KeyLines, (QStringList{"box ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOPPXdES5gEk",
                                     "box ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTI="}));
  ASSERT_EQ(R.Fingerprints.size(), 2);
  EXPECT_TRUE(R.Fingerprints[0].startsWith("SHA256:") && R.Fingerprints[0].endsWith(" (ED25519)"));
  EXPECT_TRUE(R.Fingerprints[1].endsWith(" (ECDSA)"));
  EXPECT_TRUE(R.Error.isEmpty());
  const QString Question = HostKeyQuestion(R);
  EXPECT_TRUE(Question.startsWith("The server box is not known yet")) << qPrintable(Question);
  EXPECT_TRUE(Question.contains("\n    " + R.Fingerprints[0] + "\n    " + R.Fingerprints[1] + "\n"));
  EXPECT_TRUE(Question.endsWith("add it to " + UserFile() + "?"));

  // Nobody to show them to: the server is not asked.
  Runner.ClearCalls();
  R = CheckHostKey("nas", 2222, QString(), false);
  EXPECT_FALSE(R.Known);
  EXPECT_TRUE(R.KeyLines.isEmpty());
  for (const auto& Call : Runner.Calls())
    EXPECT_NE(Call.Program, "ssh-keyscan");

  // A server that answers nothing has nothing to show.
  ScanOutput.clear();
  R = CheckHostKey("nas", 2222);
  EXPECT_FALSE(R.Known);
  EXPECT_TRUE(R.KeyLines.isEmpty());
  EXPECT_EQ(R.Error, "the server sent no host key");
  // A name that ssh-keyscan would take for an option is not scanned.
  Runner.ClearCalls();
  R = CheckHostKey("-oProxyCommand=x", 22);
  EXPECT_EQ(R.Error, "no valid server name");
  for (const auto& Call : Runner.Calls())
    EXPECT_NE(Call.Program, "ssh-keyscan");
}

TEST_F(vlk_HostKeys, AcceptedKeysAreAppendedAndTheFileStaysTheOwners)
{
  THostKeyCheck C;
  C.HostName = "[nas]:2222";
  C.KnownHostsFile = UserFile();
  C.KeyLines = {"[nas]:2222 ssh-ed25519 AAAA1", "[nas]:2222 ssh-rsa AAAA2"};
  QString Error;
  // No ~/.ssh yet: folder and file are made for the owner alone.
  ASSERT_TRUE(AcceptHostKeys(C, Error)) << qPrintable(Error);
  EXPECT_EQ(QFileInfo(Home.Path() + "/.ssh").permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  EXPECT_EQ(QFileInfo(UserFile()).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::WriteOther), 0);
  QFile F(UserFile());
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_EQ(F.readAll(), "[nas]:2222 ssh-ed25519 AAAA1\n[nas]:2222 ssh-rsa AAAA2\n");
  F.close();

  // What the user has there stays; a last line without its line feed gets one.
  ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
  F.write("other ssh-ed25519 AAAA0");
  F.close();
  C.KeyLines = {"[nas]:2222 ssh-ed25519 AAAA1"};
  ASSERT_TRUE(AcceptHostKeys(C, Error));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_EQ(F.readAll(), "other ssh-ed25519 AAAA0\n[nas]:2222 ssh-ed25519 AAAA1\n");
  F.close();

  // A folder in the file's place is not written through.
  C.KnownHostsFile = Home.Path() + "/.ssh";
  EXPECT_FALSE(AcceptHostKeys(C, Error));
  EXPECT_FALSE(Error.isEmpty());
}

} // namespace
