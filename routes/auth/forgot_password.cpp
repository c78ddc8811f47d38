// Asks the server to mail a password-reset link.
#include "components/auth/auth_form.h"
#include "components/auth/auth_notice.h"
#include "components/auth/credentials_rules.h"
#include "lib/auth/use_auth.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "lib/navigation/navigation.h"
#include "lib/view/action.h"
#include "lib/view/binding.h"
#include "lib/view/device_hooks.h"
#include "routes/auth/screens.h"

namespace tw::routes {

using namespace tw::view;

Element ForgotPasswordScreen(const ScreenProps& props) {
  const auto& t = i18n::useTranslation();
  const Logger log = useLogger();
  AuthProvider& auth = useAuthProvider();
  const State<std::string> email = useState(std::string());
  const State<AuthNotice> notice = useState(AuthNotice{});
  const NodeRef emailField = useNodeRef();
  useMountEffect([emailField] { emailField.focus(); });

  const auto send = useAction([log, &auth, notice](std::string address) -> Task<void> {
    const AuthOutcome<void> outcome = co_await auth.sendPasswordResetMail(address);
    if (!outcome) logAuthFailure(log, "auth.forgotPassword", outcome.error());
    notice.set(outcome ? AuthNotice::success(tr::auth::emailSent) : AuthNotice::failure(outcome.error()));
  });
  auto submit = [email, notice, send] {
    notice.set({});
    if (isBlank(email.get())) return notice.set(AuthNotice::problem(tr::auth::validation::emailOnly));
    send(email.get());
  };

  return authPage(
      props.route.source,
      fragment(h("h1", cls("auth-title"), t.t(tr::auth::titles::forgot)),
               h("p", cls("auth-hint"), t.t(tr::auth::forgotHint)),
               h("form", cls("auth-form"), attr("novalidate", ""), onSubmit(submit),
                 authField({.id = "auth-email",
                            .label = t.t(tr::auth::email),
                            .binding = bindText(email),
                            .autoComplete = "email",
                            .placeholder = "name@example.com",
                            .ref = emailField}),
                 authNoticeView(notice.get(), t), authSubmitButton(t.t(tr::auth::send), {.busy = send.pending()})),
               h("p", cls("auth-switch"), nav::link("/(auth)/login", cls("auth-link"), t.t(tr::auth::backToLogin)))));
}

}  // namespace tw::routes
