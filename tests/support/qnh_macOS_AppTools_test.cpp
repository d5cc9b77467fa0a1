// How the program presents itself: dock icon policy, window collection behaviour, the
// tray icon as a template image and the reduced-transparency preference.

#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <gtest/gtest.h>

#include "fakes/FakeAppearance.h"
#include "platform/AppPresentation.h"
#include "support/linux/qnh_macOS_Appearance_linux.h"
#include "support/macos/qnh_macOS_Appearance_macos.h"
#include "support/qnh_macOS_AppTools.h"
#include "support/qnh_macOS_Appearance.h"

namespace {

// Works on the shared presentation object, so the order matters: the last calls bring the policy
// back to 0, with a dock icon.
TEST(qnh_macOS_AppTools, ShowInDockSwitchesThePolicyAndRepeatsChangeNothing)
{
  AppPresentation& P = Presentation();
  ShowInDock(false);
  EXPECT_EQ(P.ActivationPolicy(), 1) << "an accessory program without a dock icon";
  ShowInDock(false);
  EXPECT_EQ(P.ActivationPolicy(), 1);
  ShowInDock(true);
  EXPECT_EQ(P.ActivationPolicy(), 0);
  ShowInDock(true);
  EXPECT_EQ(P.ActivationPolicy(), 0);
}

TEST(qnh_macOS_AppTools, CollectionBehaviourBits)
{
  struct Case
  {
    std::uint64_t Before;
    void (*Operation)(QWidget*);
    std::uint64_t After;
  };
  // Setting adds one bit and keeps the others: 256 with 1 added is 257, and a bit already there
  // changes nothing. Resetting clears 1, 4 and 256 but must keep 128, so 389 becomes 128.
  const Case Cases[] = {
      {0, SetCanJoinAllSpaces, 1},
      {256, SetCanJoinAllSpaces, 257},
      {0, SetFullScreenAuxiliary, 256},
      {1, SetFullScreenAuxiliary, 257},
      {257, SetFullScreenAuxiliary, 257},
      {257, ResetCollectionBehavior, 0},
      {128 | 256 | 1 | 4, ResetCollectionBehavior, 128},
  };
  for (const Case& C : Cases) {
    // A new form for each case, so no bits carry over.
    QWidget Form;
    Presentation().SetCollectionBehavior(&Form, C.Before);
    C.Operation(&Form);
    EXPECT_EQ(Presentation().CollectionBehavior(&Form), C.After) << C.Before;
    // The form is not shown in this test, so its system window must come from the calls above.
    EXPECT_TRUE(Form.testAttribute(Qt::WA_WState_Created)) << "the form's system window exists";
  }
  // A form that is not there is left alone.
  SetCanJoinAllSpaces(nullptr);
}

TEST(qnh_macOS_AppTools, StatusIconTemplateOnlyForAnIcon)
{
  // Both namespaces offer this function and have to behave alike.
  for (void (*Mark)(QSystemTrayIcon*) :
       {qnh_macOS_AppTools::SetStatusIconTemplate, qnh_macOS_Appearance::SetStatusIconTemplate}) {
    QSystemTrayIcon Empty;
    // Marking must not turn a missing icon into an empty one that counts as a mask.
    Mark(&Empty);
    EXPECT_TRUE(Empty.icon().isNull());
    EXPECT_FALSE(Empty.icon().isMask());

    QPixmap Pix(16, 16);
    Pix.fill(Qt::black);
    QSystemTrayIcon Icon{QIcon(Pix)};
    // Makes sure that the mask seen below comes from the call.
    ASSERT_FALSE(Icon.icon().isMask());
    Mark(&Icon);
    EXPECT_TRUE(Icon.icon().isMask());
    EXPECT_FALSE(Icon.icon().isNull());
    // A null tray icon must be accepted; getting past this line is the check.
    Mark(nullptr);
  }
}

TEST(qnh_macOS_AppTools, ReduceTransparencyOnlyForOne)
{
  FakeAppearance Fake;
  const QString Name = QStringLiteral("com.apple.universalaccess/reduceTransparency");
  struct Case
  {
    bool Present;
    int Value;
    bool On;
  };
  // Exactly 1 means on; 2 and -1 do not. In the last case the value is not stored, which stands
  // for a missing preference.
  for (const Case& C : {Case{true, 1, true}, Case{true, 0, false}, Case{true, 2, false}, Case{true, -1, false},
                        Case{false, 1, false}}) {
    Fake.Integers.clear();
    if (C.Present)
      Fake.Integers[Name] = C.Value;
    EXPECT_EQ(qnh_macos::ReduceTransparencyEnabled(), C.On) << C.Present << " " << C.Value;
    // No Linux desktop says so.
    EXPECT_FALSE(qnh_linux::ReduceTransparencyEnabled());
    // The unqualified function follows the Linux form in this build, even while the fake holds a
    // 1.
    EXPECT_FALSE(ReduceTransparencyEnabled());
  }
}

} // namespace
