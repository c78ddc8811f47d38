// Waiting for the user to open the verification link mailed to them, with a way to have it sent
// again.
#include "components/auth/auth_form.h"
#include "components/auth/auth_notice.h"
#include "lib/auth/use_auth.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "lib/navigation/navigation.h"
#include "lib/view/action.h"
#include "lib/view/device_hooks.h"
#include "routes/auth/screens.h"

namespace tw::routes {

using namespace tw::view;

Element VerifyPendingScreen(const ScreenProps& props) {
  const auto& t = i18n::useTranslation();
  const Logger log = useLogger();
  AuthProvider& auth = useAuthProvider();
  const State<AuthNotice> notice = useState(AuthNotice{});

  const auto found = props.route.query.find("email");
  const std::string email = found == props.route.query.end() ? std::string() : found->second;
  const auto resend = useAction([log, &auth, notice, email]() -> Task<void> {
    const AuthOutcome<void> outcome = co_await auth.resendVerification(email);
    if (!outcome) logAuthFailure(log, "auth.resendVerification", outcome.error());
    notice.set(outcome ? AuthNotice::success(tr::auth::verifyResent) : AuthNotice::failure(outcome.error()));
  });
  auto submit = [notice, resend, email] {
    if (email.empty()) return;
    notice.set({});
    resend();
  };

  return authPage(
      props.route.source,
      fragment(h("h1", cls("auth-title"), t.t(tr::auth::verifyPendingTitle)),
               h("p", cls("auth-hint"),
                 t.t(tr::auth::verifyPendingHint, {{"email", email.empty() ? "\xE2\x80\xA6" : email}})),
               h("form", cls("auth-form"), onSubmit(submit), authNoticeView(notice.get(), t),
                 authSubmitButton(t.t(tr::auth::verifyResend), {.busy = resend.pending(), .disabled = email.empty()})),
               h("p", cls("auth-switch"), nav::link("/(auth)/login", cls("auth-link"), t.t(tr::auth::backToLogin)))));
}

}  // namespace tw::routes
