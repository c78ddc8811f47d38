// A new password from the link of a reset e-mail (its `token`). No session comes of it: the user
// signs in afterwards.
#include "components/auth/auth_form.h"
#include "components/auth/auth_notice.h"
#include "components/auth/credentials_rules.h"
#include "components/auth/submit_guard.h"
#include "components/use_timeout.h"
#include "lib/api/use_network.h"
#include "lib/auth/use_auth.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/navigation/navigation.h"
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
std::optional<std::string> problemOf(const std::string& token, const NewPassword& form) {
  // A link without a token can never succeed, so this comes before any field check: an empty token
  // with a short password reports the invalid link, not the length.
  if (token.empty()) return "auth.errors.tokenInvalid";
  // This is the same length check sign-up uses, so a password accepted there is accepted here.
  if (isPasswordTooShort(form.password)) return "auth.validation.passwordShort";
  // The match is checked only after the length, so a short password typed differently twice
  // reports its shortness first.
  if (form.repeated != form.password) return "auth.validation.passwordMismatch";
  return std::nullopt;
}

// The coroutine takes this by value, so after the screen function returns the task still holds its
// own handles. The three pointers refer to objects the screen got from hooks; the task does not
// own them.
struct Reset {
  Platform* platform;
  AuthProvider* auth;
  nav::Router* router;
  SubmitGuard guard;
  State<AuthNotice> notice;
  State<bool> done;
  ScheduleTimeout later;
};

// The token and the password are passed by value for the same reason as Reset: the screen's locals
// may be gone by the time the request answers.
Task<void> resetPassword(Reset r, std::string token, std::string password) {
  const Result<void, api::RequestError> outcome = co_await r.auth->setPasswordFromResetLink(token, password);
  // The failure is logged before the screen check, so it is recorded even when the user has
  // already left.
  if (!outcome) logAuthFailure(*r.platform, "auth.resetPassword", outcome.error());
  // Once the screen is gone, there is no notice or button left to update.
  if (!r.guard.screenShown()) co_return;
  // The guard is ended before any state is set, so a failed attempt leaves the form ready to
  // submit again.
  r.guard.end();
  if (!outcome) {
    r.notice.set(AuthNotice::failure(outcome.error()));
    co_return;
  }
  // `done` is set before the notice. From here on, submit returns at once and the button is given
  // `done`, so nothing can be resent during the delay.
  r.done.set(true);
  r.notice.set(AuthNotice::success("auth.resetPasswordSuccess"));
  // Only the router pointer is captured. Replacing, rather than pushing, keeps the spent form out
  // of the back history once the 1500 ms pass.
  r.later(kToSignInAfterMs, [router = r.router] { router->replace("/(auth)/login"); });
}

}  // namespace

Element ResetPasswordScreen(const ScreenProps& props) {
  const auto& t = i18n::useTranslation();
  Platform& platform = usePlatform();
  AuthProvider& auth = useAuthProvider();
  nav::Router& router = nav::useRouter();
  TaskScope& tasks = useTaskScope();
  const SubmitGuard guard = useSubmitGuard();
  const ScheduleTimeout later = useTimeout();
  const State<NewPassword> form = useState(NewPassword{});
  const State<AuthNotice> notice = useState(AuthNotice{});
  const State<bool> done = useState(false);
  const NodeRef passwordField = useNodeRef();
  const NodeRef repeatField = useNodeRef();
  // The first password field takes the cursor when the screen mounts.
  useMountEffect([passwordField] { passwordField.focus(); });

  const auto found = props.route.query.find("token");
  // A missing `token` query becomes an empty string. The form is still shown, and the invalid-link
  // message appears on submit through problemOf.
  const std::string token = found == props.route.query.end() ? std::string() : found->second;
  // This is rebuilt on every render from the current hook handles, so submit and the task see the
  // same ones.
  const Reset reset{&platform, &auth, &router, guard, notice, done, later};
  auto submit = [reset, &tasks, form, token] {
    if (reset.done.get()) return;
    // Any earlier message is cleared, so a stale failure never sits beside a new attempt.
    reset.notice.set({});
    if (auto problem = problemOf(token, form.get())) return reset.notice.set(AuthNotice::problem(*problem));
    // A request is spawned only when guard.begin() reports true. resetPassword ends the guard
    // again when it has an answer.
    if (reset.guard.begin()) tasks.spawn(resetPassword(reset, token, form.get().password));
  };

  AuthFieldOptions password;
  password.id = "auth-new-password";
  password.label = t.t("auth.password");
  password.value = form.get().password;
  password.kind = AuthFieldOptions::Kind::Password;
  password.autoComplete = "new-password";
  password.placeholder = t.t("auth.passwordMin");
  password.ref = passwordField;
  // update gets a copy of the whole form and writes back only this field, so the other field keeps
  // what was typed.
  password.onChange = [form](const std::string& v) {
    form.update([&](NewPassword f) {
      f.password = v;
      return f;
    });
  };
  // Enter in the first field moves to the second instead of submitting the half-filled form.
  password.onEnter = [repeatField] { repeatField.focus(); };

  AuthFieldOptions repeated;
  repeated.id = "auth-repeat-password";
  repeated.label = t.t("auth.passwordRepeat");
  repeated.value = form.get().repeated;
  repeated.kind = AuthFieldOptions::Kind::Password;
  repeated.autoComplete = "new-password";
  repeated.ref = repeatField;
  repeated.onChange = [form](const std::string& v) {
    form.update([&](NewPassword f) {
      f.repeated = v;
      return f;
    });
  };

  Children content;
  content.push_back(h("h1", cls("auth-title"), t.t("auth.titles.resetPassword")));
  content.push_back(h("p", cls("auth-hint"), t.t("auth.resetPasswordHint")));
  // novalidate turns off the browser's own field checks, so problemOf's messages are the only ones
  // shown.
  content.push_back(h("form", cls("auth-form"), attr("novalidate", ""), onSubmit(submit),
                      authField(std::move(password)), authField(std::move(repeated)), authNoticeView(notice.get(), t),
                      authSubmitButton(t.t("auth.savePassword"), guard.busy(), done.get())));
  content.push_back(h("p", cls("auth-switch"), nav::link("/(auth)/login", cls("auth-link"), t.t("auth.backToLogin"))));
  return authPage(props.route.source, std::move(content));
}

}  // namespace tw::routes
