// Sign-in and sign-up: first the method chooser, then the e-mail form, one component per step.
// Both start at the chooser on every visit, and every success replaces the screen, so that going
// back never returns to a form that has done its work.
#include <optional>
#include <string>

#include "components/auth/auth_form.h"
#include "components/auth/auth_method_chooser.h"
#include "components/auth/auth_notice.h"
#include "components/auth/credentials_rules.h"
#include "lib/auth/local_demo.h"
#include "lib/auth/sign_in_markers.h"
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

// `mode` fixes sign-in or sign-up. `emailStep` is the state owned by credentialsScreen, which both
// steps set to switch between them.
struct StepProps {
  AuthMode mode = AuthMode::Login;
  State<bool> emailStep;  // the e-mail form is shown
  bool operator==(const StepProps&) const = default;
};

struct Credentials {
  std::string email;
  std::string password;
  bool operator==(const Credentials&) const = default;
};

// The first problem of the form, found before anything is sent.
std::optional<i18n::Key> problemOf(const Credentials& c, AuthMode mode) {
  // isBlank treats a whitespace-only address as missing. A password counts as missing only when it
  // is empty, so spaces pass here.
  if (isBlank(c.email) || c.password.empty()) return tr::auth::validation::emailPassword;
  // Length is checked only on sign-up: "1234567" gives passwordShort, "12345678" passes. Sign-in
  // sends any length and leaves the judgement to the server.
  if (mode == AuthMode::Register && isPasswordTooShort(c.password)) return tr::auth::validation::passwordShort;
  return std::nullopt;
}

std::string verifyPendingHref(const std::string& email) {
  // withQuery encodes the value, so the @ of an address arrives as %40 in the link.
  return nav::withQuery("/(auth)/verify-pending", {{"email", email}});
}

// Logs first, then builds the message. The online flag picks between the text for no connection
// and the API-access banner: in the tests a 503 shows the banner when online and the no-internet
// text when offline.
AuthNotice failureNotice(const Logger& log, const Connectivity& connectivity, const char* scope,
                         const api::RequestError& error) {
  logAuthFailure(log, scope, error);
  return AuthNotice::networkFailure(error, connectivity.online());
}

enum class Method { Apple, Google, Demo };

// Demo leaves the switch through `break` and ends at the last return. It is offered only on
// sign-in, so its scope is the login one.
const char* scopeOf(Method method, AuthMode mode) {
  const bool login = mode == AuthMode::Login;
  switch (method) {
    case Method::Apple:
      return login ? "auth.loginApple" : "auth.registerApple";
    case Method::Google:
      return login ? "auth.loginGoogle" : "auth.registerGoogle";
    case Method::Demo:
      break;
  }
  return "auth.loginDemo";
}

Element MethodStep(const StepProps& p) {
  const auto& t = i18n::useTranslation();
  const Logger log = useLogger();
  const Connectivity connectivity = useConnectivity();
  const auth::SignInMarkers markers = auth::useSignInMarkers();
  AuthProvider& auth = useAuthProvider();
  nav::Router& router = nav::useRouter();
  const State<AuthNotice> notice = useState(AuthNotice{});
  const auto signIn =
      useAction([log, connectivity, markers, &auth, &router, notice, mode = p.mode](Method method) -> Task<void> {
        // Demo mode asks no server; its failure is built without the connectivity state.
        if (method == Method::Demo) {
          // Demo mode opens the ledger, even when an invitation waits: the demo user cannot accept one.
          const AuthOutcome<SessionUser> outcome = co_await auth.signInLocalDemo();
          if (outcome) co_return router.replace("/(tabs)");
          logAuthFailure(log, scopeOf(method, mode), outcome.error());
          co_return notice.set(AuthNotice::failure(outcome.error()));
        }
        // Apple or Google is chosen by `method`. Demo has already returned above.
        AuthResult<std::optional<SessionUser>> attempt =
            method == Method::Apple ? auth.signInWithApple() : auth.signInWithGoogle();
        const AuthOutcome<std::optional<SessionUser>> outcome = co_await attempt;
        if (!outcome) co_return notice.set(failureNotice(log, connectivity, scopeOf(method, mode), outcome.error()));
        // Without a user the service's own dialog was closed: no failure, nothing to say.
        if (outcome->has_value()) router.replace(markers.takePostAuthDestination());
      });
  // Each method gets its own callback, which clears the old message before starting.
  auto start = [signIn, notice](Method method) {
    return [signIn, notice, method] {
      notice.set({});
      signIn(method);
    };
  };
  // The demo button is offered only on sign-in, and only where local demo sign-in is available.
  const bool offerDemo = p.mode == AuthMode::Login && auth::isLocalDemoLoginAvailable();
  return fragment(
      authMethodChooser({.mode = p.mode,
                         .busy = signIn.pending(),
                         .onEmail = [emailStep = p.emailStep] { emailStep.set(true); },
                         .onApple = start(Method::Apple),
                         .onGoogle = start(Method::Google),
                         .extraFooter = offerDemo ? authTextButton(t.t(tr::auth::tryDemo), start(Method::Demo),
                                                                   {.disabled = signIn.pending()})
                                                  : empty()},
                        t),
      authNoticeView(notice.get(), t));
}

