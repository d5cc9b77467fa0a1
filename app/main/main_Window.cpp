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
  // Quitting closes the shown windows first; the shut-down saves once after that, so
  // the ".bak" keeps the file from before the quit.
  if (ApplicationTerminating()) {
    Event->accept();
    return;
  }
  // One close saves once: the hide that follows would otherwise save again and turn
  // the ".bak" into a copy of the file just written.
  FClosingSaved = isVisible();
  SaveSettings();
  Event->ignore();
  hide();
  FClosingSaved = false;
}

void TVelkaro::FormHide()
{
  if (ApplicationTerminating())
    return; // the shut-down saves
  if (FClosingSaved) {
    FClosingSaved = false;
    return;
  }
  SaveSettings();
}

void TVelkaro::SetUpWindowBehaviour()
{
}
