#include "lib/navigation/navigation.h"
#include "routes/screens.h"

namespace tw::routes {

using namespace tw::view;

// These three texts are deliberately the same in every language.
Element NotFoundScreen(const ScreenProps&) {
  return h("main", cls("not-found"), testId("not-found"), h("h1", "Oops!"), h("p", "This screen doesn't exist."),
           nav::link("/", cls("not-found-link"), "Go to home screen!"));
}

}  // namespace tw::routes
