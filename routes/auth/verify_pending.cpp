// Waiting for the user to open the verification link mailed to them, with a way to have it sent
// again.
#include "components/auth/auth_form.h"
#include "components/auth/auth_notice.h"
#include "components/auth/submit_guard.h"
#include "lib/api/use_network.h"
#include "lib/auth/use_auth.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/navigation/navigation.h"
#include "routes/auth/screens.h"

namespace tw::routes {

using namespace tw::view;

namespace {

// Runs as a task spawned on the screen's task scope. A failed request is logged even if the user
// has already left, but the guard and the notice are touched only while the screen is still shown.
Task<void> resendVerification(Platform& platform, AuthProvider& auth, SubmitGuard guard, State<AuthNotice> notice,
                              std::string email) {
  const Result<void, api::RequestError> outcome = co_await auth.resendVerification(email);
  if (!outcome) logAuthFailure(platform, "auth.resendVerification", outcome.error());
  // Once the screen is gone, ending the guard or setting the notice would reach a screen that no
  // longer exists, so the task stops after logging.
  if (!guard.screenShown()) co_return;
  guard.end();
  notice.set(outcome ? AuthNotice::success("auth.verifyResent") : AuthNotice::failure(outcome.error()));
}

}  // namespace

Element VerifyPendingScreen(const ScreenProps& props) {
  const auto& t = i18n::useTranslation();
  Platform& platform = usePlatform();
  AuthProvider& auth = useAuthProvider();
  TaskScope& tasks = useTaskScope();
  const SubmitGuard guard = useSubmitGuard();
  const State<AuthNotice> notice = useState(AuthNotice{});

  const auto found = props.route.query.find("email");
  const std::string email = found == props.route.query.end() ? std::string() : found->second;
  // Without an email, there is nothing to resend. The old notice is cleared first, and a task is
  // spawned only when guard.begin() returns true.
  auto resend = [&platform, &auth, &tasks, guard, notice, email] {
    if (email.empty()) return;
    notice.set({});
    if (guard.begin()) tasks.spawn(resendVerification(platform, auth, guard, notice, email));
  };

  Children content;
  content.push_back(h("h1", cls("auth-title"), t.t("auth.verifyPendingTitle")));
  content.push_back(
      h("p", cls("auth-hint"), t.t("auth.verifyPendingHint", {{"email", email.empty() ? "\xE2\x80\xA6" : email}})));
  content.push_back(h("form", cls("auth-form"), onSubmit(resend), authNoticeView(notice.get(), t),
                      authSubmitButton(t.t("auth.verifyResend"), guard.busy(), email.empty())));
  content.push_back(h("p", cls("auth-switch"), nav::link("/(auth)/login", cls("auth-link"), t.t("auth.backToLogin"))));
  return authPage(props.route.source, std::move(content));
}

}  // namespace tw::routes