Element EmailStep(const StepProps& p) {
  const bool login = p.mode == AuthMode::Login;
  const auto& t = i18n::useTranslation();
  const Logger log = useLogger();
  const Connectivity connectivity = useConnectivity();
  const auth::SignInMarkers markers = auth::useSignInMarkers();
  AuthProvider& auth = useAuthProvider();
  nav::Router& router = nav::useRouter();
  const State<Credentials> fields = useState(Credentials{});
  const State<AuthNotice> notice = useState(AuthNotice{});
  const NodeRef emailField = useNodeRef();
  const NodeRef passwordField = useNodeRef();
  useMountEffect([emailField] { emailField.focus(); });

  const auto send = useAction([log, connectivity, markers, &auth, &router, notice, login](Credentials c) -> Task<void> {
    // The address goes as typed: the server decides what it makes of spaces and case.
    if (login) {
      const AuthOutcome<SessionUser> outcome = co_await auth.signIn(c.email, c.password);
      if (outcome) co_return router.replace(markers.takePostAuthDestination());
      if (outcome.error().kind == api::RequestError::Kind::Api && outcome.error().code == "EMAIL_NOT_VERIFIED") {
        logAuthFailure(log, "auth.login", outcome.error());
        co_return router.replace(verifyPendingHref(normalizedEmail(c.email)));
      }
      co_return notice.set(failureNotice(log, connectivity, "auth.login", outcome.error()));
    }
    const AuthOutcome<SignUpResult> outcome = co_await auth.signUp(c.email, c.password);
    if (!outcome) co_return notice.set(failureNotice(log, connectivity, "auth.register", outcome.error()));
    // The waiting screen gets the address the server returns, not the typed one, because the
    // server may have rewritten it. Without a required verification the user is already signed in
    // and goes on.
    router.replace(outcome->verificationRequired ? verifyPendingHref(outcome->email)
                                                 : markers.takePostAuthDestination());
  });
  // The current fields are validated first and only then handed to the action; an invalid form
  // sends nothing.
  auto submit = [fields, notice, send, mode = p.mode] {
    notice.set({});
    if (auto problem = problemOf(fields.get(), mode)) return notice.set(AuthNotice::problem(*problem));
    send(fields.get());
  };

  return fragment(
      authTextButton(t.t(tr::auth::backToMethods), [emailStep = p.emailStep] { emailStep.set(false); },
                     {.disabled = send.pending(), .extraClass = "auth-back"}),
      h("h1", cls("auth-title"), t.t(login ? tr::auth::signInWithEmail : tr::auth::signUpWithEmail)),
      h("form", cls("auth-form"), attr("novalidate", ""), onSubmit(submit),
        authField({.id = "auth-email",
                   .label = t.t(tr::auth::email),
                   .binding = bindText(fields, &Credentials::email),
                   .autoComplete = "email",
                   .placeholder = "name@example.com",
                   .ref = emailField,
                   .onEnter = [passwordField] { passwordField.focus(); }}),
        authField({.id = "auth-password",
                   .label = t.t(tr::auth::password),
                   .binding = bindText(fields, &Credentials::password),
                   .kind = AuthFieldOptions::Kind::Password,
                   .autoComplete = login ? "current-password" : "new-password",
                   .placeholder = login ? kPasswordDots : t.t(tr::auth::passwordMin),
                   .ref = passwordField}),
        authNoticeView(notice.get(), t),
        authSubmitButton(t.t(login ? tr::auth::signIn : tr::auth::signUp), {.busy = send.pending()})),
      login ? h("p", cls("auth-switch"), nav::link("/(auth)/forgot", cls("auth-link"), t.t(tr::auth::forgotLink)))
            : empty());
}

Element credentialsScreen(const ScreenProps& props, AuthMode mode) {
  // The step lives in this screen's state and starts false, so each visit begins at the chooser.
  // The two steps are mounted under different keys.
  const State<bool> emailStep = useState(false);
  const StepProps step{mode, emailStep};
  return authPage(props.route.source,
                  emailStep.get() ? component(EmailStep, step, "email") : component(MethodStep, step, "methods"));
}

}  // namespace

// Sign-in and sign-up share one screen body and differ only by mode.
Element LoginScreen(const ScreenProps& props) { return credentialsScreen(props, AuthMode::Login); }
Element RegisterScreen(const ScreenProps& props) { return credentialsScreen(props, AuthMode::Register); }

}  // namespace tw::routes
