// Sign-in and sign-up: first the method chooser, then the e-mail form. Both start at the chooser
// on every visit, and every success replaces the screen, so that going back never returns to a
// form that has done its work.
#include <string>

#include "components/auth/auth_form.h"
#include "components/auth/auth_method_chooser.h"
#include "components/auth/auth_notice.h"
#include "components/auth/credentials_rules.h"
#include "components/auth/submit_guard.h"
#include "lib/auth/local_demo.h"
#include "lib/auth/post_auth_destination.h"
#include "lib/auth/use_auth.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/navigation/navigation.h"
#include "lib/view/store_hooks.h"
#include "routes/auth/screens.h"

namespace tw::routes {

using namespace tw::view;

namespace {

struct Credentials {
  std::string email;
  std::string password;
  bool operator==(const Credentials&) const = default;
};

// What a running submission needs once its answer arrives.
struct Submission {
  Platform* platform;
  AuthProvider* auth;
  nav::Router* router;
  SubmitGuard guard;
  State<AuthNotice> notice;

  // The answer came: nothing more is shown once the screen is gone.
  bool settle() const {
    if (!guard.screenShown()) return false;
    guard.end();
    return true;
  }
  void fail(const char* scope, const api::RequestError& error) const {
    logAuthFailure(*platform, scope, error);
    if (settle()) notice.set(AuthNotice::networkFailure(error, platform->isOnline()));
  }
  void goToDestination() const {
    if (settle()) router->replace(auth::takePostAuthDestination(*platform));
  }
};

std::string verifyPendingHref(const std::string& email) {
  return nav::withQuery("/(auth)/verify-pending", {{"email", email}});
}

Task<void> signInWithEmail(Submission s, std::string email, std::string password) {
  const Result<SessionUser, api::RequestError> outcome = co_await s.auth->signIn(email, password);
  if (outcome) {
    s.goToDestination();
    co_return;
  }
  const api::RequestError& error = outcome.error();
  if (error.kind == api::RequestError::Kind::Api && error.code == "EMAIL_NOT_VERIFIED") {
    logAuthFailure(*s.platform, "auth.login", error);
    if (s.settle()) s.router->replace(verifyPendingHref(normalizedEmail(email)));
    co_return;
  }
  s.fail("auth.login", error);
}

Task<void> signUpWithEmail(Submission s, std::string email, std::string password) {
  const Result<SignUpResult, api::RequestError> outcome = co_await s.auth->signUp(email, password);
  if (!outcome) {
    s.fail("auth.register", outcome.error());
  } else if (!outcome->verificationRequired) {
    s.goToDestination();
  } else if (s.settle()) {
    s.router->replace(verifyPendingHref(outcome->email));
  }
}

Task<void> signInWithService(Submission s, bool apple, const char* scope) {
  using Outcome = Result<std::optional<SessionUser>, api::RequestError>;
  Task<Outcome> attempt = apple ? s.auth->signInWithApple() : s.auth->signInWithGoogle();
  const Outcome outcome = co_await attempt;
  if (!outcome) {
    s.fail(scope, outcome.error());
  } else if (outcome->has_value()) {
    s.goToDestination();
  } else {
    // The service's own dialog was closed: no failure, nothing to say.
    s.settle();
  }
}

// Demo mode opens the ledger, even when an invitation waits: the demo user cannot accept one.
Task<void> enterDemoMode(Submission s) {
  const Result<SessionUser, api::RequestError> outcome = co_await s.auth->signInLocalDemo();
  if (outcome) {
    if (s.settle()) s.router->replace("/(tabs)");
    co_return;
  }
  logAuthFailure(*s.platform, "auth.loginDemo", outcome.error());
  if (s.settle()) s.notice.set(AuthNotice::failure(outcome.error()));
}

Element credentialsScreen(const ScreenProps& props, AuthMode mode) {
  const bool login = mode == AuthMode::Login;
  const auto& t = i18n::useTranslation();
  Platform& platform = usePlatform();
  AuthProvider& auth = useAuthProvider();
  nav::Router& router = nav::useRouter();
  TaskScope& tasks = useTaskScope();
  const SubmitGuard guard = useSubmitGuard();
  const State<bool> emailForm = useState(false);
  const State<Credentials> fields = useState(Credentials{});
  const State<AuthNotice> notice = useState(AuthNotice{});
  const NodeRef emailField = useNodeRef();
  const NodeRef passwordField = useNodeRef();
  const Submission submission{&platform, &auth, &router, guard, notice};
  const bool busy = guard.busy();

  const bool formShown = emailForm.get();
  useEffect(
      [formShown, emailField] {
        if (formShown) emailField.focus();
      },
      deps(formShown));

  if (!formShown) {
    AuthMethodChooserOptions chooser;
    chooser.mode = mode;
    chooser.busy = busy;
    chooser.onEmail = [notice, emailForm] {
      notice.set({});
      emailForm.set(true);
    };
    auto service = [submission, &tasks, notice](bool apple, const char* scope) {
      notice.set({});
      if (submission.guard.begin()) tasks.spawn(signInWithService(submission, apple, scope));
    };
    chooser.onApple = [service, login] { service(true, login ? "auth.loginApple" : "auth.registerApple"); };
    chooser.onGoogle = [service, login] { service(false, login ? "auth.loginGoogle" : "auth.registerGoogle"); };
    if (login && auth::isLocalDemoLoginAvailable()) {
      chooser.extraFooter = authTextButton(
          t.t("auth.tryDemo"),
          [submission, &tasks, notice] {
            notice.set({});
            if (submission.guard.begin()) tasks.spawn(enterDemoMode(submission));
          },
          busy);
    }
    Children content;
    content.push_back(authMethodChooser(std::move(chooser), t));
    content.push_back(authNoticeView(notice.get(), t));
    return authPage(props.route.source, std::move(content));
  }

  auto submit = [fields, notice, submission, &tasks, login] {
    notice.set({});
    const Credentials c = fields.get();
    if (isBlank(c.email) || c.password.empty()) return notice.set(AuthNotice::problem("auth.validation.emailPassword"));
    if (!login && isPasswordTooShort(c.password))
      return notice.set(AuthNotice::problem("auth.validation.passwordShort"));
    if (!submission.guard.begin()) return;
    // The address goes as typed: the server decides what it makes of spaces and case.
    tasks.spawn(login ? signInWithEmail(submission, c.email, c.password)
                      : signUpWithEmail(submission, c.email, c.password));
  };

  AuthFieldOptions email;
  email.id = "auth-email";
  email.label = t.t("auth.email");
  email.value = fields.get().email;
  email.autoComplete = "email";
  email.placeholder = "name@example.com";
  email.ref = emailField;
  email.onChange = [fields](const std::string& v) {
    fields.update([&](Credentials c) {
      c.email = v;
      return c;
    });
  };
  email.onEnter = [passwordField] { passwordField.focus(); };

  AuthFieldOptions password;
  password.id = "auth-password";
  password.label = t.t("auth.password");
  password.value = fields.get().password;
  password.kind = AuthFieldOptions::Kind::Password;
  password.autoComplete = login ? "current-password" : "new-password";
  password.placeholder =
      login ? "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
            : t.t("auth.passwordMin");
  password.ref = passwordField;
  password.onChange = [fields](const std::string& v) {
    fields.update([&](Credentials c) {
      c.password = v;
      return c;
    });
  };

  Children content;
  content.push_back(authTextButton(
      t.t("auth.backToMethods"),
      [notice, emailForm] {
        notice.set({});
        emailForm.set(false);
      },
      busy, "auth-back"));
  content.push_back(h("h1", cls("auth-title"), t.t(login ? "auth.signInWithEmail" : "auth.signUpWithEmail")));
  content.push_back(h("form", cls("auth-form"), attr("novalidate", ""), onSubmit(submit), authField(std::move(email)),
                      authField(std::move(password)), authNoticeView(notice.get(), t),
                      authSubmitButton(t.t(login ? "auth.signIn" : "auth.signUp"), busy)));
  if (login)
    content.push_back(
        h("p", cls("auth-switch"), nav::link("/(auth)/forgot", cls("auth-link"), t.t("auth.forgotLink"))));
  return authPage(props.route.source, std::move(content));
}

}  // namespace

Element LoginScreen(const ScreenProps& props) { return credentialsScreen(props, AuthMode::Login); }
Element RegisterScreen(const ScreenProps& props) { return credentialsScreen(props, AuthMode::Register); }

}  // namespace tw::routes
