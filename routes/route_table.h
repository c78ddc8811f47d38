#pragma once
// Every route of the application: its source path, its group and the screen it shows.
#include <span>
#include <string_view>

#include "lib/i18n/key.h"
#include "lib/navigation/router.h"
#include "lib/view/element.h"

namespace tw::routes {

enum class Group { Root, Auth, Tabs, Screens, Admin };

// How a screen of the (screens) stack is presented.
enum class Presentation {
  Plain,             // root, auth, tabs and admin screens: no stack header
  Header,            // header with the screen's title
  EmptyTitleHeader,  // header with an empty title: the screen draws its own
  ModalWithHeader,   // modal with a header and no back button
  Modal,             // modal titled "About"
  Card,              // full card sliding up, no header
  NoHeader,          // no header and no back gesture
};

struct ScreenProps {
  nav::RouteEntry route;
  i18n::Key titleKey;
  bool operator==(const ScreenProps&) const = default;
};

using ScreenFn = view::Element (*)(const ScreenProps&);

struct RouteDef {
  std::string_view source;
  Group group;
  ScreenFn screen;
  i18n::Key titleKey;  // none for the routes that redirect or show no title
  Presentation presentation = Presentation::Plain;
};

std::span<const RouteDef> routeTable();
std::span<const std::string_view> routeSources();
std::size_t notFoundRouteIndex();

}  // namespace tw::routes
