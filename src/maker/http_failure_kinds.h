#pragma once

// The kinds of transport failure in the client's error texts ("{url}: {kind}: {details}"); the
// same words on every system.

namespace brisko::http_failure {

inline constexpr const char* kBadUrl = "Bad URL";
inline constexpr const char* kUnknownScheme = "Unknown Scheme";
inline constexpr const char* kDnsFailed = "Dns Failed";
inline constexpr const char* kConnectionFailed = "Connection Failed";
inline constexpr const char* kTooManyRedirects = "Too Many Redirects";
inline constexpr const char* kBadStatus = "Bad Status";
inline constexpr const char* kBadHeader = "Bad Header";
inline constexpr const char* kNetworkError = "Network Error";

}  // namespace brisko::http_failure
