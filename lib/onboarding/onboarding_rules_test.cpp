/*
 * Table-driven test of decideOnboarding. Each case starts from a signed-in, ready user on /report
 * with the screen built, changes one or two inputs, and compares the whole decision.
 */
#include "lib/onboarding/onboarding_rules.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(OnboardingRules, Decisions) {
  OnboardingInputs ready;
  ready.screenBuilt = ready.sessionReady = ready.signedIn = ready.ledgerReady = true;
  ready.path = "/report";
  struct Case {
    const char* name;
    OnboardingInputs in;
    OnboardingDecision expected;
  };
  // Copies the baseline and applies one change, so each case differs from ready only in what its
  // lambda sets.
  auto with = [&](auto change) {
    OnboardingInputs in = ready;
    change(in);
    return in;
  };
  // Expected values are {markCompleted, redirect} in declaration order, and {} means neither;
  // "/onboarding" expects {} because its path already contains "onboarding".
  const Case cases[] = {
      {"new user is sent to onboarding", ready, {false, true}},
      {"no onboarding screen yet", with([](auto& i) { i.screenBuilt = false; }), {}},
      {"no onboarding screen yet, accounts still mark done",
       with([](auto& i) {
         // Accounts are checked before the screen flag, so existing users are marked done even
         // while no one can be redirected.
         i.screenBuilt = false;
         i.accountCount = 3;
       }),
       {true, false}},
      {"session not ready", with([](auto& i) { i.sessionReady = false; }), {}},
      {"signed out", with([](auto& i) { i.signedIn = false; }), {}},
      {"ledger not ready", with([](auto& i) { i.ledgerReady = false; }), {}},
      {"local demo user", with([](auto& i) { i.localDemo = true; }), {}},
      {"already completed", with([](auto& i) { i.completedAt = 1.0; }), {}},
      {"has accounts: marked done", with([](auto& i) { i.accountCount = 2; }), {true, false}},
      {"accounts on an exempt path still mark done",
       with([](auto& i) {
         // Exempt paths only stop the redirect, and the account check runs before them.
         i.accountCount = 1;
         i.path = "/login";
       }),
       {true, false}},
      {"invitation path", with([](auto& i) { i.path = "/joint-invite/abc"; }), {}},
      {"welcome", with([](auto& i) { i.path = "/welcome"; }), {}},
      {"login", with([](auto& i) { i.path = "/login"; }), {}},
      {"register", with([](auto& i) { i.path = "/register"; }), {}},
      {"verify-email", with([](auto& i) { i.path = "/verify-email"; }), {}},
      {"verify-pending", with([](auto& i) { i.path = "/verify-pending"; }), {}},
      {"forgot is not exempt", with([](auto& i) { i.path = "/forgot"; }), {false, true}},
      {"already on onboarding", with([](auto& i) { i.path = "/onboarding"; }), {}},
  };
  for (const auto& c : cases) {
    // All cases share one EXPECT_EQ, so the trace names the failing case in the output.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decideOnboarding(c.in), c.expected);
  }
}

}  // namespace
}  // namespace tw
