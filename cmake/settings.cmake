# Settings compiled into the programs. The demo build points the base URLs at the local simulator.
set(BRISKO_VERSION "2.0.16" CACHE STRING "Version of the program")
set(BRISKO_PRODUCT "Brisko POS" CACHE STRING "Product name")
set(BRISKO_API_BASE_URL "https://api.brisko.example" CACHE STRING "Base URL of the maker's API")
set(BRISKO_TILL_BASE_URL "https://kassa.brisko.example" CACHE STRING "Origin of the till web application")
set(BRISKO_RESERVED_DOMAIN "brisko-pos.invalid" CACHE STRING "Private domain of the reserved hosts")
set(BRISKO_APP_IDENTIFIER "nl.brisko.pos" CACHE STRING "Application identifier")

set(BRISKO_BUILD_DEFINITIONS
  BRISKO_VERSION="${BRISKO_VERSION}"
  BRISKO_PRODUCT="${BRISKO_PRODUCT}"
  BRISKO_API_BASE_URL="${BRISKO_API_BASE_URL}"
  BRISKO_TILL_BASE_URL="${BRISKO_TILL_BASE_URL}"
  BRISKO_RESERVED_DOMAIN="${BRISKO_RESERVED_DOMAIN}"
  BRISKO_APP_IDENTIFIER="${BRISKO_APP_IDENTIFIER}")
