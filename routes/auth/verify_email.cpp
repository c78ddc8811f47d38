// The target of the verification link (its `token`): verifies the address once the session is
// known, which signs the user in, and opens the application.
#include "components/auth/auth_form.h"
#include "components/auth/auth_notice.h"
#include "components/use_timeout.h"
#include "lib/auth/sign_in_markers.h"
#include "lib/auth/use_auth.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "lib/navigation/navigation.h"
#include "lib/view/action.h"
#include "lib/view/device_hooks.h"
#include "routes/auth/screens.h"

namespace tw::routes {

using namespace tw::view;

namespace {

// Long enough to read that it worked.
constexpr double kToAppAfterMs = 1200;

}  // namespace

Element VerifyEmailScreen(const ScreenProps& props) {
  const auto& t = i18n::useTranslation();
  const Logger log = useLogger();
  const auth::SignInMarkers markers = auth::useSignInMarkers();
  AuthProvider& auth = useAuthProvider();
  const AuthState& session = useAuth();
  nav::Router& router = nav::useRouter();
  const ScheduleTimeout later = useTimeout();
  const State<AuthNotice> notice = useState(AuthNotice{});
  // Held in a ref rather than state, so it survives re-renders; when `ready` flips back and forth,
  // the effect still verifies at most once per visit.
  auto& started = useRef<bool>(false);

  const auto found = props.route.query.find("token");
  // A link without a token gives an empty string, which the effect answers with the tokenInvalid
  // notice instead of calling verifyEmail.
  const std::string token = found == props.route.query.end() ? std::string() : found->second;
  // On failure, the error is logged and shown as a failure notice. On success, a success notice
  // shows, and after kToAppAfterMs the current route is replaced.
  const auto verify = useAction([log, markers, &auth, &router, notice, later, token]() -> Task<void> {
    const AuthOutcome<SessionUser> outcome = co_await auth.verifyEmail(token);
    if (!outcome) {
      logAuthFailure(log, "auth.verifyEmail", outcome.error());
      // Returning here means no redirect is scheduled after a failed verification.
      co_return notice.set(AuthNotice::failure(outcome.error()));
    }
    notice.set(AuthNotice::success(tr::auth::verifyEmailSuccess));
    // The post-auth destination is taken only when the timer fires, 1200 ms after the success
    // notice appears.
    later(kToAppAfterMs, [markers, &router] { router.replace(markers.takePostAuthDestination()); });
  });
  // Clearing the notice first also hides the retry button, since `failed` is read from the notice,
  // while the new attempt is pending.
  auto run = [notice, verify] {
    notice.set({});
    verify();
  };

  const bool ready = session.ready;
  const bool signedIn = session.user.has_value();
  // Once, as soon as the session is known: a link opened while signed in has nothing to verify.
  useEffect(
      [ready, signedIn, &started, markers, &router, notice, token, run] {
        // Nothing happens until the session is known. After that, `started` keeps the steps below
        // to a single pass.
        if (!ready || started) return;
        started = true;
        if (signedIn) return router.replace(markers.takePostAuthDestination());
        if (token.empty()) return notice.set(AuthNotice::problem(tr::auth::errors::tokenInvalid));
        run();
      },
      deps(ready));

  // The spinner shows before the session is known, while `started` is still false, and during the
  // verifyEmail call. After a failure, neither holds, so the notice and the retry button show
  // instead.
  const bool waiting = !started || verify.pending();
  // The retry button appears only for a notice of kind Failure, as set from verifyEmail's error in
  // the action.
  const bool failed = notice.get().kind == AuthNotice::Kind::Failure;
  return authPage(
      props.route.source,
      fragment(h("h1", cls("auth-title"), t.t(tr::auth::titles::verifyEmail)),
               waiting ? h("div", cls("auth-status"), role("status"), authSpinner(),
                           h("p", cls("auth-hint"), t.t(tr::auth::verifyEmailHint)))
                       : empty(),
               authNoticeView(notice.get(), t),
               failed ? h("button", type("button"), cls("auth-primary"), onClick(run), t.t(tr::auth::verifyEmailRetry))
                      : empty(),
               h("p", cls("auth-switch"), nav::link("/(auth)/login", cls("auth-link"), t.t(tr::auth::backToLogin)))));
}

}  // namespace tw::routes
