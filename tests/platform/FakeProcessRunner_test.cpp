/*
 * Checks that a handler set on FakeProcessRunner can read the call list while it answers, and that
 * calls it declines get the default result.
 */
#include <gtest/gtest.h>

#include "fakes/FakeProcessRunner.h"

// A handler may read the calls recorded so far, the one it answers included.
TEST(FakeProcessRunner_Handler, MayReadTheRecordedCalls)
{
  FakeProcessRunner Runner;
  Runner.SetDefault("default", 0);
  int Seen = -1;
  Runner.SetHandler([&](const FakeProcessRunner::Call& C, ProcessResult& R) {
    Seen = int(Runner.Calls().size());
    // False passes the call on to the default answer, yet it stays recorded: Seen is 2 on the
    // second run.
    if (C.Program != "answered")
      return false;
    R.Started = true;
    R.ExitCode = 3;
    R.Output = "from the handler";
    return true;
  });

  const ProcessResult A = Processes().Run("answered", {"-x"}, 1000);
  EXPECT_EQ(Seen, 1);
  EXPECT_EQ(A.ExitCode, 3);
  EXPECT_EQ(A.Output, "from the handler");

  const ProcessResult B = Processes().Run("passed-on", {}, 1000);
  EXPECT_EQ(Seen, 2);
  EXPECT_EQ(B.Output, "default");
  EXPECT_EQ(Runner.CallLines().size(), 2);
}
