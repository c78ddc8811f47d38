/*
 * Builds the decorative illustration for each welcome slide from sample texts found under
 * welcome.demo.<key>, plus a few fixed percentages. welcomeArt picks the builder by slide id and
 * wraps the result in a div classed by that id and hidden from assistive technology. An id that
 * matches no builder leaves a default Element inside the wrapper. Small helpers turn a percentage
 * into a meter bar's width and a label-and-amount pair into a row.
 */
#include "routes/auth/welcome_art.h"
#include "lib/i18n/translation_keys.h"

#include <string>

namespace tw::routes {

using namespace tw::view;

namespace {

// The sample figures are named by the slide's data; welcome_test renders every slide and finds each.
std::string demo(const i18n::Translator& t, std::string_view key) {
  // For example, "thisMonth" is looked up as welcome.demo.thisMonth. Because the key is built at
  // run time, a missing entry shows only when it is rendered.
  return t.translateDynamic("welcome.demo." + std::string(key));
}

// For example, 42 gives "42%".
std::string percent(int value) { return std::to_string(value) + "%"; }

// A bar filled to `share` percent.
Element meter(int share, const char* tone = "") {
  // The tone follows a space, so meter(72, "art-tone-lilac") is classed "art-meter
  // art-tone-lilac". The fill's CSS width is the share, for example 91%.
  return h("div", cls(std::string("art-meter ") + tone),
           h("div", cls("art-meter-fill"), style("width", percent(share))));
}

// Three transactions stacked like cards, the newest in front.
Element spendArt(const i18n::Translator& t) {
  Children cards;
  // The back card is pushed first so that the front card ends up last. Each card's texts sit under
  // merchants.<place>, including the avatar's background colour, and only the front card shows a
  // date.
  for (const char* place : {"back", "mid", "front"}) {
    const std::string base = std::string("merchants.") + place + ".";
    const bool front = std::string_view(place) == "front";
    cards.push_back(
        h("div", cls(std::string("art-tx art-tx-") + place),
          h("span", cls("art-avatar"), style("background", demo(t, base + "color")), demo(t, base + "letter")),
          h("div", cls("art-tx-text"), h("span", cls("art-tx-name"), demo(t, base + "name")),
            front ? h("span", cls("art-muted"), demo(t, base + "date")) : empty()),
          h("span", cls("art-amount"), demo(t, base + "amount"))));
  }
  // The month's total sits in a pill above the card stack.
  return fragment(h("div", cls("art-pill"), h("span", demo(t, "thisMonth")), h("strong", demo(t, "spendAmount"))),
                  h("div", cls("art-stack"), std::move(cards)));
}

Element row(const std::string& label, const std::string& amount) {
  return h("div", cls("art-row"), h("span", label), h("strong", amount));
}

Element budgetArt(const i18n::Translator& t) {
  // The meter is fixed at 91 percent, whatever the sample amounts say.
  return h(
      "div", cls("art-card"),
      h("div", cls("art-card-head"), h("strong", demo(t, "thisMonth")), h("span", cls("art-chip"), demo(t, "onTrack"))),
      row(demo(t, "income"), demo(t, "incomeAmount")), row(demo(t, "spend"), demo(t, "spendAmount")), meter(91),
      h("div", cls("art-row art-muted"), h("span", demo(t, "budget")), h("span", demo(t, "budgetAmount"))),
      h("p", cls("art-saved"), demo(t, "savedAmount")));
}

// A sample-text key paired with the percentage that fills its meter.
struct Share {
  const char* key;
  int share;
};

Element goalsArt(const i18n::Translator& t) {
  Children goals;
  // Each amount key is the goal key plus "Amount", for example goalTrip and goalTripAmount. The
  // share both fills the meter and is passed as {percent} into ofGoal, which the test expects to
  // read "42% of goal".
  for (const Share& g : {Share{"goalTrip", 42}, Share{"goalEmergency", 68}, Share{"goalGadgets", 18}}) {
    goals.push_back(
        h("div", cls("art-goal"),
          h("div", cls("art-row"), h("strong", demo(t, g.key)),
            h("span", cls("art-muted"), demo(t, std::string(g.key) + "Amount"))),
          meter(g.share),
          h("span", cls("art-goal-share"), t.t(tr::welcome::demo::ofGoal, {{"percent", std::to_string(g.share)}}))));
  }
  return h("div", cls("art-card art-list"), std::move(goals));
}

Element categoriesArt(const i18n::Translator& t) {
  Children rows;
  // The loop counter indexes this array, so there must be as many tones as shares.
  const char* tones[] = {"art-tone-lilac", "art-tone-pink", "art-tone-lemon"};
  int i = 0;
  for (const Share& c : {Share{"catGroceries", 72}, Share{"catTransport", 48}, Share{"catCafe", 28}}) {
    rows.push_back(
        h("div", cls("art-category"),
          h("div", cls("art-row"), h("span", demo(t, c.key)), h("strong", demo(t, std::string(c.key) + "Amount"))),
          meter(c.share, tones[i++])));
  }
  return h("div", cls("art-card art-list"), std::move(rows));
}

Element accountsArt(const i18n::Translator& t) {
  struct Account {
    const char* key;
    const char* glyph;
  };
  Children cards;
  // The glyph picks the icon class art-glyph-<glyph>, and the balance key is the account key plus
  // "Balance".
  for (const Account& a :
       {Account{"accountCard", "card"}, Account{"accountCash", "cash"}, Account{"accountSavings", "savings"}}) {
    cards.push_back(h("div", cls("art-account"), h("span", cls(std::string("art-glyph art-glyph-") + a.glyph)),
                      h("span", cls("art-account-name"), demo(t, a.key)),
                      h("strong", demo(t, std::string(a.key) + "Balance"))));
  }
  return h("div", cls("art-accounts"), std::move(cards));
}

// A week of spending as seven bars.
Element reportsArt(const i18n::Translator& t) {
  struct Day {
    const char* key;
    int height;
  };
  // Heights are percentages of the chart's height. The day at 100 is drawn with the extra
  // art-bar-peak class.
  constexpr Day kWeek[] = {{"reportMon", 45}, {"reportTue", 70},  {"reportWed", 35}, {"reportThu", 85},
                           {"reportFri", 60}, {"reportSat", 100}, {"reportSun", 40}};
  // With seven 24-wide bars, 16 apart, starting at x = 8, the last bar spans 248 to 272, inside
  // the 288-wide viewBox. The labels sit at y = 130, inside its height of 136.
  constexpr int kBarWidth = 24, kGap = 16, kChartHeight = 110;
  Children bars;
  int x = 8;
  for (const Day& d : kWeek) {
    // Integer division truncates. Thursday's 85 gives 110 * 85 / 100 = 93, drawn from y = 17 down
    // to the baseline at 110.
    const int barHeight = kChartHeight * d.height / 100;
    bars.push_back(h("rect", cls(d.height == 100 ? "art-bar art-bar-peak" : "art-bar"), attr("x", std::to_string(x)),
                     attr("y", std::to_string(kChartHeight - barHeight)), attr("width", std::to_string(kBarWidth)),
                     attr("height", std::to_string(barHeight)), attr("rx", "6")));
    // Centred under its bar at x + 12, with text-anchor middle.
    bars.push_back(h("text", cls("art-bar-label"), attr("x", std::to_string(x + kBarWidth / 2)),
                     attr("y", std::to_string(kChartHeight + 20)), attr("text-anchor", "middle"), demo(t, d.key)));
    x += kBarWidth + kGap;
  }
  return h("div", cls("art-card"),
           h("div", cls("art-card-head"), h("strong", demo(t, "reportTitle")),
             h("strong", cls("art-total"), demo(t, "reportTotal"))),
           h("svg", cls("art-chart"), attr("viewBox", "0 0 288 136"), attr("preserveAspectRatio", "xMidYMid meet"),
             std::move(bars)));
}

Element remindersArt(const i18n::Translator& t) {
  // The empty alt marks the icon as decorative.
  return h("div", cls("art-notification"),
           h("img", cls("art-app-icon"), attr("src", "/assets/images/icon.png"), attr("alt", "")),
           h("div", cls("art-notification-text"),
             h("div", cls("art-row"), h("strong", demo(t, "reminderTitle")),
               h("span", cls("art-muted"), demo(t, "reminderTime"))),
             h("p", demo(t, "reminderBody"))));
}

Element trustArt(const i18n::Translator& t) {
  Children quotes;
  for (const char* key : {"quote1", "quote2", "quote3", "quote4"}) {
    quotes.push_back(h("blockquote", cls("art-quote"), demo(t, key)));
  }
  return h("div", cls("art-quotes"), std::move(quotes));
}

}  // namespace

Element welcomeArt(std::string_view slide, const i18n::Translator& t) {
  // The checks are independent, and the ids compared are distinct, so at most one builder runs for
  // a given slide.
  Element art;
  if (slide == "spend") art = spendArt(t);
  if (slide == "budget") art = budgetArt(t);
  if (slide == "goals") art = goalsArt(t);
  if (slide == "categories") art = categoriesArt(t);
  if (slide == "accounts") art = accountsArt(t);
  if (slide == "reports") art = reportsArt(t);
  if (slide == "reminders") art = remindersArt(t);
  if (slide == "trust") art = trustArt(t);
  // Sample figures only: a screen reader reads the slide's title and subtitle instead.
  return h("div", cls("welcome-art welcome-art-" + std::string(slide)), attr("aria-hidden", "true"), std::move(art));
}

}  // namespace tw::routes
