/*
 * Drives the periodic health ping. Online and visibility events update two flags and call
 * reschedule(), which pings and arms a one-shot timer when both hold and clears the timer
 * otherwise. Each timer callback pings and re-arms itself, and lifetime_ guards the callbacks so
 * none run after destruction.
 */
#include "lib/api/reachability_ping.h"

namespace tw::api {

ReachabilityPing::ReachabilityPing(Platform& platform, ApiClient& client)
    : platform_(platform), client_(client), online_(platform.isOnline()), foreground_(platform.isVisible()) {
  onlineSubscription_ = platform_.onlineChanged().subscribe([this](bool online) {
    online_ = online;
    reschedule();
  });
  visibilitySubscription_ = platform_.visibilityChanged().subscribe([this](bool visible) {
    foreground_ = visible;
    reschedule();
  });
  reschedule();
}

ReachabilityPing::~ReachabilityPing() {
  lifetime_.end();
  if (timer_) platform_.clearTimeout(*timer_);
}

void ReachabilityPing::tick() {
  // Skips while a ping is outstanding, so a slow answer never overlaps the next tick.
  if (inFlight_ || !online_ || !foreground_) return;
  inFlight_ = true;
  client_.pingApiHealth().onDone(lifetime_.guard([this] { inFlight_ = false; }));
}

void ReachabilityPing::arm() {
  timer_ = platform_.setTimeout(kApiPingIntervalMs, lifetime_.guard([this] {
    timer_.reset();
    tick();
    arm();
  }));
}

void ReachabilityPing::reschedule() {
  if (online_ && foreground_) {
    // Already armed: returning here avoids a second timer chain and an extra ping on repeated
    // events.
    if (timer_) return;
    tick();
    arm();
  } else if (timer_) {
    platform_.clearTimeout(*timer_);
    timer_.reset();
  }
}

}  // namespace tw::api
