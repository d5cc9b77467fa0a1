#include "platform/AppPresentation.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <atomic>
#include <cstring>
#include <xcb/xcb.h>

namespace {

constexpr const char* BehaviorProperty = "velkaroCollectionBehavior";
constexpr const char* KeeperProperty = "velkaroStickyKeeper";
constexpr std::uint64_t JoinAllSpaces = 1;
constexpr std::uint32_t AllDesktops = 0xFFFFFFFF;

xcb_connection_t* X11Connection()
{
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return nullptr;
  auto* X = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return X ? X->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* C, const char* Name)
{
  xcb_intern_atom_reply_t* R = xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(strlen(Name)), Name), nullptr);
  const xcb_atom_t A = R ? R->atom : XCB_ATOM_NONE;
  free(R);
  return A;
}

xcb_window_t RootOf(xcb_connection_t* C)
{
  return xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
}

void SendToRoot(xcb_connection_t* C, xcb_window_t W, xcb_atom_t Type, std::uint32_t D0, std::uint32_t D1)
{
  xcb_client_message_event_t E{};
  E.response_type = XCB_CLIENT_MESSAGE;
  E.format = 32;
  E.window = W;
  E.type = Type;
  E.data.data32[0] = D0;
  E.data.data32[1] = D1;
  E.data.data32[2] = 0;
  E.data.data32[3] = 1; // from a normal program
  xcb_send_event(C, 0, RootOf(C), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&E));
}

// The window manager's sticky state (on every desktop) under X11. Before the window is
// mapped its properties say so; a mapped window asks the window manager. Wayland
// compositors offer a program nothing of the kind.
void ApplySticky(QWidget* Window, bool Sticky, bool Mapped)
{
  xcb_connection_t* C = X11Connection();
  if (!C || !Window->windowHandle() || !Window->testAttribute(Qt::WA_WState_Created))
    return;
  const xcb_window_t W = xcb_window_t(Window->winId());
  const xcb_atom_t Desktop = Atom(C, "_NET_WM_DESKTOP");
  const xcb_atom_t State = Atom(C, "_NET_WM_STATE");
  const xcb_atom_t StickyAtom = Atom(C, "_NET_WM_STATE_STICKY");
  if (!Mapped) {
    // Qt writes the window's state list itself when it maps it; the desktop number
    // "all desktops" is what a window manager reads for a new window.
    if (Sticky)
      xcb_change_property(C, XCB_PROP_MODE_REPLACE, W, Desktop, XCB_ATOM_CARDINAL, 32, 1, &AllDesktops);
    else
      xcb_delete_property(C, W, Desktop);
  } else {
    SendToRoot(C, W, State, Sticky ? 1 : 0, StickyAtom);
    if (Sticky)
      SendToRoot(C, W, Desktop, AllDesktops, 0);
  }
  xcb_flush(C);
}

// Puts the sticky state back before each show (the show event comes before the window
// is mapped): a window manager drops it when the window is withdrawn.
class StickyKeeper : public QObject
{
public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() == QEvent::Show)
      if (auto* W = qobject_cast<QWidget*>(Watched))
        if ((W->property(BehaviorProperty).toULongLong() & JoinAllSpaces) != 0)
          ApplySticky(W, true, false);
    return false;
  }
};

class LinuxPresentation : public AppPresentation
{
public:
  // A shown window has its task-bar entry and a hidden one has none; the policy is only kept.
  void SetActivationPolicy(int Policy) override { FPolicy = Policy; }
  int ActivationPolicy() override { return FPolicy; }

  // No task bar shows a badge: a label asks for attention as a badge would draw it.
  void SetDockBadge(const QString& Label) override
  {
    FBadge = Label;
    if (!Label.isEmpty())
      RequestUserAttention(0);
  }
  QString DockBadge() override { return FBadge; }

  void RequestUserAttention(int) override
  {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (W->isVisible())
        QApplication::alert(W, 0);
  }

  std::uint64_t CollectionBehavior(QWidget* Window) override
  {
    return Window ? Window->property(BehaviorProperty).toULongLong() : 0;
  }

  void SetCollectionBehavior(QWidget* Window, std::uint64_t Behavior) override
  {
    if (!Window)
      return;
    const bool WasSticky = (CollectionBehavior(Window) & JoinAllSpaces) != 0;
    Window->setProperty(BehaviorProperty, QVariant::fromValue<qulonglong>(Behavior));
    if (!Window->property(KeeperProperty).toBool()) {
      Window->installEventFilter(new StickyKeeper(Window));
      Window->setProperty(KeeperProperty, true);
    }
    const bool Sticky = (Behavior & JoinAllSpaces) != 0;
    if (Sticky != WasSticky)
      ApplySticky(Window, Sticky, Window->isVisible());
  }

private:
  int FPolicy = 0;
  QString FBadge;
};

LinuxPresentation TheSystemPresentation;
std::atomic<AppPresentation*> ThePresentation{nullptr};

} // namespace

AppPresentation& Presentation()
{
  AppPresentation* P = ThePresentation.load();
  return P ? *P : TheSystemPresentation;
}

void SetAppPresentation(AppPresentation* Source)
{
  ThePresentation.store(Source);
}
