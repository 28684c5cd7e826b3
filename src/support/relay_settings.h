#pragma once

#include <string>

namespace brisko {

// The remote-desktop relay that every till's RustDesk is tied to: settings of the deployment.
struct RelaySettings {
    std::string host;    // the relay's host name (rendezvous on port 21116)
    std::string key;     // its public key, base64
    std::string config;  // the string handed to rustdesk's --config, passed on untouched
};

// This build's relay.
RelaySettings built_in_relay();

// The support address shown to the operator.
std::string support_email();

}  // namespace brisko
