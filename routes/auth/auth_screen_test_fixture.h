#pragma once
// Test support for the screens of a user without a session: the whole application opened at a
// path, a scripted server that records what it was sent, and a user's actions on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "lib/platform/fake_platform.h"
#include "lib/protocol/json.h"

namespace tw {

class AuthScreenTest : public ::testing::Test {
 protected:
  using Node = view::HeadlessDom::Node;
  using Answer = FakeHost::FakeAnswer;

  AuthScreenTest() {
    // The primary API base answers its health check, so that it stays the one requests go to.
    answer("/health", FakeHost::json(200, R"({"ok":true})"));
    platform.setNetwork([this](const HttpRequest& request) {
      for (const auto& [path, answer] : answers_) {
        if (request.url.ends_with(path)) return answer;
      }
      return FakeHost::json(404, R"({"code":"NOT_FOUND","message":"Not found"})");
    });
  }

  // What the server answers to requests for `path` (after the API base) from now on.
  void answer(const std::string& path, Answer answer) { answers_[path] = std::move(answer); }
  static Answer signedIn(const std::string& email = "ann@example.com", double delayMs = 0) {
    const protocol::TokenAnswer tokens{"access-1", "refresh-1", std::nullopt, {"u1", email, {}, {}, {}}};
    return FakeHost::json(200, protocol::encode(tokens), delayMs);
  }
  static Answer failure(int status, const std::string& code, const std::string& message, double delayMs = 0) {
    return FakeHost::json(status, nlohmann::json{{"code", code}, {"message", message}}.dump(), delayMs);
  }
  static Answer done(double delayMs = 0) { return FakeHost::json(200, "{}", delayMs); }

  // Longer than any request's time-out, so that every answer due has arrived.
  static constexpr double kSettleMs = 60000;

  // Opens the application at `href`, as a page load does.
  void open(const std::string& href) {
    // The page before lives on until its requests have answered or timed out, as the page of a
    // browser tab does; an answer must never reach an application that is gone.
    if (app) platform.advance(kSettleMs);
    app.reset();
    platform.setLocation(href);
    app = std::make_unique<Application>(platform);
    app->start();
    platform.runUntilIdle();
  }

  // The requests the server got for `path`, and the JSON body of one of them.
  std::vector<HttpRequest> sent(const std::string& path) const {
    std::vector<HttpRequest> out;
    for (const auto& r : platform.requests()) {
      if (r.url.ends_with(path)) out.push_back(r);
    }
    return out;
  }
  static nlohmann::json body(const HttpRequest& request) { return nlohmann::json::parse(request.body); }

  // How many log lines mention `fragment`, such as "[Tallywise:auth.login]".
  std::size_t logLines(const std::string& fragment) const {
    return static_cast<std::size_t>(std::count_if(platform.logs().begin(), platform.logs().end(), [&](const auto& l) {
      return l.text.find(fragment) != std::string::npos;
    }));
  }

  // The screen shown, by its route, and where the page is.
  std::string route() {
    auto screens = platform.dom().byTestId("screen");
    return screens.size() == 1 ? screens.front()->attr("data-route").value_or("") : "";
  }
  std::string location() const { return platform.locationPath(); }

  // A user's actions, each followed by what it set off until nothing more is due now (answers
  // of the scripted server included, unless they are delayed).
  void fill(const std::string& label, const std::string& text) { platform.fill(platform.getByLabel(label), text); }
  void click(const std::string& button) {
    platform.click(platform.getByRole("button", button));
    platform.runUntilIdle();
  }
  void press(const std::string& key) {
    platform.press(key);
    platform.runUntilIdle();
  }
  Node* button(const std::string& name) { return platform.getByRole("button", name); }
  bool focused(const std::string& label) { return platform.dom().focusedId() == platform.getByLabel(label)->id; }
  // What the form's message area says (a problem, a success, or the API-access banner).
  std::string message() {
    std::string out;
    for (const char* kind : {"alert", "status"}) {
      for (Node* n : platform.dom().byRole(kind)) out += view::HeadlessDom::textContent(*n);
    }
    return out;
  }

  FakePlatform platform;
  std::unique_ptr<Application> app;

 private:
  std::map<std::string, Answer> answers_;
};

}  // namespace tw
