#pragma once
// The program's own login window, for a mount that needs a login the share does not hold
// (or that must always ask). What is typed goes to the mount and nowhere else.

#include <QDialog>

#include "platform/LoginPrompt.h"

class QLineEdit;

class TLoginPromptDialog : public QDialog
{
  Q_OBJECT
public:
  explicit TLoginPromptDialog(const LoginPromptRequest& Request, QWidget* Parent = nullptr);
  LoginPromptAnswer Answer() const;

  QLineEdit* edUser = nullptr;
  QLineEdit* edDomain = nullptr; // only where the server asks for one
  QLineEdit* edPassword = nullptr;
};

// Makes the window the platform's login prompt: asked from a mount thread, it opens in the GUI
// thread and blocks the asker until it is answered; at quit it closes as cancelled.
void RegisterLoginPrompt();
void UnregisterLoginPrompt();
