# Settings compiled into the programs. The demo build points the base URLs at the local simulator.
set(BRISKO_VERSION "2.0.16" CACHE STRING "Version of the program")
set(BRISKO_PRODUCT "Brisko POS" CACHE STRING "Product name")
set(BRISKO_API_BASE_URL "https://api.brisko.example" CACHE STRING "Base URL of the maker's API")
set(BRISKO_TILL_BASE_URL "https://kassa.brisko.example" CACHE STRING "Origin of the till web application")
set(BRISKO_RESERVED_DOMAIN "brisko-pos.invalid" CACHE STRING "Private domain of the reserved hosts")
set(BRISKO_APP_IDENTIFIER "nl.brisko.pos" CACHE STRING "Application identifier")
# The remote-desktop relay that remote support is tied to, and the support address shown to the
# operator. Placeholders: each deployment sets its own.
set(BRISKO_RELAY_HOST "relay.brisko.example" CACHE STRING "Host of the remote-desktop relay")
set(BRISKO_RELAY_KEY "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=" CACHE STRING
  "Public key of the relay (44 characters of base64)")
set(BRISKO_RUSTDESK_CONFIG
  "z1SehxWZy1SZoRXLm9WL5V2atIXZkx2boV2YhxGciojI5V2aiwiIiojIpBXYiwiIlxGctFGel5ybrNXayJmL5FGblJnI6ISehxWZyJCLiUGbw1WY4VmLvt2cpJnYukXYsVmciojI0N3boJye"
  CACHE STRING "Configuration string handed to the remote-desktop program's --config")
set(BRISKO_SUPPORT_EMAIL "support@brisko.example" CACHE STRING "Support e-mail address")

set(BRISKO_BUILD_DEFINITIONS
  BRISKO_VERSION="${BRISKO_VERSION}"
  BRISKO_PRODUCT="${BRISKO_PRODUCT}"
  BRISKO_API_BASE_URL="${BRISKO_API_BASE_URL}"
  BRISKO_TILL_BASE_URL="${BRISKO_TILL_BASE_URL}"
  BRISKO_RESERVED_DOMAIN="${BRISKO_RESERVED_DOMAIN}"
  BRISKO_APP_IDENTIFIER="${BRISKO_APP_IDENTIFIER}"
  BRISKO_RELAY_HOST="${BRISKO_RELAY_HOST}"
  BRISKO_RELAY_KEY="${BRISKO_RELAY_KEY}"
  BRISKO_RUSTDESK_CONFIG="${BRISKO_RUSTDESK_CONFIG}"
  BRISKO_SUPPORT_EMAIL="${BRISKO_SUPPORT_EMAIL}")
