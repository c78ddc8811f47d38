#pragma once
// The maker's legal pages, which the sign-in screens link to. The shell opens such links in the
// system browser. The addresses are stand-ins on a reserved domain until the maker publishes its
// own pages.
namespace tw::config {
inline constexpr const char* kPrivacyPolicyUrl = "https://tallywise.example/privacy";
inline constexpr const char* kTermsOfServiceUrl = "https://tallywise.example/terms";
}  // namespace tw::config
