/*
 * Builds a login form from a request and installs it as the hook that answers login requests. The
 * hook runs the dialog through SynchronizeWithGUI and returns what was typed, or an empty optional
 * when the user cancels. Program shutdown counts as a cancel too: it is tested before the dialog
 * opens and polled while it is open.
 */
#include "app/main/LoginPromptDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/vlk_WorkerThreads.h"
#include "platform/AppTerminating.h"

TLoginPromptDialog::TLoginPromptDialog(const LoginPromptRequest& Request, QWidget* Parent) : QDialog(Parent)
{
  setWindowTitle(QStringLiteral("Velkaro - Login"));
  auto* Layout = new QVBoxLayout(this);
  auto* Message =
      new QLabel(Request.Message.isEmpty() ? QStringLiteral("The server asks for a login.") : Request.Message);
  // The message is shown literally, so markup in it is not interpreted.
  Message->setTextFormat(Qt::PlainText);
  Message->setWordWrap(true);
  Layout->addWidget(Message);
  auto* Form = new QFormLayout;
  edUser = new QLineEdit(Request.User);
  edUser->setObjectName(QStringLiteral("edUser"));
  Form->addRow(QStringLiteral("User:"), edUser);
  // Without AskDomain the pointer stays null, which Answer() tests before reading the field.
  if (Request.AskDomain) {
    edDomain = new QLineEdit(Request.Domain);
    edDomain->setObjectName(QStringLiteral("edDomain"));
    Form->addRow(QStringLiteral("Domain:"), edDomain);
  }
  edPassword = new QLineEdit(Request.Password);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  Form->addRow(QStringLiteral("Password:"), edPassword);
  Layout->addLayout(Form);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Connect"));
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);
  (Request.User.isEmpty() ? edUser : edPassword)->setFocus();
  // A quit while the window is open answers it as cancelled.
  auto* Watch = new QTimer(this);
  connect(Watch, &QTimer::timeout, this, [this] {
    if (ApplicationTerminating())
      reject();
  });
  // Polling every 200 ms closes the dialog soon after a quit begins; otherwise exec() would go on
  // holding the waiting caller.
  Watch->start(200);
}

LoginPromptAnswer TLoginPromptDialog::Answer() const
{
  // The texts are returned as typed, untrimmed. An empty domain means either that no field was
  // shown or that it was left blank.
  return LoginPromptAnswer{edUser->text(), edDomain ? edDomain->text() : QString(), edPassword->text()};
}

void RegisterLoginPrompt()
{
  SetLoginPromptHook([](const LoginPromptRequest& Request) {
    std::optional<LoginPromptAnswer> Answer;
    // Capturing Answer and Request by reference relies on this call returning after the lambda has
    // finished.
    SynchronizeWithGUI([&] {
      if (ApplicationTerminating())
        return;
      TLoginPromptDialog Dialog(Request);
      if (Dialog.exec() == QDialog::Accepted)
        Answer = Dialog.Answer();
    });
    return Answer;
  });
}

void UnregisterLoginPrompt()
{
  SetLoginPromptHook({});
}
