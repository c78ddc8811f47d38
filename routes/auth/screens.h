#pragma once
// The screens of a user without a session: the welcome carousel, sign-in and sign-up, the
// password reset by e-mail, and the e-mail verification.
#include "routes/route_table.h"

namespace tw::routes {

view::Element WelcomeScreen(const ScreenProps& props);
view::Element LoginScreen(const ScreenProps& props);
view::Element RegisterScreen(const ScreenProps& props);
view::Element ForgotPasswordScreen(const ScreenProps& props);
view::Element ResetPasswordScreen(const ScreenProps& props);
view::Element VerifyPendingScreen(const ScreenProps& props);
view::Element VerifyEmailScreen(const ScreenProps& props);

}  // namespace tw::routes
