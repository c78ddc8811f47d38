// A new password from the link of a reset e-mail (its `token`). No session comes of it: the user
// signs in afterwards.
#include "components/auth/auth_form.h"
#include "components/auth/auth_notice.h"
#include "components/auth/credentials_rules.h"
#include "components/use_timeout.h"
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

namespace {

// Long enough to read that it worked.
constexpr double kToSignInAfterMs = 1500;

struct NewPassword {
  std::string password;
  std::string repeated;
  bool operator==(const NewPassword&) const = default;
};

// The first problem of the form, in the order the user should fix them.
std::optional<i18n::Key> problemOf(const std::string& token, const NewPassword& form) {
  if (token.empty()) return tr::auth::errors::tokenInvalid;
  if (isPasswordTooShort(form.password)) return tr::auth::validation::passwordShort;
  if (form.repeated != form.password) return tr::auth::validation::passwordMismatch;
  return std::nullopt;
}

}  // namespace

Element ResetPasswordScreen(const ScreenProps& props) {
  const auto& t = i18n::useTranslation();
  const Logger log = useLogger();
  AuthProvider& auth = useAuthProvider();
  nav::Router& router = nav::useRouter();
  const ScheduleTimeout later = useTimeout();
  const State<NewPassword> form = useState(NewPassword{});
  const State<AuthNotice> notice = useState(AuthNotice{});
  const State<bool> done = useState(false);
  const NodeRef passwordField = useNodeRef();
  const NodeRef repeatField = useNodeRef();
  useMountEffect([passwordField] { passwordField.focus(); });

  const auto found = props.route.query.find("token");
  const std::string token = found == props.route.query.end() ? std::string() : found->second;
  const auto save = useAction([log, &auth, &router, notice, done, later, token](std::string password) -> Task<void> {
    const AuthOutcome<void> outcome = co_await auth.setPasswordFromResetLink(token, password);
    if (!outcome) {
      logAuthFailure(log, "auth.resetPassword", outcome.error());
      co_return notice.set(AuthNotice::failure(outcome.error()));
    }
    done.set(true);
    notice.set(AuthNotice::success(tr::auth::resetPasswordSuccess));
    later(kToSignInAfterMs, [&router] { router.replace("/(auth)/login"); });
  });
  auto submit = [form, notice, done, save, token] {
    if (done.get()) return;
    notice.set({});
    if (auto problem = problemOf(token, form.get())) return notice.set(AuthNotice::problem(*problem));
    save(form.get().password);
  };

  return authPage(
      props.route.source,
      fragment(h("h1", cls("auth-title"), t.t(tr::auth::titles::resetPassword)),
               h("p", cls("auth-hint"), t.t(tr::auth::resetPasswordHint)),
               h("form", cls("auth-form"), attr("novalidate", ""), onSubmit(submit),
                 authField({.id = "auth-new-password",
                            .label = t.t(tr::auth::password),
                            .binding = bindText(form, &NewPassword::password),
                            .kind = AuthFieldOptions::Kind::Password,
                            .autoComplete = "new-password",
                            .placeholder = t.t(tr::auth::passwordMin),
                            .ref = passwordField,
                            .onEnter = [repeatField] { repeatField.focus(); }}),
                 authField({.id = "auth-repeat-password",
                            .label = t.t(tr::auth::passwordRepeat),
                            .binding = bindText(form, &NewPassword::repeated),
                            .kind = AuthFieldOptions::Kind::Password,
                            .autoComplete = "new-password",
                            .ref = repeatField}),
                 authNoticeView(notice.get(), t),
                 authSubmitButton(t.t(tr::auth::savePassword), {.busy = save.pending(), .disabled = done.get()})),
               h("p", cls("auth-switch"), nav::link("/(auth)/login", cls("auth-link"), t.t(tr::auth::backToLogin)))));
}

}  // namespace tw::routes
