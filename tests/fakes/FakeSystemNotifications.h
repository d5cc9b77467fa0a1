/*
 * Both sources keep the callbacks given to Start and run them directly, in the caller's thread,
 * when the test reports a mount, an unmount or a network change. Before Start and after Stop such
 * reports do nothing. Clearing Present before Start makes the source refuse to start, with an
 * error text if the caller asked for one.
 */
#pragma once
// Volume and network-change sources driven by the test.

#include <functional>

#include "platform/NetworkChangeWatcher.h"
#include "platform/VolumeWatch.h"

class FakeVolumeWatch : public VolumeWatch
{
public:
  FakeVolumeWatch() { SetVolumeWatch(this); }
  ~FakeVolumeWatch() override { SetVolumeWatch(nullptr); }
  bool Start(Changed OnMount, Changed OnUnmount, QString* Error) override
  {
    // Refusing leaves the callbacks alone, so a watch started earlier keeps them.
    if (!Present) {
      if (Error)
        *Error = QStringLiteral("no mount table here");
      return false;
    }
    FOnMount = std::move(OnMount);
    FOnUnmount = std::move(OnUnmount);
    return true;
  }
  void Stop() override
  {
    FOnMount = nullptr;
    FOnUnmount = nullptr;
  }
  // Start sets both callbacks and Stop clears both, so testing the mount one is enough, provided
  // Start was given a non-empty one.
  bool Watching() const { return bool(FOnMount); }
  void Mount(const QString& P)
  {
    if (FOnMount)
      FOnMount(P);
  }
  void Unmount(const QString& P)
  {
    if (FOnUnmount)
      FOnUnmount(P);
  }
  bool Present = true;

private:
  Changed FOnMount, FOnUnmount;
};

class FakeNetworkChangeWatcher : public NetworkChangeWatcher
{
public:
  FakeNetworkChangeWatcher() { SetNetworkChangeWatcher(this); }
  ~FakeNetworkChangeWatcher() override { SetNetworkChangeWatcher(nullptr); }
  bool Start(std::function<void()> OnChange, QString* Error) override
  {
    if (!Present) {
      if (Error)
        *Error = QStringLiteral("netlink socket: Permission denied");
      return false;
    }
    FOnChange = std::move(OnChange);
    return true;
  }
  void Stop() override { FOnChange = nullptr; }
  bool Watching() const { return bool(FOnChange); }
  void Change()
  {
    if (FOnChange)
      FOnChange();
  }
  bool Present = true;

private:
  std::function<void()> FOnChange;
};
