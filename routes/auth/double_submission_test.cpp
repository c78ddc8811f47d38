// Pressing Enter and clicking the button at once, or clicking twice before the answer, sends
// one request from every form; the button shows the wait.
#include <functional>

#include "routes/auth/auth_screen_test_fixture.h"

namespace tw {
namespace {

using DoubleSubmissionTest = AuthScreenTest;

TEST_F(DoubleSubmissionTest, EveryFormSendsOneRequestWhileItsAnswerIsOnTheWay) {
  struct Case {
    const char* href;
    const char* endpoint;
    const char* button;
    std::function<void()> prepare;  // fills the form
  };
  const Case cases[] = {
      {"/login", "/auth/login", "Sign in",
       [this] {
         click("Sign in with Email");
         fill("Email", "ann@example.com");
         fill("Password", "secret-1");
       }},
      {"/register", "/auth/register", "Sign up",
       [this] {
         click("Sign up with Email");
         fill("Email", "ann@example.com");
         fill("Password", "secret-12");
       }},
      {"/forgot", "/auth/forgot-password", "Send", [this] { fill("Email", "ann@example.com"); }},
      {"/reset-password?token=t1", "/auth/reset-password", "Save password",
       [this] {
         fill("Password", "new-secret");
         fill("Repeat password", "new-secret");
       }},
      {"/verify-pending?email=ann%40example.com", "/auth/resend-verification", "Resend email", [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    answer(c.endpoint, failure(400, "SLOW_NO", "no", 500));
    open(c.href);
    c.prepare();
    Node* form = platform.getByRole("button", c.button)->parent;
    while (form->tag != "form") form = form->parent;
    // Enter in the form, then the page's own submit before the screen has re-rendered.
    platform.submit(form);
    platform.submit(form);
    EXPECT_EQ(button(c.button)->attr("aria-busy"), "true");
    EXPECT_TRUE(button(c.button)->attr("disabled").has_value());
    click(c.button);
    platform.advance(500);
    EXPECT_EQ(sent(c.endpoint).size(), 1u);
    EXPECT_EQ(button(c.button)->attr("aria-busy"), "false") << "the answer came";
    platform.clearRequests();
  }
}

}  // namespace
}  // namespace tw
