#pragma once
// What a test drives: the test host and a user on its document, as one object.
#include "lib/platform/fake_host.h"
#include "lib/view/screen_driver.h"

namespace tw {

class FakePlatform : public FakeHost, public ScreenDriver {
 public:
  explicit FakePlatform(double startMs = kDefaultStartMs)
      : FakeHost(startMs), ScreenDriver(static_cast<FakeHost&>(*this)) {}
};

}  // namespace tw
