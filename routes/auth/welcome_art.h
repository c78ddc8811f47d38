#pragma once
// The welcome carousel's slides and their illustrations. Every label and amount of an
// illustration is a sample text of the translation tables (welcome.demo), never user data.
#include <array>
#include <string_view>

#include "lib/i18n/translator.h"
#include "lib/view/element.h"

namespace tw::routes {

// In the order they are shown; each names its texts: welcome.slides.<id>.title and .subtitle.
inline constexpr std::array<std::string_view, 8> kWelcomeSlides{"spend",    "budget",  "goals",     "categories",
                                                                "accounts", "reports", "reminders", "trust"};

view::Element welcomeArt(std::string_view slide, const i18n::Translator& t);

}  // namespace tw::routes
