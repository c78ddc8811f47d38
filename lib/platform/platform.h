#pragma once
// Everything the front end needs from outside the module, by capability. Code that needs one
// capability takes that interface (a Scheduler&, a Storage&, a Cipher&); the Platform is all of
// them, as the web view (web_platform.h) and the test host (fake_platform.h) implement them.
#include "lib/platform/cipher.h"
#include "lib/platform/document.h"
#include "lib/platform/environment.h"
#include "lib/platform/history.h"
#include "lib/platform/native_channel.h"
#include "lib/platform/scheduler.h"
#include "lib/platform/storage.h"

namespace tw {

class Platform : public Scheduler,
                 public Document,
                 public History,
                 public Storage,
                 public Environment,
                 public NativeChannel,
                 public Cipher {};

}  // namespace tw
