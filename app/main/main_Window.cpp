// Window behaviour that the settings depend on: the close box and hiding save them.

#include <QCloseEvent>
#include <QHideEvent>

#include "app/main/main.h"
#include "platform/AppTerminating.h"

void TVelkaro::closeEvent(QCloseEvent* Event)
{
  FormClose(Event);
}

void TVelkaro::hideEvent(QHideEvent* Event)
{
  QMainWindow::hideEvent(Event);
  // A hide by the window system (minimising) is no hide of the form.
  if (!Event->spontaneous())
    FormHide();
}

void TVelkaro::FormClose(QCloseEvent* Event)
{
  // One close saves once: the hide that follows would otherwise save again and turn
  // the ".bak" into a copy of the file just written.
  FClosingSaved = isVisible();
  SaveSettings();
  if (ApplicationTerminating()) {
    Event->accept(); // the window system hides it next, and that hide finds the flag
  } else {
    Event->ignore();
    hide();
    FClosingSaved = false;
  }
}

void TVelkaro::FormHide()
{
  if (FClosingSaved) {
    FClosingSaved = false;
    return;
  }
  SaveSettings();
}

void TVelkaro::SetUpWindowBehaviour()
{
}
