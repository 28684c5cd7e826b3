#pragma once

// The kinds of transport failure in the client's error texts ("{url}: {kind}: {details}"), in
// the operator's words; the same on every system.

namespace brisko::http_failure {

inline constexpr const char* kNameNotFound = "naam niet gevonden";
inline constexpr const char* kConnectFailed = "verbinding mislukt";
inline constexpr const char* kTimedOut = "time-out";
inline constexpr const char* kTlsFailed = "TLS mislukt";
inline constexpr const char* kTooManyRedirects = "te veel doorverwijzingen";
inline constexpr const char* kInvalidUrl = "ongeldige URL";
inline constexpr const char* kSendFailed = "verzenden mislukt";
inline constexpr const char* kReceiveFailed = "ontvangen mislukt";
inline constexpr const char* kOther = "aanvraag mislukt";

}  // namespace brisko::http_failure
