/*
 * Sends the dark mode, palette and colour questions to the macOS or the Linux implementation, as
 * the tool form of the build decides; user defaults are read through qnh_macos in either case.
 * Appearance changes reach one callback by two routes, an event filter on the application and the
 * platform's colour scheme signal, so one change may call it twice.
 */
#include "support/qnh_macOS_Appearance.h"

#include <QApplication>
#include <QEvent>
#include <QSystemTrayIcon>

#include "platform/Appearance.h"
#include "platform/ToolForm.h"
#include "support/linux/qnh_macOS_Appearance_linux.h"
#include "support/macos/qnh_macOS_Appearance_macos.h"

namespace {

bool MacForm()
{
  return BuildToolForm() == TToolForm::MacOS;
}

// Passes the application's palette changes on.
class PaletteWatch : public QObject
{
public:
  std::function<void()> OnChange;
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Watched == qApp && Event->type() == QEvent::ApplicationPaletteChange && OnChange)
      OnChange();
    // False lets the event travel on to the application.
    return false;
  }
};

} // namespace

void ReadUserDefault(QString& Value, const QString& Key)
{
  qnh_macos::ReadUserDefault(Value, Key);
}

bool IsDarkMode()
{
  return MacForm() ? qnh_macos::IsDarkMode() : qnh_linux::IsDarkMode();
}

void MatchPaletteToAppearance()
{
  if (!MacForm())
    qnh_linux::MatchPaletteToColorScheme();
}

TColor SystemAccentColor()
{
  return MacForm() ? qnh_macos::SystemAccentColor() : qnh_linux::SystemAccentColor();
}

TColor SystemHighlightColor()
{
  return MacForm() ? qnh_macos::SystemHighlightColor() : qnh_linux::SystemHighlightColor();
}

namespace qnh_macOS_Appearance {
void SetStatusIconTemplate(QSystemTrayIcon* TrayIcon)
{
  if (TrayIcon == nullptr || TrayIcon->icon().isNull())
    return;
  QIcon Icon = TrayIcon->icon();
  Icon.setIsMask(true);
  TrayIcon->setIcon(Icon);
}
} // namespace qnh_macOS_Appearance

void WatchAppearance(std::function<void()> OnChange)
{
  static PaletteWatch* Watch = nullptr;
  if (!Watch && qApp) {
    Watch = new PaletteWatch;
    // Qt ignores an event filter that lives in another thread than the object it watches.
    Watch->moveToThread(qApp->thread());
    qApp->installEventFilter(Watch);
  }
  // Later calls swap the callback and do not install a second filter.
  if (Watch)
    Watch->OnChange = OnChange;
  SystemAppearance().SetColorSchemeChanged(std::move(OnChange));
}
