// The target of the verification link (its `token`): verifies the address once the session is
// known, which signs the user in, and opens the application.
#include "components/auth/auth_form.h"
#include "components/auth/auth_notice.h"
#include "components/auth/submit_guard.h"
#include "components/use_timeout.h"
#include "lib/auth/post_auth_destination.h"
#include "lib/auth/use_auth.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/navigation/navigation.h"
#include "lib/view/store_hooks.h"
#include "routes/auth/screens.h"

namespace tw::routes {

using namespace tw::view;

namespace {

// Long enough to read that it worked.
constexpr double kToAppAfterMs = 1200;

struct Verification {
  Platform* platform;
  AuthProvider* auth;
  nav::Router* router;
  SubmitGuard guard;
  State<AuthNotice> notice;
  ScheduleTimeout later;
};

Task<void> verify(Verification v, std::string token) {
  const Result<SessionUser, api::RequestError> outcome = co_await v.auth->verifyEmail(token);
  if (!outcome) logAuthFailure(*v.platform, "auth.verifyEmail", outcome.error());
  if (!v.guard.screenShown()) co_return;
  v.guard.end();
  if (!outcome) {
    v.notice.set(AuthNotice::failure(outcome.error()));
    co_return;
  }
  v.notice.set(AuthNotice::success("auth.verifyEmailSuccess"));
  v.later(kToAppAfterMs,
          [platform = v.platform, router = v.router] { router->replace(auth::takePostAuthDestination(*platform)); });
}

}  // namespace

Element VerifyEmailScreen(const ScreenProps& props) {
  const auto& t = i18n::useTranslation();
  Platform& platform = usePlatform();
  AuthProvider& auth = useAuthProvider();
  const AuthState& session = useAuth();
  nav::Router& router = nav::useRouter();
  TaskScope& tasks = useTaskScope();
  const SubmitGuard guard = useSubmitGuard();
  const ScheduleTimeout later = useTimeout();
  const State<AuthNotice> notice = useState(AuthNotice{});
  auto& started = useRef<bool>(false);

  const auto found = props.route.query.find("token");
  const std::string token = found == props.route.query.end() ? std::string() : found->second;
  const Verification verification{&platform, &auth, &router, guard, notice, later};
  auto run = [verification, &tasks, token] {
    verification.notice.set({});
    if (verification.guard.begin()) tasks.spawn(verify(verification, token));
  };

  const bool ready = session.ready;
  const bool signedIn = session.user.has_value();
  // Once, as soon as the session is known: a link opened while signed in has nothing to verify.
  useEffect(
      [ready, signedIn, &started, &platform, &router, notice, token, run] {
        if (!ready || started) return;
        started = true;
        if (signedIn) return router.replace(auth::takePostAuthDestination(platform));
        if (token.empty()) return notice.set(AuthNotice::problem("auth.errors.tokenInvalid"));
        run();
      },
      deps(ready));

  const bool waiting = !started || guard.busy();
  const bool failed = notice.get().kind == AuthNotice::Kind::Failure;
  Children content;
  content.push_back(h("h1", cls("auth-title"), t.t("auth.titles.verifyEmail")));
  if (waiting) {
    content.push_back(h("div", cls("auth-status"), role("status"), authSpinner(),
                        h("p", cls("auth-hint"), t.t("auth.verifyEmailHint"))));
  }
  content.push_back(authNoticeView(notice.get(), t));
  if (failed) {
    content.push_back(h("button", type("button"), cls("auth-primary"), onClick(run), t.t("auth.verifyEmailRetry")));
  }
  content.push_back(h("p", cls("auth-switch"), nav::link("/(auth)/login", cls("auth-link"), t.t("auth.backToLogin"))));
  return authPage(props.route.source, std::move(content));
}

}  // namespace tw::routes
