#pragma once
// One running front end: its services, its renderer and the mounted root layout.
#include <memory>

#include "lib/app/services.h"
#include "lib/view/renderer.h"

namespace tw {

class Application {
 public:
  explicit Application(Platform& platform);
  // Mounts the root layout; the session is restored right after the first render.
  void start();
  AppServices& services() { return services_; }
  view::Renderer& renderer() { return renderer_; }

 private:
  AppServices services_;
  view::Renderer renderer_;
};

}  // namespace tw
