// Which shares' servers are queued for an alias lookup, and how each result is stored
// and logged.

#include <gtest/gtest.h>

#include "app/main/SystemEventControl.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "fakes/RecordingLogSink.h"

// Found by GoogleTest through the argument's namespace, hence outside the unnamed one; it makes
// failed comparisons show the text.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

// Gives the control an active network and an unlocked screen, and swallows every other call except
// the lookup requests, which it keeps in their order. No lookup is really made, so a test hands in
// the results itself.
class LookupPorts : public TSystemEventPorts
{
public:
  TSystemEventPreferences Preferences() override { return {}; }
  bool ScreenLocked() override { return false; }
  void SetScreenLocked(bool) override {}
  bool StatusNetworkActive() override { return true; }
  void SetGetNetworkInfo() override {}
  void ForceStatusUpdate() override {}
  void RequestMount(qint32) override {}
  void AutoMountOnNetworkChange() override {}
  void ProcessEvents() override {}
  void Wait(qint32) override {}
  void ShowNotification(const QString&, const QString&, const QString&) override {}
  void UpdateTreeNodeLook(qint32) override {}
  void UpdateTrayMenu() override {}
  void AddLookupRequest(const QString& Name) override { Queued << Name; }
  QStringList Queued;
};

// The share list is shared by the whole program and is therefore emptied before and after each
// test. Control works on Ports, so Ports has to be declared before it.
struct main_AliasLookup : ::testing::Test
{
  main_AliasLookup() { ShareList().Clear(); }
  ~main_AliasLookup() override { ShareList().Clear(); }
  // Shares get their index from the order of the calls, starting at 0; the tests use these
  // numbers.
  void Add(const QString& Title, TNetworkShareType Type, const QString& URL, bool Enabled = true)
  {
    TNetworkShare S;
    S.MenuTitle = Title;
    S.ShareType = Type;
    S.URL = URL;
    S.Enabled = Enabled;
    ShareList().Add(S);
  }
  RecordingLogSink Log;
  LookupPorts Ports;
  TSystemEventControl Control{Ports};
};

TEST_F(main_AliasLookup, RequestsQueueEnabledFileServersOnly)
{
  Add("Nas", stSMB, "nas.local");
  Add("Group", stSeparator, "");
  Add("Old", stAFP, "old.local", false);
  Add("Old group", stSeparator, "x", false);
  Add("Wake", stWOL, "192.168.1.9");
  Add("Script", stScript, "  ");
  Add("Blank", stSMB, "");
  Add("Disabled script", stScript, "", false);
  Add("Session", stSSH, "10.0.0.2");
  // -1 stands for all shares. Separators leave no line, even when disabled. Being disabled is
  // reported before the type is looked at, as "Disabled script" shows. The brackets with the
  // address are dropped when it is empty or only blanks, but an enabled file server without
  // address is still queued, with an empty name.
  Control.RequestAliasLookup(-1);
  EXPECT_EQ(Log.Texts(), (QStringList{
                             "- Network Alias Lookup Request for All Shares",
                             "- Network Alias Lookup Requested for: \"nas.local\" (Nas)",
                             "- Network Alias Lookup Skipped for Disabled Share: \"Old\" (old.local)",
                             "- Network Alias Lookup Skipped for Non-Fileserver: \"Wake\" (192.168.1.9)",
                             "- Network Alias Lookup Skipped for Non-Fileserver: \"Script\"",
                             "- Network Alias Lookup Requested for: \"\" (Blank)",
                             "- Network Alias Lookup Skipped for Disabled Share: \"Disabled script\"",
                             "- Network Alias Lookup Requested for: \"10.0.0.2\" (Session)",
                         }));
  EXPECT_EQ(Ports.Queued, (QStringList{"nas.local", "", "10.0.0.2"}));

  // The list has nine shares, 0 to 8, so 9 is the first index past the end. Index 1 is a separator
  // and gives just the heading. -2 is invalid although -1 is not.
  const struct
  {
    qint32 Index;
    QStringList Log;
  } Single[] = {
      {0,
       {"- Network Alias Lookup Request for Share Index: 0",
        "- Network Alias Lookup Requested for: \"nas.local\" (Nas)"}},
      {1, {"- Network Alias Lookup Request for Share Index: 1"}},
      {9,
       {"- Network Alias Lookup Request for Share Index: 9",
        "- Network Alias Lookup Request Ignored, Invalid NetworkShare Index (9)"}},
      {-2,
       {"- Network Alias Lookup Request for Share Index: -2",
        "- Network Alias Lookup Request Ignored, Invalid NetworkShare Index (-2)"}},
  };
  for (const auto& C : Single) {
    Log.Clear();
    Ports.Queued.clear();
    Control.RequestAliasLookup(C.Index);
    EXPECT_EQ(Log.Texts(), C.Log) << C.Index;
    EXPECT_EQ(Ports.Queued.size(), C.Index == 0 ? 1 : 0) << C.Index;
  }
}

