#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/main/LoginPromptDialog.h"
#include "harness/PrivateBus.h"
#include "platform/AppTerminating.h"

namespace {

// Answers the next login window that opens: fills the password and presses Connect, or Cancel.
void AnswerNextWindow(const QString& Password, bool Connect)
{
  auto* Poll = new QTimer;
  QObject::connect(Poll, &QTimer::timeout, [Poll, Password, Connect] {
    auto* D = qobject_cast<TLoginPromptDialog*>(QApplication::activeModalWidget());
    if (!D)
      return;
    Poll->stop();
    Poll->deleteLater();
    D->edPassword->setText(Password);
    if (Connect)
      D->accept();
    else
      D->reject();
  });
  Poll->start(20);
}

} // namespace

TEST(LoginPromptDialog, StartsFromTheRequest)
{
  LoginPromptRequest R{"Password required for share team", "me", "WORK", "", true};
  TLoginPromptDialog D(R);
  EXPECT_EQ(D.edUser->text(), "me");
  ASSERT_NE(D.edDomain, nullptr);
  EXPECT_EQ(D.edDomain->text(), "WORK");
  EXPECT_EQ(D.edPassword->echoMode(), QLineEdit::Password);
  D.edPassword->setText("typed");
  const LoginPromptAnswer A = D.Answer();
  EXPECT_EQ(A.User, "me");
  EXPECT_EQ(A.Domain, "WORK");
  EXPECT_EQ(A.Password, "typed");

  R.AskDomain = false;
  TLoginPromptDialog NoDomain(R);
  EXPECT_EQ(NoDomain.edDomain, nullptr);
  EXPECT_TRUE(NoDomain.Answer().Domain.isEmpty());
}

// Asked from a mount thread, the window opens in the GUI thread; Connect gives what was typed,
// Cancel and a quit give nothing.
TEST(LoginPromptDialog, HookAnswersTheMountThread)
{
  RegisterLoginPrompt();
  ASSERT_TRUE(LoginPromptAvailable());
  const auto AskFromThread = [] {
    std::optional<LoginPromptAnswer> Answer;
    bool Done = false;
    QThread* T = QThread::create([&] {
      Answer = AskForLogin(LoginPromptRequest{"Password?", "me", "", "", false});
      Done = true;
    });
    T->start();
    PumpUntil([&] { return Done; }, 10000);
    T->wait();
    delete T;
    return Answer;
  };
  AnswerNextWindow("p@ss word", true);
  const std::optional<LoginPromptAnswer> Given = AskFromThread();
  ASSERT_TRUE(Given.has_value());
  EXPECT_EQ(Given->User, "me");
  EXPECT_EQ(Given->Password, "p@ss word");

  AnswerNextWindow("ignored", false);
  EXPECT_FALSE(AskFromThread().has_value());

  // An open window closes as cancelled when the program quits.
  QTimer::singleShot(300, [] { SetApplicationTerminating(true); });
  EXPECT_FALSE(AskForLogin(LoginPromptRequest{"Password?", "me", "", "", false}).has_value());
  SetApplicationTerminating(false);

  UnregisterLoginPrompt();
  EXPECT_FALSE(LoginPromptAvailable());
  EXPECT_FALSE(AskForLogin(LoginPromptRequest{}).has_value());
}
