/*
 * Drives real modal prompts from inside their own event loop and checks how they look and what
 * they return. Each test hands Answer two functions: Show, which opens the prompt and blocks, and
 * Act, which a queued timer runs on the prompt once that loop turns. Answer gives back a record of
 * title, buttons, default and prompt type, while the modal result reaches the test through a
 * variable that Show assigns. The fixture supplies a visible parent window, which the last test
 * hides to see what happens without one.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "support/qnh_EnhancedMessageDialogs.h"

namespace {

struct Seen
{
  // Stays false when no modal widget was up as the timer fired; the other fields then keep their
  // empty values too.
  bool Shown = false;
  QString Title;
  QStringList Buttons; // object names, left to right
  QString Default;
  int PromptType = 0;
};

// Runs Act on the prompt once it is up and records how it looked. A guard closes a
// prompt that nobody answers, so a fault cannot hang the run.
Seen Answer(const std::function<void(QWidget*)>& Act, const std::function<void()>& Show)
{
  Seen S;
  // Queued before Show is called, because Show does not return while the prompt is open; the
  // prompt's own event loop fires the timer.
  QTimer::singleShot(0, [&] {
    QWidget* W = QApplication::activeModalWidget();
    if (!W)
      return;
    S.Shown = true;
    S.Title = W->windowTitle();
    S.PromptType = W->property("PromptType").toInt();
    QList<QPushButton*> Buttons = W->findChildren<QPushButton*>();
    // findChildren follows the object tree and not the screen, so the buttons are sorted by their
    // x position.
    std::sort(Buttons.begin(), Buttons.end(), [](QPushButton* A, QPushButton* B) { return A->x() < B->x(); });
    for (QPushButton* B : Buttons) {
      S.Buttons << B->objectName();
      if (B->isDefault())
        S.Default = B->objectName();
    }
    // Runs last, since Act may close the prompt and the record has to be complete by then.
    Act(W);
  });
  // A local object, so its timeout is cancelled when Answer returns and cannot close a prompt of a
  // later call.
  QTimer Guard;
  Guard.setSingleShot(true);
  QObject::connect(&Guard, &QTimer::timeout, [] {
    if (QWidget* W = QApplication::activeModalWidget())
      W->close();
  });
  Guard.start(5000);
  Show();
  return S;
}

// Name is captured by value because the click happens later, from the timer. If the prompt has no
// such button nothing is clicked, and the guard ends the wait.
std::function<void(QWidget*)> Click(const QString& Name)
{
  return [Name](QWidget* W) {
    if (auto* B = W->findChild<QPushButton*>(Name))
      B->click();
  };
}

// The key press goes straight to the prompt and not to the widget with the focus, so the answer
// does not depend on where the focus is.
std::function<void(QWidget*)> Key(int K)
{
  return [K](QWidget* W) {
    QKeyEvent Press(QEvent::KeyPress, K, Qt::NoModifier);
    QApplication::sendEvent(W, &Press);
  };
}

class qnh_EnhancedMessageDialogs_Dialog : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Parent.resize(300, 200);
    Parent.show();
    // A failed ASSERT in SetUp keeps the test body from running, so no prompt is opened over a
    // parent that is not on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Parent));
  }
  QWidget Parent;
};

} // namespace

TEST_F(qnh_EnhancedMessageDialogs_Dialog, FixedOrderFirstButtonIsDefaultAndAnswers)
{
  // Order is the layout expected whatever order the buttons are passed in: {mbCancel, mbYes} shows
  // Yes, then Cancel, and Yes is the default. Escape gives mrNone even where a No button is
  // present, and so does Help.
  struct Case
  {
    TMsgDlgButtons Buttons;
    std::function<void(QWidget*)> Act;
    QStringList Order;
    QString Default;
    TModalResult Result;
  } Cases[] = {
      {{mbYes, mbNo, mbCancel}, Key(Qt::Key_Return), {"btnYes", "btnNo", "btnCancel"}, "btnYes", mrYes},
      {{mbCancel, mbYes}, Key(Qt::Key_Return), {"btnYes", "btnCancel"}, "btnYes", mrYes},
      {{mbCancel, mbOK}, Click("btnCancel"), {"btnOK", "btnCancel"}, "btnOK", mrCancel},
      {mbYesNo, Key(Qt::Key_Escape), {"btnYes", "btnNo"}, "btnYes", mrNone},
      {{mbOK, mbHelp}, Key(Qt::Key_Escape), {"btnOK", "btnHelp"}, "btnOK", mrNone},
      {{mbOK, mbHelp}, Click("btnHelp"), {"btnOK", "btnHelp"}, "btnOK", mrNone},
      {{mbClose, mbRetry, mbAbort}, Click("btnClose"), {"btnAbort", "btnRetry", "btnClose"}, "btnAbort", mrClose},
  };
  for (const Case& C : Cases) {
    // Starts at a value that no row expects, so mrNone too has to come from the call.
    TModalResult R = -1;
    const Seen S = Answer(C.Act, [&] { R = MessageDlg("Caption", "Message", mtWarning, C.Buttons, 0, &Parent); });
    EXPECT_TRUE(S.Shown);
    EXPECT_EQ(S.Title, "Caption");
    // The number follows the dialog type: these tests expect 256 for a warning, 257 for an error,
    // 259 for a confirmation and 260 for a custom prompt.
    EXPECT_EQ(S.PromptType, 256);
    EXPECT_EQ(S.Buttons, C.Order);
    EXPECT_EQ(S.Default, C.Default);
    EXPECT_EQ(R, C.Result) << qPrintable(C.Order.join(','));
  }
}

TEST_F(qnh_EnhancedMessageDialogs_Dialog, EveryButtonMapsToItsModalResult)
{
  const struct
  {
    TMsgDlgBtn Button;
    const char* Name;
    TModalResult Result;
  } Cases[] = {
      {mbYes, "btnYes", mrYes},
      {mbNo, "btnNo", mrNo},
      {mbOK, "btnOK", mrOK},
      {mbCancel, "btnCancel", mrCancel},
      {mbAbort, "btnAbort", mrAbort},
      {mbRetry, "btnRetry", mrRetry},
      {mbIgnore, "btnIgnore", mrIgnore},
      {mbAll, "btnAll", mrAll},
      {mbNoToAll, "btnNoToAll", mrNoToAll},
      {mbYesToAll, "btnYesToAll", mrYesToAll},
      {mbHelp, "btnHelp", mrNone},
      {mbClose, "btnClose", mrClose},
  };
  // All twelve buttons are shown in each round, so a click that reached the wrong one would give
  // another row's result.
  TMsgDlgButtons All{mbYes,    mbNo,  mbOK,      mbCancel,   mbAbort, mbRetry,
                     mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,  mbClose};
  for (const auto& C : Cases) {
    TModalResult R = -1;
    const Seen S = Answer(Click(C.Name), [&] { R = MessageDlgNoCaption("Pick", mtConfirmation, All, 0, &Parent); });
    EXPECT_EQ(S.Buttons.size(), 12);
    EXPECT_EQ(S.Title, "");
    EXPECT_EQ(S.PromptType, 259);
    EXPECT_EQ(R, C.Result) << C.Name;
  }
}

TEST_F(qnh_EnhancedMessageDialogs_Dialog, ChosenDefaultOrNone)
{
  TModalResult R = -1;
  Seen S = Answer(Key(Qt::Key_Return),
                  [&] { R = MessageDlgDefaultButton("C", "M", mtError, mbYesNoCancel, "", mbNo, &Parent); });
  EXPECT_EQ(S.Default, "btnNo");
  EXPECT_EQ(S.PromptType, 257);
  EXPECT_EQ(R, mrNo);

  // A default outside the set means no default: Return answers nothing, Escape then 0.
  S = Answer(
      [](QWidget* W) {
        Key(Qt::Key_Return)(W);
        // Escape is sent only if Return left the prompt open. Had Return answered it, R would hold
        // that answer and the check for mrNone would fail.
        if (QApplication::activeModalWidget() == W)
          Key(Qt::Key_Escape)(W);
      },
      [&] { R = MessageDlgNoCaptionDefaultButton("M", mtCustom, mbOKCancel, 0, mbYes, &Parent); });
  EXPECT_EQ(S.Default, "");
  EXPECT_EQ(S.PromptType, 260);
  // R held mrNo from the first prompt, so this value comes from the second one.
  EXPECT_EQ(R, mrNone);
}

TEST_F(qnh_EnhancedMessageDialogs_Dialog, CaptionIsTheHeadingAboveTheMessage)
{
  // What the body shows, top to bottom: the title bar may cut the caption or be missing.
  struct Case
  {
    QString Caption;
    QStringList Body;
  } Cases[] = {
      {"You're about to delete a share-definition!",
       {"You're about to delete a share-definition!", "Are you sure you really want to do this?\n\n"}},
      {"", {"Are you sure you really want to do this?\n\n"}},
  };
  for (const Case& C : Cases) {
    QStringList Body;
    bool HeadingBold = false;
    Answer(
        [&](QWidget* W) {
          QList<QLabel*> Labels;
          // Labels that are hidden or have no text are left out, so Body holds only what a user
          // can read.
          for (QLabel* L : W->findChildren<QLabel*>())
            if (L->isVisible() && !L->text().isEmpty())
              Labels << L;
          std::sort(Labels.begin(), Labels.end(), [](QLabel* A, QLabel* B) { return A->y() < B->y(); });
          for (QLabel* L : Labels)
            Body << L->text();
          // With an empty caption the first label is the message itself, which must not be bold.
          HeadingBold = !Labels.isEmpty() && Labels.first()->font().bold();
          Click("btnOK")(W);
        },
        [&] {
          MessageDlg(C.Caption, "Are you sure you really want to do this?\n\n", mtWarning, mbOKCancel, 0, &Parent);
        });
    EXPECT_EQ(Body, C.Body) << qPrintable(C.Caption);
    EXPECT_EQ(HeadingBold, !C.Caption.isEmpty()) << qPrintable(C.Caption);
  }
}

TEST_F(qnh_EnhancedMessageDialogs_Dialog, ShowMessageIsOneOKWithoutCaption)
{
  const Seen S = Answer(Click("btnOK"), [&] { ShowMessage("Done", &Parent); });
  EXPECT_TRUE(S.Shown);
  EXPECT_EQ(S.Title, "");
  EXPECT_EQ(S.Buttons, QStringList{"btnOK"});
  EXPECT_EQ(S.Default, "btnOK");
  EXPECT_EQ(S.PromptType, 258);
}

TEST_F(qnh_EnhancedMessageDialogs_Dialog, HiddenParentUsesTheKeyWindowOrShowsNothing)
{
  // Never shown, so it stands for a parent that cannot carry a prompt.
  QWidget Hidden;
  Parent.activateWindow();
  QApplication::setActiveWindow(&Parent);
  TModalResult R = -1;
  Seen S = Answer(Click("btnOK"), [&] { R = MessageDlg("C", "M", mtInformation, {mbOK}, 0, &Hidden); });
  EXPECT_TRUE(S.Shown);
  EXPECT_EQ(R, mrOK);

  Parent.hide();
  QApplication::setActiveWindow(nullptr);
  // The precondition of both calls below: with an active window left, the prompt would have
  // somewhere to appear.
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  S = Answer(Click("btnOK"), [&] { R = MessageDlg("C", "M", mtInformation, {mbOK}, 0, &Hidden); });
  EXPECT_FALSE(S.Shown);
  // R still held mrOK from the first prompt, so the call itself returned mrNone.
  EXPECT_EQ(R, mrNone);
  S = Answer(Click("btnOK"), [&] { R = MessageDlg("C", "M", mtInformation, {mbOK}, 0, nullptr); });
  EXPECT_FALSE(S.Shown);
  EXPECT_EQ(R, mrNone);
}