TEST_F(main_AliasLookup, ResultsStoreTheAliasesOfEveryShareOfThatServer)
{
  Add("Upper", stSMB, "NAS.local");
  Add("Lower", stNFS, "nas.local", false);
  // Has the server's name but is no file server, so it gets no aliases. "Lower" gets them although
  // it is disabled, unlike with the requests.
  Add("Wake", stWOL, "nas.local");
  Add("Other", stSMB, "192.168.1.5");
  Add("Empty", stSMB, "");

  // Servers are compared without regard to case, and the aliases are stored in lower case, each in
  // brackets. Only the requested name counts: "Other" has an address from the alias list and still
  // stays as it is.
  Control.AliasLookupResult("nas.LOCAL", "NAS.local,nas,192.168.1.5");
  EXPECT_EQ(Log.Texts(), (QStringList{"- Network Alias Lookup Result for: \"nas.LOCAL\"\n  Aliases: "
                                      "[nas.local][nas][192.168.1.5]",
                                      "  NetworkShares updates:\n  - \"Upper\" [0]\n  - \"Lower\" [1]"}));
  EXPECT_TRUE(Log.Entries.value(0).BlankLineBefore);
  EXPECT_FALSE(Log.Entries.value(1).BlankLineBefore);
  EXPECT_EQ(ShareList().Share(0).ServerAliases, QStringLiteral("[nas.local][nas][192.168.1.5]"));
  EXPECT_EQ(ShareList().Share(1).ServerAliases, QStringLiteral("[nas.local][nas][192.168.1.5]"));
  EXPECT_TRUE(ShareList().Share(2).ServerAliases.isEmpty());
  EXPECT_TRUE(ShareList().Share(3).ServerAliases.isEmpty());

  // Nothing found: the bare request is stored all the same.
  Log.Clear();
  // The answer holds nothing but the name asked for, so the log says so in place of the list of
  // updated shares.
  Control.AliasLookupResult("192.168.1.5", "192.168.1.5");
  EXPECT_EQ(Log.Texts().value(1), QStringLiteral("  NetworkShare update: No useful aliases found"));
  EXPECT_EQ(ShareList().Share(3).ServerAliases, QStringLiteral("[192.168.1.5]"));

  // A server no share uses any more; an empty request never matches a share without server.
  for (const QString& Gone : {QStringLiteral("gone.local"), QString()}) {
    Log.Clear();
    Control.AliasLookupResult(Gone, Gone);
    // value() gives an empty text when there is no second entry, so a missing line fails the
    // comparison and does not stop the program.
    EXPECT_EQ(Log.Texts().value(1),
              QStringLiteral("  NetworkShare update: No matching servers found in NetworkShares"));
  }
  // "Empty" has the same empty server as the last request, so a plain comparison of the two would
  // have matched it.
  EXPECT_TRUE(ShareList().Share(4).ServerAliases.isEmpty());
}

} // namespace
