#pragma once
// How the running program presents itself to the desktop: its dock or task-bar entry,
// a badge, a request for the user's attention, and how a window behaves across
// virtual desktops.

#include <QString>
#include <cstdint>

class QWidget;

class AppPresentation
{
public:
  virtual ~AppPresentation() = default;

  // 0: a regular program with its dock icon; 1: an accessory without one.
  virtual void SetActivationPolicy(int Policy) = 0;
  virtual int ActivationPolicy() = 0;
  // An empty Label removes the badge.
  virtual void SetDockBadge(const QString& Label) = 0;
  virtual QString DockBadge() = 0;
  // Kind 0 asks until the program is activated.
  virtual void RequestUserAttention(int Kind) = 0;

  // The window's collection-behaviour bits (1 all desktops, 128 full-screen primary,
  // 256 full-screen auxiliary); 0 for a window never set.
  virtual std::uint64_t CollectionBehavior(QWidget* Window) = 0;
  virtual void SetCollectionBehavior(QWidget* Window, std::uint64_t Behavior) = 0;
};

AppPresentation& Presentation();
// Installs Source (not owned); nullptr restores the system's.
void SetAppPresentation(AppPresentation* Source);
