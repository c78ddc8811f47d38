// Asks the server to mail a password-reset link.
#include "components/auth/auth_form.h"
#include "components/auth/auth_notice.h"
#include "components/auth/credentials_rules.h"
#include "components/auth/submit_guard.h"
#include "lib/auth/use_auth.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/navigation/navigation.h"
#include "routes/auth/screens.h"

namespace tw::routes {

using namespace tw::view;

namespace {

// Awaits the mail request and logs a failure under auth.forgotPassword. If the screen was left
// meanwhile, it returns without ending the guard or setting a notice, so a late answer changes
// nothing. Otherwise it ends the guard first, which clears the busy state, then shows success or
// the error.
Task<void> requestResetLink(Platform& platform, AuthProvider& auth, SubmitGuard guard, State<AuthNotice> notice,
                            std::string email) {
  const Result<void, api::RequestError> outcome = co_await auth.sendPasswordResetMail(email);
  if (!outcome) logAuthFailure(platform, "auth.forgotPassword", outcome.error());
  if (!guard.screenShown()) co_return;
  guard.end();
  notice.set(outcome ? AuthNotice::success("auth.emailSent") : AuthNotice::failure(outcome.error()));
}

}  // namespace

Element ForgotPasswordScreen(const ScreenProps& props) {
  const auto& t = i18n::useTranslation();
  Platform& platform = usePlatform();
  AuthProvider& auth = useAuthProvider();
  TaskScope& tasks = useTaskScope();
  const SubmitGuard guard = useSubmitGuard();
  const State<std::string> email = useState(std::string());
  const State<AuthNotice> notice = useState(AuthNotice{});
  const NodeRef emailField = useNodeRef();
  // Focuses the email field once, when the screen mounts.
  useMountEffect([emailField] { emailField.focus(); });

  // Clears any old notice, then rejects a blank address without sending anything. guard.begin()
  // lets only one request through while the button is busy, so a double submit spawns a single
  // task.
  auto submit = [&platform, &auth, &tasks, guard, notice, email] {
    notice.set({});
    if (isBlank(email.get())) return notice.set(AuthNotice::problem("auth.validation.emailOnly"));
    if (guard.begin()) tasks.spawn(requestResetLink(platform, auth, guard, notice, email.get()));
  };

  AuthFieldOptions field;
  field.id = "auth-email";
  field.label = t.t("auth.email");
  field.value = email.get();
  field.autoComplete = "email";
  field.placeholder = "name@example.com";
  field.ref = emailField;
  // Each keystroke updates the state, so submit reads the latest text through email.get().
  field.onChange = [email](const std::string& v) { email.set(v); };

  Children content;
  content.push_back(h("h1", cls("auth-title"), t.t("auth.titles.forgot")));
  content.push_back(h("p", cls("auth-hint"), t.t("auth.forgotHint")));
  // novalidate turns off the browser's own form checks, leaving the blank check in submit as the
  // only one.
  content.push_back(h("form", cls("auth-form"), attr("novalidate", ""), onSubmit(submit), authField(std::move(field)),
                      authNoticeView(notice.get(), t), authSubmitButton(t.t("auth.send"), guard.busy())));
  content.push_back(h("p", cls("auth-switch"), nav::link("/(auth)/login", cls("auth-link"), t.t("auth.backToLogin"))));
  return authPage(props.route.source, std::move(content));
}

}  // namespace tw::routes
